/*
 * Builds the small always-on-top call window (three picture and label lines and four caller
 * buttons) and the tray icon with its menu, and forwards their commands to the main window through
 * mainWindow(). The caller-ID listener reaches this window only through the closures of
 * callerIdWindows(), each guarded by a QPointer. showCall fills the labels and marks them, so that
 * FormShow keeps them instead of reading the calls list's first row. Each program-made show clamps
 * the window onto the screen, runs FormShow and starts Timer1. FormCreate must follow construction
 * to start the instance server and the sleep listener; MenuItem2Click runs the tray Exit's
 * clean-up.
 */
#include "calls/melvaro_main.h"

#include "app/About.h"
#include "app/directoryavailability.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "calendar/namedays.h"
#include "calls/callnotice.h"
#include "calls/trayexit.h"
#include "calls/wcall.h"
#include "data/maindata.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/contactdirectory.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/restart.h"
#include "platform/singleinstance.h"
#include "platform/threads.h"

#include <QDBusConnection>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

namespace {

using L10n::Key;
using L10n::str;

// The fixed text of the balloon that showBalloon shows on each modem connection.
const QString balloonText = QStringLiteral("Το πρόγραμμα εκτελείται. Έγινε σύνδεση με το μόντεμ.");
// The number text that SpeedButton1Click treats the same as an empty number.
const QString noNumber = QStringLiteral("NO NUMBER");

// A blue plain-text label whose font is sized in pixels, with the family replaced only when one is
// given.
QLabel *callLabel(QWidget *parent, const QString &name, int pixelSize, const QString &family = QString()) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Names come from imports and numbers from the telephone line: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    return label;
}

// A 16 by 16 picture; setScaledContents stretches any pixmap size to fit it.
QLabel *picture(QWidget *parent, const QString &name, const QString &file) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(16, 16);
    label->setPixmap(Pictures::pixmap(file));
    label->setScaledContents(true);
    return label;
}

// An auto-raised 30 by 30 button around a 24 by 24 icon.
QToolButton *flatButton(QWidget *parent, const QString &name, const QString &file) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(Pictures::icon(file));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(30, 30);
    return button;
}

} // namespace

// The flags give a dialog that stays on top and has a title bar with only the system menu and
// close button. The instance server is created here but does not listen until FormCreate.
TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_instanceServer(new InstanceServer(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Melvaro - call data"));
    setWindowIcon(Pictures::programIcon());
    buildWindow();
    // Must follow buildWindow: buildTray ends in applyTranslation, which sets the tooltips of the
    // buttons built there.
    buildTray();
    // Tests swap this function out; resumedFromSleep calls whatever it holds.
    restartProgram = [] { return Restart::restartApplication(); };
    // A second start's restore request shows the main window maximized.
    connect(m_instanceServer, &InstanceServer::restoreRequested, this, &TForm1::showMainWindow);
}

TForm1::~TForm1() = default;

void TForm1::buildWindow() {
    setFixedSize(251, 127);
    // The design position; showEvent pulls it back inside the available screen area.
    move(1015, 597);

    Label2 = callLabel(this, QStringLiteral("Label2"), 16, QStringLiteral("Arial"));
    Label1 = callLabel(this, QStringLiteral("Label1"), 15);
    Label3 = callLabel(this, QStringLiteral("Label3"), 13);
    Image2 = picture(this, QStringLiteral("Image2"), QStringLiteral("call_number"));
    Image1 = picture(this, QStringLiteral("Image1"), QStringLiteral("call_time"));
    Image3 = picture(this, QStringLiteral("Image3"), QStringLiteral("call_person"));

    SpeedButton1 = flatButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("call_create_contact"));
    SpeedButton2 = flatButton(this, QStringLiteral("SpeedButton2"), QStringLiteral("call_view_contact"));
    SpeedButton3 = flatButton(this, QStringLiteral("SpeedButton3"), QStringLiteral("call_create_appointment"));
    SpeedButton4 = flatButton(this, QStringLiteral("SpeedButton4"), QStringLiteral("call_lookup"));
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // The stretch before the buttons pushes all four to the right edge.
    buttons->addStretch();
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    auto *lines = new QGridLayout;
    lines->setHorizontalSpacing(6);
    lines->setVerticalSpacing(3);
    // Only the label column takes extra width; the pictures keep their fixed 16 pixels.
    lines->setColumnStretch(1, 1);
    int row = 0;
    // Top to bottom: number, time, name.
    for (auto [image, label] : {std::pair{Image2, Label2}, std::pair{Image1, Label1}, std::pair{Image3, Label3}}) {
        lines->addWidget(image, row, 0, Qt::AlignVCenter);
        lines->addWidget(label, row, 1, Qt::AlignVCenter);
        ++row;
    }
    layout->addLayout(lines);
    layout->addStretch();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer closes the window only when CallState is 4, so the state is checked every ten
    // seconds while the window is shown.
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::buildTray() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The actions start with empty text, and applyTranslation gives them their captions; the order
    // of these calls is the order of the menu.
    auto item = [this](const QString &name, void (TForm1::*handler)()) {
        QAction *a = PopupMenu1->addAction(QString());
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    MenuItem3 = item(QStringLiteral("MenuItem3"), &TForm1::MenuItem3Click);
    MenuItem1 = item(QStringLiteral("MenuItem1"), &TForm1::MenuItem1Click);
    MenuItem5 = item(QStringLiteral("MenuItem5"), &TForm1::MenuItem5Click);
    MenuItem4 = item(QStringLiteral("MenuItem4"), &TForm1::MenuItem4Click);
    MenuItem2 = item(QStringLiteral("MenuItem2"), &TForm1::MenuItem2Click);

    TrayIcon1 = new QSystemTrayIcon(Pictures::programIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Melvaro"));
    TrayIcon1->setContextMenu(PopupMenu1);
    // Only a double click opens the main window; the context menu is handled by the tray icon
    // itself.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            MenuItem3Click();
    });
    // Captions are set now so that the menu is not blank before FormCreate.
    applyTranslation();
}

void TForm1::FormCreate() {
    // Run again so the captions follow the language in force when FormCreate runs.
    applyTranslation();
    // A failed listen only warns; the program runs on but will not receive restore requests.
    if (!m_instanceServer->listen())
        qWarning("The restore request of a second start cannot be received");
    // A restarted program must find no running instance to hand over to.
    QPointer<InstanceServer> server(m_instanceServer);
    // The hook holds only a QPointer, so it does nothing if the server, a child of this window, is
    // already gone when the restart runs.
    Restart::addReleaseHook([server] {
        if (server)
            server->close();
    });
    listenForResume();
}

void TForm1::applyTranslation() {
    MenuItem1->setText(str(Key::form1menuitem1));
    MenuItem2->setText(str(Key::form1menuitem2));
    MenuItem3->setText(str(Key::form1menuitem3));
    MenuItem4->setText(str(Key::form1menuitem4));
    MenuItem5->setText(str(Key::form1menuitem5));
    SpeedButton1->setToolTip(str(Key::form1speedbutton1hint));
    SpeedButton2->setToolTip(str(Key::form1speedbutton2hint));
    SpeedButton3->setToolTip(str(Key::form1speedbutton3hint));
    showDirectoryAvailability(SpeedButton4, str(Key::form1speedbutton4hint));
}

void TForm1::listenForResume() {
    // Resume notices come from logind on the system bus, not on the session bus.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return; // no system bus (a container, a test): no resume notice, nothing else changes
    // QtDBus delivers a bus signal only to a slot given by its signature; there is no functor form.
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool))))
        qWarning("The resume from sleep cannot be noticed");
}

// logind sends true just before sleep and false after the resume; only the resume acts.
void TForm1::prepareForSleep(bool sleeping) {
    if (!sleeping)
        resumedFromSleep();
}

void TForm1::resumedFromSleep() {
    // The same exit state that the tray's Exit sets, set before the restart is attempted.
    AppExitState = 2;
    // With no restart function, only the state changes; a failed restart only warns, and this
    // instance keeps running.
    if (restartProgram && !restartProgram())
        qWarning("The program could not be started again after the resume from sleep");
}

// ---- the call window ----

void TForm1::setCallLabels(const QString &number, const QString &when, const QString &name, qint64 contactKey) {
    Label2->setText(number);
    Label1->setText(when);
    Label3->setText(name);
    // The key is kept only when a name is shown, so an unnamed caller gets 0, which the View
    // Contact and Create Appointment buttons refuse.
    m_contactKey = name.isEmpty() ? 0 : contactKey;
}

void TForm1::FormShow() {
    MainWindowInterface *main = mainWindow();
    // Labels filled by showCall while the window was hidden are kept; any other show reads the
    // first call of the calls list.
    if (!m_labelsFromCall && main) {
        const QString pattern = QStringLiteral("d/m/yyyy, hh:nn");
        try {
            // The first call of the calls list as filtered and ordered now, read on its own.
            const QVariantMap first = main->data().INCOMING.readFirstRow();
            const QDateTime at = first.value(QStringLiteral("IMEROM")).toDateTime();
            const QString name = first.value(QStringLiteral("ONOMA")).toString();
            // An invalid or missing IMEROM prints as Dates::zeroDateTime in the given pattern
            // rather than as an empty text.
            setCallLabels(first.value(QStringLiteral("NMBR")).toString(),
                          Dates::formatPattern(at.isValid() ? at : Dates::zeroDateTime(), pattern,
                                               Dates::Separators::System),
                          name, first.value(QStringLiteral("CONTCODE")).toLongLong());
        } catch (const DbError &e) {
            // On a database error the message is shown, and the labels keep what they showed
            // before.
            Prompts::error(e.message());
        }
    }
    // Cleared on every show, so the next show reads the list again unless showCall marks it anew.
    m_labelsFromCall = false;
    // Started on each show and stopped by a program-made hide.
    Timer1->start();
}

void TForm1::showEvent(QShowEvent *event) {
    // Only a show made by the program is handled; a window-system re-show keeps the position and
    // the labels, and does not restart the timer.
    if (!event->spontaneous()) {
        // The design position, kept on the screen when the screen is smaller than the design's.
        if (QScreen *s = screen()) {
            const QRect free = s->availableGeometry();
            QRect frame = frameGeometry();
            // Right and bottom are clamped before left and top, so a frame larger than the free
            // area keeps its top-left corner visible. For example, a frame whose right edge is at
            // 1270, on an area whose right edge is 1023, moves 247 pixels left.
            frame.moveRight(qMin(frame.right(), free.right()));
            frame.moveBottom(qMin(frame.bottom(), free.bottom()));
            frame.moveLeft(qMax(frame.left(), free.left()));
            frame.moveTop(qMax(frame.top(), free.top()));
            // move() is called only when the clamping changed the position.
            if (frame.topLeft() != frameGeometry().topLeft())
                move(frame.topLeft());
        }
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm1::hideEvent(QHideEvent *event) {
    // A hide by the window system, such as a minimize, leaves the timer running.
    if (!event->spontaneous())
        Timer1->stop();
    QWidget::hideEvent(event);
}

void TForm1::Timer1Timer() {
    if (CallState == 4) {
        // Any CallState other than 4 leaves the window open until a later tick.
        close();
        CallState = 0;
    }
}

void TForm1::MenuItem1Click() {
    if (!isVisible())
        show();
    // Raised even when already visible, so a covered window comes to the front.
    raise();
}

void TForm1::fillCallLabels(const RecordedCall &call) {
    setCallLabels(call.number, call.dateText, call.contactName, call.contactCode);
}

void TForm1::showCall(const RecordedCall &call) {
    fillCallLabels(call);
    // Shown for this call: the labels keep it, whatever the calls page lists first.
    m_labelsFromCall = !isVisible();
    MenuItem1Click();
}

void TForm1::SpeedButton1Click() {
    const QString number = Label2->text();
    if (number.isEmpty() || number == noNumber) {
        Prompts::message(str(Key::form1speedbutton1clickshowmessage));
        return;
    }
    // A named caller is already a contact, so creating another one needs a yes to the question.
    if (!Label3->text().isEmpty() && !Prompts::question(str(Key::form1speedbutton1clickmessagedlg)))
        return;
    // The number shown here, not the calls page's current row, which may be another call.
    if (MainWindowInterface *main = mainWindow())
        main->openNewContactEditor(number);
}

void TForm1::SpeedButton2Click() {
    // Both a shown name and a positive key are required; a name alone does not identify the
    // caller.
    if (Label3->text().isEmpty() || m_contactKey <= 0) {
        Prompts::message(str(Key::form1speedbutton2clickshowmessage));
        return;
    }
    // The caller by key: another contact of the same name is not this caller.
    if (MainWindowInterface *main = mainWindow())
        main->openContactEditor(m_contactKey);
}

void TForm1::SpeedButton3Click() {
    MainWindowInterface *main = mainWindow();
    // Short-circuit order: locateContact runs only with a main window and a positive key, and the
    // appointment is created only when locateContact returned true. A missing window, a missing
    // contact and a failed lookup all give the same message.
    if (Label3->text().isEmpty() || m_contactKey <= 0 || !main || !main->locateContact(m_contactKey)) {
        Prompts::message(str(Key::form1speedbutton3clickshowmessage));
        return;
    }
    main->newAppointmentForCurrentContact();
}

void TForm1::SpeedButton4Click() {
    const QString name = Label3->text();
    if (name.isEmpty()) {
        Prompts::message(str(Key::form1speedbutton3clickshowmessage));
        return;
    }
    // The directory is searched by the shown name, not by the contact key; each of the three
    // results is handled.
    switch (ContactDirectory::ShowOutlookContact(name)) {
    case ContactDirectory::Result::Shown:
        break;
    case ContactDirectory::Result::NotFound:
        Prompts::message(str(Key::form1speedbutton4clickshowmessage));
        break;
    case ContactDirectory::Result::Unavailable:
        Prompts::error(str(Key::contactdirectoryunavailable));
        break;
    }
}

// ---- tray menu ----

void TForm1::MenuItem3Click() {
    if (MainWindowInterface *main = mainWindow())
        main->showFrame();
}

void TForm1::showMainWindow() {
    if (MainWindowInterface *main = mainWindow())
        main->showFrameMaximized();
}

void TForm1::startWithoutTray() {
    // Set before the main window shows, so runsWithoutTray already holds while it opens.
    m_withoutTray = true;
    showMainWindow();
}

bool TForm1::runsWithoutTray() const {
    // False again once a tray becomes available, even after a start without one.
    return m_withoutTray && !QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::MenuItem4Click() {
    // The About dialog runs modally, and only when startupWindow(Form7) returns true.
    if (startupWindow(Form7))
        Form7->exec();
}

void TForm1::MenuItem5Click() { TForm21::showSheet(); }

void TForm1::MenuItem2Click() {
    // Set first, even when there is no main window, so that any later close of the main window
    // ends the program.
    Tag = 1;
    MainWindowInterface *main = mainWindow();
    if (!main)
        return;
    MainData &data = main->data();
    // True when the trash emptying or the server deletions report that they are running; the main
    // frame is then not closed here.
    bool cleanUpStarted = false;
    try {
        if (AppSettings().flag(SettingsKeys::EMPTY_TRASH_ONEXIT) &&
            TrayExit::trashHasMessages(data.Query4, str(L10n::FixedFolderKeys[5]))) {
            main->StartEmptyTrash();
            cleanUpStarted = main->emptyTrashRunning();
        }
        const QStringList expired = TrayExit::expiredMessageLines(data.Query4, Clock::now());
        if (!expired.isEmpty())
            cleanUpStarted = main->queueServerDeletions(expired) || cleanUpStarted;
    } catch (const DbError &e) {
        // A failing mail query must not keep the program from ending.
        Prompts::error(e.message());
    }
    // Set after the mail steps, whether they succeeded or threw.
    AppExitState = 2;
    (void)TrayExit::removeFiles(
        Paths::commonDataDir() + QStringLiteral("temp/attachments/tmp/"), [](const QString &name) {
            Prompts::error(QStringLiteral("The file ") + name + QStringLiteral(" can't be deleted!"));
        });
    // Only when no clean-up is running is the main frame closed now.
    if (!cleanUpStarted)
        main->closeFrame();
}

// ---- caller ID ----

void TForm1::ShowModemDisconnected() {
    MainWindowInterface *main = mainWindow();
    if (!main)
        return;
    // The stored modem description is joined with the disconnected hint, and then the main window
    // is brought up.
    main->showModemState(false, AppSettings().value(SettingsKeys::MODEMDESC) + str(Key::form1_form2image6hint));
    MenuItem3Click();
}

void TForm1::showModemConnected(const QString &description) {
    if (MainWindowInterface *main = mainWindow())
        main->showModemState(true, description + str(Key::tmythread1_form2image6hint));
    // The balloon is shown on every connection, not only the first.
    showBalloon();
}

void TForm1::showBalloon() {
    // The receiving thread shows its own texts with the same icon: this one is always given afresh.
    TrayIcon1->showMessage(QStringLiteral("Melvaro"), balloonText, QSystemTrayIcon::Information, 4000);
}

CallerIdWindows TForm1::callerIdWindows() {
    // Every closure that needs this window checks the QPointer first, so a callback arriving after
    // the window is destroyed does nothing; the lookup error needs no window.
    QPointer<TForm1> self(this);
    CallerIdWindows w;
    w.showModemDisconnected = [self] {
        if (self)
            self->ShowModemDisconnected();
    };
    w.showModemConnected = [self](const QString &description) {
        if (self)
            self->showModemConnected(description);
    };
    w.showLookupError = [](const QString &message) { Prompts::error(message); };
    w.fillCallLabels = [self](const RecordedCall &call) {
        if (self)
            self->fillCallLabels(call);
    };
    w.lookUpInDirectory = [self] {
        if (self)
            self->SpeedButton4Click();
    };
    w.showCall = [self](const RecordedCall &call) {
        if (self)
            self->showCall(call);
    };
    // The sender thread is created and started only on the first call; later calls hand out the
    // same sender.
    if (!m_notices) {
        m_notices = std::make_unique<CallNoticeSender>([] {
            if (MainWindowInterface *main = mainWindow())
                main->setStatusText(QStringLiteral("EXCEPTION"));
        });
        m_notices->start();
    }
    // This window owns the sender; every exit joins the listener and the sender before the windows go.
    w.sendCallNotification = [notices = m_notices.get()](const RecordedCall &call) { notices->enqueue(call); };
    return w;
}
