#include "app/programstart.h"

#include "app/About.h"
#include "app/addr.h"
#include "app/appupdate.h"
#include "app/backups.h"
#include "app/databasestart.h"
#include "app/localization.h"
#include "app/guiprompts.h"
#include "app/startup.h"
#include "app/startupforms.h"
#include "app/version.h"
#include "calendar/htmleditorview.h"
#include "calendar/namedays.h"
#include "calendar/notify.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calls/callsoptions.h"
#include "calls/melvaro_main.h"
#include "calls/wcall.h"
#include "data/database.h"
#include "data/maindata.h"
#include "contacts/epafi.h"
#include "contacts/filecomments.h"
#include "contacts/importdata.h"
#include "contacts/selcontact.h"
#include "mail/delfldrdlg.h"
#include "mail/email.h"
#include "mail/mailaccounts.h"
#include "mail/movetofolder.h"
#include "mail/viewmail.h"
#include "platform/appsettings.h"
#include "platform/errorlog.h"
#include "platform/exitwatchdog.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/restart.h"
#include "platform/singleinstance.h"
#include "platform/termsignal.h"
#include "platform/threads.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QSqlDatabase>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <cstdio>

QPointer<TMyThread1> CallerIdThread;

namespace {

// Where the program is on its way, for the session's request to end (main thread only).
bool inEventLoop = false;
bool endRequested = false;

// The session asks the program to end (SIGTERM, SIGINT, SIGHUP). Once running, it ends as Data > Exit
// does. During start-up, start-up stops at its next step; a message box open meanwhile (a window's creation
// failure) closes, and no further one waits for an answer.
void onEndRequest()
{
    if (endRequested)
        return;
    endRequested = true;
    if (inEventLoop && Form2) {
        Form2->MenuItem26Click();
        return;
    }
    AppExitState = 2;
    QCoreApplication::exit(0);
}

// The first editor's browser, started once the main window has first been painted: a start in the tray maps no
// browser engine, and the first editor opened after the window was shown takes over a page already loaded.
class EditorWarmUp : public QObject {
public:
    explicit EditorWarmUp(QWidget *mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow)
    {
        mainWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window exists once the widget is shown; it is painted as it is exposed, before the next turn.
        if (watched == m_mainWindow && event->type() == QEvent::Show && m_mainWindow->windowHandle()) {
            m_mainWindow->removeEventFilter(this);
            m_mainWindow->windowHandle()->installEventFilter(this);
        } else if (watched == m_mainWindow->windowHandle() && event->type() == QEvent::Expose &&
                   m_mainWindow->windowHandle()->isExposed()) {
            m_mainWindow->windowHandle()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                HtmlEditorView::prepareFirstBrowser();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget *m_mainWindow;
};

// Steps 6 to 13 of the start-up: the windows and the caller-ID listener. The main window, the incoming-call
// window with the tray, the message viewer (whose creation clears what earlier runs left) and the accounts
// window (which links the account details to the current account) are made now; the other windows on their
// first use, each then made as the start would have made it. False when the session asked the program to end
// meanwhile: the remaining steps are skipped.
bool createWindows(StartupForms &forms)
{
    const auto created = [&forms](auto *&global) {
        forms.create(global);
        return !endRequested;
    };
    if (!created(Form2) || !created(Form1) || !created(Form15) || !created(Form17))
        return false;
    forms.createOnFirstUse(Form6);
    forms.createOnFirstUse(Form7);
    forms.createOnFirstUse(Form11);
    forms.createOnFirstUse(Form13);
    forms.createOnFirstUse(Form8);
    forms.createOnFirstUse(Form9);
    forms.createOnFirstUse(Form10);
    forms.createOnFirstUse(Form12);
    forms.createOnFirstUse(Form14);
    forms.createOnFirstUse(Form16);
    forms.createOnFirstUse(Form3);
    forms.createOnFirstUse(Form18);
    forms.createOnFirstUse(Form19);
    new EditorWarmUp(Form2);
    Form1->TrayIcon1->show();
    AppSettings settings;
    if (settings.flag(SettingsKeys::CID_STARTUP)) {
        auto *listener = new TMyThread1(&Form2->data(), Form1->callerIdWindows());
        listener->setAutoDelete(true);
        CallerIdThread = listener;
        listener->start();
    }
    return true;
}

// The end of every run that got past the start-up lock: threads stopped and joined, the windows freed in
// reverse order (each closing its own database connection; the threads closed theirs), then back to main.
// A watchdog ends the process should any of this, or the libraries' clean-up after main, not come back.
int endRun(StartupForms &forms, int status)
{
    ExitWatchdog::arm(status);
    if (!Threads::stopAndJoinAll())
        (void)ErrorLog::append(QStringLiteral("A worker thread did not end at the exit"));
    // The objects already given up (threads that freed themselves) go before the windows they refer to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The name-day window, made on demand, goes before the start-up windows.
    delete std::exchange(Form21, nullptr);
    forms.freeAll();
    for (const QString &name : QSqlDatabase::connectionNames()) {
        qWarning("The database connection %s was still open at the exit", qPrintable(name));
        Db::close(name);
    }
    return status;
}

} // namespace

namespace ProgramStart {

// The database opens and reads before any window shows its pages. When it cannot (a damaged file, one of a
// newer version), the user is told why, in the program's language, and may restore a backup, which starts the
// program again. The file stays as it was.
bool databaseReady()
{
    (void)L10n::loadLanguage(
        Startup::langCodeFrom(AppSettings().value(SettingsKeys::LANG), QLocale::system().name()));
    const QString path = Db::databasePath();
    DatabaseStart::Outcome outcome;
    try {
        // The main window's creation makes the other first-run copies; this one has to be there first.
        Startup::copyFirstRunFile(QStringLiteral("melvarodb.iad"));
        outcome = DatabaseStart::prepare(path);
    } catch (const std::runtime_error &e) {
        outcome = {DatabaseStart::Problem::Unusable, QString::fromUtf8(e.what())};
    }
    if (outcome.problem == DatabaseStart::Problem::None)
        return true;
    const QString said = outcome.problem == DatabaseStart::Problem::Newer
                             ? L10n::str(L10n::Key::databasenewer).arg(path)
                             : L10n::str(L10n::Key::databaseunusable).arg(path, outcome.reason);
    const QString question = said + QStringLiteral("\n\n") + L10n::str(L10n::Key::databaserestorequestion);
    if (!endRequested && Prompts::question(QString(question).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                                           AppVersion::title)) {
        TForm6 restore;
        restore.setRestoreOnly(true);
        restore.exec();
    }
    return false;
}

int run(int argc, char **argv)
{
    // Before any thread exists, so that every thread made before the program's handler keeps them held.
    TermSignal::block();

    // A second start only asks the running instance to show itself: it decides before it meets the window
    // system, and loads neither the database nor a window.
    Restart::waitForPreviousInstance();
    QString error;
    if (!Paths::ensureDataFolders(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    StartupLock lock(Paths::userDataDir());
    switch (lock.acquire()) {
    case SingleInstance::Decision::ExitSilently:
        return 0;
    case SingleInstance::Decision::AskRestore: {
        QCoreApplication requester(argc, argv);
        SingleInstance::requestRestore();
        return 0;
    }
    case SingleInstance::Decision::Proceed:
        break;
    }

    // No shared OpenGL context at start: the web-view library sets up the one its views share when it loads.
    QApplication app(argc, argv);
    // No display name: the window system would append it to every window title.
    QApplication::setApplicationName(AppVersion::title);
    QApplication::setQuitOnLastWindowClosed(false);
    TermSignal::prepare(onEndRequest);
    Db::setFirstAttachHook(TermSignal::takeOver);
    Restart::addReleaseHook([&lock] { lock.release(); });

    StartupForms forms;
    try {
        GuiPrompts::install();
        if (!databaseReady()) {
            lock.writeState('0');
            return endRun(forms, 1);
        }
        const bool complete = createWindows(forms);
        // The first attach took over already; this covers a start-up whose database never opened.
        TermSignal::takeOver();
        // An accepted update hands its installer to the desktop and ends the program here, its threads joined.
        if (complete && !endRequested && AppSettings().flag(SettingsKeys::CHK_NEW_VER) &&
            AppUpdate::checkAtStartup(Form2->windowTitle())) {
            lock.writeState('0');
            return endRun(forms, 0);
        }
        lock.writeState('0');
        if (!complete || endRequested)
            return endRun(forms, 0);
        // Without a tray the main window is the only way in, so it shows at once.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            Form1->startWithoutTray();
        inEventLoop = true;
        const int status = app.exec();
        inEventLoop = false;
        return endRun(forms, status);
    } catch (...) {
        lock.remove();
        return endRun(forms, 1);
    }
}

} // namespace ProgramStart
