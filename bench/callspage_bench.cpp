// Calls page with a large log: 1,000,000 calls of some 20,000 numbers over ten years (a third of them from
// contacts, several calls in some minutes), generated once and kept in the build folder. For each search
// keystroke in Edit3 and each period filter (GradButton11), the time until the grid has painted its first
// screen, against the same first-page statement run by the database alone in this run; the whole list read as
// one statement, as the page's first design did, for comparison; each statement's plan from the engine.
// Resident memory after opening, across 1,000 filter changes and after scrolling 10,000 rows. "Print list" over a
// month of calls: counted, read in pages and laid out, beside the same layout over the rows held in memory.
// Targets: every case under 100 ms (median); no growth across the filter changes.
//
//     build/bin/callspage_bench            (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "keptdatabase.h"
#include "testenv.h"

#include "calls/callsfilter.h"
#include "calls/callspage.h"
#include "calls/callsreport.h"
#include "data/maindata.h"
#include "platform/paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <ibase.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int CallCount = 1000000;
constexpr double TargetMs = 100;

// The engine's plan of a statement, prepared on the connection's own attachment.
QString planOf(const QString &connection, const QString &sql) {
    const QVariant handle = Db::database(connection).driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        return QStringLiteral("(no plan: unknown driver handle)");
    isc_db_handle db = *static_cast<const isc_db_handle *>(handle.constData());
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    QString plan = QStringLiteral("(no plan)");
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr) == 0) {
        const QByteArray text = sql.toUtf8();
        if (isc_dsql_allocate_statement(status, &db, &stmt) == 0 &&
            isc_dsql_prepare(status, &tr, &stmt, 0, text.constData(), SQL_DIALECT_V6, nullptr) == 0) {
            char item = isc_info_sql_get_plan;
            char buffer[8192];
            if (isc_dsql_sql_info(status, &stmt, 1, &item, sizeof buffer, buffer) == 0 &&
                buffer[0] == isc_info_sql_get_plan) {
                const int length = int(isc_vax_integer(buffer + 1, 2));
                plan = QString::fromUtf8(buffer + 3, length).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
            isc_dsql_free_statement(status, &stmt, DSQL_drop);
        }
        isc_commit_transaction(status, &tr);
    }
    return plan;
}

// ---- the generated log ----

// The log, made once per initial database (its schema) and kept in the build folder.
QString keptLogPath() { return keptDatabasePath(QStringLiteral("calls-%1").arg(CallCount)); }

// Numbers k = 0..19999: 45% mobiles (69...), 30% Athens (210...), 10% Thessaloniki (2310...), the rest other
// areas. Every third number belongs to a contact. Low k call more often; between two calls 0 to 10 minutes.
const char *fillBlock = R"(
EXECUTE BLOCK AS
    DECLARE k INTEGER = 0;
    DECLARE i INTEGER = 0;
    DECLARE first_aa INTEGER;
    DECLARE aa INTEGER;
    DECLARE n VARCHAR(20);
    DECLARE t TIMESTAMP = '2016-01-04 08:00:00';
BEGIN
    WHILE (k < 20000) DO BEGIN
        n = IIF(k < 9000, '69' || LPAD(k * 7919 + 3000000, 8, '0'),
            IIF(k < 15000, '210' || LPAD(k * 599 + 1000000, 7, '0'),
            IIF(k < 17000, '2310' || LPAD(k * 50 + 100000, 6, '0'),
                '2' || (2 + MOD(k, 7)) || LPAD(k * 3701, 8, '0'))));
        IF (MOD(k, 3) = 0) THEN BEGIN
            INSERT INTO EPAFES (ONOMA, KINITO1_HOME) VALUES (
                IIF(MOD(:k, 2) = 0, 'Επαφή ', 'Contact ') || :k, :n) RETURNING AA INTO :aa;
            IF (first_aa IS NULL) THEN first_aa = aa;
        END
        k = k + 1;
    END
    WHILE (i < CALLCOUNT) DO BEGIN
        k = CAST(FLOOR(RAND() * RAND() * 20000) AS INTEGER);
        n = IIF(k < 9000, '69' || LPAD(k * 7919 + 3000000, 8, '0'),
            IIF(k < 15000, '210' || LPAD(k * 599 + 1000000, 7, '0'),
            IIF(k < 17000, '2310' || LPAD(k * 50 + 100000, 6, '0'),
                '2' || (2 + MOD(k, 7)) || LPAD(k * 3701, 8, '0'))));
        IF (MOD(i, 97) = 0) THEN n = 'NO NUMBER';
        t = DATEADD(MINUTE, CAST(FLOOR(RAND() * 11.5) AS INTEGER), t);
        INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE)
            VALUES (:t, :n, IIF(:n <> 'NO NUMBER' AND MOD(:k, 3) = 0, :first_aa + :k / 3, 0));
        i = i + 1;
    END
END)";

bool makeLog(const QString &path) {
    const QString tmp = path + QStringLiteral(".tmp");
    if (!copyInitialDatabase(tmp))
        return false;
    QElapsedTimer t;
    t.start();
    {
        DbConnection c(QStringLiteral("fill"), tmp);
        // Statements of our own, run as written: the block's ":name" are its variables, not placeholders.
        QSqlQuery q(Db::database(c.name()));
        const auto run = [&q](const QString &sql) {
            if (!q.exec(sql))
                throw DbError(q.lastError());
        };
        const QStringList indexes{"INCOMING_IMEROM", "INCOMING_IMEROM_ASC", "INCOMING_NMBR", "INCOMING_NMBR_DESC"};
        for (const QString &index : indexes)
            run(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(index));
        run(QString::fromUtf8(fillBlock).replace(QLatin1String("CALLCOUNT"), QString::number(CallCount)));
        for (const QString &index : indexes)
            run(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(index));
    }
    std::printf("log: %d calls generated in %.1f s, kept as %s\n", CallCount, t.elapsed() / 1000.0, qPrintable(path));
    return QFile::rename(tmp, path);
}

// ---- measuring ----

struct Case {
    QString name;
    double medianMs = 0, worstMs = 0, databaseMs = 0;
    int rows = 0;
    bool identical = true;
    QString plan;
};

// The first page of the list's statement read by the database alone (the same statements, no list, no grid), and
// whether the list shows those rows.
std::pair<double, bool> databaseAlone(const QString &connection, const PagedList &list) {
    QElapsedTimer t;
    t.start();
    PageReader reader(connection, list.statement(), list.pageSize());
    const QList<QVariantList> rows = reader.next();
    const double ms = t.nsecsElapsed() / 1e6;
    bool same = rows.size() == qMin(list.rowCount(), list.pageSize());
    for (int r = 0; same && r < rows.size(); ++r)
        same = list.keyAt(r) == rows.at(r).at(0);
    return {ms, same};
}

// The first page read the ordinary way only, without a window.
double withoutWindow(const QString &connection, const PagedList &list) {
    PagedStatement statement = list.statement();
    statement.window.reset();
    QElapsedTimer t;
    t.start();
    PageReader reader(connection, statement, list.pageSize());
    (void)reader.next();
    return t.nsecsElapsed() / 1e6;
}

void paint(CallsPage &page) {
    page.dbGrid1->viewport()->repaint();
}

void printCase(const Case &c) {
    std::printf("  %-34s median %7.2f ms  worst %7.2f ms  | database alone %6.2f ms (x%.1f)  %6d rows%s\n",
                qPrintable(c.name), c.medianMs, c.worstMs, c.databaseMs,
                c.databaseMs > 0 ? c.medianMs / c.databaseMs : 0.0, c.rows, c.identical ? "" : "  ROWS DIFFER");
    std::printf("      %s\n", qPrintable(c.plan));
}

bool benchmark() {
    TestDataDirs dirs;
    const QString path = keptLogPath();
    if (!QFile::exists(path) && !makeLog(path)) {
        std::fprintf(stderr, "the log could not be made at %s\n", qPrintable(path));
        return false;
    }
    MainData data;
    data.connectDatabase(path);
    const QString conn = data.connectionName();
    const int calls = Db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM INCOMING")).toInt();
    const QString whole = Db::scalar(conn, QStringLiteral("SELECT FIRST 1 NMBR FROM INCOMING WHERE NMBR STARTING WITH "
                                                          "'69' GROUP BY NMBR ORDER BY COUNT(*) DESC"))
                              .toString();
    const QDateTime first = Db::scalar(conn, QStringLiteral("SELECT MIN(IMEROM) FROM INCOMING")).toDateTime();
    const QDateTime last = Db::scalar(conn, QStringLiteral("SELECT MAX(IMEROM) FROM INCOMING")).toDateTime();
    std::printf("calls page, %d calls from %s to %s, first screen after each keystroke or OK (target %.0f ms):\n",
                calls, qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)), TargetMs);

    const qint64 rssStart = residentKiB();
    CallsPage page;
    page.resize(1000, 700);
    page.show();
    QElapsedTimer t;
    t.start();
    page.openCalls(data);
    paint(page);
    const double openMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const qint64 rssOpen = residentKiB();
    PagedList &list = data.INCOMING;
    const int openRows = list.rowCount();

    bool ok = true;
    const auto finish = [&](Case &c, const QList<double> &times) {
        c.medianMs = median(times);
        c.worstMs = *std::max_element(times.begin(), times.end());
        c.rows = list.rowCount();
        const auto [ms, same] = databaseAlone(conn, list);
        c.databaseMs = ms;
        c.identical = same;
        const PagedStatement &st = list.statement();
        c.plan = planOf(conn, st.page({}, list.pageSize()).sql);
        if (st.window)
            c.plan = QStringLiteral("window of %1 rows: %2; else %3 (alone: %4 ms)")
                         .arg(st.window->rows)
                         .arg(planOf(conn, st.windowPage({}, {}, list.pageSize()).sql), c.plan)
                         .arg(withoutWindow(conn, list), 0, 'f', 2);
        printCase(c);
        ok = ok && c.medianMs < TargetMs && c.identical;
    };

    // Search: the whole number typed digit by digit from an empty box, then a beginning that no number has.
    const QStringList typed{whole, QStringLiteral("59")};
    QHash<QString, QList<double>> byPrefix;
    constexpr int Repeats = 5;
    for (int r = 0; r < Repeats; ++r)
        for (const QString &text : typed) {
            page.Edit3->clear();
            paint(page);
            for (int i = 0; i < text.size(); ++i) {
                t.restart();
                QTest::sendKeyEvent(QTest::Click, page.Edit3, Qt::Key_unknown, QString(text.at(i)), Qt::NoModifier);
                paint(page);
                byPrefix[text.left(i + 1)] << t.nsecsElapsed() / 1e6;
            }
        }
    for (const QString &text : typed)
        for (int i = 1; i <= text.size(); ++i) {
            page.Edit3->setText(text.left(i));
            paint(page);
            Case c;
            c.name = QStringLiteral("number beginning \"%1\"").arg(text.left(i));
            finish(c, byPrefix.value(text.left(i)));
        }

    // Periods.
    struct Period {
        QString name;
        QDateTime from, to;
        QString prefix; // with RadioButton4 when not null
    };
    const QDateTime mid = first.addSecs(first.secsTo(last) / 2);
    const QList<Period> periods{
        {QStringLiteral("period: a day"), QDateTime(mid.date(), QTime(0, 0)), QDateTime(mid.date(), QTime(23, 0)), {}},
        {QStringLiteral("period: a month"),
         QDateTime(mid.date().addMonths(-1), QTime(12, 0)),
         QDateTime(mid.date(), QTime(12, 0)),
         {}},
        {QStringLiteral("period: the whole log"),
         QDateTime(first.date(), QTime(0, 0)),
         QDateTime(last.date(), QTime(23, 0)),
         {}},
        {QStringLiteral("period: an empty one"),
         QDateTime(last.date().addYears(1), QTime(0, 0)),
         QDateTime(last.date().addYears(1), QTime(23, 0)),
         {}},
        {QStringLiteral("period: a month, beginning \"69\""), QDateTime(mid.date().addMonths(-1), QTime(12, 0)),
         QDateTime(mid.date(), QTime(12, 0)), QStringLiteral("69")},
        {QStringLiteral("period: the whole log, beginning \"2\""), QDateTime(first.date(), QTime(0, 0)),
         QDateTime(last.date(), QTime(23, 0)), QStringLiteral("2")},
        {QStringLiteral("period: a year, whole number"), QDateTime(mid.date().addYears(-1), QTime(0, 0)),
         QDateTime(mid.date(), QTime(23, 0)), whole},
    };
    for (const Period &p : periods) {
        page.Edit3->setText(p.prefix);
        (p.prefix.isNull() ? page.RadioButton7 : page.RadioButton4)->setChecked(true);
        page.DateEdit1->setDate(p.from.date());
        page.ComboBox4->setCurrentText(p.from.time().toString(QStringLiteral("hh:mm")));
        page.DateEdit2->setDate(p.to.date());
        page.ComboBox5->setCurrentText(p.to.time().toString(QStringLiteral("hh:mm")));
        QList<double> times;
        for (int r = 0; r < 7; ++r) {
            page.GradButton12->click();
            paint(page);
            t.restart();
            QTest::mouseClick(page.GradButton11, Qt::LeftButton);
            paint(page);
            times << t.nsecsElapsed() / 1e6;
        }
        Case c;
        c.name = p.name;
        finish(c, times);
    }
    page.RadioButton4->setChecked(true);

    // The other orders, for information: a title click re-runs the list ordered in the database.
    page.Edit3->clear();
    for (int column : {0, 1, 1, 2, 2}) {
        t.restart();
        page.dbGrid1TitleClick(column);
        paint(page);
        std::printf("  title click, sorted on %s: %.1f ms\n", qPrintable(page.sort().sortText()),
                    t.nsecsElapsed() / 1e6);
        std::printf("      %s\n", qPrintable(planOf(conn, list.statement().page({}, list.pageSize()).sql)));
    }
    page.dbGrid1TitleClick(0); // back to newest first
    page.dbGrid1TitleClick(0);

    // Memory: 1,000 filter changes, after a warm-up round; both figures with the whole log listed.
    const QStringList searches{QStringLiteral("6"),  QStringLiteral("69"), whole.left(4),         whole,
                               QStringLiteral("59"), QStringLiteral("2"),  QStringLiteral("210"), QString()};
    const auto changeFilters = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (i % 5 == 4) {
                page.GradButton11->click();
            } else {
                page.Edit3->setText(searches.at(i % searches.size()));
            }
            paint(page);
        }
        page.GradButton10->click();
        paint(page);
        QApplication::processEvents();
    };
    page.DateEdit1->setDate(mid.date().addMonths(-1));
    page.DateEdit2->setDate(mid.date());
    changeFilters(200);
    const qint64 rssBefore = residentKiB();
    changeFilters(1000);
    const qint64 rssAfter = residentKiB();

    // Scrolling: the grid's scroll bar to its end until 10,000 rows have been read.
    QScrollBar *bar = page.dbGrid1->verticalScrollBar();
    t.restart();
    int pages = 0;
    while (list.rowCount() < 10000 && list.canFetchMore()) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        paint(page);
        ++pages;
    }
    const double scrollMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const qint64 rssScrolled = residentKiB();
    std::printf("  scrolling to %d rows: %.0f ms over %d scrolls (%.2f ms a page)\n", list.rowCount(), scrollMs, pages,
                pages ? scrollMs / pages : 0.0);
    std::printf("  resident memory: %lld KiB at start, %lld KiB after opening; across 1,000 filter changes %lld -> "
                "%lld KiB (%+lld KiB); after scrolling to %d rows %lld KiB (%+lld KiB, %.0f bytes a row)\n",
                rssStart, rssOpen, rssBefore, rssAfter, rssAfter - rssBefore, list.rowCount(), rssScrolled,
                rssScrolled - rssAfter, list.rowCount() ? (rssScrolled - rssAfter) * 1024.0 / list.rowCount() : 0.0);
    // The list as the page's first design read it: the whole statement at once.
    {
        Dataset all(QStringLiteral("whole"), conn);
        all.setSql(
            QStringLiteral("SELECT INCOMING.IMEROM as IMEROM,INCOMING.NMBR as NMBR,EPAFES.ONOMA as ONOMA FROM "
                           "INCOMING LEFT JOIN EPAFES ON INCOMING.CONTCODE=EPAFES.AA ORDER BY INCOMING.IMEROM DESC"));
        const qint64 before = residentKiB();
        t.restart();
        all.open();
        std::printf("  opening: first page %.1f ms, %d rows, %+lld KiB; the whole log read as one statement, as "
                    "the list's first design did: %lld ms, %d rows, %+lld KiB (x%.0f)\n",
                    openMs, openRows, rssOpen - rssStart, t.elapsed(), all.recordCount(), residentKiB() - before,
                    openMs > 0 ? t.elapsed() / openMs : 0.0);
    }

    // Printing a month of calls: the report's rows read from the database in pages, beside a copy of them all.
    page.DateEdit1->setDate(mid.date().addMonths(-1));
    page.DateEdit2->setDate(mid.date());
    page.RadioButton7->setChecked(true);
    page.GradButton11->click();
    {
        const qint64 before = residentKiB();
        t.restart();
        CallsReport print(conn, list.statement());
        const bool printed = print.prepare(QStringLiteral("en"), QStringLiteral("a month"));
        const double pagedMs = t.nsecsElapsed() / 1e6;
        const qint64 pagedKiB = residentKiB() - before;
        const int rows = Db::scalar(conn, list.statement().countSql(), list.statement().values).toInt();
        // The other way: every row read by one statement into memory, then laid out.
        const qint64 heldBefore = residentKiB();
        t.restart();
        PageReader reader(conn, list.statement(), rows + 1);
        const QList<QVariantList> rowsRead = reader.next();
        ReportTable held(reader.fieldNames());
        for (const QVariantList &row : rowsRead)
            held.addRow(row);
        Report copy;
        copy.setRows(CallsReportRows::dataSetName, &held);
        (void)copy.loadTemplate(CallsReport::templateBase, QStringLiteral("en"));
        copy.setText(CallsReport::titleObject, QStringLiteral("a month"));
        const int pages = copy.pageCount();
        const double heldMs = t.nsecsElapsed() / 1e6;
        const qint64 heldKiB = residentKiB() - heldBefore;
        std::printf("  Print list, a month: %d calls, %d pages: read in pages and laid out %.0f ms (%+lld KiB); read "
                    "whole into memory and laid out %.0f ms (%+lld KiB) (x%.2f)%s\n",
                    rows, print.report().pageCount(), pagedMs, pagedKiB, heldMs, heldKiB,
                    heldMs > 0 ? pagedMs / heldMs : 0.0,
                    printed && pages == print.report().pageCount() ? "" : "  PAGES DIFFER");
        ok = ok && printed && pages == print.report().pageCount();
    }

    ok = ok && rssAfter - rssBefore < 2048;
    return reportTargets(ok);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    try {
        return benchmark() ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 2;
    }
}
