/*
 * Stores received messages in the mail tables and reads the keys and flags the receiving run
 * needs. knownKeys and keysLeftOnServer each load a result set fully and copy one or two columns
 * out of it. A StoreBatch has no open state until its first add, which creates the Open block
 * (folder-name pause, transaction and clock); each add then runs inside its own savepoint. commit
 * hands that block off and destroys it, so the next add starts a new batch. markDeletedFromServer
 * sets the server flag that keysLeftOnServer filters on.
 */
#include "mail/receivedstore.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailtables.h"
#include "platform/dates.h"
#include "platform/mailpause.h"

#include <QElapsedTimer>

namespace ReceivedStore {

namespace {

// Indexes into L10n::FixedFolderKeys that add uses to pick a message's folder name when it is not
// Spam and when it is.
constexpr int InboxAA = 1;
constexpr int SpamAA = 4;

} // namespace

// Every row with a non-null UIDL is added together with its account number, so the same key under
// two accounts gives two entries.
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
    // Only the subject is upper-cased, so "re:" and "Fw:" also match, while "RE: hello" does not;
    // the From address is compared with == as written, so a difference of case alone does not
    // count as the account's own.
    const QString subject = message.subject.toUpper();
    return Dates::isZeroDateTime(message.date) || message.fromAddress == accountEmail || message.subject.isEmpty() ||
           subject == QLatin1String("RE:") || subject == QLatin1String("FW:");
}

QVariantMap rowColumns(const MailAccount &account, const QString &key, const ReceivedMessage &message, qint64 sizeBytes,
                       const QString &folder) {
    // Empty texts are bound as '' (a null QString would be NULL).
    auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    // MSGSIZE is kept in kilobytes as a double, so 3,072 bytes gives 3.0. A new row is unread, and
    // DELETED_FROM_SRVR starts at 0, which keysLeftOnServer later reads.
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

// Members are destroyed in reverse order, so the transaction ends before the pause is let go,
// whether the batch commits or is dropped.
struct StoreBatch::Open {
    explicit Open(const QString &connection) : transaction(connection) { clock.start(); }
    MailPause::FolderUse pause; // taken before the first name is read, let go after the commit
    Transaction transaction;
    QElapsedTimer clock;
};

StoreBatch::StoreBatch(const QString &connectionName) : m_connection(connectionName) {}

StoreBatch::~StoreBatch() = default;

// Zero while no batch is open; the clock starts when the Open block is made, that is, at the first
// add of a batch.
qint64 StoreBatch::ageMs() const {
    return m_open ? m_open->clock.elapsed() : 0;
}

QString StoreBatch::add(const MailAccount &account, const QString &key, const ReceivedMessage &message,
                        qint64 sizeBytes, bool *atFile) {
    // Reset first, so a failure in the row insert itself reports false.
    if (atFile)
        *atFile = false;
    // The first add after construction or after a commit begins the transaction and takes the
    // pause.
    if (!m_open)
        m_open = std::make_unique<Open>(m_connection);
    // Read after the pause is taken just above, so this name stays the folder's name until the
    // commit.
    const QString folder = L10n::str(L10n::FixedFolderKeys[isSpam(message, account.email) ? SpamAA : InboxAA]);
    // Each message gets its own savepoint, so rolling back undoes only this message and keeps the
    // earlier ones of the batch in the open transaction.
    Db::exec(m_connection, QStringLiteral("SAVEPOINT RECEIVED_MESSAGE"));
    try {
        const qint64 msgaa =
            MailTables::insertMessage(m_connection, rowColumns(account, key, message, sizeBytes, folder));
        // From here until the files are all in, a thrown DbError leaves *atFile true, which marks
        // a failure at a file rather than at the row.
        if (atFile)
            *atFile = true;
        for (const ReceivedFile &file : message.files)
            MailTables::insertAttachment(m_connection, msgaa, file.name, file.content, file.isInline);
    } catch (const DbError &) {
        Db::exec(m_connection, QStringLiteral("ROLLBACK TO SAVEPOINT RECEIVED_MESSAGE"));
        // The batch stays open with its earlier messages, and m_size is unchanged.
        throw;
    }
    if (atFile)
        *atFile = false;
    Db::exec(m_connection, QStringLiteral("RELEASE SAVEPOINT RECEIVED_MESSAGE"));
    // Counts only messages whose savepoint was released.
    ++m_size;
    return folder;
}

void StoreBatch::commit() {
    if (!m_open)
        return;
    // m_open is emptied and m_size zeroed before committing, so even when commit throws the batch
    // is closed and the block is destroyed on leaving; the next add then starts afresh.
    const std::unique_ptr<Open> open = std::move(m_open);
    m_size = 0;
    open->transaction.commit();
}

QStringList keysLeftOnServer(const QString &connectionName, qint64 account) {
    Dataset rows(QStringLiteral("KeysLeftOnServer"), connectionName);
    // DISTINCT, because several rows of the account may carry the same key.
    rows.setSql(QStringLiteral("SELECT DISTINCT UIDL FROM EMAILS WHERE ACC_AA = :ACC AND DELETED_FROM_SRVR = 0 "
                               "AND UIDL IS NOT NULL"));
    rows.setParam(QStringLiteral("ACC"), account);
    rows.open();
    QStringList keys;
    keys.reserve(rows.recordCount());
    for (int row = 0; row < rows.recordCount(); ++row)
        keys << rows.valueAt(row, 0).toString();
    rows.close();
    return keys;
}

void markDeletedFromServer(const QString &connectionName, qint64 account, const QStringList &keys) {
    // All updates share one transaction, so a failing statement leaves none of them committed.
    Transaction transaction(connectionName);
    for (const QString &key : keys)
        Db::exec(connectionName,
                 QStringLiteral("UPDATE EMAILS SET DELETED_FROM_SRVR = 1 WHERE ACC_AA = :ACC AND UIDL = :UIDL"),
                 {{QStringLiteral("ACC"), account}, {QStringLiteral("UIDL"), key}});
    transaction.commit();
}

} // namespace ReceivedStore
