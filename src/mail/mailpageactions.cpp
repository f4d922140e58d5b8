// The e-mail page's commands on messages: delete, the read state, reply and forward through the editor's opener,
// open in a viewer, print, and the attached files' Open and Save.
#include "mail/mailpage.h"

#include "app/gradbutton.h"
#include "app/headerdropdown.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/mailfolders.h"
#include "mail/mailpagecommands.h"
#include "mail/messagelistmodel.h"
#include "mail/messagelistview.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"
#include "mail/viewmail.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

using L10n::Key;
using L10n::str;

// The default asks through the platform's save dialog, starting in the home folder with the
// proposed name filled in; an empty result means cancelled, and tests replace the function to
// answer without a dialog.
std::function<QString(const QString &)> MailPage::askSavePath = [](const QString &proposedName) {
    return QFileDialog::getSaveFileName(nullptr, QString(), QDir::home().filePath(proposedName));
};

namespace {

// Builds one of the page's auto-raised command buttons with a 16×16 themed icon and its caption
// beside it; the object name lets it be found by name.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &caption, const QString &theme) {
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setIcon(QIcon::fromTheme(theme));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

// Adds a captioned action to a menu and gives it an object name, as the page's other menu items
// have.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// Creates the command buttons, the attached files' menu and the check-and-send menu, and wires
// each to its handler. PopupMenu7, its items, ListView1 and the two GradButtons are used here, so
// they must exist before this runs. Each button is connected to the same handler as the matching
// item of the list's menu, so both run one command.
void MailPage::buildCommands() {
    SpeedButton3 = toolButton(this, "SpeedButton3", QStringLiteral("Reply"), QStringLiteral("mail-reply-sender"));
    SpeedButton4 = toolButton(this, "SpeedButton4", QStringLiteral("Reply to all"), QStringLiteral("mail-reply-all"));
    SpeedButton7 = toolButton(this, "SpeedButton7", QStringLiteral("Forward"), QStringLiteral("mail-forward"));
    SpeedButton8 = toolButton(this, "SpeedButton8", QStringLiteral("Print"), QStringLiteral("document-print"));
    SpeedButton9 = toolButton(this, "SpeedButton9", QStringLiteral("Delete"), QStringLiteral("edit-delete"));
    connect(SpeedButton3, &QToolButton::clicked, this, &MailPage::MenuItem28Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &MailPage::MenuItem29Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &MailPage::MenuItem30Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &MailPage::MenuItem46Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &MailPage::MenuItem32Click);

    connect(PopupMenu7, &QMenu::aboutToShow, this, &MailPage::PopupMenu7Popup);
    connect(MenuItem27, &QAction::triggered, this, &MailPage::MenuItem27Click);
    connect(MenuItem33, &QAction::triggered, this, &MailPage::MenuItem33Click);
    connect(MenuItem28, &QAction::triggered, this, &MailPage::MenuItem28Click);
    connect(MenuItem29, &QAction::triggered, this, &MailPage::MenuItem29Click);
    connect(MenuItem30, &QAction::triggered, this, &MailPage::MenuItem30Click);
    connect(MenuItem46, &QAction::triggered, this, &MailPage::MenuItem46Click);
    connect(MenuItem32, &QAction::triggered, this, &MailPage::MenuItem32Click);

    PopupMenu9 = new QMenu(this);
    PopupMenu9->setObjectName(QStringLiteral("PopupMenu9"));
    MenuItem39 = menuItem(PopupMenu9, "MenuItem39", QStringLiteral("Open"));
    MenuItem40 = menuItem(PopupMenu9, "MenuItem40", QStringLiteral("Save"));
    connect(MenuItem39, &QAction::triggered, this, &MailPage::MenuItem39Click);
    connect(MenuItem40, &QAction::triggered, this, &MailPage::MenuItem40Click);
    // ListView1 opens PopupMenu9 itself, at the click mapped from the viewport to screen
    // coordinates, so that Save's enabled state can be set just before the menu shows.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // Save needs an item to save.
        MenuItem40->setEnabled(!ListView1->selectedItems().isEmpty());
        PopupMenu9->exec(ListView1->viewport()->mapToGlobal(position));
    });
    // A double click runs Open on the selected attached files.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &MailPage::MenuItem39Click);

    PopupMenu14 = new QMenu(this);
    PopupMenu14->setObjectName(QStringLiteral("PopupMenu14"));
    MenuItem91 = menuItem(PopupMenu14, "MenuItem91", QStringLiteral("Check for new messages on all accounts"));
    MenuItem92 =
        menuItem(PopupMenu14, "MenuItem92", QStringLiteral("Check all accounts and Send all with default account"));
    MenuItem93 = menuItem(PopupMenu14, "MenuItem93", QStringLiteral("Send all with default account"));
    PopupMenu14->addSeparator();
    MenuItem94 = PopupMenu14->addMenu(QStringLiteral("Check for new messages only on:"));
    MenuItem94->setObjectName(QStringLiteral("MenuItem94"));
    MenuItem95 = PopupMenu14->addMenu(QStringLiteral("Send all messages with:"));
    MenuItem95->setObjectName(QStringLiteral("MenuItem95"));
    // The arrow opens the menu under the whole button, at GradButton21's bottom-left corner.
    HeaderDropDown::attach(GradButton20, PopupMenu14, true, GradButton21);
}

// fixedFolder is a MailFolders::Fixed value passed as an int; the chosen node's folder name is
// compared with that fixed folder's name through MailFolders::sameName.
bool MailPage::chosenFolderIs(int fixedFolder) const {
    return MailFolders::sameName(chosenFolder(), MailFolders::fixedName(MailFolders::Fixed(fixedFolder)));
}

// Removes the taken rows from the model, then makes taken.next, or the last remaining row when
// next is negative, current and the only selected row. Example: 10 entries, two taken, next −1:
// row 7 of the 8 left is focused. An emptied list is left with nothing focused.
void MailPage::removeEntriesAndFocus(const ListEntries::Taken &taken) {
    messages->removeEntries(taken.rows);
    if (messages->rowCount() == 0)
        return;
    const int row = taken.next >= 0 ? taken.next : messages->rowCount() - 1;
    VirtualStringTree1->selectionModel()->setCurrentIndex(messages->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                       QItemSelectionModel::Rows);
}

// ---- delete ----

bool MailPage::deleteMessages(const QList<qint64> &keys, bool insideTrash) {
    // A DbError means nothing changed, so the list is read again and the first entry chosen rather
    // than rows being removed. Server deletions come only from blanking inside the Trash; when
    // there are none the main window is not called, and its result is ignored.
    try {
        const MailPageCommands::Deleted deleted =
            MailPageCommands::deleteMessages(data().connectionName(), keys, insideTrash);
        if (!deleted.serverDeletions.isEmpty())
            (void)mainWindow()->queueServerDeletions(deleted.serverDeletions);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        // Nothing changed: the list shows the folder as it is.
        ReloadMessageList();
        SelectFirstMessage();
        return false;
    }
    return true;
}

// With no focused entry nothing is deleted. Keys are read from the model before the database
// changes, and the rows leave the model only after the delete succeeded; unread counts are
// refreshed because the deleted messages have left their folder.
void MailPage::MenuItem32Click() {
    if (focusedRow() < 0) {
        Prompts::message(QStringLiteral("Select the message(s) you want to delete."));
        return;
    }
    const ListEntries::Taken taken = takeEntries();
    QList<qint64> keys;
    for (int row : taken.rows)
        keys << messages->entry(row).MsgKey;
    // The Trash by its name, never by a caption that merely holds it ("Trash 2019" is an ordinary folder).
    if (!deleteMessages(keys, chosenFolderIs(MailFolders::Trash)))
        return;
    removeEntriesAndFocus(taken);
    RefreshFolderUnreadCounts();
}

// ---- the read state ----

void MailPage::PopupMenu7Popup() {
    // Sets the read-state item's caption from the focused entry: the first string while it is
    // unread (IsRead 0), the second otherwise. MenuItem33Click reads this caption to choose the
    // direction. With an empty list or no focus the caption stays as it was.
    const int row = focusedRow();
    if (messages->rowCount() == 0 || row < 0)
        return;
    MenuItem33->setText(messages->entry(row).IsRead == 0 ? str(Key::pagecontrol1tabsheet4popupmenu7menuitem33_1)
                                                         : str(Key::pagecontrol1tabsheet4popupmenu7menuitem33_2));
}

// Marks the selected messages read when MenuItem33's caption is the first string (set for an
// unread focused entry), otherwise unread. On a DbError the counts are not refreshed.
void MailPage::MenuItem33Click() {
    QList<int> rows;
    for (const QModelIndex &index : VirtualStringTree1->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) {
        Prompts::message(QStringLiteral("There are no selected messages"));
        return;
    }
    // One selected message: the focused one (a right click may have focused another than the selected).
    if (rows.size() == 1 && focusedRow() >= 0)
        rows = {focusedRow()};
    // Sorted so that the keys follow the list's order whatever order the selection model gave the
    // rows in.
    std::sort(rows.begin(), rows.end());
    QList<qint64> keys;
    for (int row : rows)
        keys << messages->entry(row).MsgKey;
    const bool read = MenuItem33->text() == str(Key::pagecontrol1tabsheet4popupmenu7menuitem33_1);
    try {
        (void)MailPageCommands::setRead(data().connectionName(), keys, read);
        // Each changed entry is read again by key, so its new state shows without reading the
        // whole list.
        for (qint64 key : keys)
            messages->refreshEntry(key);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    RefreshFolderUnreadCounts();
}

// ---- reply, forward, open, print ----

bool MailPage::showFocusedMessage() {
    // True only when the focused message is shown in the preview and EMAILS is open on its row,
    // which the editor and the viewer read. A message not shown yet is shown at once (Timer1Tag 1)
    // and success is checked by comparing Label36 with the key again; one shown already has EMAILS
    // reopened on its MSGAA.
    const int row = focusedRow();
    if (row < 0)
        return false;
    const qint64 key = messages->entry(row).MsgKey;
    if (Label36->text() != QString::number(key)) {
        // A right click focused it without showing it: shown now, so that the scratch folder holds it.
        Timer1Tag = 1;
        ShowSelectedMessage();
        return Label36->text() == QString::number(key);
    }
    // Shown already: the row is made the datasets' current one again, as a show leaves it.
    MainData &d = data();
    try {
        d.EMAILS.close();
        d.EMAILS.setSql(QStringLiteral("SELECT * FROM EMAILS WHERE MSGAA = :MSGAA"));
        d.EMAILS.setParam(QStringLiteral("MSGAA"), key);
        d.EMAILS.open();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    // An empty result means no EMAILS row has that key, and the callers then do nothing.
    return !d.EMAILS.isEmpty();
}

// EMAILS is closed after the editor's opener returns, so the dataset is not left open on the row.
void MailPage::openEditorOnFocused(int mode) {
    if (!showFocusedMessage())
        return;
    mainWindow()->OpenMessageEditor(mode);
    data().EMAILS.close();
}

// The editor modes: 1 for Reply, 2 for Reply to all, 3 for Forward; the buttons reach them through
// these same handlers.
void MailPage::MenuItem28Click() {
    openEditorOnFocused(1);
}

void MailPage::MenuItem29Click() {
    openEditorOnFocused(2);
}

void MailPage::MenuItem30Click() {
    openEditorOnFocused(3);
}

void MailPage::MenuItem27Click() {
    if (messages->rowCount() == 0 || focusedRow() < 0)
        return;
    // Written messages waiting in Drafts or Outgoing open in the editor again.
    if (chosenFolderIs(MailFolders::Drafts) || chosenFolderIs(MailFolders::Outgoing)) {
        // Mode 4 is the one the page uses for messages in Drafts and Outgoing.
        openEditorOnFocused(4);
        return;
    }
    // Timer3 is stopped so a delayed show of another entry does not run while the viewer opens.
    Timer3->stop();
    if (!showFocusedMessage())
        return;
    (void)TForm15::openViewer(this);
    data().EMAILS.close();
    // The focus goes to the first selected entry.
    QList<int> selected;
    for (const QModelIndex &index : VirtualStringTree1->selectionModel()->selectedRows())
        selected << index.row();
    // The opened message keeps the preview: m_suppressShow makes the coming focus change show
    // nothing, and NoUpdate moves the focus without changing the selection.
    if (!selected.isEmpty()) {
        const int first = *std::min_element(selected.cbegin(), selected.cend());
        if (first != focusedRow()) {
            m_suppressShow = true;
            VirtualStringTree1->selectionModel()->setCurrentIndex(messages->index(first, 0),
                                                                  QItemSelectionModel::NoUpdate);
        }
    }
}

// Print goes through the preview, so it prints the shown message (Label36 holds its key), not
// necessarily the focused one; the title passed is a fixed prefix followed by the subject label's
// text.
void MailPage::MenuItem46Click() {
    if (Label36->text().isEmpty())
        return; // nothing shown, nothing to print
    GeckoBrowser1->print(QStringLiteral("Melvaro - ") + Label26->text());
}

// ---- attached files ----

namespace {

// The stored content of an attached file; none, with the reason shown, when it cannot be read or is gone.
std::optional<QByteArray> storedAttachment(const QString &connectionName, qint64 msgaa, const QString &storedName) {
    std::optional<QByteArray> content;
    try {
        content = MailPageCommands::attachedFile(connectionName, msgaa, storedName);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return std::nullopt;
    }
    // attachedFile gives no value when no non-inline attachment of that name belongs to a message
    // that still has a MSGID; the message names the file.
    if (!content)
        Prompts::message(str(Key::pagecontrol1tabsheet4attachmentgone).arg(storedName));
    return content;
}

} // namespace

// Order: read the content, ask only when it looks like a program (a refusal stops here), write it
// into the attachments folder's tmp subfolder, then hand the path to the desktop, whose result is
// ignored.
void MailPage::openAttachedFile(const QString &connectionName, qint64 msgaa, const QString &storedName) {
    const std::optional<QByteArray> content = storedAttachment(connectionName, msgaa, storedName);
    if (!content)
        return;
    if (MailPageCommands::runsAsProgram(storedName, *content) &&
        !Prompts::question(str(Key::pagecontrol1tabsheet4attachmentrunsquestion).arg(storedName)))
        return;
    QString error;
    const QString path = MailPageCommands::writeForOpening(PreviewFiles::attachmentsFolder() + QStringLiteral("/tmp"),
                                                           storedName, *content, &error);
    if (path.isEmpty()) {
        Prompts::error(error);
        return;
    }
    (void)Shell::openFile(path);
}

// The path is asked for before the content is read, so a cancel costs no query; when the content
// is missing or unreadable storedAttachment has shown why and nothing is written.
void MailPage::saveAttachedFile(const QString &connectionName, qint64 msgaa, const QString &storedName) {
    const QString path = askSavePath(MailPageCommands::fileNameFor(storedName));
    if (path.isEmpty())
        return;
    const std::optional<QByteArray> content = storedAttachment(connectionName, msgaa, storedName);
    QString error;
    if (content && !MailPageCommands::saveTo(path, *content, &error))
        Prompts::error(error);
}

namespace {

// Items may carry the stored name in UserRole + 1; otherwise it comes from the caption, cut at "
// (-".
QString storedNameOfItem(const QTreeWidgetItem *item) {
    const QVariant stored = item->data(0, Qt::UserRole + 1);
    return stored.isValid() ? stored.toString() : MailPageCommands::storedNameOf(item->text(0));
}

} // namespace

// Works on the message whose key Label36 holds; with no shown message (empty or non-numeric text)
// nothing opens. Selected items are sorted by their position in the list so that files open top to
// bottom.
void MailPage::MenuItem39Click() {
    bool ok = false;
    const qint64 key = Label36->text().toLongLong(&ok);
    if (!ok)
        return;
    QList<QTreeWidgetItem *> items = ListView1->selectedItems();
    std::sort(items.begin(), items.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return ListView1->indexOfTopLevelItem(a) < ListView1->indexOfTopLevelItem(b);
    });
    for (QTreeWidgetItem *item : items)
        openAttachedFile(data().connectionName(), key, storedNameOfItem(item));
}

// Saves one file: the current item when it is among the selected ones, otherwise the first
// selected item.
void MailPage::MenuItem40Click() {
    bool ok = false;
    const qint64 key = Label36->text().toLongLong(&ok);
    const QList<QTreeWidgetItem *> items = ListView1->selectedItems();
    if (!ok || items.isEmpty())
        return;
    QTreeWidgetItem *item =
        ListView1->currentItem() && items.contains(ListView1->currentItem()) ? ListView1->currentItem() : items.first();
    saveAttachedFile(data().connectionName(), key, storedNameOfItem(item));
}
