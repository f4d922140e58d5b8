#pragma once
// Mail folder names as the folder tree and every mail command use them: the fixed folders' names of the moment,
// how names compare, a node's caption with its unread count, and the rules a new folder name must meet.
//
// Folders are told apart by name only (MAILFOLDERS.FLDRNAME, PARENTFLDR and EMAILS.FOLDER), so a name that two
// folders share merges them for good; the rules here keep every name unique as the tree compares names.

#include <QString>
#include <QStringList>

namespace MailFolders {

// The seven fixed folders by their MAILFOLDERS.AA.
enum Fixed { Root = 0, Inbox, Sent, Drafts, Spam, Trash, Outgoing };
inline constexpr int FixedFolderCount = 7;

// The fixed folder's name in the string table's language of the moment.
[[nodiscard]] QString fixedName(Fixed folder);
// Whether the name is one of the six fixed folders below the root (Inbox ... Outgoing), as sameName compares.
[[nodiscard]] bool isFixedBelowRoot(const QString &name);

// Names compare as the folder tree finds them: letters a to z without regard to case, every other character
// (Greek and Cyrillic among them) exactly.
[[nodiscard]] bool sameName(const QString &a, const QString &b);

// A node's caption: the name alone, or the name, " (", the unread count and ")".
[[nodiscard]] QString captionFor(const QString &name, int unread);
// The folder name a caption carries: the text up to the first " (" (the whole caption when there is none).
[[nodiscard]] QString folderNameOf(const QString &caption);

// Why a name cannot be given to a folder.
enum class NameFault {
    None,
    Empty,      // nothing but blanks
    InUse,      // another folder has it (as sameName compares)
    HoldsCount, // it holds " (", where a caption's count begins
};
// The fault of `name` among the names in use; `own` is the folder's current name when it is renamed (a change of
// letter case alone is no clash with itself).
[[nodiscard]] NameFault nameFault(const QString &name, const QStringList &inUse, const QString &own = QString());
// The message shown for a fault, from the string table.
[[nodiscard]] QString faultText(NameFault fault);

} // namespace MailFolders
