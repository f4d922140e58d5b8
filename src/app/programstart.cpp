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
#include <QSystemTrayIcon>

#include <cstdio>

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
        return status;
    } catch (...) {
        lock.remove();
        Threads::stopAndJoinAll();
        return 1;
    }
}

} // namespace ProgramStart
