// The reminder scheduler over 100,000 calendar rows, most of them armed for coming times and each with a
// page of notes: one scan tick (the due reminders and the earliest coming one, nothing due) timed a thousand
// times beside a read of every armed row with its notes and beside the cheapest statement the engine runs; resident
// memory before and after 10,000 ticks; the delay from a reminder's time to its window for one due a few seconds ahead,
// beside the scan's 10 s. Targets: a tick under 5 ms (median), no memory growth, the window within 1 s of its time.
//
//     build/bin/reminders_bench     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "testdb.h"

#include "calendar/randevustore.h"
#include "calendar/reminderscheduler.h"
#include "data/database.h"
#include "data/sqltext.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRows = 100000;

// Never asked in the timed ticks (nothing is due); records when the one due reminder came.
struct Window : ReminderWindow {
    void fill(const Randevu::Row &) override { filledAt = QDateTime::currentDateTime(); }
    ReminderAnswer ask() override { return {ReminderAnswer::Choice::Cancel, {}, {}}; }
    QDateTime filledAt;
};

// Rows spread over the coming year: 6 in 10 armed, 1 in 10 snoozed, the rest without or cancelled; every one
// with about a kilobyte of notes.
void fill(const QString &connection, const QDateTime &now) {
    const QByteArray notes = "<html><body><p>" + QByteArray(1000, 'x') + "</p></body></html>";
    Transaction transaction(connection);
    QSqlQuery q(Db::database(connection));
    SqlText::prepare(
        q,
        QStringLiteral("INSERT INTO RANDEVU (TYPE, SUBJECT, APPNOTES, STARTDATE, ENDDATE, CRETIME, SN, "
                       "RMDSTATE, RMDTIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QString(), QString(), QByteArray(), QDateTime(), QDateTime(), QDateTime(), 0, QString(), QDateTime()});
    for (int i = 0; i < kRows; ++i) {
        const QDateTime start = now.addSecs(3600 + qint64(i) * 313);
        const int kind = i % 10;
        const QString state = kind < 6    ? Randevu::ReminderSet
                              : kind == 6 ? Randevu::ReminderRemitted
                              : kind < 9  ? Randevu::ReminderNotSet
                                          : Randevu::ReminderCancelled;
        q.bindValue(0, Randevu::TypeTask);
        q.bindValue(1, QStringLiteral("Entry %1").arg(i));
        q.bindValue(2, notes);
        q.bindValue(3, start);
        q.bindValue(4, start.addSecs(900));
        q.bindValue(5, now);
        q.bindValue(6, 1);
        q.bindValue(7, state);
        q.bindValue(8, state == Randevu::ReminderCancelled ? QVariant()
                       : state == Randevu::ReminderNotSet  ? QVariant(Randevu::zeroDateTime())
                                                           : QVariant(start.addSecs(-900)));
        if (!q.exec())
            throw DbError(q.lastError());
    }
    transaction.commit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TestDb db;
    const QString conn = db.connectionName();
    fill(conn, QDateTime::currentDateTime());
    bool ok = true;

    Window window;
    QTimer scanTimer;
    scanTimer.setInterval(10000);
    ReminderParts parts;
    parts.start = [](const QString &) { return false; };
    parts.window = [&window]() -> ReminderWindow * { return &window; };
    ReminderScheduler scheduler(conn, &scanTimer, std::move(parts));

    // The anchor: every armed row read with its notes, as a scan without the index would.
    QList<double> anchor;
    Randevu::RandevuStore store(conn);
    const Randevu::Statement everyArmed{
        QStringLiteral("SELECT * FROM RANDEVU WHERE RMDSTATE NOT IN ('CANCELLED','ISNOTSET')"), {}};
    int armed = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        armed = int(store.rows(everyArmed).size());
        anchor << double(t.nsecsElapsed()) / 1e6;
    }

    QList<double> trivial;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        (void)Db::scalar(conn, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        trivial << double(t.nsecsElapsed()) / 1e6;
    }

    QList<double> ticks;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        scheduler.scan();
        ticks << double(t.nsecsElapsed()) / 1e6;
    }
    const double tick = median(ticks);
    const double worst = *std::max_element(ticks.begin(), ticks.end());
    std::printf("scan tick over %d rows (%d armed or snoozed): median %.2f ms (target < 5 ms), worst %.2f ms; "
                "reading every armed row with its notes: median %.0f ms, ratio %.4f; \"SELECT 1 FROM RDB$DATABASE\": "
                "median %.2f ms, ratio %.2f\n",
                kRows, armed, tick, worst, median(anchor), tick / median(anchor), median(trivial),
                tick / median(trivial));
    ok = ok && tick < 5 && window.filledAt.isNull();

    const qint64 before = residentKiB();
    for (int i = 0; i < 10000; ++i)
        scheduler.scan();
    const qint64 after = residentKiB();
    std::printf("resident memory: %lld KiB before 10,000 ticks, %lld KiB after; ratio %.3f\n", before, after,
                double(after) / double(before));
    ok = ok && after <= before + 1024;

    // A reminder 3 s ahead, the scan timer running as in the program.
    const QDateTime due = QDateTime::currentDateTime().addSecs(3);
    (void)Db::exec(
        conn,
        QStringLiteral("UPDATE RANDEVU SET RMDSTATE = 'ISSET', RMDTIME = :T WHERE APP_AA = (SELECT MIN(APP_AA) "
                       "FROM RANDEVU)"),
        {{QStringLiteral("T"), due}});
    scheduler.start();
    QEventLoop wait;
    QTimer::singleShot(12000, &wait, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!window.filledAt.isNull())
            wait.quit();
    });
    poll.start(5);
    wait.exec();
    const qint64 late = window.filledAt.isNull() ? -1 : due.msecsTo(window.filledAt);
    std::printf("a reminder due 3 s ahead shown %lld ms after its time (target < 1000 ms; the 10 s scan alone: up "
                "to 10000 ms); ratio %.3f\n",
                late, double(late) / 10000.0);
    ok = ok && late >= 0 && late < 1000;
    return ok ? 0 : 1;
}
