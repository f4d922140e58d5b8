#pragma once
// The mail tables' contract: what the program writes into EMAILS and ATTACHMENTS and how the row states are
// made, in one place for every mail window and thread.
//
// What it offers (every value a bound parameter; each call runs on the connection it is given, in a
// transaction of its own or inside the caller's running one; failures throw DbError and change nothing):
//   - the two flag encodings: textFlag() for ISREAD, DEFLT and the account options ('0'/'1' texts), the bare
//     integers 0/1 for DELETED_FROM_SRVR and ISINLINE; isFlagSet() reads either as the threads do;
//   - insertMessage(): an EMAILS row, its key MSGAA taken back with INSERT ... RETURNING; a missing MSGID is
//     stored as '' (listed), never NULL (NULL marks a blanked row); a new row is unread ('0');
//   - insertAttachment(): an ATTACHMENTS row of a message;
//   - blankMessages() / blankFolder(): the blanked state (the one list of columns set to NULL, FOLDER kept or
//     cleared) with the message's ATTACHMENTS rows deleted in the same transaction;
//   - listedCondition: the condition every message list adds, so blanked rows stay hidden.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace MailTables {

// Text flags: '1' and '0'.
[[nodiscard]] QString textFlag(bool on);
// A flag of either encoding as the threads read it: set when it is the integer 1 (or the text '1').
[[nodiscard]] bool isFlagSet(const QVariant &value);

// Every column of EMAILS, in table order.
[[nodiscard]] const QStringList &messageColumns();
// The columns a blanked row holds NULL in (FOLDER apart: it is kept or cleared by the caller's choice).
[[nodiscard]] const QStringList &blankedColumns();

// Rows shown by message lists and searches: "MSGID IS NOT NULL".
inline constexpr const char *listedCondition = "MSGID IS NOT NULL";

// Inserts one EMAILS row with the given columns (names from messageColumns(); MSGAA is the database's) and
// returns its MSGAA. MSGID missing or null is stored as ''; ISREAD missing is stored as '0'.
[[nodiscard]] qint64 insertMessage(const QString &connectionName, const QVariantMap &columns);

// Inserts one ATTACHMENTS row: an attached file (isInline false) or an image of the HTML part (true).
void insertAttachment(const QString &connectionName, qint64 msgaa, const QString &fileName, const QByteArray &content,
                      bool isInline);

enum class Folder {
    Keep,  // blanked inside the Trash (the Trash thread, the e-mail page's delete)
    Clear, // blanked out of every folder (the viewer's delete, a folder deleted permanently)
};

// Blanks the messages with these keys and deletes their attachments; returns the rows blanked.
int blankMessages(const QString &connectionName, const QList<qint64> &msgaas, Folder folder);
// Blanks every message whose FOLDER is that name (blanked rows included) and deletes their attachments;
// returns the rows blanked.
int blankFolder(const QString &connectionName, const QString &folderName, Folder folder);

} // namespace MailTables
