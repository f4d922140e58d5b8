#pragma once
// A header button that opens its drop-down menu (Data, Settings, Help, Create). The button's "Tag" property
// says whether its menu is open: a mouse down turns it over, a mouse up opens the menu when it reads 1, and
// the menu's closing sets it to 0.
//
// Whatever closes the menu (a choice, Escape, a click elsewhere or on the button itself) the Tag reads 0
// afterwards: an open menu holds the pointer, so the press that closes it is the menu's and never reaches
// the button (it is not replayed to the button either). That press is the button's mouse down for this
// click, and the next click opens the menu again.

#include <QObject>

class QAbstractButton;
class QMenu;
class QWidget;

class HeaderDropDown : public QObject {
    Q_OBJECT
public:
    // leftOnly: only the left mouse button opens the menu (the styled buttons); otherwise any button does. The
    // menu opens at the bottom-left corner of `anchor` (the button itself when none).
    static void attach(QAbstractButton *button, QMenu *menu, bool leftOnly, QWidget *anchor = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HeaderDropDown(QAbstractButton *button, QMenu *menu, bool leftOnly, QWidget *anchor);
    int tag() const;
    void setTag(int tag);
    bool strictlyInsideButton(const QPoint &global) const;

    QAbstractButton *m_button;
    QMenu *m_menu;
    QWidget *m_anchor;
    bool m_leftOnly;
};
