#pragma once
// The mail folder commands and the moving of messages, without a window: what the folder tree, the message list,
// the viewer and the editor run on the database. Each command is one transaction on the connection it is given
// (or joins the caller's running one), with every name and key a bound value: it stores all of it or nothing.
//
// Failures: a refused request throws FolderRefused (its text is the message to show; nothing was changed); a
// database failure throws DbError (nothing was changed either).
//
//   - readFolders(): the MAILFOLDERS rows in AA order, as the trees are built from them;
//   - createFolder(), renameFolder(): the name rules of MailFolders::nameFault; a rename carries the
//     sub-folders' PARENTFLDR and the messages' FOLDER along;
//   - moveFolderToTrash(): the folder with its sub-tree and messages goes under the Trash;
//   - deleteFolder(): the folder and its whole sub-tree, their messages blanked out of every folder;
//   - moveMessages(): FOLDER of the messages; received ones are refused for Outgoing, whose messages the
//     sending thread sends under the From they hold;
//   - unreadCounts(): the unread messages of every folder, in one grouped statement.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace FolderOps {

// A request the rules refuse; message() is the text for the user.
class FolderRefused : public std::runtime_error {
public:
    explicit FolderRefused(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct FolderRow {
    qint64 aa = 0;
    QString name;   // FLDRNAME
    QString parent; // PARENTFLDR (not read for the root)
};

[[nodiscard]] QList<FolderRow> readFolders(const QString &connectionName);
// The names of the folder `name` and of every folder below it, the folder first, parents before children.
[[nodiscard]] QStringList subtree(const QList<FolderRow> &rows, const QString &name);

// A new folder `name` (taken as given; callers trim what the user typed) under the folder `parent`; returns its
// AA. Refused: a faulty name, a parent that does not exist.
qint64 createFolder(const QString &connectionName, const QString &name, const QString &parent);
// Gives the folder `from` the name `to`; its sub-folders and messages follow. Refused: a faulty name, the root or
// a fixed folder, a folder that does not exist. The same name again changes nothing.
void renameFolder(const QString &connectionName, const QString &from, const QString &to);
// The folder goes under the Trash with its sub-folders (they hang under it by name) and its messages (they keep
// their FOLDER). Refused: the root, a fixed folder.
void moveFolderToTrash(const QString &connectionName, const QString &name);
// Deletes the folder and every folder below it; their messages are blanked (FOLDER cleared, attachments deleted).
// Returns the number of messages blanked. Refused: the root, a fixed folder.
int deleteFolder(const QString &connectionName, const QString &name);

// FOLDER := folder on the messages with these keys; returns the rows moved. Refused: a received message (one
// with a UIDL) moved into Outgoing.
int moveMessages(const QString &connectionName, const QList<qint64> &msgaas, const QString &folder);

// Unread messages (ISREAD '0') by FOLDER; folders without any are absent.
[[nodiscard]] QHash<QString, int> unreadCounts(const QString &connectionName);

} // namespace FolderOps
