#include "app/headerdropdown.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>

void HeaderDropDown::attach(QAbstractButton *button, QMenu *menu, bool leftOnly, QWidget *anchor) {
    new HeaderDropDown(button, menu, leftOnly, anchor ? anchor : button);
}

HeaderDropDown::HeaderDropDown(QAbstractButton *button, QMenu *menu, bool leftOnly, QWidget *anchor)
    : QObject(button), m_button(button), m_menu(menu), m_anchor(anchor), m_leftOnly(leftOnly) {
    button->installEventFilter(this);
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToHide, this, [this] { setTag(0); });
}

int HeaderDropDown::tag() const {
    return m_button->property("Tag").toInt();
}

void HeaderDropDown::setTag(int tag) {
    m_button->setProperty("Tag", tag);
}

bool HeaderDropDown::strictlyInsideButton(const QPoint &global) const {
    const QPoint topLeft = m_button->mapToGlobal(QPoint(0, 0));
    return topLeft.x() < global.x() && global.x() < topLeft.x() + m_button->width() && topLeft.y() < global.y() &&
           global.y() < topLeft.y() + m_button->height();
}

// The second press of a quick double click comes as a double-click event: it is a mouse down all the same.
static bool isMouseDown(const QEvent *event) {
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

bool HeaderDropDown::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_button && isMouseDown(event)) {
        setTag(1 - tag());
    } else if (watched == m_button && event->type() == QEvent::MouseButtonRelease) {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (tag() == 1 && (!m_leftOnly || e->button() == Qt::LeftButton))
            m_menu->popup(m_anchor->mapToGlobal(QPoint(0, m_anchor->height())));
        else
            setTag(0); // nothing opened: the Tag keeps saying so
    } else if (watched == m_menu && isMouseDown(event)) {
        // A press outside the open menu closes it. On the button it is that button's click, which must not
        // be handed on to the button as well (where a platform replays it, the button would open the menu
        // again at once); elsewhere it goes on to whatever is under the pointer, as usual.
        const auto *e = static_cast<QMouseEvent *>(event);
        const QPoint global = e->globalPosition().toPoint();
        if (!m_menu->geometry().contains(global))
            m_menu->setAttribute(Qt::WA_NoMouseReplay, strictlyInsideButton(global));
    }
    return false;
}
