#pragma once
// A folder tree widget (the e-mail page's and the folder dialog's): nodes that keep their folder's name as data
// and show it with the unread count, the tree built from the MAILFOLDERS rows, and the node of a name.

#include "mail/folderops.h"

#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace FolderTree {

// The folder name of a node (its caption shows it with the unread count).
[[nodiscard]] QString nameOf(const QTreeWidgetItem *node);
// Gives the node a folder name and the caption of that name with the count.
void setName(QTreeWidgetItem *node, const QString &name, int unread = 0);

// The first node of the tree in display order (depth first, a node before its children) whose folder name is
// `name` as MailFolders::sameName compares; null when there is none.
[[nodiscard]] QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &name);

// Builds the tree from the rows in AA order: the first row is the root (named rootName), every further row the
// last child of the node findNode gives for its PARENTFLDR, or a top-level node when none. Returns the root.
QTreeWidgetItem *build(QTreeWidget *tree, const QList<FolderOps::FolderRow> &rows, const QString &rootName);

} // namespace FolderTree
