// The main window's background threads: the mail timer's request and the name-day run started at creation.
#include "app/addr.h"

#include "app/startup.h"
#include "calendar/calc_namedays.h"
#include "calendar/namedays.h"
#include "data/maindata.h"
#include "platform/prompts.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

void TForm2::startBackgroundThreads()
{
    MainData &d = *m_data;
    // The details are not linked to the accounts yet: the first row in key order decides.
    const bool check = !d.MAIL_ACC_DET.isEmpty() && d.MAIL_ACC_DET.text(QStringLiteral("STARTUP_CHECK")) == QLatin1String("1");
    const bool send = !d.MAIL_ACC_DET.isEmpty() && d.MAIL_ACC_DET.text(QStringLiteral("STARTUP_SEND")) == QLatin1String("1");
    Timer4Tag = Startup::mailTimerTag(check, send);
    installReceiveHooks();
    installSendHooks();
    if (check)
        CheckMail(0);
    if (send)
        SendMail(0);
    connect(Timer4, &QTimer::timeout, this, &TForm2::Timer4StartTimer, Qt::UniqueConnection);
    Timer4->start();
    Timer4StartTimer();
    startTrashRun();
    startNameDaysRun();
}

void TForm2::startNameDaysRun()
{
    // A run outlives a main window that is destroyed before it ends (a window test's next case makes another):
    // its calls then find no window and change nothing.
    const QPointer<TForm2> self(this);
    NameDayHooks hooks;
    hooks.setLabel33 = [self](const QString &text) {
        if (!self)
            return;
        self->Label33->setText(text);
        self->Label33->setToolTip(text); // a long day's names wrap out of the header: the hint shows them all
    };
    hooks.refreshContacts = [self] {
        if (!self)
            return;
        try {
            self->m_data->EPAFES.refresh();
        } catch (const DbError &e) {
            // Runs in the thread's synchronized call: the box comes once the call has returned.
            QTimer::singleShot(0, self, [message = e.message()] {
                if (AppExitState.load() != 2)
                    Prompts::error(message);
            });
        }
    };
    hooks.showDateError = [](const QString &text) { Prompts::error(text); };
    hooks.languageCode = [self] { return self ? self->LangCode : QString(); };
    hooks.showNameDaysWindow = [](const QString &names) { TForm21::showNames(names); };
    TMyThread6::setHooks(std::move(hooks));
    NameDaysThread = TMyThread6::Start(this, [this] { NameDaysThread = nullptr; });
}

QStringList &TForm2::delemailsList()
{
    if (!DelemailsList)
        DelemailsList = std::make_unique<QStringList>();
    return *DelemailsList;
}
