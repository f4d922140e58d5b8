#pragma once
// Received messages into the mail tables: the keys already stored, the Spam rule, the EMAILS row with its
// ATTACHMENTS rows in one transaction, and the server-deletion flag once the server has removed a message.

#include "mail/accountstore.h"
#include "mail/mimewalk.h"
#include "mail/uidlkeys.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ReceivedStore {

// The keys of every EMAILS row that has one (every account and folder, blanked rows included).
[[nodiscard]] UidlKeys::KnownKeys knownKeys(const QString &connectionName);

// Whether the message goes to Spam: no or an unreadable date, the From address being the account's own, an
// empty subject, or a subject that is "RE:" or "FW:" alone (in any case).
[[nodiscard]] bool isSpam(const ReceivedMessage &message, const QString &accountEmail);

// The EMAILS row of a received message in that folder; sizeBytes is the server's size of it.
[[nodiscard]] QVariantMap rowColumns(const MailAccount &account, const QString &key, const ReceivedMessage &message,
                                     qint64 sizeBytes, const QString &folder);

struct Stored {
    qint64 msgaa = 0;
    QString folder; // the folder's name as it was stored
};

// Stores the row and its files in one transaction: all of it or nothing. The Inbox or Spam name is taken
// from the string table of the moment and held (MailPause::FolderUse) until the commit, so a language
// switch cannot leave the row under a name no folder carries. Throws DbError; *atFile then tells whether the
// row went in and one of its files failed.
[[nodiscard]] Stored store(const QString &connectionName, const MailAccount &account, const QString &key,
                           const ReceivedMessage &message, qint64 sizeBytes, bool *atFile = nullptr);

// DELETED_FROM_SRVR := 1 on the account's rows with these keys: the server has removed them (QUIT accepted).
void markDeletedFromServer(const QString &connectionName, qint64 account, const QStringList &keys);

} // namespace ReceivedStore
