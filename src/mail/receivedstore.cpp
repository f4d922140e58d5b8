#include "mail/receivedstore.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailtables.h"
#include "platform/dates.h"
#include "platform/mailpause.h"

namespace ReceivedStore {

namespace {

constexpr int InboxAA = 1;
constexpr int SpamAA = 4;

} // namespace

UidlKeys::KnownKeys knownKeys(const QString &connectionName) {
    Dataset rows(QStringLiteral("ReceivedKeys"), connectionName);
    rows.setSql(QStringLiteral("SELECT UIDL, ACC_AA FROM EMAILS WHERE UIDL IS NOT NULL"));
    rows.open();
    UidlKeys::KnownKeys keys;
    for (int row = 0; row < rows.recordCount(); ++row)
        keys.add(rows.valueAt(row, 0).toString(), rows.valueAt(row, 1).toLongLong());
    rows.close();
    return keys;
}

bool isSpam(const ReceivedMessage &message, const QString &accountEmail) {
    const QString subject = message.subject.toUpper();
    return Dates::isZeroDateTime(message.date) || message.fromAddress == accountEmail || message.subject.isEmpty() ||
           subject == QLatin1String("RE:") || subject == QLatin1String("FW:");
}

QVariantMap rowColumns(const MailAccount &account, const QString &key, const ReceivedMessage &message, qint64 sizeBytes,
                       const QString &folder) {
    // Empty texts are bound as '' (a null QString would be NULL).
    auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    return {
        {QStringLiteral("ACC_AA"), account.aa},
        {QStringLiteral("ACCOUNT"), account.accountText()},
        {QStringLiteral("UIDL"), key},
        {QStringLiteral("MSGID"), text(message.messageId)},
        {QStringLiteral("INREPLYTO"), text(message.inReplyTo)},
        {QStringLiteral("SENDER"), text(message.sender)},
        {QStringLiteral("TO_RCVRS"), text(message.to)},
        {QStringLiteral("CC_RCVRS"), text(message.cc)},
        {QStringLiteral("SUBJECT"), text(message.subject)},
        {QStringLiteral("IMEROM"), message.date},
        {QStringLiteral("MSGTEXTPART"), message.text.isNull() ? QByteArray("") : message.text},
        {QStringLiteral("MSGHTMLPART"), message.html.isNull() ? QByteArray("") : message.html},
        {QStringLiteral("MSGSIZE"), double(sizeBytes) / 1024.0},
        {QStringLiteral("ISREAD"), MailTables::textFlag(false)},
        {QStringLiteral("PRIORITY"), message.priority},
        {QStringLiteral("FOLDER"), folder},
        {QStringLiteral("DELETED_FROM_SRVR"), 0},
    };
}

Stored store(const QString &connectionName, const MailAccount &account, const QString &key,
             const ReceivedMessage &message, qint64 sizeBytes, bool *atFile) {
    if (atFile)
        *atFile = false;
    MailPause::FolderUse pause;
    Stored stored;
    stored.folder = L10n::str(L10n::FixedFolderKeys[isSpam(message, account.email) ? SpamAA : InboxAA]);
    Transaction transaction(connectionName);
    stored.msgaa =
        MailTables::insertMessage(connectionName, rowColumns(account, key, message, sizeBytes, stored.folder));
    if (atFile)
        *atFile = true;
    for (const ReceivedFile &file : message.files)
        MailTables::insertAttachment(connectionName, stored.msgaa, file.name, file.content, file.isInline);
    transaction.commit();
    if (atFile)
        *atFile = false;
    return stored;
}

void markDeletedFromServer(const QString &connectionName, qint64 account, const QStringList &keys) {
    Transaction transaction(connectionName);
    for (const QString &key : keys)
        Db::exec(connectionName,
                 QStringLiteral("UPDATE EMAILS SET DELETED_FROM_SRVR = 1 WHERE ACC_AA = :ACC AND UIDL = :UIDL"),
                 {{QStringLiteral("ACC"), account}, {QStringLiteral("UIDL"), key}});
    transaction.commit();
}

} // namespace ReceivedStore
