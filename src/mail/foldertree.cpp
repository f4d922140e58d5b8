/*
 * Keeps each node's folder name in the item's data under NameRole, apart from the caption that
 * adds the unread count, and finds nodes by that name. build lays the MAILFOLDERS rows out in AA
 * order: each row goes under the first node findNode returns for its parent name.
 */
#include "mail/foldertree.h"

#include "mail/mailfolders.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace FolderTree {

namespace {
constexpr int NameRole = Qt::UserRole;
}

QString nameOf(const QTreeWidgetItem *node) {
    return node ? node->data(0, NameRole).toString() : QString();
}

void setName(QTreeWidgetItem *node, const QString &name, int unread) {
    node->setData(0, NameRole, name);
    node->setText(0, MailFolders::captionFor(name, unread));
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &name) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (MailFolders::sameName(nameOf(*it), name))
            return *it;
    return nullptr;
}

QTreeWidgetItem *build(QTreeWidget *tree, const QList<FolderOps::FolderRow> &rows, const QString &rootName) {
    tree->clear();
    if (rows.isEmpty())
        return nullptr;
    // Updates are switched off while the nodes are added, then set back to what they were before
    // rather than simply turned on.
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    auto *root = new QTreeWidgetItem(tree);
    setName(root, rootName);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QTreeWidgetItem *parent = findNode(tree, rows[i].parent);
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        setName(node, rows[i].name);
    }
    tree->expandAll();
    tree->setUpdatesEnabled(updates);
    return root;
}

} // namespace FolderTree
