#pragma once
// The program's gradient button: a push button painted with a vertical gradient of its base colour, a
// caption colour and an optional bottom border line, as the page buttons and the Create button show.

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>

class GradButton : public QPushButton {
    Q_OBJECT
public:
    explicit GradButton(const QString &caption = {}, QWidget *parent = nullptr);

    QColor baseColor() const { return m_base; }
    void setBaseColor(const QColor &c);
    QColor captionColor() const { return m_caption; }
    void setCaptionColor(const QColor &c);
    bool bottomBorder() const { return m_bottomBorder; }
    void setBottomBorder(bool on);
    // A small down arrow at the right: the button opens a menu.
    void setDropDownMark(bool on);

signals:
    void mousePressed(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_base{Qt::white};
    QColor m_caption{Qt::black};
    bool m_bottomBorder = false;
    bool m_dropDown = false;
};

// The header's styled menu button: an image that changes under the mouse.
class StyledMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit StyledMenuButton(const QString &caption, QWidget *parent = nullptr);
    void setImages(const QIcon &normal, const QIcon &hover);

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QIcon m_normal, m_hover;
};
