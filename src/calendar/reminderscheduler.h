#pragma once
// The reminder scheduler: at every tick of the main window's scan timer it finds the calendar rows whose
// reminder is due, plays each one's sound, starts its program or document, shows it in the reminder window and
// stores the user's answer; a one-shot timer brings a reminder due before the next tick on time.

#include "calendar/randevustore.h"
#include "data/database.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class SoundPlayer;

// What the user chose in the reminder window.
struct ReminderAnswer {
    enum class Choice { Closed, Snooze, Cancel, Delete };
    Choice choice = Choice::Closed;
    // A snooze: the texts of the window's date and time boxes, read when the answer is stored.
    QString date, time;
};

// The window a due reminder is shown in.
class ReminderWindow {
public:
    virtual ~ReminderWindow() = default;
    // Fills the window for the row: by its kind, then the fields every kind shares.
    virtual void fill(const Randevu::Row &row) = 0;
    // Shows the filled window and waits until it closes; an exit under way closes it unanswered.
    virtual ReminderAnswer ask() = 0;
};

// What the scheduler works with besides the database.
struct ReminderParts {
    SoundPlayer *sound = nullptr;                   // plays RMDSND (not owned)
    std::function<bool(const QString &path)> start; // starts or opens RMDAPP
    std::function<ReminderWindow *()> window;       // the reminder window; none yet: no scan
    std::function<void()> entryDeleted;             // after a reminder's entry was deleted
};

class ReminderScheduler : public QObject {
    Q_OBJECT
public:
    // Scans RANDEVU on the named connection at every timeout of `scanTimer` that the owner connects to scan().
    ReminderScheduler(QString connectionName, QTimer *scanTimer, ReminderParts parts, QObject *parent = nullptr);

    // Starts the scan timer and arms the one-shot timer for a reminder due before its first tick.
    void start();
    // The scan: every due row in key order, one window after another. The scan timer stands still meanwhile
    // and runs again at the end, also after a failure; a failure is reported once until a scan succeeds.
    void scan();
    // Shows the filled window for the row and stores the answer on that row alone.
    void showReminder(const Randevu::Row &row);
    // A reminder was written (an entry saved, a snooze): the one-shot timer follows the earliest reminder
    // again. Nothing while a scan runs, which arms it at its end.
    void armNext();

    bool isScanning() const { return m_scanning; }
    // The one-shot timer: active when a reminder is due before the scan timer's next tick.
    const QTimer &nextReminderTimer() const { return m_next; }

private:
    void remindDueRows(const QDateTime &now);
    void storeAnswer(const Randevu::Row &row, const ReminderAnswer &answer);
    QDateTime reminderTime(const Randevu::Statement &statement) const;
    QDateTime earliestReminder();
    void arm(const QDateTime &due);
    ReminderWindow *window() const;

    Randevu::RandevuStore m_store;
    std::optional<PreparedStatement> m_earliest;
    QPointer<QTimer> m_scanTimer;
    ReminderParts m_parts;
    QTimer m_next;
    bool m_scanning = false;
    bool m_failureShown = false;
};
