#pragma once
// The e-mail page of the main window: the folder tree with its commands and dialogs, the message list fetched as
// it is scrolled to, and the preview of the focused message with its attached files. The page owns its controls
// and their handlers; it reaches the main window's data through the main-window interface. The window-free work
// is mail_core's (FolderOps, MessageQuery, PreviewFiles, PreviewPage).
//
// Code split by concern: mailpage.cpp (controls, texts), mailfoldertree.cpp (tree, counts, folder commands, the
// move of messages), messagelist.cpp (list, show modes, timers), messagepreview.cpp (showing a message),
// mailpageactions.cpp (the commands on messages: delete, read state, reply, print, open, attached files),
// mailpagesearch.cpp (the search field).

#include "mail/listentries.h"
#include "mail/messagelistview.h"
#include "mail/messagequery.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class GradButton;
class QLineEdit;
class MainData;
class MessageListModel;
class MessageView;
class QComboBox;
class QLabel;
class QToolButton;

class MailPage : public QWidget {
    Q_OBJECT
public:
    explicit MailPage(QWidget *parent = nullptr);

    // Sets the page's texts from the string table, the captions of the root and the six fixed folders of the
    // tree among them (any unread count in those captions is dropped until the next count refresh).
    void applyTranslation();

    static constexpr int MessageListColumns = MessageQuery::ColumnCount;

    // ---- folder tree ----
    QTreeWidget *TreeView1;
    QMenu *PopupMenu8;
    QAction *MenuItem35; // Create folder
    QAction *MenuItem38; // Rename
    QAction *MenuItem36; // Delete
    QAction *MenuItem37; // Empty Trash; its data holds the wipe request
    // The attached files of the shown message, under the tree (hidden while there are none).
    QTreeWidget *ListView1;

    // ---- message list ----
    GradButton *GradButton21; // Check/Send mail
    GradButton *GradButton20; // its drop-down part
    // Check and send: the menu of the drop-down part; its account submenus are filled as it opens (by the main
    // window, which runs the entries).
    QMenu *PopupMenu14;
    QAction *MenuItem91; // Check for new messages on all accounts
    QAction *MenuItem92; // Check all accounts and Send all with default account
    QAction *MenuItem93; // Send all with default account
    QMenu *MenuItem94;   // Check for new messages only on:
    QMenu *MenuItem95;   // Send all messages with:
    QToolButton *SpeedButton3; // Reply
    QToolButton *SpeedButton4; // Reply to all
    QToolButton *SpeedButton7; // Forward
    QToolButton *SpeedButton8; // Print
    QToolButton *SpeedButton9; // Delete
    QToolButton *SpeedButton5; // Previous
    QToolButton *SpeedButton6; // Next
    // The search field; its Tag is 0 while it is ready to search, 1 while the list shows results. Its
    // placeholder is real text in grey, "Search in " + the folder's name.
    QLineEdit *EditButton1;
    QAction *EditButton1Button;
    int EditButton1Tag = 0;
    MessageListView *VirtualStringTree1;
    MessageListModel *messages;
    QMenu *PopupMenu7; // the list's menu
    QAction *MenuItem27; // Open (the viewer's command)
    QAction *MenuItem33; // Mark as read / Mark as unread
    QAction *MenuItem28; // Reply
    QAction *MenuItem29; // Reply to all
    QAction *MenuItem30; // Forward
    QAction *MenuItem31; // Move to folder
    QAction *MenuItem46; // Print
    QAction *MenuItem32; // Delete (the page's command)
    QMenu *PopupMenu9;   // the attached files' menu
    QAction *MenuItem39; // Open
    QAction *MenuItem40; // Save
    QMenu *PopupMenu12;  // the list's column choices, from the header
    QAction *MenuItem63, *MenuItem64, *MenuItem65, *MenuItem66, *MenuItem67, *MenuItem68, *MenuItem69;

    // ---- preview ----
    QLabel *Label16, *Label2;  // "From:" and the sender
    QLabel *Label17, *Label26; // "Subject:" and the subject
    QLabel *Label36;           // hidden: key of the shown message
    QLabel *Label37;           // hidden: its charset
    QComboBox *ComboBox1;
    MessageView *GeckoBrowser1;

    // Marks the shown message read after 3 s in a preview the user sees: it runs only while the page is shown
    // (not minimised, not behind another page) and starts again when the page comes back. Its Tag is the show
    // mode of the next focus change: 0 after 300 ms (Timer3), 1 at once, 2 not at all (it covers one right or
    // middle click's focus change).
    QTimer *Timer1;
    int Timer1Tag = 0;
    QTimer *Timer3;

    // ---- operations other windows and threads ask for (through TForm2) ----
    // Builds the tree from the main window's open MAILFOLDERS and chooses the Inbox. Throws when there is none.
    void fillFolderTree();
    // Every node's caption from one grouped count of the unread messages.
    void RefreshFolderUnreadCounts();
    // The list's own selection (a folder, or a search) read again in the header's order.
    void ReloadMessageList();
    // The first entry focused and selected.
    void SelectFirstMessage();
    // Writes the focused entry's message into the scratch folder and shows it; EMAILS is left open on its row.
    void ShowSelectedMessage();
    // Focuses and selects the entry without showing it (a command that only moves the focus back).
    void focusWithoutShowing(int row);
    // The list's selection follows the chosen node's folder name (the language switch renamed it); the list is not
    // read again.
    void followChosenFolderName();
    // The folder name of the chosen node.
    QString chosenFolder() const;
    // The entry rows a command takes and the row it goes on with (ListEntries).
    ListEntries::Taken takeEntries() const;
    int focusedRow() const;

    // ---- handlers ----
    void TreeView1Change();
    void TreeView1ContextPopup(const QPoint &position);
    // What the tree's menu offers for the chosen node: Rename and Delete for the user's own folders, Empty Trash
    // on the Trash.
    void prepareFolderMenu();
    void PopupMenu8Popup();
    void MenuItem35Click();
    void MenuItem38Click();
    void MenuItem36Click();
    void MenuItem37Click();
    void MenuItem31Click();
    void VirtualStringTree1HeaderClick(int column);
    void VirtualStringTree1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void VirtualStringTree1MouseUp(Qt::MouseButton button, const QPoint &position);
    void VirtualStringTree1FocusChanged();
    void VirtualStringTree1Change();
    void VirtualStringTree1DblClick();
    void VirtualStringTree1KeyDown(int key);
    void Timer1Timer();
    void Timer3Timer();
    void ComboBox1Change(int index);
    void SpeedButton5Click();
    void SpeedButton6Click();

    // ---- commands on messages (mailpageactions.cpp) ----
    void MenuItem32Click(); // Delete
    void PopupMenu7Popup();
    void MenuItem33Click(); // read state
    void MenuItem27Click(); // Open: a viewer, or the editor for Drafts and Outgoing
    void MenuItem28Click(); // Reply
    void MenuItem29Click(); // Reply to all
    void MenuItem30Click(); // Forward
    void MenuItem46Click(); // Print
    void MenuItem39Click(); // Open attached files
    void MenuItem40Click(); // Save an attached file
    // Deletes these messages as the page's Delete does (to the Trash, or blanked inside it with their server
    // deletions queued), one transaction; false, with the reason shown, when nothing changed.
    bool deleteMessages(const QList<qint64> &keys, bool insideTrash);
    // Opens an attached file of a message: written for opening and handed to the desktop (a program only after
    // the user agreed); saves one where the user chooses. A message whose row is gone writes nothing.
    static void openAttachedFile(const QString &connectionName, qint64 msgaa, const QString &storedName);
    static void saveAttachedFile(const QString &connectionName, qint64 msgaa, const QString &storedName);
    // The path the user chooses for a file (the save dialog; tests answer it). Empty: cancelled.
    static std::function<QString(const QString &proposedName)> askSavePath;

    // ---- search (mailpagesearch.cpp) ----
    void EditButton1ButtonClick();
    void EditButton1Enter();
    void EditButton1Exit();
    void EditButton1KeyDown(int key);
    // The placeholder for the chosen folder, in grey (a folder was chosen, the field was left empty).
    void showSearchPlaceholder();
    // The field back to searching: its Tag 0, the button's search look, the placeholder in.
    void resetSearch();

    // ---- what the viewers use ----
    // Shows the focused entry when the preview does not show it (a right click focused it), so that the
    // scratch folder and the datasets hold it; false when there is no focused entry.
    bool showFocusedMessage();
    // Removes the taken entries and focuses and selects the one they go on with (the last entry when none).
    void removeEntriesAndFocus(const ListEntries::Taken &taken);
    // Moves the focus from `row` to the entry `by` rows away, selects it and shows it at once, the entry at `row`
    // deselected; false when there is none (the first or the last entry).
    bool stepFrom(int row, int by);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static MainData &data();
    void buildFolderTree();
    void buildMessageList();
    void buildPreview();
    void buildCommands();
    void buildSearch();
    // Opens the editor in a mode on the focused message.
    void openEditorOnFocused(int mode);
    bool chosenFolderIs(int fixedFolder) const;
    void setSearchButton(bool searching);
    // Reads the list for the selection in that order, its timers stopped; false, with the reason shown, on failure.
    bool reloadList(const MessageQuery::Selection &selection, const MessageQuery::Sort &sort);
    void showEmptyPreview();
    // Timer1 started for the shown message when it waits to be marked read and the preview is seen.
    void startReadTimer();
    // Timer1 stopped, and the shown message no longer waits for it.
    void stopReadTimer();
    void step(int by);
    bool moveChosenMessages();
    bool createChosenFolder();
    void refreshFolderData();

    bool m_suppressShow = false; // the next focus change shows nothing (focusWithoutShowing)
    bool m_listLoaded = false;   // a folder has been chosen
    int m_rowBeforePress = -1;   // the focused row when the mouse was pressed on the list
    QStringList m_shownFiles;    // what the shown page may load
    qint64 m_waitsToBeRead = 0;  // the shown message, unread, until Timer1 marks it (0: none)
};
