#include "calendar/reminderscheduler.h"

#include "calendar/entrysave.h"
#include "data/database.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"
#include "platform/threads.h"

#include <QScopeGuard>

#include <algorithm>

using Randevu::Row;

namespace {

bool exitUnderWay() {
    return AppExitState.load() == 2;
}

// The scan's rule, for a row read again by its key: armed or snoozed, and its time not later than `now` (a row
// without a time reads as the zero date-time, long past).
bool isDue(const Row &row, const QDateTime &now) {
    return (row.rmdState == Randevu::ReminderSet || row.rmdState == Randevu::ReminderRemitted) && row.rmdTime <= now;
}

} // namespace

ReminderScheduler::ReminderScheduler(QString connectionName, QTimer *scanTimer, ReminderParts parts, QObject *parent)
    : QObject(parent), m_store(std::move(connectionName)), m_scanTimer(scanTimer), m_parts(std::move(parts)) {
    m_next.setSingleShot(true);
    m_next.setTimerType(Qt::PreciseTimer);
    connect(&m_next, &QTimer::timeout, this, &ReminderScheduler::scan);
}

void ReminderScheduler::start() {
    if (m_scanTimer)
        m_scanTimer->start();
    armNext();
}

ReminderWindow *ReminderScheduler::window() const {
    return m_parts.window ? m_parts.window() : nullptr;
}

void ReminderScheduler::scan() {
    // Never two scans at once: a window that waits runs the event loop, where a tick or a direct call may come.
    if (m_scanning || exitUnderWay() || !window())
        return;
    m_scanning = true;
    m_next.stop();
    if (m_scanTimer)
        m_scanTimer->stop();
    const auto again = qScopeGuard([this] {
        m_scanning = false;
        if (m_scanTimer && !exitUnderWay())
            m_scanTimer->start();
    });
    try {
        // Most ticks find nothing due: one indexed look at the earliest reminder tells, and arms the one-shot
        // timer when it is close.
        const QDateTime now = Clock::now();
        const QDateTime earliest = earliestReminder();
        if (earliest.isValid() && earliest <= now) {
            remindDueRows(now);
            arm(reminderTime(Randevu::nextReminderStatement(Clock::now())));
        } else {
            arm(earliest);
        }
        m_failureShown = false;
    } catch (const DbError &e) {
        // An unreachable database fails every scan: one box, not one every ten seconds.
        if (!m_failureShown) {
            m_failureShown = true;
            Prompts::error(e.message());
        }
    }
}

void ReminderScheduler::remindDueRows(const QDateTime &now) {
    QList<Row> due = m_store.rows(Randevu::reminderScanStatement(now));
    std::sort(due.begin(), due.end(), [](const Row &a, const Row &b) { return a.appAa < b.appAa; });
    for (qsizetype i = 0; i < due.size(); ++i) {
        if (exitUnderWay())
            return;
        // The windows before this one may have been open for long: a row answered, edited or deleted in
        // another window meanwhile is not reminded as it was read.
        const std::optional<Row> row = i == 0 ? std::optional<Row>(due.at(i)) : m_store.row(due.at(i).appAa);
        if (!row || !isDue(*row, now))
            continue;
        ReminderWindow *w = window();
        if (!w)
            return;
        // Neither a sound nor a program that fails keeps the window from showing; neither reports anything.
        if (!row->rmdSnd.isEmpty() && m_parts.sound)
            m_parts.sound->play(row->rmdSnd);
        if (!row->rmdApp.isEmpty() && m_parts.start)
            (void)m_parts.start(row->rmdApp);
        w->fill(*row);
        showReminder(*row);
    }
}

void ReminderScheduler::showReminder(const Row &row) {
    ReminderWindow *w = window();
    if (!w)
        return;
    const ReminderAnswer answer = w->ask();
    // An exit closed the window: as closed otherwise, the row due again at the next start.
    if (!exitUnderWay())
        storeAnswer(row, answer);
}

// Each answer changes the reminded row alone, by its key; a row deleted meanwhile changes nothing.
void ReminderScheduler::storeAnswer(const Row &row, const ReminderAnswer &answer) {
    switch (answer.choice) {
    case ReminderAnswer::Choice::Closed:
        return;
    case ReminderAnswer::Choice::Snooze: {
        const QDate date = Dates::readShortDate(answer.date);
        const QTime time = Dates::readTime(answer.time);
        if (!date.isValid() || !time.isValid()) {
            Prompts::error(EntrySave::notADateTime(answer.date + QLatin1Char(' ') + answer.time));
            return;
        }
        (void)m_store.snoozeReminder(row.appAa, QDateTime(date, time));
        return;
    }
    case ReminderAnswer::Choice::Cancel:
        (void)m_store.cancelReminder(row.appAa);
        return;
    case ReminderAnswer::Choice::Delete:
        if (m_store.deleteEntries({row.appAa}) > 0 && m_parts.entryDeleted)
            m_parts.entryDeleted();
        return;
    }
}

void ReminderScheduler::armNext() {
    if (m_scanning)
        return;
    try {
        arm(reminderTime(Randevu::nextReminderStatement(Clock::now())));
    } catch (const DbError &) {
        // The next scan meets the same failure and reports it.
    }
}

QDateTime ReminderScheduler::reminderTime(const Randevu::Statement &statement) const {
    return Db::scalar(m_store.connectionName(), statement.sql, statement.values).toDateTime();
}

// Asked at every tick, so prepared once; a failure lets the statement go and the next scan prepares it anew
// (the connection may have been opened again).
QDateTime ReminderScheduler::earliestReminder() {
    try {
        if (!m_earliest)
            m_earliest.emplace(m_store.connectionName(), Randevu::earliestReminderStatement().sql);
        return m_earliest->scalar().toDateTime();
    } catch (const DbError &) {
        m_earliest.reset();
        throw;
    }
}

// Only a reminder due before the scan timer's next tick needs the one-shot timer: later ones are armed by
// the scans that come before them.
void ReminderScheduler::arm(const QDateTime &due) {
    m_next.stop();
    if (!due.isValid())
        return;
    const qint64 wait = Clock::now().msecsTo(due);
    if (m_scanTimer && wait >= m_scanTimer->interval())
        return;
    m_next.start(int(std::max<qint64>(wait, 0)));
}
