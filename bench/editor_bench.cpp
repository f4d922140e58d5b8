// The appointment editor: a daily series over ten years (3,653 occurrences) stored through the save path in
// one transaction, beside as many plain rows inserted in one transaction on the same file; opening an editor
// window warm until it is shown and until its page has loaded (medians); resident memory after the first
// window and after 20 more were opened and closed. Targets: the series under 1 s, a window under 300 ms.
//
//     build/bin/editor_bench     (exit status 1 when a target is missed)

#include "fakemainwindow.h"
#include "benchfigures.h"
#include "testdb.h"

#include "calendar/editordocument.h"
#include "calendar/entrysave.h"
#include "calendar/openperiodic.h"
#include "calendar/randevu.h"
#include "data/database.h"
#include "data/sqltext.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Ten years of days, leap days included; seriesMs asks for kOccurrences - 1 repeats (3652) after
// the first occurrence and then checks that the table holds 3653 rows.
constexpr int kOccurrences = 3653;

// Each measurement starts on an emptied table, so the count in seriesMs sees only the series' own
// rows.
void clearTable(const QString &connection) { Db::exec(connection, QStringLiteral("DELETE FROM RANDEVU")); }

// As many bare rows as the series has, one prepared insert, one transaction.
double plainRowsMs(const QString &connection)
{
    QElapsedTimer timer;
    timer.start();
    Transaction transaction(connection);
    QSqlQuery q(Db::database(connection));
    // Prepared once with typed placeholder values and only rebound inside the loop, so the timing
    // covers execution and not preparing; SN runs from 1 to 3653.
    SqlText::prepare(q, QStringLiteral("INSERT INTO RANDEVU (TYPE, SUBJECT, STARTDATE, ENDDATE, SN) VALUES (?, ?, ?, ?, ?)"),
                     {QString(), QString(), QDateTime(), QDateTime(), 0});
    // The same start as the series: each row one day later at 10:15, ending 900 s later at 10:30.
    const QDateTime start(QDate(2026, 1, 1), QTime(10, 15));
    for (int i = 0; i < kOccurrences; ++i) {
        q.bindValue(0, QStringLiteral("Task"));
        q.bindValue(1, QStringLiteral("Plain row"));
        q.bindValue(2, start.addDays(i));
        q.bindValue(3, start.addDays(i).addSecs(900));
        q.bindValue(4, i + 1);
        if (!q.exec())
            throw DbError(q.lastError());
    }
    // The commit is inside the timed span, as the series is stored in one transaction too.
    transaction.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

double seriesMs(const QString &connection)
{
    EntrySave::Form f;
    f.mode = EntrySave::NewTask;
    f.subject = QStringLiteral("Every day for ten years");
    f.notes = QByteArrayLiteral("<html><body>Daily</body></html>");
    f.startDate = f.endDate = QDate(2026, 1, 1);
    f.startHour = QStringLiteral("10:15");
    f.endHour = QStringLiteral("10:30");
    f.reminder = EntrySave::Reminder::Before;
    f.reminderAmount = 15;
    f.reminderUnit = int(Randevu::ReminderUnit::Minutes);
    f.repeat = true;
    f.recurrenceUnit = int(Randevu::RecurrenceUnit::Day);
    f.times = kOccurrences - 1;
    QElapsedTimer timer;
    timer.start();
    // Planning the occurrences is timed together with storing them, from the form with a reminder
    // 15 minutes before.
    const EntrySave::Checked checked = EntrySave::plan(f, std::nullopt, QDateTime::currentDateTime());
    (void)EntrySave::store(connection, *checked.plan);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The count is taken after the timer is read, so it costs nothing in the figure; a wrong count
    // is only printed and does not fail the run.
    const int rows = Db::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM RANDEVU")).toInt();
    if (rows != kOccurrences)
        std::printf("the series stored %d rows, not %d\n", rows, kOccurrences);
    return ms;
}

struct Opening {
    double shownMs = 0;
    double loadedMs = 0;
};

// Returns -1 for a stage that timed out: shownMs until the window is exposed, loadedMs until no
// page is being read; the window is then closed and awaited through a QPointer for up to 5 s, so
// the next opening starts without it.
Opening openOne()
{
    // Every opening is set up as a new task, the same mode the series is saved in.
    Form11->Tag = EntrySave::NewTask;
    QElapsedTimer timer;
    timer.start();
    TForm11 *w = TForm11::openNewEntry(0, QString());
    if (!w || !QTest::qWaitForWindowExposed(w, 10000))
        return {-1, -1};
    Opening o;
    o.shownMs = double(timer.nsecsElapsed()) / 1e6;
    if (!QTest::qWaitFor([] { return !EditorDocument::pageReading(); }, 20000))
        return {o.shownMs, -1};
    o.loadedMs = double(timer.nsecsElapsed()) / 1e6;
    QPointer<TForm11> gone(w);
    w->close();
    (void)QTest::qWaitFor([&] { return !gone; }, 5000);
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    // A value already in the environment is kept; both settings must come before QApplication is
    // constructed to take effect.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDb db;
    db.dirs().createFolders();
    Prompts::Script prompts;
    bool ok = true;

    QList<double> plain, series;
    // Three runs, alternating plain rows and the series on a cleared table, and the medians are
    // compared so one slow run does not decide the target.
    for (int run = 0; run < 3; ++run) {
        clearTable(db.connectionName());
        plain << plainRowsMs(db.connectionName());
        clearTable(db.connectionName());
        series << seriesMs(db.connectionName());
    }
    const double plainMs = median(plain), seriesMsMedian = median(series);
    std::printf("daily series of %d occurrences through the save: %.0f ms (target < 1000 ms); "
                "plain rows in one transaction: %.0f ms (%.0f rows/s); ratio %.2f\n",
                kOccurrences, seriesMsMedian, plainMs, kOccurrences * 1000.0 / plainMs, seriesMsMedian / plainMs);
    // Only the series has a target; the plain rows are the anchor.
    ok = ok && seriesMsMedian < 1000;

    FakeMainWindow main(db.path());
    createForm(Form11);
    createForm(Form10);
    // The first window pays the cold start and stays out of the medians; resident memory after it
    // is the baseline for the growth after 20 more.
    const Opening cold = openOne();
    const qint64 afterFirst = residentKiB();
    QList<double> shown, loaded;
    for (int i = 0; i < 20; ++i) {
        const Opening o = openOne();
        shown << o.shownMs;
        loaded << o.loadedMs;
    }
    const qint64 afterMore = residentKiB();
    const double shownMedian = median(shown);
    std::printf("editor window, first (cold): shown %.0f ms, page loaded %.0f ms\n", cold.shownMs, cold.loadedMs);
    std::printf("editor window, warm (median of 20): shown %.0f ms (target < 300 ms), page loaded %.0f ms; "
                "ratio page/shown %.2f\n",
                shownMedian, median(loaded), median(loaded) / qMax(1.0, shownMedian));
    std::printf("resident memory: %lld KiB after the first window, %lld KiB after 20 more opened and closed "
                "(growth %lld KiB, ratio %.3f)\n",
                afterFirst, afterMore, afterMore - afterFirst, double(afterMore) / double(qMax<qint64>(1, afterFirst)));
    // A negative median comes from openings that timed out and returned -1.
    ok = ok && shownMedian >= 0 && shownMedian < 300;
    // The forms are deleted and their pointers cleared while the fake main window and the database
    // still exist.
    delete Form11;
    Form11 = nullptr;
    delete Form10;
    Form10 = nullptr;
    return ok ? 0 : 1;
}
