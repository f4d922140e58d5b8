#pragma once
// A stored message as its EMAILS row and its ATTACHMENTS rows hold it, read in one place for everything that
// reads one back: the preview, the message editor's openers and its store, the MIME builder of the sending run.
// Short columns read as the dataset layer reads them (NULL as empty), the bodies and files byte for byte; the
// files in the order the table returns them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct StoredMailFile {
    QString name;       // FILENAME as stored
    QByteArray content; // FILECONTENT; empty when NULL or not read
    bool isInline = false;
};

struct StoredMail {
    qint64 msgaa = 0;
    qint64 accountAa = 0;
    QString sender, org, replyTo;
    QString to, cc, bcc; // one recipient a line, as stored
    QString subject;
    QDateTime received; // IMEROM
    QString folder;
    QString messageId, inReplyTo;
    QString priority;
    QByteArray text, html; // MSGTEXTPART and MSGHTMLPART byte for byte; empty when not read
    QList<StoredMailFile> files;

    // What is read besides the row's short columns and the files' names: both bodies and every file's content.
    enum class Contents { Without, With };

    // The row MSGAA on the connection; none when there is no such row. Throws DbError.
    [[nodiscard]] static std::optional<StoredMail> read(const QString &connectionName, qint64 msgaa, Contents contents);

    // The content of one file of the stored message MSGAA: among its files of that kind and name, the one at
    // `occurrence` (from 0, in table order). None when that row is gone or its content is NULL. Throws DbError.
    [[nodiscard]] static std::optional<QByteArray> fileContent(const QString &connectionName, qint64 msgaa,
                                                               bool isInline, const QString &name, int occurrence);
};
