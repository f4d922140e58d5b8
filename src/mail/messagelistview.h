#pragma once
// The message list's view: a QTreeView that tells the e-mail page of a mouse press before the view acts on it,
// of a release after, and of a context menu asked for, so that the page can decide how the focus change that a
// click makes is shown.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

class MessageListView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseUp(Qt::MouseButton button, const QPoint &position);
    // The page shows its menu from a direct connection: the menu is closed again when emit returns.
    void contextMenuAt(const QPoint &globalPosition);
    void keyDown(int key);
    void doubleClickedAt(const QPoint &position);

protected:
    void mousePressEvent(QMouseEvent *event) override {
        emit mouseDown(event->button(), event->modifiers());
        QTreeView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QTreeView::mouseReleaseEvent(event);
        emit mouseUp(event->button(), event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        QTreeView::mouseDoubleClickEvent(event);
        emit doubleClickedAt(event->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent *event) override { emit contextMenuAt(event->globalPos()); }
    void keyPressEvent(QKeyEvent *event) override {
        emit keyDown(event->key());
        QTreeView::keyPressEvent(event);
    }
};
