// The e-mail page's folder tree: its build, the unread counts, choosing a folder, the tree's menu with the folder
// commands and their dialogs, and the move of messages to another folder.
#include "mail/mailpage.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "data/maindata.h"
#include "mail/delfldrdlg.h"
#include "mail/folderops.h"
#include "mail/foldertree.h"
#include "mail/mailfolders.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "mail/movetofolder.h"
#include "platform/prompts.h"

#include <QInputDialog>
#include <QTreeWidgetItemIterator>

#include <stdexcept>

namespace {

using MailFolders::fixedName;

// Runs a command of the tree; what it refuses or what the database refuses is shown, and nothing has changed.
template <class Command> bool runFolderCommand(Command command) {
    // Returns true only when the command returns normally. A FolderRefused shows as a warning and
    // a DbError as an error, and both give false; any other exception passes on to the caller.
    try {
        command();
        return true;
    } catch (const FolderOps::FolderRefused &e) {
        Prompts::warning(e.message());
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    return false;
}

} // namespace

// Builds the tree from every MAILFOLDERS row as id, name and parent name, and also gives the first
// row's name to FolderTree::build (an empty string for an empty table). It throws when no root, or
// no child under it, comes back. Otherwise it chooses the root's first child, which, when it
// changes the current node, lists that folder through TreeView1Change.
void MailPage::fillFolderTree() {
    Dataset &folders = data().MAILFOLDERS;
    QList<FolderOps::FolderRow> rows;
    for (int row = 0; row < folders.recordCount(); ++row)
        rows.append({folders.valueAt(row, folders.fieldIndex(QStringLiteral("AA"))).toLongLong(),
                     folders.valueAt(row, folders.fieldIndex(QStringLiteral("FLDRNAME"))).toString(),
                     folders.valueAt(row, folders.fieldIndex(QStringLiteral("PARENTFLDR"))).toString()});
    QTreeWidgetItem *root = FolderTree::build(TreeView1, rows, rows.isEmpty() ? QString() : rows.first().name);
    if (!root || root->childCount() == 0)
        throw std::runtime_error("The folder table holds no Inbox.");
    TreeView1->setCurrentItem(root->child(0));
}

void MailPage::RefreshFolderUnreadCounts() {
    // Counts are keyed by folder name, and a folder missing from them gets 0 through value().
    const QHash<QString, int> counts = FolderOps::unreadCounts(data().connectionName());
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        const QString name = FolderTree::nameOf(*it);
        FolderTree::setName(*it, name, counts.value(name));
    }
}

QString MailPage::chosenFolder() const {
    return FolderTree::nameOf(TreeView1->currentItem());
}

void MailPage::followChosenFolderName() {
    messages->renameSelectedFolder(chosenFolder());
}

void MailPage::TreeView1Change() {
    // While the delete dialog is showing, changes of the current node reload nothing; the delete
    // command lists the Inbox itself once the dialog is closed.
    if (Form16 && Form16->isVisible())
        return;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    MessageQuery::Selection selection;
    selection.folder = FolderTree::nameOf(node);
    // A failed reload leaves the search and the selected message as they were.
    if (!reloadList(selection, messages->sort()))
        return;
    resetSearch();
    SelectFirstMessage();
}

void MailPage::TreeView1ContextPopup(const QPoint &position) {
    // The press under the mouse has chosen the node already.
    prepareFolderMenu();
    PopupMenu8->exec(TreeView1->viewport()->mapToGlobal(position));
}

void MailPage::prepareFolderMenu() {
    const QString name = chosenFolder();
    const bool chosen = TreeView1->currentItem() != nullptr;
    // Rename and Delete need a node that is neither the top-level root nor one of the six fixed
    // folders, and Empty Trash shows only on the Trash.
    const bool own = chosen && TreeView1->currentItem() != TreeView1->topLevelItem(0) &&
                     !MailFolders::isFixedBelowRoot(name);
    MenuItem38->setEnabled(own);
    MenuItem36->setEnabled(own);
    MenuItem37->setVisible(chosen && MailFolders::sameName(name, fixedName(MailFolders::Trash)));
}

void MailPage::PopupMenu8Popup() {
    MainWindowInterface *main = mainWindow();
    // Runs on the menu's aboutToShow, after prepareFolderMenu. While either deletion runs, the
    // Empty Trash caption says so, and MenuItem37Click refuses to start another.
    const bool running = main && (main->serverDeletionRunning() || main->emptyTrashRunning());
    QString caption = L10n::str(L10n::Key::pagecontrol1tabsheet4popupmenu8menuitem37);
    if (running)
        caption += QStringLiteral(" (messages deleting in progress, please wait...)");
    MenuItem37->setText(caption);
}

void MailPage::refreshFolderData() {
    Dataset &folders = data().MAILFOLDERS;
    // Opens the folder dataset the first time and refreshes it afterwards; a database error is
    // shown and not passed on.
    try {
        if (folders.isActive())
            folders.refresh();
        else
            folders.open();
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- create ----

void MailPage::MenuItem35Click() {
    if (!startupWindow(Form14))
        return;
    // Form14 serves both creating folders and moving messages, so each command sets its mode,
    // title and onOk before exec and clears onOk afterwards.
    Form14->setCreateMode(true);
    Form14->setWindowTitle(QStringLiteral("Create new folder"));
    Form14->onOk = [this] { return createChosenFolder(); };
    Form14->exec();
    Form14->onOk = nullptr;
}

bool MailPage::createChosenFolder() {
    const QString name = Form14->newFolderName();
    const QString parent = Form14->chosenFolder();
    if (!runFolderCommand([&] { (void)FolderOps::createFolder(data().connectionName(), name, parent); }))
        return false; // the dialog stays for another name
    // When the parent's node is not in the tree, no node is added, but the stored folder still
    // reaches the dataset through the refresh below.
    if (QTreeWidgetItem *parentNode = FolderTree::findNode(TreeView1, parent)) {
        FolderTree::setName(new QTreeWidgetItem(parentNode), name);
        parentNode->setExpanded(true);
    }
    refreshFolderData();
    return true;
}

// ---- rename ----

void MailPage::MenuItem38Click() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || node == TreeView1->topLevelItem(0))
        return;
    const QString from = FolderTree::nameOf(node);
    if (MailFolders::isFixedBelowRoot(from))
        return;
    bool ok = false;
    // The text is trimmed before the compare, so " Work " typed over "Work" is no change, while
    // "WORK" over "Work" is passed on as a rename.
    const QString to = QInputDialog::getText(this, QStringLiteral("Rename folder"),
                                             QStringLiteral("Type the new folder name"), QLineEdit::Normal, from, &ok)
                           .trimmed();
    if (!ok || to == from)
        return;
    if (!runFolderCommand([&] { FolderOps::renameFolder(data().connectionName(), from, to); }))
        return;
    FolderTree::setName(node, to);
    // The message list takes the new name only when it shows the renamed folder.
    if (messages->selection().folder == from)
        messages->renameSelectedFolder(to);
    refreshFolderData();
    RefreshFolderUnreadCounts();
}

// ---- delete ----

void MailPage::MenuItem36Click() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    // Form16 is started before the fixed-folder check, but neither the root nor a fixed folder
    // reaches its exec.
    if (!node || node == TreeView1->topLevelItem(0) || !startupWindow(Form16))
        return;
    const QString name = FolderTree::nameOf(node);
    if (MailFolders::isFixedBelowRoot(name))
        return;
    // The dialog is told whether the folder already sits directly under the Trash.
    const bool parentIsTrash = MailFolders::sameName(FolderTree::nameOf(node->parent()), fixedName(MailFolders::Trash));
    Form16->prepare(parentIsTrash);
    if (Form16->exec() != QDialog::Accepted)
        return;
    const bool toTrash = Form16->moveToTrashChosen();
    const bool done = runFolderCommand([&] {
        if (toTrash)
            FolderOps::moveFolderToTrash(data().connectionName(), name);
        else
            (void)FolderOps::deleteFolder(data().connectionName(), name);
    });
    if (!done)
        return;
    // The tree follows the stored one: the folder with its sub-folders under the Trash, or gone.
    QTreeWidgetItem *holder = node->parent();
    // The node is detached whether it is a child or another top-level item, so it can be hung
    // under the Trash node or deleted.
    QTreeWidgetItem *taken = holder ? holder->takeChild(holder->indexOfChild(node))
                                    : TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node));
    if (toTrash) {
        if (QTreeWidgetItem *trash = FolderTree::findNode(TreeView1, fixedName(MailFolders::Trash)))
            trash->addChild(taken);
        taken->setExpanded(true);
    } else {
        delete taken;
    }
    refreshFolderData();
    // The Inbox is chosen as a click chooses it: its messages are listed, not the deleted folder's.
    if (QTreeWidgetItem *root = TreeView1->topLevelItem(0); root && root->childCount() > 0) {
        // When the Inbox is already current, setCurrentItem would emit no change, so the list is
        // reloaded by calling the handler directly.
        if (TreeView1->currentItem() == root->child(0))
            TreeView1Change();
        else
            TreeView1->setCurrentItem(root->child(0));
    }
    RefreshFolderUnreadCounts();
}

// ---- Empty Trash ----

void MailPage::MenuItem37Click() {
    MainWindowInterface *main = mainWindow();
    // Nothing starts while a server deletion or an empty-trash run is under way, or when the list
    // shown has no rows.
    if (!main || main->serverDeletionRunning() || main->emptyTrashRunning() || messages->rowCount() == 0)
        return;
    if (Prompts::question(L10n::str(L10n::Key::pagecontrol1tabsheet4popupmenu8menuitem37msgdlg)))
        main->StartEmptyTrash();
}

// ---- move messages ----

void MailPage::MenuItem31Click() {
    if (!startupWindow(Form14))
        return;
    Form14->setCreateMode(false);
    Form14->setWindowTitle(L10n::str(L10n::Key::pagecontrol1tabsheet4popupmenu7menuitem31));
    Form14->onOk = [this] {
        (void)moveChosenMessages();
        return true; // the dialog closes after every OK
    };
    Form14->exec();
    Form14->onOk = nullptr;
}

bool MailPage::moveChosenMessages() {
    // A missing target, or the folder already shown, moves nothing and says nothing; since
    // sameName compares, "inbox" against "Inbox" counts as the same folder.
    const QString target = Form14->chosenFolder();
    if (target.isEmpty() || MailFolders::sameName(target, chosenFolder()))
        return false;
    const ListEntries::Taken taken = takeEntries();
    // With no rows taken, the user is told and nothing is sent to the database.
    if (taken.rows.isEmpty()) {
        Prompts::message(L10n::str(L10n::Key::form14bitbtn1clickshowmessage));
        return false;
    }
    QList<qint64> keys;
    // Each taken row gives its message's MsgKey, which is what the move works on.
    for (int row : taken.rows)
        keys << messages->entry(row).MsgKey;
    try {
        (void)FolderOps::moveMessages(data().connectionName(), keys, target);
    } catch (const FolderOps::FolderRefused &e) {
        Prompts::warning(e.message());
        return false;
    } catch (const DbError &e) {
        Prompts::error(e.message());
        // Nothing moved: the list shows the folder as it is.
        ReloadMessageList();
        SelectFirstMessage();
        return false;
    }
    // Only after the move succeeds are the taken rows dropped from the list and the unread counts
    // redrawn.
    removeEntriesAndFocus(taken);
    RefreshFolderUnreadCounts();
    return true;
}
