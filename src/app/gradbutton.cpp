/*
 * Paints the gradient button itself and swaps the menu button's image as the mouse enters and
 * leaves. GradButton's setters store a colour or flag and repaint. paintEvent draws the rounded
 * gradient, the border line, the icon, the centred caption and the arrow. StyledMenuButton shows
 * its hover icon while the mouse is over it.
 */
#include "app/gradbutton.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

GradButton::GradButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void GradButton::setBaseColor(const QColor &c)
{
    m_base = c;
    update();
}

void GradButton::setCaptionColor(const QColor &c)
{
    m_caption = c;
    update();
}

void GradButton::setBottomBorder(bool on)
{
    m_bottomBorder = on;
    update();
}

void GradButton::setDropDownMark(bool on)
{
    m_dropDown = on;
    update();
}

void GradButton::mousePressEvent(QMouseEvent *e)
{
    // Emitted for any mouse button and before the push button's own handling.
    emit mousePressed(e->button());
    QPushButton::mousePressEvent(e);
}

void GradButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a bottom border the shape reaches 3 pixels below the widget, so its lower rounded
    // corners are clipped away; with one, it stays half a pixel inside.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, m_bottomBorder ? -0.5 : 3);
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // A disabled button starts from a base 30% lighter; the top stop is 18% lighter still, or 35%
    // under the mouse.
    const QColor base = isEnabled() ? m_base : m_base.lighter(130);
    g.setColorAt(0, base.lighter(underMouse() ? 135 : 118));
    g.setColorAt(1, base);
    p.fillPath(path, g);
    p.setPen(QPen(m_base.darker(125), 1));
    p.drawPath(path);
    if (m_bottomBorder) {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
    // The caption keeps 6 pixels clear on each side, 16 on the right when the arrow is drawn; an
    // icon moves its left edge past the icon plus 6.
    QRect textRect = rect().adjusted(6, 0, m_dropDown ? -16 : -6, 0);
    if (!icon().isNull()) {
        const QSize s = iconSize();
        const QRect iconRect(textRect.left(), (height() - s.height()) / 2, s.width(), s.height());
        icon().paint(&p, iconRect);
        textRect.setLeft(iconRect.right() + 6);
    }
    p.setPen(isEnabled() ? m_caption : QColor(150, 150, 150));
    p.setFont(font());
    p.drawText(textRect, Qt::AlignCenter, text());
    if (m_dropDown) {
        const QPointF c(width() - 10, height() / 2.0);
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-4, -2));
        arrow.lineTo(c + QPointF(4, -2));
        arrow.lineTo(c + QPointF(0, 3));
        arrow.closeSubpath();
        p.fillPath(arrow, m_caption);
    }
}

StyledMenuButton::StyledMenuButton(const QString &caption, QWidget *parent) : QToolButton(parent)
{
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setFocusPolicy(Qt::NoFocus);
}

void StyledMenuButton::setImages(const QIcon &normal, const QIcon &hover)
{
    m_normal = normal;
    m_hover = hover;
    // Shows the right image at once when the mouse is already over the button.
    setIcon(underMouse() ? m_hover : m_normal);
}

void StyledMenuButton::enterEvent(QEnterEvent *e)
{
    setIcon(m_hover);
    QToolButton::enterEvent(e);
}

void StyledMenuButton::leaveEvent(QEvent *e)
{
    setIcon(m_normal);
    QToolButton::leaveEvent(e);
}
