#pragma once
// The e-mail page of the main window: the folder tree, the message list and the preview.

#include <QAction>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

class GradButton;

class MailPage : public QWidget {
    Q_OBJECT
public:
    explicit MailPage(QWidget *parent = nullptr);

    // Sets the page's texts from the string table, the captions of the root and the six fixed folders of the
    // tree among them (any unread count in those captions is dropped until the next count refresh).
    void applyTranslation();

    QTreeWidget *TreeView1;
    QTreeView *VirtualStringTree1;
    GradButton *GradButton21; // Check/Send mail
    GradButton *GradButton20; // its drop-down part
    QMenu *PopupMenu11;       // the message list's column choices
    QAction *MenuItem63, *MenuItem64, *MenuItem65, *MenuItem66, *MenuItem67, *MenuItem68, *MenuItem69;
    QAction *MenuItem37; // Empty Trash; its data holds the wipe request

    static constexpr int MessageListColumns = 9;
};
