#pragma once
// Renaming the seven fixed mail folders into the names of another language: the MAILFOLDERS rows AA 0 to 6,
// the PARENTFLDR of their sub-folders and the FOLDER of their messages, all or nothing.

#include <QList>
#include <QString>

#include <array>

namespace FolderRename {

inline constexpr int FixedFolderCount = 7;

// Names of the fixed folders by their AA: 0 the root, 1 Inbox, 2 Sent, 3 Drafts, 4 Spam, 5 Trash, 6 Outgoing.
using Names = std::array<QString, FixedFolderCount>;

// The fixed folders' names in the string table's language of the moment.
[[nodiscard]] Names currentNames();

struct Renamed {
    int aa = -1;
    QString from;
    QString to;
    bool operator==(const Renamed &) const = default;
};

struct Result {
    QList<Renamed> fixedFolders; // fixed rows whose name changed, in AA order
    QList<Renamed> userFolders;  // user folders that had to give up their name, in AA order
};

// Gives the fixed rows the new names; their sub-folders and messages follow by the old name. A user folder
// whose name is the new name of a fixed folder would be merged with it for good (folders are told apart by
// name only), so it first takes a free name (see freeName) and its sub-folders and messages follow it.
// Runs in one transaction on the connection, with every name a bound value, while the mail threads are
// kept from storing messages (MailPause::FolderRename). Throws DbError; then nothing has changed.
[[nodiscard]] Result renameFixedFolders(const QString &connectionName, const Names &newNames);

// Folder names compare as the folder tree finds them: letters a to z without regard to case, all other
// characters exactly.
[[nodiscard]] bool sameFolderName(const QString &a, const QString &b);

// The name followed by " 2", " 3", ... : the first that no name of `taken` is (as sameFolderName compares).
[[nodiscard]] QString freeName(const QString &name, const QList<QString> &taken);

} // namespace FolderRename
