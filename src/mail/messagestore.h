#pragma once
// Storing what the message editor wrote: one EMAILS row (a new one, or the stored message's own when it was
// opened again), a row of ATTACHMENTS for each attached file and each inline image, and the size, all in one
// transaction: a failure anywhere stores nothing and leaves the stored message as it was.
//
// Files taken over from the message the editor was opened on (a forward's attachments, a reply's images, a
// stored message's own) are not read from their scratch copies, which the preview rewrites whenever it shows
// another message: their contents come from their source rows, each named by its stored name and its place
// among the source's rows of that name.

#include "mail/accountstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A store refused before anything was written; the text names the file or the row at fault.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct TakenOverFile {
    QString path; // the scratch copy the editor lists
    qint64 sourceMsgaa = 0;
    QString storedName; // FILENAME of the source row
    int occurrence = 0; // among the source's rows of that name and kind, in table order
    bool isInline = false;
};

struct WrittenMessage {
    qint64 storedMsgaa = 0;  // the row to update; 0 for a new row
    QString storedMessageId; // kept on an update
    QString inReplyTo;       // the id answered (a reply's source, a stored message's own), or empty
    MailAccount account;     // SENDER, ORG, REPLYTO and ACC_AA come from it
    QStringList to, cc, bcc;
    QString subject;
    int priority = 0; // 0 unknown, 1 low, 2 normal, 3 high
    enum class Body { None, Plain, Html } body = Body::None;
    QByteArray bodyBytes;           // the bytes of txtfile.htm or of the prepared htmlfile.htm
    QStringList attachmentPaths;    // in list order
    QStringList inlinePaths;        // in list order
    QList<TakenOverFile> takenOver; // by path
    QString folder;                 // Outgoing or Drafts by the name of the moment
    QDateTime when;                 // stored to the minute
};

struct StoredResult {
    qint64 msgaa = 0;
    QString messageId;
    qint64 sizeKb = 0;
    QList<TakenOverFile> files; // every file as it is stored now, by the path it was read from
};

namespace MessageStore {

// Stores the message on the connection in one transaction (or inside the caller's). Throws StoreError for a
// file that cannot be read or a source row that is gone, DbError for the database: nothing is stored then.
[[nodiscard]] StoredResult store(const QString &connectionName, const WrittenMessage &message);

} // namespace MessageStore
