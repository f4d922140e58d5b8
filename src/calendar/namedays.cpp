/*
 * Builds the name-day sheet: a bar with the stacking and close buttons, the day number beside the
 * month label, the names panel and the clock, stacked in one column. A one-second timer refreshes
 * the clock and, when the RunGate allows it, hides the sheet, stops itself and starts a name-day
 * run. NameDaysThreadTerminated tells the gate how the run ended, restarts the timer and shows the
 * sheet again. Showing places the sheet from the stored position checked against the screens' work
 * areas, closing writes that position back, and while the sheet is not on top, moves, activations
 * and presses push it below the other windows.
 */
#include "calendar/namedays.h"

#include "app/layoutstore.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/calc_namedays.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/prompts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

// The single sheet: showSheet creates it when null, and showNames only forwards names to it when
// it exists.
TForm21 *Form21 = nullptr;

namespace {

// The floor of fitToContent's width; any visible panel that needs more widens the sheet.
constexpr int MinimumWidth = 190;
// Used for the rounded mask and, halved to 11 pixels, as the bar's side margins, so the buttons
// stay clear of the cut corners.
constexpr int CornerRadius = 22;
constexpr double Opacity = 200.0 / 255.0;

// Frameless, no taskbar entry (a tool window), and kept under or over the other windows.
Qt::WindowFlags sheetFlags(bool onTop) {
    return Qt::FramelessWindowHint | Qt::Tool | (onTop ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint);
}

// The style sheet is scoped by object name, so its background applies to the frame alone and not
// to the labels inside it.
QFrame *panel(QWidget *parent, const char *name, const char *background) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(QLatin1String(name), QLatin1String(background)));
    return frame;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QString &style) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(style);
    // Plain text, so a name from the list is never read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TForm21::TForm21(QWidget *parent) : QWidget(parent, sheetFlags(false)) {
    setObjectName(QStringLiteral("Form21"));
    setWindowTitle(QStringLiteral("Melvaro - NameDays"));
    setWindowOpacity(Opacity);
    setStyleSheet(QStringLiteral("#Form21 { background: #2b2b2b; }"));

    BCPanel3 = panel(this, "BCPanel3", "#3c3c3c");
    const QString barText = QStringLiteral("color: white; font-weight: bold; padding: 0 8px;");
    AdvancedLabel2 = label(BCPanel3, "AdvancedLabel2", QStringLiteral("▲"), barText);
    AdvancedLabel1 = label(BCPanel3, "AdvancedLabel1", QStringLiteral("x"), barText);
    // Both buttons go through eventFilter, which turns a left press and release into a click.
    for (QLabel *button : {AdvancedLabel1, AdvancedLabel2}) {
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
    }
    auto *bar = new QHBoxLayout(BCPanel3);
    bar->setContentsMargins(CornerRadius / 2, 2, CornerRadius / 2, 2);
    bar->addWidget(AdvancedLabel2);
    bar->addStretch();
    bar->addWidget(AdvancedLabel1);

    BCPanel1 = panel(this, "BCPanel1", "transparent");
    Label4 = label(BCPanel1, "Label4", QString(), QStringLiteral("color: red; font-size: 40px; font-weight: bold;"));
    Label3 = label(BCPanel1, "Label3", QString(), QStringLiteral("color: white; font-weight: bold;"));
    auto *date = new QHBoxLayout(BCPanel1);
    date->setContentsMargins(12, 0, 12, 0);
    date->addWidget(Label4);
    // Stretch 1 gives the month label all the width the day number leaves.
    date->addWidget(Label3, 1);

    BCPanel4 = panel(this, "BCPanel4", "transparent");
    Label2 = label(BCPanel4, "Label2", QStringLiteral(" Σήμερα γιορτάζουν:"),
                   QStringLiteral("color: white; font-weight: bold; background: #ff8c00;"));
    Label1 = label(BCPanel4, "Label1", QString(), QStringLiteral("color: white;"));
    // Word wrap gives the layout a height for width, which fitToContent uses so that many names
    // make the sheet taller rather than wider.
    Label1->setWordWrap(true);
    auto *names = new QVBoxLayout(BCPanel4);
    names->setContentsMargins(8, 2, 8, 2);
    names->addWidget(Label2);
    names->addWidget(Label1);

    BCPanel2 =
        label(this, "BCPanel2", QString(), QStringLiteral("color: white; font-size: 16px; padding: 4px 0 10px 0;"));

    auto *sheet = new QVBoxLayout(this);
    // The layout imposes no size of its own; fitToContent sets the size explicitly.
    sheet->setSizeConstraint(QLayout::SetNoConstraint);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(2);
    for (QWidget *w : std::initializer_list<QWidget *>{BCPanel3, BCPanel1, BCPanel4, BCPanel2})
        sheet->addWidget(w);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm21::Timer1Timer);
    // Started at construction, so the first tick, within a second, can already start a run.
    Timer1->start();
}

TForm21 *TForm21::showSheet() {
    if (!Form21)
        createForm(Form21);
    Form21->show();
    return Form21;
}

void TForm21::showNames(const QString &names) {
    if (Form21)
        Form21->setNames(names);
    else
        showSheet();
}

void TForm21::FormCreate() {
    const MainWindowInterface *main = mainWindow();
    // Without a main window the names are empty, and setNames hides the names panel.
    setNames(main ? TMyThread6::NamesOfLabel(main->nameDayLabel()) : QString());
    const QDateTime now = Clock::now();
    Label3->setText(NameDaySheet::monthLabel(now.date()));
    Label4->setText(QString::number(now.date().day()));
    BCPanel2->setText(NameDaySheet::clockText(now.time()));
    fitToContent();
    show();
}

void TForm21::applyTranslation() {
    Label3->setText(NameDaySheet::monthLabel(Clock::today()));
    fitToContent();
}

void TForm21::setNames(const QString &names) {
    Label1->setText(names);
    // An empty text hides the whole panel, its orange caption included.
    BCPanel4->setVisible(!names.isEmpty());
    fitToContent();
}

void TForm21::fitToContent() {
    ensurePolished(); // the labels' fonts come from their style sheets
    int width = MinimumWidth;
    for (QWidget *panel : std::initializer_list<QWidget *>{BCPanel3, BCPanel1, BCPanel4, BCPanel2})
        if (!panel->isHidden())
            width = qMax(width, panel->minimumSizeHint().width());
    // The layout is recomputed first so that its height reflects the new texts; for example, a
    // visible names panel needing 240 pixels against the 190 floor gives a width of 240 and the
    // height the layout needs at 240.
    layout()->invalidate();
    layout()->activate();
    resize(width,
           layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height());
}

void TForm21::Timer1Timer() {
    // A tick changes the clock's text and nothing else while LASTDATE is today.
    const QDateTime now = Clock::now();
    BCPanel2->setText(NameDaySheet::clockText(now.time()));
    if (!m_runGate.shouldStart(AppSettings().value(SettingsKeys::LASTDATE), now))
        return;
    // Hidden for the length of the run; NameDaysThreadTerminated shows it again.
    hide();
    Label4->setText(QString::number(now.date().day()));
    Label3->setText(NameDaySheet::monthLabel(now.date()));
    // Stopped so that no tick can start a second run while this one is in progress.
    Timer1->stop();
    TMyThread6 *run = TMyThread6::Start(this, [this] { NameDaysThreadTerminated(); });
    if (MainWindowInterface *main = mainWindow())
        main->setNameDaysThread(run);
}

void TForm21::NameDaysThreadTerminated() {
    // When LASTDATE is still not today, the gate keeps the end time and holds off the next run for
    // RetrySeconds.
    m_runGate.runEnded(AppSettings().value(SettingsKeys::LASTDATE), Clock::now());
    if (MainWindowInterface *main = mainWindow())
        main->setNameDaysThread(nullptr);
    Label3->setText(NameDaySheet::monthLabel(Clock::today()));
    Timer1->start();
    show();
}

void TForm21::AdvancedLabel1Click() {
    close();
}

void TForm21::AdvancedLabel2Click() {
    // Shown again in place: the flags change recreates the window, which must neither move nor resize.
    m_onTop = !m_onTop;
    AdvancedLabel2->setText(m_onTop ? QStringLiteral("▼") : QStringLiteral("▲"));
    // setWindowFlags hides the widget, so the geometry and visibility are taken beforehand and
    // restored afterwards.
    const QRect geometry = this->geometry();
    const bool visible = isVisible();
    // Keeps showEvent from calling FormShow, which would move the sheet back to its stored
    // position.
    m_restacking = true;
    setWindowFlags(sheetFlags(m_onTop));
    setGeometry(geometry);
    if (visible)
        show();
    m_restacking = false;
    // Lowers the sheet at once when it has just left the on-top mode.
    toBottom();
}

bool TForm21::savePosition(FileError *error) const {
    return LayoutStore::writeNamedaysPosition(pos(), error);
}

void TForm21::FormShow() {
    const LayoutStore::StoredPosition stored = LayoutStore::readNamedaysPosition();
    QList<QRect> workAreas;
    for (const QScreen *screen : QGuiApplication::screens())
        workAreas << screen->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without a primary screen the empty rectangle puts the default position left of and above the
    // origin, and any work area that intersects the stored rectangle still wins.
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    move(NameDaySheet::placement(stored.left, stored.top, size(), primaryArea, workAreas));
}

void TForm21::FormActivate() {
    toBottom();
}

void TForm21::FormMouseDown() {
    if (QWindow *window = windowHandle())
        window->startSystemMove();
    toBottom();
}

void TForm21::FormCloseQuery() {
    FileError notSaved;
    // The close goes on even when the position could not be written; the user is only told.
    if (!savePosition(&notSaved))
        Prompts::error(L10n::fileNotSaved(notSaved));
}

void TForm21::toBottom() {
    // In the on-top mode nothing is lowered, and a hidden window is left alone.
    if (!m_onTop && isVisible())
        lower();
}

void TForm21::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A spontaneous show, one the window system reports, does not place the sheet again.
    if (!event->spontaneous() && !m_restacking)
        FormShow();
}

void TForm21::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    QPainterPath corners;
    corners.addRoundedRect(rect(), CornerRadius, CornerRadius);
    // The mask is rebuilt on every resize so that the rounded corners follow the new size.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

void TForm21::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    toBottom();
}

void TForm21::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm21::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        FormMouseDown();
    QWidget::mousePressEvent(event);
}

void TForm21::closeEvent(QCloseEvent *event) {
    FormCloseQuery();
    QWidget::closeEvent(event);
}

bool TForm21::eventFilter(QObject *watched, QEvent *event) {
    if (watched != AdvancedLabel1 && watched != AdvancedLabel2)
        return QWidget::eventFilter(watched, event);
    // The buttons take their press themselves, so that it does not start a move of the window.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
        return true;
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // A release outside the label's rectangle, after the press was dragged away, is not a
        // click.
        if (static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint())) {
            if (watched == AdvancedLabel1)
                AdvancedLabel1Click();
            else
                AdvancedLabel2Click();
        }
        // The release is consumed either way, like the press.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
