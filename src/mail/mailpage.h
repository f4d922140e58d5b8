#pragma once
// The e-mail page of the main window: the folder tree with its commands and dialogs, the message list fetched as
// it is scrolled to, and the preview of the focused message with its attached files. The page owns its controls
// and their handlers; it reaches the main window's data through the main-window interface. The window-free work
// is mail_core's (FolderOps, MessageQuery, PreviewFiles, PreviewPage).
//
// Code split by concern: mailpage.cpp (controls, texts), mailfoldertree.cpp (tree, counts, folder commands, the
// move of messages), messagelist.cpp (list, show modes, timers), messagepreview.cpp (showing a message).

#include "mail/listentries.h"
#include "mail/messagelistview.h"
#include "mail/messagequery.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

class GradButton;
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
    QToolButton *SpeedButton5; // Previous
    QToolButton *SpeedButton6; // Next
    MessageListView *VirtualStringTree1;
    MessageListModel *messages;
    QMenu *PopupMenu7; // the list's menu
    QAction *MenuItem27; // Open (the viewer's command)
    QAction *MenuItem31; // Move to folder
    QAction *MenuItem32; // Delete (the page's command)
    QMenu *PopupMenu12;  // the list's column choices, from the header
    QAction *MenuItem63, *MenuItem64, *MenuItem65, *MenuItem66, *MenuItem67, *MenuItem68, *MenuItem69;

    // ---- preview ----
    QLabel *Label16, *Label2;  // "From:" and the sender
    QLabel *Label17, *Label26; // "Subject:" and the subject
    QLabel *Label36;           // hidden: key of the shown message
    QLabel *Label37;           // hidden: its charset
    QComboBox *ComboBox1;
    MessageView *GeckoBrowser1;

    // Marks the shown message read after 3 s; its Tag is the show mode of the next focus change: 0 after 300 ms
    // (Timer3), 1 at once, 2 not at all (it covers one right or middle click's focus change).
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

private:
    static MainData &data();
    void buildFolderTree();
    void buildMessageList();
    void buildPreview();
    void showEmptyPreview();
    void step(int by);
    bool moveChosenMessages();
    bool createChosenFolder();
    void refreshFolderData();

    bool m_suppressShow = false; // the next focus change shows nothing (focusWithoutShowing)
    bool m_listLoaded = false;   // a folder has been chosen
    int m_rowBeforePress = -1;   // the focused row when the mouse was pressed on the list
    QStringList m_shownFiles;    // what the shown page may load
};
