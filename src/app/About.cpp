/*
 * Builds the program's About dialog and fills it in each time it is shown. The constructor places
 * the picture, the labels and the close button at fixed pixel positions with English design texts.
 * Each show replaces those texts from the string table through FormShow, sets the fixed size and
 * centres the dialog on its screen. The two address labels emit clicked on a left-button release
 * inside them, and the dialog's handlers pass the web address or a mailto address to the desktop's
 * opener.
 */
#include "app/About.h"

#include "app/localization.h"
#include "app/pictures.h"
#include "app/version.h"
#include "platform/shell.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

using L10n::Key;
using L10n::str;

TForm7 *Form7 = nullptr;

namespace {

constexpr int WindowWidth = 460;
constexpr int TextLeft = 96;
// 460 - 96 - 16 = 348 pixels, which leaves a 16-pixel margin on the right.
constexpr int TextWidth = WindowWidth - TextLeft - 16;

// Makes a plain-text label at fixed coordinates, so markup in a string-table text is shown as
// typed and never rendered.
QLabel *label(QWidget *parent, const QString &name, const QRect &geometry, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    return l;
}

} // namespace

LinkLabel::LinkLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #1f6fd1; text-decoration: underline;"));
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Emits clicked only when the left button is released inside the label, so pressing on it and
    // dragging off opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TForm7::TForm7(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setModal(true);
    setWindowIcon(Pictures::programIcon());

    Image1 = label(this, QStringLiteral("Image1"), {16, 16, 64, 64});
    Image1->setPixmap(Pictures::pixmap(QStringLiteral("melvaro_64")));
    Image1->setScaledContents(true);

    QLabel *name = label(this, QStringLiteral("nameLabel"), {TextLeft, 12, TextWidth, 26}, AppVersion::title);
    QFont big = name->font();
    // The name is shown at 1.5 times the default font size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    name->setFont(big);

    // The version is the text after the first blank of the design text, kept through every show.
    Label1 = label(this, QStringLiteral("Label1"), {TextLeft, 40, TextWidth, 18},
                   QStringLiteral("Version ") + AppVersion::version);
    Label2 = label(this, QStringLiteral("Label2"), {TextLeft, 62, TextWidth, 48});
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines of the string table; a long one wraps into a third.
    Label3 = label(this, QStringLiteral("Label3"), {TextLeft, 114, TextWidth, 54});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label6 = label(this, QStringLiteral("Label6"), {TextLeft, 174, 54, 18}, QStringLiteral("Web:"));
    Label7 = new LinkLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(TextLeft + 56, 174, 200, 18);
    Label7->setText(AppVersion::webAddress);
    Label4 = label(this, QStringLiteral("Label4"), {TextLeft, 196, 54, 18}, QStringLiteral("e-mail:"));
    Label5 = new LinkLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(TextLeft + 56, 196, 200, 18);
    Label5->setText(AppVersion::emailAddress);
    for (LinkLabel *link : {Label5, Label7})
        link->adjustSize();

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // The button is right-aligned: x = 460 - 16 - 90 = 354.
    BitBtn1->setGeometry(WindowWidth - 16 - 90, 188, 90, 28);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Label7, &LinkLabel::clicked, this, &TForm7::Label7Click);
    connect(Label5, &LinkLabel::clicked, this, &TForm7::Label5Click);

    // The height follows the e-mail row: 196 + 30 = 226 pixels.
    setFixedSize(WindowWidth, Label4->y() + 30);
}

void TForm7::FormShow()
{
    setWindowTitle(str(Key::form7caption));
    const QString shown = Label1->text();
    // With "Version 1.2" shown, the text after the first blank, "1.2", follows the translated
    // text. A text with no blank is kept whole, since indexOf gives -1 and mid then starts at 0.
    Label1->setText(str(Key::form7label1caption) + shown.mid(shown.indexOf(QLatin1Char(' ')) + 1));
    Label2->setText(str(Key::form7label2caption));
    // CRLF line breaks in the table text become single newlines before display.
    Label3->setText(str(Key::form7label3caption).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    BitBtn1->setText(str(Key::form7bitbtn1caption));
    setFixedSize(WindowWidth, Label4->y() + 30);
}

void TForm7::showEvent(QShowEvent *event)
{
    // The texts are set before the base class shows the dialog, so the first frame shown already
    // holds them.
    FormShow();
    QDialog::showEvent(event);
    BitBtn1->setFocus();
    // Centres the dialog on the screen it is on, or else on the primary screen, and skips the move
    // when neither exists.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TForm7::Label7Click() { (void)Shell::open(QUrl(AppVersion::webAddress)); }

void TForm7::Label5Click() { (void)Shell::open(QUrl(QStringLiteral("mailto:") + AppVersion::emailAddress)); }
