// Appointments page: with 100,000 generated calendar rows, the time from a click on a date button or a kind
// to the list having painted its first screen (median of several rounds; target under 50 ms each), the text
// search (target under 500 ms), and resident memory with the list shown before and after 100 switches and
// searches. Each figure stands beside its anchor measured in the same run: the list's rows read as one
// statement over every column ("SELECT * ... ORDER BY STARTDATE" with the date casts) into a dataset. Every
// measured list is checked against that statement's rows.
//
//     build/bin/calendar_bench [rows]     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "calendar_generator.h"
#include "testdb.h"

#include "app/gradbutton.h"
#include "calendar/appointmentlist.h"
#include "calendar/calendarpage.h"
#include "data/dataset.h"
#include "data/maindata.h"
#include "platform/dates.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double SwitchTargetMs = 50.0;
constexpr double SearchTargetMs = 500.0;

struct Switch {
    const char *name;
    std::function<void(CalendarPage &)> run;
    // The same rows as the statement the page's filter pieces once were, read whole.
    QString anchorSql;
    QVariantMap anchorValues;
};

// Milliseconds from the command to the list's first screen painted.
double timed(CalendarPage &page, const std::function<void(CalendarPage &)> &command) {
    QElapsedTimer t;
    t.start();
    command(page);
    page.VirtualStringTree2->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

// The keys the page lists (every row, read on) and the anchor's, in their orders.
bool sameRows(CalendarPage &page, const Dataset &anchor) {
    AppointmentList &list = page.list();
    list.readAll();
    if (list.rowCount() != anchor.recordCount())
        return false;
    QList<qint64> shown, expected;
    for (const TCustRec2 &r : list.records())
        shown << r.key;
    const int key = anchor.fieldIndex(QStringLiteral("APP_AA"));
    for (int i = 0; i < anchor.recordCount(); ++i)
        expected << anchor.valueAt(i, key).toLongLong();
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    return shown == expected;
}

double anchorMs(const QString &connection, const QString &sql, const QVariantMap &values, Dataset *keep = nullptr) {
    Dataset ds(QStringLiteral("anchor"), connection);
    ds.setSql(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ds.setParam(it.key(), it.value());
    QElapsedTimer t;
    t.start();
    ds.open();
    const double ms = t.nsecsElapsed() / 1e6;
    if (keep) {
        keep->setSql(sql);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            keep->setParam(it.key(), it.value());
        keep->open();
    }
    return ms;
}

bool benchmark(int rows) {
    TestDb db(false);
    // Filling a benchmark file needs no synchronous writes.
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                               QStringLiteral("-user"), QStringLiteral("SYSDBA"), db.path()});
    // The data lies around today, so that Today, the week and the month have rows.
    const QDate centre = QDate::currentDate();
    {
        const DbConnection fill = DbConnection::unique(QStringLiteral("bench"), db.path());
        QElapsedTimer t;
        t.start();
        const CalendarGenerator::Counts c = CalendarGenerator::fill(fill.name(), rows, centre.year());
        std::printf("calendar rows: %d generated in %.1f s (%d celebrations of %d contacts, %d in series, %d single)\n",
                    c.total(), t.elapsed() / 1000.0, c.celebrations, c.contacts, c.seriesRows, c.singles);
    }

    MainData data;
    data.connectDatabase(db.path());
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const qint64 before = residentKiB();
    CalendarPage page;
    page.resize(1200, 800);
    page.show();
    page.Calendar1->setSelectedDate(centre);
    QApplication::processEvents();

    const auto literal = [](const QDate &d) { return QLatin1Char('\'') + Dates::sqlDate(d) + QLatin1Char('\''); };
    const QDate monday = centre.addDays(1 - centre.dayOfWeek());
    const QString select = QStringLiteral("SELECT * FROM RANDEVU WHERE");
    const QString order = QStringLiteral(" ORDER BY STARTDATE");
    const QString all = QStringLiteral("  (CAST(STARTDATE AS DATE) IS NOT NULL)");
    const QString today =
        QStringLiteral(" (CAST(STARTDATE AS DATE)=CAST(%1 AS DATE) OR CAST(ENDDATE AS date)=cast(%1 as date))")
            .arg(literal(QDate::currentDate()));
    const QString app = QStringLiteral(" AND TYPE='App.'");
    const auto radio = [](QRadioButton *CalendarPage::*button) {
        return [button](CalendarPage &p) { (p.*button)->setChecked(true); };
    };
    const QList<Switch> switches{
        {"Today", [](CalendarPage &p) { p.GradButton13->click(); }, select + today + app + order, {}},
        {"Current Week",
         [](CalendarPage &p) { p.GradButton14->click(); },
         select +
             QStringLiteral(" (CAST(STARTDATE AS DATE) BETWEEN CAST(%1 AS DATE) AND CAST(%2 as date))")
                 .arg(literal(monday), literal(monday.addDays(6))) +
             app + order,
         {}},
        {"Current Month",
         [](CalendarPage &p) { p.GradButton15->click(); },
         select +
             QStringLiteral("  (CAST(STARTDATE AS DATE) BETWEEN CAST(%1 AS DATE) AND CAST(%2 as date))")
                 .arg(literal(QDate(centre.year(), centre.month(), 1)),
                      literal(QDate(centre.year(), centre.month(), centre.daysInMonth()))) +
             app + order,
         {}},
        {"All", [](CalendarPage &p) { p.GradButton16->click(); }, select + all + app + order, {}},
        {"All, Tasks", radio(&CalendarPage::RadioButton3), select + all + " AND TYPE='Task'" + order, {}},
        {"All, Personal celebrations",
         radio(&CalendarPage::RadioButton12),
         select + all + " AND (TYPE='Birth.' OR TYPE='Anniv.' OR TYPE='ND')" + order,
         {}},
        {"All, All kinds", radio(&CalendarPage::RadioButton13), select + all + order, {}},
        {"All, Appointments", radio(&CalendarPage::RadioButton2), select + all + app + order, {}},
    };

    // Where the time goes: the list's first page alone, without the view.
    {
        AppointmentList alone(data.connectionName());
        QList<double> t;
        for (int i = 0; i < 11; ++i) {
            QElapsedTimer timer;
            timer.start();
            alone.open(Randevu::listCondition(Randevu::ListRange::All, centre, Randevu::ListKind::All));
            t << timer.nsecsElapsed() / 1e6;
        }
        std::printf("  the first page of every row, read alone: %.2f ms\n", median(t));
    }

    // Memory with the list shown: the appointments of every date.
    page.GradButton16->click();
    QApplication::processEvents();
    const qint64 shown = residentKiB();

    bool ok = true;
    QList<QList<double>> times(switches.size());
    for (int round = 0; round < 11; ++round) {
        for (int i = 0; i < switches.size(); ++i)
            times[i] << timed(page, switches[i].run); // each from the list of the one before
    }
    const QStringList texts{QStringLiteral("σημείωση"), QStringLiteral("ΠΑΠΑΔΟΠ"), QStringLiteral("review"),
                            QStringLiteral("no such text")};
    page.GradButton16->click();
    page.RadioButton13->setChecked(true);
    QList<QList<double>> searchTimes(texts.size());
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < texts.size(); ++i) {
            searchTimes[i] << timed(page, [&](CalendarPage &p) {
                p.EditButton2->setText(texts[i]);
                p.EditButton2Button->trigger();
            });
            page.EditButton2Button->trigger(); // cleared again
        }
    }

    // Memory: the same list shown after 100 more switches and searches.
    for (int i = 0; i < 100; ++i) {
        switches[i % switches.size()].run(page);
        if (i % 10 == 0) {
            page.EditButton2->setText(texts[(i / 10) % texts.size()]);
            page.EditButton2Button->trigger();
            page.EditButton2Button->trigger();
        }
        page.VirtualStringTree2->viewport()->repaint();
    }
    page.RadioButton2->setChecked(true);
    page.GradButton16->click();
    QApplication::processEvents();
    const qint64 after = residentKiB();

    std::printf("  switch until the first screen is painted (median of 11; anchor: the same rows read as one statement "
                "over every column):\n");
    for (int i = 0; i < switches.size(); ++i) {
        const Switch &s = switches[i];
        switches[i].run(page);
        Dataset anchor(QStringLiteral("expected"), data.connectionName());
        const double anchor_ms = anchorMs(data.connectionName(), s.anchorSql, s.anchorValues, &anchor);
        const double m = median(times[i]);
        const bool same = sameRows(page, anchor);
        std::printf("    %-28s %7.2f ms   anchor %8.2f ms (%6d rows)   ratio %.3f   rows identical: %s\n", s.name, m,
                    anchor_ms, anchor.recordCount(), anchor_ms > 0 ? m / anchor_ms : 0.0, same ? "yes" : "NO");
        ok = ok && same && m < SwitchTargetMs;
    }

    // The search, in notes, names and subjects; every date, every kind.
    std::printf("  text search until the first screen is painted (median of 5; anchor: the upper-cased comparison "
                "read as one statement):\n");
    page.GradButton16->click();
    page.RadioButton13->setChecked(true);
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts[i];
        const QString pattern = QLatin1Char('%') + text.toUpper() + QLatin1Char('%');
        Dataset anchor(QStringLiteral("expected"), data.connectionName());
        const double anchor_ms =
            anchorMs(data.connectionName(),
                     select + QStringLiteral(" (UPPER(CONTNAME) LIKE :P OR UPPER(SUBJECT) LIKE :P OR UPPER(APPNOTES) "
                                             "LIKE :P)"),
                     {{QStringLiteral("P"), pattern}}, &anchor);
        page.EditButton2->setText(text);
        page.EditButton2Button->trigger();
        const bool same = sameRows(page, anchor);
        page.EditButton2Button->trigger();
        const double m = median(searchTimes[i]);
        std::printf("    %-16s %8.2f ms   anchor %8.2f ms (%6d rows)   ratio %.3f   rows identical: %s\n",
                    qPrintable(QLatin1Char('"') + text + QLatin1Char('"')), m, anchor_ms, anchor.recordCount(),
                    anchor_ms > 0 ? m / anchor_ms : 0.0, same ? "yes" : "NO");
        ok = ok && same && m < SearchTargetMs;
    }

    std::printf("  memory: %lld KiB before the page, %lld KiB with the list shown (%+lld KiB), %lld KiB after 100 "
                "switches and searches (%+lld KiB)\n",
                before, shown, shown - before, after, after - shown);
    ok = ok && after - shown < 4096;
    return reportTargets(ok);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int rows = sizeArgument(argc, argv, 100000);
    return benchmark(rows) ? 0 : 1;
}
