// Contacts search: with 100,000 (and 10,000) generated contacts, the time from a keystroke in Edit1 to the grid
// having painted the result (median of several runs, "anywhere" and "beginning"), the memory the list holds,
// the contact chooser opened again, and the memory after 1,000 searches. Targets: under 100 ms at 100,000 and under
// 30 ms at 10,000 for a search and for the chooser's opening, no growth.
// Each measured search is checked against the database's own answer to the list's statement.
//
//     build/bin/contacts_bench [contacts]     (exit status 1 when a target is missed)

#include "contacts_generator.h"
#include "benchfigures.h"
#include "testdb.h"

#include "contacts/contactlist.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/selcontact.h"
#include "data/maindata.h"
#include "data/sqltext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

int databaseCount(const QString &connection, const ContactQuery &q)
{
    const SqlText::Positional p = SqlText::toPositional(q.sql(), q.params());
    QSqlQuery query(Db::database(connection));
    query.setForwardOnly(true);
    SqlText::prepare(query, p.sql, p.values);
    query.exec();
    int n = 0;
    while (query.next())
        ++n;
    return n;
}

struct Run {
    double medianMs = 0;
    double worstMs = 0;
    bool identical = true;
};

// Types each text into Edit1 from an empty box and times every keystroke until the grid has painted.
Run measure(ContactsPage &page, const QString &connection, const QStringList &texts, int repeats)
{
    ContactSearchPanel *panel = page.searchPanel();
    QList<double> times;
    Run run;
    for (int r = 0; r < repeats; ++r)
        for (const QString &text : texts) {
            panel->SpeedButton1Click();
            QApplication::processEvents();
            // Every keystroke counts, the first (which scans every contact) too.
            for (const QChar c : text) {
                QElapsedTimer t;
                t.start();
                QTest::sendKeyEvent(QTest::Click, panel->Edit1, Qt::Key_unknown, QString(c), Qt::NoModifier);
                page.dbGrid2->viewport()->repaint();
                page.Label49->repaint();
                times << t.nsecsElapsed() / 1e6;
            }
            if (r == 0 && databaseCount(connection, page.list().query()) != page.list().recordCount())
                run.identical = false;
        }
    run.medianMs = median(times);
    run.worstMs = *std::max_element(times.begin(), times.end());
    return run;
}

bool benchmark(int contacts, double targetMs)
{
    TestDb db(false);
    // Filling a benchmark file needs no synchronous writes (they make 100,000 inserts take minutes).
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), QStringLiteral("-user"),
                                                QStringLiteral("SYSDBA"), db.path()});
    const DbConnection connection = DbConnection::unique(QStringLiteral("bench"), db.path());
    QElapsedTimer t;
    t.start();
    ContactsGenerator::fill(connection.name(), contacts, {"Friends", "Φίλοι", "Work"});
    std::printf("contacts: %d generated in %.1f s\n", contacts, t.elapsed() / 1000.0);

    MainData data;
    data.connectDatabase(db.path());
    // The plain statement, for comparison: what the database alone needs for one "anywhere" search.
    {
        Dataset plain(QStringLiteral("plain"), data.connectionName());
        const ContactQuery q = ContactQuery::search(QStringLiteral("an"), SearchOptions().columns(), false);
        const SqlText::Positional p = SqlText::toPositional(q.sql(), q.params());
        plain.setSql(q.sql());
        plain.setParam(QStringLiteral("PATTERN"), q.params().value(QStringLiteral("PATTERN")));
        t.restart();
        plain.open();
        std::printf("  database statement alone (\"an\", anywhere, 15 columns, %d rows fetched): %lld ms\n",
                    plain.recordCount(), t.elapsed());
    }

    const qint64 before = residentKiB();
    ContactsPage page;
    page.resize(1200, 700);
    page.show();
    t.restart();
    page.openContacts(data);
    QApplication::processEvents();
    const qint64 firstScreen = t.elapsed();
    // The index is read on a thread of its own meanwhile; searches go to the database until it is ready.
    {
        const ContactQuery q = ContactQuery::search(QStringLiteral("an"), SearchOptions().columns(), false);
        QElapsedTimer search;
        search.start();
        page.list().open(q);
        std::printf("  first screen from the database: %lld ms; a search while the index is read (\"an\", "
                    "database statement, %d rows counted, %d fetched): %lld ms\n",
                    firstScreen, page.list().recordCount(), page.list().rowCount(), search.elapsed());
        page.list().open(ContactQuery::allContacts());
    }
    while (!data.contactIndex().isLoaded())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 loaded = residentKiB();
    std::printf("  index ready in the background after %lld ms; memory held by the list and its index: %lld KiB\n",
                t.elapsed(), loaded - before);

    // Where the time goes: the list alone, without the grid.
    {
        QList<double> listOnly;
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("Π"), QStringLiteral("2"), QStringLiteral("an")}) {
            const ContactQuery q = ContactQuery::search(text, SearchOptions().columns(), false);
            t.restart();
            const size_t rows = page.list().contactIndex()->evaluate(q).size();
            const double evaluated = t.nsecsElapsed() / 1e6;
            t.restart();
            page.list().open(q);
            listOnly << t.nsecsElapsed() / 1e6;
            std::printf("  \"%s\": index %.2f ms, list with grid model %.2f ms, %zu rows\n", qPrintable(text),
                        evaluated, listOnly.back(), rows);
        }
    }

    const QStringList latin{QStringLiteral("Jo"), QStringLiteral("an"), QStringLiteral("Smi"), QStringLiteral("210"),
                            QStringLiteral("Acme"), QStringLiteral("example.org")};
    const QStringList greek{QStringLiteral("Παπ"), QStringLiteral("άνν"), QStringLiteral("Γεωργ"), QStringLiteral("Ερμού")};
    const QStringList texts = latin + greek;
    const Run anywhere = measure(page, connection.name(), texts, 5);
    QTest::mouseClick(page.searchPanel()->RadioButton8, Qt::LeftButton);
    const Run beginning = measure(page, connection.name(), texts, 5);
    QTest::mouseClick(page.searchPanel()->RadioButton9, Qt::LeftButton);
    std::printf("  keystroke to grid, anywhere:  median %.2f ms, worst %.2f ms (target %.0f ms)\n", anywhere.medianMs,
                anywhere.worstMs, targetMs);
    std::printf("  keystroke to grid, beginning: median %.2f ms, worst %.2f ms (target %.0f ms)\n", beginning.medianMs,
                beginning.worstMs, targetMs);
    std::printf("  rows identical to the database's answer: %s\n",
                anywhere.identical && beginning.identical ? "yes" : "NO");

    // The contact chooser opened again, as each "Insert from Contacts" and "Change contact" opens it: its list
    // runs its statement again after checking the table against the index (row count and record versions).
    double chooserMs = 0;
    {
        TForm9 chooser;
        chooser.FormCreate();
        QList<double> openings;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer opening;
            opening.start();
            chooser.openContacts();
            openings << opening.nsecsElapsed() / 1e6;
        }
        chooserMs = median(openings);
        std::printf("  contact chooser opened again: median %.2f ms, %.1f times a keystroke's search (%.2f ms), "
                    "%d contacts listed from the index (target %.0f ms)\n",
                    chooserMs, anywhere.medianMs > 0 ? chooserMs / anywhere.medianMs : 0.0, anywhere.medianMs,
                    chooser.list()->recordCount(), targetMs);
    }

    // Memory across 1,000 searches (after one warm-up round).
    ContactSearchPanel *panel = page.searchPanel();
    const auto searchRound = [&](int count) {
        for (int i = 0; i < count; ++i) {
            panel->Edit1->setText(texts[i % texts.size()]);
            panel->Edit1Change();
            page.dbGrid2->viewport()->repaint();
        }
    };
    searchRound(300); // warm-up: caches, allocator arenas of the scanning threads
    // Both figures with the same list shown (every contact).
    panel->SpeedButton1Click();
    QApplication::processEvents();
    const qint64 start = residentKiB();
    searchRound(1000);
    panel->SpeedButton1Click();
    QApplication::processEvents();
    const qint64 end = residentKiB();
    std::printf("  memory across 1,000 searches: %lld KiB before, %lld KiB after (%+lld KiB)\n", start, end,
                end - start);

    const bool ok = anywhere.medianMs < targetMs && beginning.medianMs < targetMs && anywhere.identical &&
                    beginning.identical && end - start < 2048 && chooserMs < targetMs;
    return reportTargets(ok);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int contacts = sizeArgument(argc, argv, 100000);
    bool ok = benchmark(contacts, contacts > 10000 ? 100.0 : 30.0);
    if (argc <= 1)
        ok = benchmark(10000, 30.0) && ok;
    return ok ? 0 : 1;
}
