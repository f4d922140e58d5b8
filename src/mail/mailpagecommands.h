#pragma once
// The e-mail page's commands on messages, without a window: delete (to the Trash, or blanked inside it with the
// server deletions it queues), the read state, an attached file's stored content, and the texts and states the
// check and send commands show. The page, the viewer and the main window run them; each database command is one
// transaction on the connection it is given, its keys run through a statement block (KeyBlock, never in the SQL
// text): it stores all of it or nothing and throws DbError on failure.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MailAccount;

namespace MailPageCommands {

// ---- delete ----

struct Deleted {
    int rows = 0;
    // Lines for the server-deletion work list: "ACCOUNT_NUMBER:" + account key, then that account's UIDLs, one
    // account after the other in key order; empty when nothing is to be deleted on a server.
    QStringList serverDeletions;
};

// Outside the Trash: FOLDER := the Trash's name on these messages. Inside it (insideTrash): the messages blanked
// with FOLDER kept, their attached files deleted, and for the received ones still on a server of an account that
// deletes there after the Trash (DEL_AFTER_TRASH_DEL '1', a UIDL, DELETED_FROM_SRVR 0) the work-list lines.
[[nodiscard]] Deleted deleteMessages(const QString &connectionName, const QList<qint64> &msgaas, bool insideTrash);

// ---- the read state ----

// ISREAD := '1' (read) or '0' on these messages; returns the rows changed.
int setRead(const QString &connectionName, const QList<qint64> &msgaas, bool read);

// ---- attached files ----

// The stored content of the message's attached file (ISINLINE 0) of that name; none when there is no such row (the
// message was blanked meanwhile).
[[nodiscard]] std::optional<QByteArray> attachedFile(const QString &connectionName, qint64 msgaa,
                                                     const QString &storedName);
// The stored name an attachment list item carries: its caption up to " (-".
[[nodiscard]] QString storedNameOf(const QString &caption);
// Whether the desktop would run a file of this name and content instead of showing it (desktop entries, scripts,
// executables, AppImages, Java archives), as its MIME type tells.
[[nodiscard]] bool runsAsProgram(const QString &fileName, const QByteArray &content);
// The file name a stored name is written or proposed under: its last part, made a safe leaf (as the preview names
// its files).
[[nodiscard]] QString fileNameFor(const QString &storedName);
// Writes an attached file for opening: fileNameFor() the stored name inside `folder` (made, mode 0700, when
// missing), created new with mode 0600 and no execute bit. Returns the path; empty with the reason on failure.
[[nodiscard]] QString writeForOpening(const QString &folder, const QString &storedName, const QByteArray &content,
                                      QString *error);
// Writes the content to a path the user chose, atomically: the old file stays whole until the new one is complete,
// and a failure leaves no partial file. False with the reason.
[[nodiscard]] bool saveTo(const QString &path, const QByteArray &content, QString *error);

// ---- the shown page ----

// Declares the charset of a charset box entry ("ISO-8859-7 (Greek)") in the page file, rewritten new (mode 0600);
// the page's bytes stay as they are. The charset's name when done; none when the page cannot be read or declares no
// charset (error left empty) or cannot be written (the reason in error).
[[nodiscard]] std::optional<QString> setPageCharset(const QString &pagePath, const QString &entry, QString *error);

// ---- check and send ----

// "Receiving 2 from 5: 40%", "Sending 1 from 3: 100%".
[[nodiscard]] QString receiveProgressText(int message, int count, int percent);
[[nodiscard]] QString sendProgressText(int message, int count, int percent);

// Tag of the 60-second mail timer once the commands have made threads: 0 none, 1 the receiving thread, 2 both,
// 3 the sending thread. A command that makes one thread keeps the other one resumed when it exists.
[[nodiscard]] int mailTimerTag(bool receivingExists, bool sendingExists);

// One entry of the account submenus: named "account" + i + suffix, its caption the account's name (with "&" doubled
// so it shows as written), the account found again by its key.
struct AccountEntry {
    QString objectName;
    QString caption;
    qint64 accountAa = 0;
};
[[nodiscard]] QList<AccountEntry> accountEntries(const QList<MailAccount> &accounts, const QString &suffix);

} // namespace MailPageCommands
