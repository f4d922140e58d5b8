#pragma once
// The clean-up steps of the tray's Exit that need no window: whether the Trash holds messages to empty,
// the server-deletion lines of the messages whose age reached their account's limit, and the removal of the
// copies of opened attachments.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class Dataset;

namespace TrayExit {

// Whether the folder (the Trash's name in the language of the moment) holds received messages (MSGID set).
// Runs on the given scratch dataset; throws DbError.
[[nodiscard]] bool trashHasMessages(Dataset &query, const QString &trashFolder);

// The server-deletion lines for the messages of the accounts with a DEL_AFTER_DAYS above 0 that are at least
// that many days old at `now` (to the minute) and not yet deleted on their server: "ACCOUNT_NUMBER:<key>"
// whenever the account changes, then each message's UIDL, ordered by account. Throws DbError.
[[nodiscard]] QStringList expiredMessageLines(Dataset &query, const QDateTime &now);

// Deletes every file directly in `folder` (links themselves, never their targets; folders stay). Each file
// that cannot be deleted is handed to onFailure by name, and the rest are still tried. Returns how many
// could not be deleted.
int removeFiles(const QString &folder, const std::function<void(const QString &fileName)> &onFailure);

} // namespace TrayExit
