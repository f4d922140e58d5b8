#pragma once
// Received messages into the mail tables: the keys already stored, the Spam rule, the EMAILS row with its
// ATTACHMENTS rows in one transaction, and the server-deletion flag once the server has removed a message.

#include "mail/accountstore.h"
#include "mail/mimewalk.h"
#include "mail/uidlkeys.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace ReceivedStore {

// The keys of every EMAILS row that has one (every account and folder, blanked rows included).
[[nodiscard]] UidlKeys::KnownKeys knownKeys(const QString &connectionName);

// Whether the message goes to Spam: no or an unreadable date, the From address being the account's own, an
// empty subject, or a subject that is "RE:" or "FW:" alone (in any case).
[[nodiscard]] bool isSpam(const ReceivedMessage &message, const QString &accountEmail);

// The EMAILS row of a received message in that folder; sizeBytes is the server's size of it.
[[nodiscard]] QVariantMap rowColumns(const MailAccount &account, const QString &key, const ReceivedMessage &message,
                                     qint64 sizeBytes, const QString &folder);

// Received messages stored in one transaction, each in a savepoint of its own: a message goes in whole, its
// row with all its files, or not at all, and the messages of a batch are committed together, which spares
// the disk one forced write for each message. The Inbox or Spam name is taken from the string table of the
// moment and held (MailPause::FolderUse) from the first message until the commit, so a language switch
// cannot leave a row under a name no folder carries; no call synchronized with the main thread may be made
// while a batch is open. Destroyed uncommitted, the batch stores nothing.
class StoreBatch {
public:
    explicit StoreBatch(const QString &connectionName);
    ~StoreBatch();
    StoreBatch(const StoreBatch &) = delete;
    StoreBatch &operator=(const StoreBatch &) = delete;

    // Adds the message and returns the name of the folder it went to. On a failure nothing of it stays and
    // DbError is thrown; *atFile then tells whether its row went in and one of its files failed.
    QString add(const MailAccount &account, const QString &key, const ReceivedMessage &message, qint64 sizeBytes,
                bool *atFile = nullptr);
    // Messages added since the last commit, and how long ago the first of them was.
    int size() const { return m_size; }
    qint64 ageMs() const;
    // Commits what was added and lets the folder names go; nothing happens to an empty batch. Throws DbError:
    // then nothing of the batch is stored.
    void commit();

private:
    QString m_connection;
    struct Open;
    std::unique_ptr<Open> m_open;
    int m_size = 0;
};

// The keys of the account's rows whose messages are still on the server as far as the rows know
// (DELETED_FROM_SRVR 0), blanked rows included.
[[nodiscard]] QStringList keysLeftOnServer(const QString &connectionName, qint64 account);

// DELETED_FROM_SRVR := 1 on the account's rows with these keys: the server has removed them (QUIT accepted).
void markDeletedFromServer(const QString &connectionName, qint64 account, const QStringList &keys);

} // namespace ReceivedStore
