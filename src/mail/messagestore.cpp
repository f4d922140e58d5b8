/*
 * Writes an edited message into EMAILS and ATTACHMENTS inside one TransactionScope. store first
 * gathers each file's name and bytes, taken-over files from their source rows through
 * takenOverContents and the others from disk through readFile, then updates or inserts the message
 * row, replaces its attachment rows and finally writes the summed size. The result lists each
 * stored file with its place among the message's files of the same kind and name, the form a
 * TakenOverFile uses to find that file again when the message is stored once more.
 */
#include "mail/messagestore.h"

#include "data/database.h"
#include "mail/mailtables.h"
#include "mail/messageid.h"
#include "mail/messagetext.h"
#include "mail/storedmail.h"
#include "platform/safefilename.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

StoreError::StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace MessageStore {

namespace {

QString leafOf(const QString &path) {
    return QFileInfo(path).fileName();
}

// Both the open and the read are checked: readAll can stop short with an error set, and without
// the second check a cut-off file would be stored.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("The file %1 can't be read: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StoreError(QStringLiteral("The file %1 can't be read: %2").arg(path, file.errorString()));
    return bytes;
}

// The contents of the source rows that files are taken over from, read before anything is written (a stored
// message's own rows are replaced further on).
struct Content {
    QString storedName;
    QByteArray bytes;
};

// Only taken-over files still listed among the paths of their kind are read; one removed in the
// editor is skipped instead of failing the store. Entries are keyed by scratch path, the key the
// content lambda in store looks up.
QHash<QString, Content> takenOverContents(const QString &connectionName, const WrittenMessage &m) {
    QHash<QString, Content> out;
    for (const TakenOverFile &file : m.takenOver) {
        const bool listed = (file.isInline ? m.inlinePaths : m.attachmentPaths).contains(file.path);
        if (!listed)
            continue;
        std::optional<QByteArray> bytes =
            StoredMail::fileContent(connectionName, file.sourceMsgaa, file.isInline, file.storedName, file.occurrence);
        if (!bytes)
            throw StoreError(QStringLiteral("The file %1 of the original message is no longer stored; remove it "
                                            "from the message and attach it again.")
                                 .arg(file.storedName));
        out.insert(file.path, {file.storedName, std::move(*bytes)});
    }
    return out;
}

} // namespace

StoredResult store(const QString &connectionName, const WrittenMessage &m) {
    // Every file is read before the transaction starts writing: a file gone or unreadable stores nothing.
    TransactionScope transaction(connectionName);
    const QHash<QString, Content> takenOver = takenOverContents(connectionName, m);
    // A taken-over file keeps the name it was stored under; any other is named by its file.
    auto content = [&takenOver](const QString &path) {
        return takenOver.contains(path) ? takenOver.value(path) : Content{leafOf(path), readFile(path)};
    };
    struct File {
        QString path;
        QString name;
        QByteArray content;
        bool isInline;
    };
    QList<File> files;
    QSet<QString> attachedNames;
    // Attachment names are made safe and unique among this message's attachments, the set growing
    // as each is accepted, so two files stored under one name get distinct names.
    for (const QString &path : m.attachmentPaths) {
        const Content file = content(path);
        const QString name = SafeFileName::unique(SafeFileName::leaf(file.storedName), attachedNames);
        attachedNames.insert(name);
        files.append({path, name, file.bytes, false});
    }
    // Inline images keep their names: the document refers to them by these. A picture inserted twice is one
    // image of the document, stored once.
    QSet<QString> inlinePaths;
    for (const QString &path : m.inlinePaths) {
        if (inlinePaths.contains(path))
            continue;
        inlinePaths.insert(path);
        const Content file = content(path);
        files.append({path, file.storedName, file.bytes, true});
    }

    StoredResult result;
    // An update keeps the message's own id; a new row gets the next one.
    result.messageId = m.storedMsgaa ? m.storedMessageId : MessageId::next();
    QDateTime minute = m.when;
    // Seconds and milliseconds are dropped: 10:42:37.5 is stored as 10:42:00.
    minute.setTime(QTime(m.when.time().hour(), m.when.time().minute()));
    // Both body parts start as a typed string NULL; for Body::None they stay NULL, and MSGSIZE
    // also starts NULL until the files have been counted.
    const QVariant noText{QMetaType::fromType<QString>()};
    QVariantMap columns{
        {QStringLiteral("ACC_AA"), m.account.aa},
        {QStringLiteral("MSGID"), result.messageId},
        {QStringLiteral("INREPLYTO"), MessageText::cleanRecipient(m.inReplyTo)},
        {QStringLiteral("SENDER"), MessageText::senderText(m.account)},
        {QStringLiteral("ORG"), MessageText::cleanRecipient(m.account.org)},
        {QStringLiteral("REPLYTO"), MessageText::cleanRecipient(m.account.replyTo)},
        {QStringLiteral("TO_RCVRS"), MessageText::recipientsText(m.to)},
        {QStringLiteral("CC_RCVRS"), MessageText::recipientsText(m.cc)},
        {QStringLiteral("BCC_RCVRS"), MessageText::recipientsText(m.bcc)},
        {QStringLiteral("SUBJECT"), MessageText::cleanRecipient(m.subject)},
        {QStringLiteral("IMEROM"), minute},
        {QStringLiteral("MSGTEXTPART"), m.body == WrittenMessage::Body::Plain ? QVariant(m.bodyBytes) : noText},
        {QStringLiteral("MSGHTMLPART"), m.body == WrittenMessage::Body::Html ? QVariant(m.bodyBytes) : noText},
        {QStringLiteral("MSGSIZE"), QVariant(QMetaType::fromType<double>())},
        {QStringLiteral("ISREAD"), MailTables::textFlag(false)},
        {QStringLiteral("PRIORITY"), MessageText::priorityText(m.priority)},
        {QStringLiteral("FOLDER"), m.folder},
    };
    if (m.body != WrittenMessage::Body::None) {
        // The other part is stored empty, not NULL.
        const QString other =
            m.body == WrittenMessage::Body::Plain ? QStringLiteral("MSGHTMLPART") : QStringLiteral("MSGTEXTPART");
        columns.insert(other, QByteArray(""));
    }
    // An update keeps the row's MSGAA and deletes every ATTACHMENTS row of it before the new rows
    // go in; the taken-over contents were read before this, so a stored message's own files
    // survive the deletion.
    if (m.storedMsgaa) {
        result.msgaa = m.storedMsgaa;
        Db::updateByKey(connectionName, QStringLiteral("EMAILS"), {{QStringLiteral("MSGAA"), m.storedMsgaa}}, columns);
        Db::deleteByKey(connectionName, QStringLiteral("ATTACHMENTS"), {{QStringLiteral("MSGAA"), m.storedMsgaa}});
    } else {
        result.msgaa = MailTables::insertMessage(connectionName, columns);
    }

    // Each part is truncated to whole kilobytes on its own: a 3000-byte body and two 1500-byte
    // files give 2 + 1 + 1 = 4, not 6000 / 1024 = 5.
    qint64 size = MessageText::kilobytes(m.bodyBytes.size());
    QHash<QString, int> occurrences;
    for (const File &file : std::as_const(files)) {
        MailTables::insertAttachment(connectionName, result.msgaa, file.name, file.content, file.isInline);
        size += MessageText::kilobytes(file.content.size());
        // The inline flag is part of the key, so an attachment and an inline image of the same
        // name count apart; two inline files both named "a.png" get occurrences 0 and 1.
        const QString kind = QString::number(file.isInline) + file.name;
        result.files.append({file.path, result.msgaa, file.name, occurrences[kind]++, file.isInline});
    }
    // Written only now that every file is counted, still inside the transaction.
    Db::updateByKey(connectionName, QStringLiteral("EMAILS"), {{QStringLiteral("MSGAA"), result.msgaa}},
                    {{QStringLiteral("MSGSIZE"), double(size)}});
    result.sizeKb = size;
    // Reached only when every read and write above succeeded; any throw skips the commit.
    transaction.commit();
    return result;
}

} // namespace MessageStore
