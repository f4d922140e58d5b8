// The main window's reminders: Timer2 and the reminder window's answer, carried out by the scheduler.
#include "app/addr.h"

#include "calendar/notify.h"
#include "calendar/reminderscheduler.h"
#include "data/database.h"
#include "platform/shell.h"
#include "platform/soundplayer.h"

#include <QTimer>

namespace {

// The program's player as it stands at each play (a test may have installed its own meanwhile).
struct ProgramSound final : SoundPlayer {
    void play(const QString &path) override { Sound::play(path); }
};

} // namespace

void TForm2::buildReminders() {
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);
    static ProgramSound sound;
    ReminderParts parts;
    parts.sound = &sound;
    parts.start = &Shell::startStoredFile;
    parts.window = []() -> ReminderWindow * { return startupWindow(Form13); };
    parts.entryDeleted = [this] {
        RefreshAppointmentList();
        RefreshContactAppointments();
    };
    m_reminders = new ReminderScheduler(Db::mainConnectionName, Timer2, std::move(parts), this);
    connect(Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);
}

// Once Connection1 is open: the first scan ten seconds later, or sooner for a reminder due before it.
void TForm2::startReminders() {
    m_reminders->start();
}

void TForm2::Timer2Timer() {
    m_reminders->scan();
}

void TForm2::ShowReminder(const Randevu::Row &row) {
    m_reminders->showReminder(row);
}
