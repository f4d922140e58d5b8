#include "app/programstart.h"

#include "app/About.h"
#include "app/addr.h"
#include "app/backups.h"
#include "app/guiprompts.h"
#include "app/version.h"
#include "calendar/notify.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "calls/callsoptions.h"
#include "calls/melvaro_main.h"
#include "calls/wcall.h"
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
#include "platform/paths.h"
#include "platform/restart.h"
#include "platform/singleinstance.h"
#include "platform/termsignal.h"
#include "platform/threads.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstdio>
#include <unistd.h>

QPointer<TMyThread1> CallerIdThread;

namespace {

// Everything is saved and every thread has ended. The process ends here without detaching its database
// connections: the embedded engine (Firebird 3, SuperClassic) can spin for ever detaching a window's
// connection at this point, and the engine needs no detach to keep the file sound, since every change is
// committed. The run lock goes with the process.
[[noreturn]] void endProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

namespace ProgramStart {

int run(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppVersion::title);
    QApplication::setApplicationDisplayName(AppVersion::title);
    QApplication::setQuitOnLastWindowClosed(false);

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
    case SingleInstance::Decision::AskRestore:
        SingleInstance::requestRestore();
        return 0;
    case SingleInstance::Decision::Proceed:
        break;
    }
    Restart::addReleaseHook([&lock] { lock.release(); });

    try {
        GuiPrompts::install();
        createForm(Form2);
        createForm(Form1);
        createForm(Form6);
        createForm(Form7);
        createForm(Form11);
        createForm(Form13);
        createForm(Form8);
        createForm(Form9);
        createForm(Form10);
        createForm(Form12);
        createForm(Form14);
        createForm(Form15);
        createForm(Form16);
        createForm(Form17);
        Form1->TrayIcon1->show();
        createForm(Form3);
        {
            AppSettings settings;
            if (settings.flag(SettingsKeys::CID_STARTUP)) {
                auto *listener = new TMyThread1(&Form2->data(), Form1->callerIdWindows());
                listener->setAutoDelete(true);
                CallerIdThread = listener;
                listener->start();
            }
            createForm(Form18);
            createForm(Form19);
        }
        TermSignal::install([] { Form2->MenuItem26Click(); });
        lock.writeState('0');
        // Without a tray the main window is the only way in, so it shows at once.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            Form1->startWithoutTray();
        const int status = app.exec();
        Threads::stopAndJoinAll();
        Form2->storeProperties();
        endProcess(status);
    } catch (...) {
        lock.remove();
        Threads::stopAndJoinAll();
        endProcess(1);
    }
}

} // namespace ProgramStart
