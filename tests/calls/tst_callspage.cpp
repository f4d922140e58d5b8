// The calls page offscreen on a real database, found by its controls' names: the number search as typed, the
// period filter with its bad hours, "Show all" and "Undo filter", "Delete all" with the filter it was applied
// with, the title-click sort, "Create contact" for the selected call, a database error, the grid reading pages
// as it scrolls, the date column under several locales, the texts after a language switch, and the printed list
// read back from its PDF. Then with the
// whole start-up: a call stored while the list is filtered, and the incoming-call window's first row.

#include "callslog.h"
#include "fakemainwindow.h"
#include "startupwindows.h"
#include "testdb.h"
#include "testpdf.h"

#include "app/addr.h"
#include "app/localization.h"
#include "app/pictures.h"
#include "calls/callspage.h"
#include "calls/melvaro_main.h"
#include "calls/wcall.h"
#include "data/maindata.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace CallsLog;

// Runs a single-value query and returns it as an int. Here it is used for COUNT(*).
int count(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

// Ten calls over the first week of March 2026, among them the two ends of the worked example (5 March 18:00
// and 18:01), calls of contacts, and calls of 210 numbers.
void fillLog(const QString &c) {
    const qint64 maria = addContact(c, "Maria");
    const qint64 eleni = addContact(c, "Ελένη");
    // The calls at 11:59 and 12:00 lie on either side of the 12:00 period start, so the first is
    // outside the period and the second inside it.
    addCall(c, at(3, 1, 11, 59), "2101111111", maria);
    addCall(c, at(3, 1, 12, 0), "2101111111", maria);
    addCall(c, at(3, 2, 9, 30), "2310222222");
    addCall(c, at(3, 3, 10, 15), "6944444444", eleni);
    addCall(c, at(3, 4, 8, 0), "2105555555");
    // Two calls share this minute. everyCall lists this later-added one first, so ties within a
    // minute show the newer call first.
    addCall(c, at(3, 4, 8, 0), "NO NUMBER");
    addCall(c, at(3, 5, 12, 0), "2109999999");
    addCall(c, at(3, 5, 18, 0), "2101111111", maria);
    addCall(c, at(3, 5, 18, 1), "6944444444", eleni);
    addCall(c, at(3, 6, 7, 45), "2310222222");
}

// The page over a fake main window that holds the real data object.
struct Fixture {
    // prepare runs on the database before the main window opens it, so the page's first read
    // already sees the calls. An empty function, as in createContact, leaves the log empty. The
    // page is shown before openCalls and translated last.
    explicit Fixture(const std::function<void(const QString &)> &prepare = fillLog) {
        if (prepare)
            prepare(db.connectionName());
        main = std::make_unique<FakeMainWindow>(db.path());
        page = std::make_unique<CallsPage>();
        page->resize(900, 600);
        page->show();
        page->openCalls(main->data());
        page->applyTranslation();
    }
    QString c() const { return db.connectionName(); }
    // The paged list behind the grid. Its rows are the calls read so far, not necessarily all of
    // them.
    PagedList &list() const { return main->data().INCOMING; }
    // qFatal stops the run when a control name is not found, so a renamed control fails at once
    // instead of through a null pointer.
    template <class T> T *find(const char *name) const {
        T *w = page->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void click(const char *button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // keyClicks sends one key at a time into the number box, so the search runs after each
    // character as it does when typed.
    void type(const QString &text) const { QTest::keyClicks(find<QLineEdit>("Edit3"), text); }
    // Only sets the controls. Nothing is applied until GradButton11 is clicked.
    void setPeriod(const QDate &from, const QString &fromHour, const QDate &to, const QString &toHour) const {
        find<QDateEdit>("DateEdit1")->setDate(from);
        find<QComboBox>("ComboBox4")->setCurrentText(fromHour);
        find<QDateEdit>("DateEdit2")->setDate(to);
        find<QComboBox>("ComboBox5")->setCurrentText(toHour);
    }
    // Every listed call as "number name", reading the list to its end.
    QStringList shown() const {
        // Reads pages until readNextPage returns false, so calls beyond the first page are
        // counted. trim() leaves just the number for a call with no name.
        while (list().readNextPage()) {
        }
        QStringList rows;
        for (int r = 0; r < list().rowCount(); ++r)
            rows << (list().textAt(r, "NMBR") + " " + list().textAt(r, "ONOMA")).trimmed();
        return rows;
    }
    // The text of every preview that "Print list" opens, as its PDF reads.
    QStringList print() const {
        QStringList previews;
        // Each preview is written to its own PDF in the temporary folder, numbered by how many
        // have come before. If writing fails, the error text is listed in its place. The handler
        // is cleared afterwards, so later code gets the normal preview.
        ReportPreview::setHandler([&](const Report &report) {
            const QString pdf = out.filePath(QStringLiteral("calls%1.pdf").arg(previews.size()));
            QString error;
            previews << (report.writePdf(pdf, &error) ? pdfText(pdf) : error);
        });
        click("GradButton8");
        ReportPreview::setHandler({});
        return previews;
    }
    // The lines of a printed list that show calls (they begin with the date), blanks simplified.
    static QStringList printedCalls(const QString &pdf) {
        QStringList lines;
        // Only lines whose first character is a digit are kept, which drops the title and the
        // column headings. This relies on the date texts of the locales tested beginning with a
        // digit.
        for (const QString &line : pdf.split('\n')) {
            const QString l = line.simplified();
            if (!l.isEmpty() && l.at(0).isDigit())
                lines << l;
        }
        return lines;
    }
    // The grid's rows as a printed line shows them.
    QStringList listedCalls() const {
        while (list().readNextPage()) {
        }
        QStringList rows;
        QAbstractItemModel *grid = find<QTableView>("dbGrid1")->model();
        // Joins the first three columns with spaces and simplifies the result, so an empty name
        // leaves no trailing blank and the line matches printedCalls.
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << QStringList{grid->index(r, 0).data().toString(), grid->index(r, 1).data().toString(),
                                grid->index(r, 2).data().toString()}
                        .join(' ')
                        .simplified();
        return rows;
    }
    void clickTitle(int column) const {
        QHeaderView *titles = find<QTableView>("dbGrid1")->horizontalHeader();
        // The x position is the middle of the column's header section, in the header viewport's
        // coordinates, which is where a click on the title lands.
        const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    }
    void selectRow(int row) const {
        QTableView *grid = find<QTableView>("dbGrid1");
        // Clicks the middle of the row's column 1 cell, which makes that row current the way a
        // user's click does.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    }

    // db is declared first, so it is constructed before the main window and page and destroyed
    // after them, since members are destroyed in reverse order.
    TestDb db;
    QTemporaryDir out;
    Prompts::Script prompts;
    std::unique_ptr<FakeMainWindow> main;
    std::unique_ptr<CallsPage> page;
};

// The full log in the list's default order, newest first, as returned by shown().
const QStringList everyCall{"2310222222",       "6944444444 Ελένη", "2101111111 Maria", "2109999999",
                            "NO NUMBER",        "2105555555",       "6944444444 Ελένη", "2310222222",
                            "2101111111 Maria", "2101111111 Maria"};

// The trigger raises E_REFUSED before any delete from INCOMING while FAIL_SWITCH holds a row.
// Inserting one row therefore makes "Delete all" fail inside the database.
void addFailSwitch(const QString &c) {
    Db::exec(c, "CREATE TABLE FAIL_SWITCH (X INTEGER)");
    Db::exec(c, "CREATE EXCEPTION E_REFUSED 'refused by the test'");
    Db::exec(c, "CREATE TRIGGER T_REFUSE FOR INCOMING BEFORE DELETE AS BEGIN "
                "IF (EXISTS (SELECT 1 FROM FAIL_SWITCH)) THEN EXCEPTION E_REFUSED; END");
}

} // namespace

// Each test builds its own Fixture. cleanup puts back the date locale and the English texts that
// some tests change.
class TestCallsPage : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void numberTypedAndCleared();
    void showAllAndUndoEndThePeriodFilter_data();
    void showAllAndUndoEndThePeriodFilter();
    void periodFilter_data();
    void periodFilter();
    void badHourAppliesNothing_data();
    void badHourAppliesNothing();
    void deleteAll_data();
    void deleteAll();
    void deleteAllOnAnEmptyListAsksNothing();
    void dateTitleClickedTwice();
    void createContact();
    void databaseErrorLeavesTheListEmpty();
    void gridReadsPagesAsItScrolls();
    void dateColumnInTheSystemsFormat_data();
    void dateColumnInTheSystemsFormat();
    void textsAfterALanguageSwitch();
    void printTheListAsShown_data();
    void printTheListAsShown();
    void printInEachLanguageAndFormat_data();
    void printInEachLanguageAndFormat();
    void printWithoutAPreview();

    void callStoredWhileTheListIsFiltered();
    void callWindowShowsTheFirstCallAsFiltered();
};

void TestCallsPage::cleanup() {
    Dates::resetLocale();
    L10n::resetToEnglish();
}

void TestCallsPage::numberTypedAndCleared() {
    Fixture f;
    QCOMPARE(f.shown(), everyCall);
    f.type("210");
    const QStringList calls210{"2101111111 Maria", "2109999999", "2105555555", "2101111111 Maria", "2101111111 Maria"};
    QCOMPARE(f.shown(), calls210);
    // Typing sets a number-prefix filter, and three backspaces empty the box and clear the filter
    // again.
    QCOMPARE(f.page->filter(), CallsFilter::numberPrefix("210"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.find<QLineEdit>("Edit3"), Qt::Key_Backspace);
    QCOMPARE(f.shown(), everyCall);
    QCOMPARE(f.page->filter(), CallsFilter());
    // Text is a value, not a pattern: nothing begins with it, and nothing goes wrong.
    f.type("21%");
    QCOMPARE(f.shown(), QStringList());
    QCOMPARE(f.prompts.asked().size(), 0);
}

void TestCallsPage::showAllAndUndoEndThePeriodFilter_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("Show all, empty box") << "GradButton10"
                                         << "" << everyCall;
    QTest::newRow("Show all, a number in the box") << "GradButton10"
                                                   << "69" << everyCall;
    QTest::newRow("Undo filter, empty box") << "GradButton12"
                                            << "" << everyCall;
    QTest::newRow("Undo filter, a number in the box") << "GradButton12"
                                                      << "69" << QStringList{"6944444444 Ελένη", "6944444444 Ελένη"};
}

// After a period is applied, "Show all" (GradButton10) lists every call even when the box holds a
// number. "Undo filter" (GradButton12) goes back to the number search still in the box, so "69"
// lists just the two calls beginning with 69.
void TestCallsPage::showAllAndUndoEndThePeriodFilter() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    Fixture f;
    f.type(typed);
    f.setPeriod(QDate(2026, 3, 4), "00:00", QDate(2026, 3, 4), "23:00");
    f.click("GradButton11");
    QCOMPARE(f.page->filter().kind(), CallsFilter::Kind::Period);
    f.click(qPrintable(button));
    QCOMPARE(f.shown(), after);
    QVERIFY(f.page->filter().kind() != CallsFilter::Kind::Period);
}

void TestCallsPage::periodFilter_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QString>("fromHour");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("toHour");
    QTest::addColumn<bool>("withNumber"); // RadioButton4, else RadioButton7
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    const QDate first(2026, 3, 1), fifth(2026, 3, 5);
    // Both bounds are inclusive. The 12:00 call is in and the 11:59 one out, and the 18:00 call is
    // in while the call one minute later is out.
    QTest::newRow("1 March 12:00 through 5 March 18:00: 18:00 in, 18:01 out")
        << first << "12:00" << fifth << "18:00" << false << ""
        << QStringList{"2101111111 Maria", "2109999999", "NO NUMBER",       "2105555555",
                       "6944444444 Ελένη", "2310222222", "2101111111 Maria"};
    QTest::newRow("the same with the number's beginning")
        << first << "12:00" << fifth << "18:00" << true << "210"
        << QStringList{"2101111111 Maria", "2109999999", "2105555555", "2101111111 Maria"};
    // With RadioButton7 the typed number is not used, and the whole period is listed.
    QTest::newRow("number box ignored") << first << "12:00" << fifth << "18:00" << false << "210"
                                        << QStringList{"2101111111 Maria", "2109999999",       "NO NUMBER",
                                                       "2105555555",       "6944444444 Ελένη", "2310222222",
                                                       "2101111111 Maria"};
    // Equal bounds list only the call at that exact minute.
    QTest::newRow("12:00 through 12:00 of one day")
        << fifth << "12:00" << fifth << "12:00" << true << "" << QStringList{"2109999999"};
    // A start after the end lists nothing and raises no prompt.
    QTest::newRow("a start after the end") << fifth << "12:00" << first << "12:00" << true << "" << QStringList();
    // An hour typed with a single digit is accepted.
    QTest::newRow("one-digit hour") << QDate(2026, 3, 2) << "9:30" << QDate(2026, 3, 2) << "9:30" << false << ""
                                    << QStringList{"2310222222"};
}

void TestCallsPage::periodFilter() {
    QFETCH(QDate, from);
    QFETCH(QString, fromHour);
    QFETCH(QDate, to);
    QFETCH(QString, toHour);
    QFETCH(bool, withNumber);
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    Fixture f;
    f.type(typed);
    f.setPeriod(from, fromHour, to, toHour);
    (withNumber ? f.find<QRadioButton>("RadioButton4") : f.find<QRadioButton>("RadioButton7"))->setChecked(true);
    f.click("GradButton11");
    QCOMPARE(f.shown(), listed);
    QCOMPARE(f.prompts.asked().size(), 0);
    QCOMPARE(f.page->filter().kind(), CallsFilter::Kind::Period);
    // The applied filter carries a number prefix only when RadioButton4 was chosen.
    QCOMPARE(f.page->filter().hasPrefix(), withNumber);
}

void TestCallsPage::badHourAppliesNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("From 25:00") << "ComboBox4"
                                << "25:00"
                                << "\"From\": the hour \"25:00\" is not a time (hh:nn).";
    QTest::newRow("Through, letters") << "ComboBox5"
                                      << "noon"
                                      << "\"Through\": the hour \"noon\" is not a time (hh:nn).";
    QTest::newRow("Through, empty") << "ComboBox5"
                                    << ""
                                    << "\"Through\": the hour \"\" is not a time (hh:nn).";
}

void TestCallsPage::badHourAppliesNothing() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Fixture f;
    f.type("69");
    // The "69" search is applied first, so it can be shown that a bad hour changes neither that
    // filter nor the rows.
    const QStringList before = f.shown();
    f.setPeriod(QDate(2026, 3, 1), "00:00", QDate(2026, 3, 7), "23:00");
    f.find<QComboBox>(qPrintable(box))->setCurrentText(text);
    f.click("GradButton11");
    // One error prompt names the box's label and the hour as typed, in quotes.
    QCOMPARE(f.prompts.texts(), QStringList{message});
    QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
    QCOMPARE(f.page->filter(), CallsFilter::numberPrefix("69"));
    QVERIFY(f.list().isActive());
    QCOMPARE(f.shown(), before);
}

void TestCallsPage::deleteAll_data() {
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("kept");   // numbers left in the table, newest first
    QTest::addColumn<QStringList>("listed"); // the list after the refresh
    QTest::newRow("search 210") << "210" << true
                                << QStringList{"2310222222", "6944444444", "NO NUMBER", "6944444444", "2310222222"}
                                << QStringList();
    QTest::newRow("no search, no filter") << "" << true << QStringList() << QStringList();
    // Answering No deletes nothing, but the list is still read again, so a call stored since
    // opening appears at the top.
    QTest::newRow("answered No") << "" << false << QStringList{"6900000000", "2310222222", "6944444444", "2101111111",
                                                               "2109999999", "NO NUMBER",  "2105555555", "6944444444",
                                                               "2310222222", "2101111111", "2101111111"}
                                 << QStringList{"6900000000"} + everyCall;
    // The period 1 March 12:00 through 5 March 18:00 with the number's beginning 210, applied; then the radio
    // button, the dates and the hours change: what was applied is deleted all the same.
    QTest::newRow("controls changed after OK")
        << "period" << true
        << QStringList{"2310222222", "6944444444", "NO NUMBER", "6944444444", "2310222222", "2101111111"}
        << QStringList();
    // The trigger refuses the delete, so a second error prompt carries its message, every call
    // stays, and the list shows them all again.
    QTest::newRow("the database refuses")
        << "refuse" << true << QStringList{"2310222222", "6944444444", "2101111111", "2109999999", "NO NUMBER",
                                           "2105555555", "6944444444", "2310222222", "2101111111", "2101111111"}
        << everyCall;
}

void TestCallsPage::deleteAll() {
    QFETCH(QString, setUp);
    QFETCH(bool, yes);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, listed);
    Fixture f([&](const QString &c) {
        fillLog(c);
        // The fail switch is armed before the page opens, so the delete is the first statement
        // that fires the trigger.
        if (setUp == "refuse") {
            addFailSwitch(c);
            Db::exec(c, "INSERT INTO FAIL_SWITCH (X) VALUES (1)");
        }
    });
    if (setUp == "210") {
        f.type("210");
    } else if (setUp == "period") {
        f.type("210");
        f.setPeriod(QDate(2026, 3, 1), "12:00", QDate(2026, 3, 5), "18:00");
        f.click("GradButton11");
        f.find<QRadioButton>("RadioButton7")->setChecked(true);
        f.setPeriod(QDate(2026, 1, 1), "00:00", QDate(2026, 12, 31), "23:00");
    }
    if (!yes)
        addCall(f.c(), at(3, 7, 9, 0), "6900000000"); // stored meanwhile: the refresh shows it
    // The answer is set before the click, so the question is answered without blocking.
    f.prompts.answer(yes);
    f.click("GradButton7");
    QCOMPARE(f.prompts.asked().value(0).text,
             QStringLiteral("Are you sure you wish to empty the list of incoming calls?"));
    QCOMPARE(f.prompts.asked().value(0).kind, Prompts::Kind::Question);
    if (setUp == "refuse") {
        QCOMPARE(f.prompts.asked().size(), 2);
        QVERIFY(f.prompts.asked().at(1).text.contains("refused by the test"));
    } else {
        QCOMPARE(f.prompts.asked().size(), 1);
    }
    QStringList left;
    QSqlQuery q(Db::database(f.c()));
    // Sorted newest first, with ties broken the same way as the list, so kept compares directly
    // with the rows left.
    QVERIFY(q.exec("SELECT NMBR FROM INCOMING ORDER BY IMEROM DESC, AA DESC"));
    while (q.next())
        left << q.value(0).toString();
    QCOMPARE(left, kept);
    QCOMPARE(f.shown(), listed);
}

// "999" matches no call, so "Delete all" asks nothing and the table keeps all ten rows.
void TestCallsPage::deleteAllOnAnEmptyListAsksNothing() {
    Fixture f;
    f.type("999");
    f.click("GradButton7");
    QCOMPARE(f.prompts.asked().size(), 0);
    QCOMPARE(count(f.c(), "SELECT COUNT(*) FROM INCOMING"), 10);
}

void TestCallsPage::dateTitleClickedTwice() {
    Fixture f;
    QTableView *grid = f.find<QTableView>("dbGrid1");
    const auto arrow = [&](int column) {
        return grid->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().toImage();
    };
    QVERIFY(arrow(0).isNull());
    // The first click on DATE sorts descending, which still leaves the newest call first, and sets
    // Tag 0 with sort mark 0. The second click sorts ascending with Tag 1, and the current row
    // goes back to 0.
    f.clickTitle(0);
    QCOMPARE(f.list().valueAt(0, "IMEROM").toDateTime(), at(3, 6, 7, 45)); // newest first still
    QCOMPARE(grid->property("Tag").toInt(), 0);
    QCOMPARE(arrow(0), Pictures::sortMark(0).toImage());
    f.clickTitle(0);
    QCOMPARE(f.list().valueAt(0, "IMEROM").toDateTime(), at(3, 1, 11, 59)); // then oldest first
    QCOMPARE(grid->property("Tag").toInt(), 1);
    QCOMPARE(arrow(0), Pictures::sortMark(1).toImage());
    QCOMPARE(f.list().currentRow(), 0);

    // The direction goes on alternating on another column; only that column shows the arrow.
    f.selectRow(3);
    f.clickTitle(2);
    // The third click, this time on column 2, turns the direction back to descending: clicks one,
    // two and three give desc, asc, desc across columns.
    QCOMPARE(f.page->sort().sortText(), QStringLiteral("ONOMA desc"));
    QCOMPARE(f.shown().mid(0, 3), (QStringList{"6944444444 Ελένη", "6944444444 Ελένη", "2101111111 Maria"}));
    QVERIFY(arrow(0).isNull());
    QCOMPARE(arrow(2), Pictures::sortMark(0).toImage());
    QCOMPARE(f.list().currentRow(), 0);
    // A search keeps the order.
    f.type("2");
    QCOMPARE(f.shown().first(), QStringLiteral("2101111111 Maria"));
}

void TestCallsPage::createContact() {
    {
        // With no calls, "Create contact" only tells the user to select a call, and asks nothing
        // of the main window.
        Fixture f([](const QString &) {});
        f.click("GradButton9");
        QCOMPARE(f.prompts.texts(), QStringList{"Select an incoming call first."});
        QCOMPARE(f.main->requests, QStringList());
    }
    Fixture f;
    // Row 2 is a 2101111111 call. After the new call is read in, that call sits at row 3, yet the
    // request still names 2101111111. The selected call is followed, not the row number.
    f.selectRow(2);
    // A call comes in between the choice and the click: the list is read again and moves down a row.
    addCall(f.c(), at(3, 7, 9, 0), "6900000000");
    CallRecorder(f.main->data()).refreshCalls();
    QCOMPARE(f.list().textAt(0, "NMBR"), QStringLiteral("6900000000"));
    f.click("GradButton9");
    QCOMPARE(f.main->requests, QStringList{"openNewContactEditor 2101111111"});
    QCOMPARE(f.prompts.asked().size(), 0);
}

void TestCallsPage::databaseErrorLeavesTheListEmpty() {
    Fixture f;
    // With the database cut off, the search's read fails: one error prompt naming the connection,
    // an inactive list and no rows. "Delete all" then finds nothing to ask about.
    f.main->data().disconnectDatabase();
    f.type("2");
    QCOMPARE(f.prompts.asked().size(), 1);
    QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
    QVERIFY(f.prompts.asked().first().text.contains("Connection1"));
    QVERIFY(!f.list().isActive());
    QCOMPARE(f.list().rowCount(), 0);
    f.click("GradButton7"); // nothing listed: nothing asked
    QCOMPARE(f.prompts.asked().size(), 1);
    f.main->data().connectDatabase(f.db.path());
    // After reconnecting, the box holds "21", which matches only the 210 numbers, because the 2310
    // numbers begin "23".
    f.type("1"); // the box holds "21" now
    QCOMPARE(f.shown(),
             (QStringList{"2101111111 Maria", "2109999999", "2105555555", "2101111111 Maria", "2101111111 Maria"}));
}

void TestCallsPage::gridReadsPagesAsItScrolls() {
    Fixture f([](const QString &c) {
        for (int i = 0; i < 250; ++i)
            addCall(c, at(3, 1, 0, 0).addSecs(60 * (i / 3)), QString("21%1").arg(i, 8, 10, QChar('0')));
    });
    QTableView *grid = f.find<QTableView>("dbGrid1");
    // The first screen holds exactly one page, and more rows remain to be read.
    QTRY_COMPARE(f.list().rowCount(), PagedList::DefaultPageSize); // a first screen, one page
    QVERIFY(f.list().canFetchMore());
    QSet<qint64> keys;
    QScrollBar *bar = grid->verticalScrollBar();
    // Each pass waits for the rows read so far to be laid out, scrolls to the bottom, and waits
    // for another page to arrive. Five passes are allowed before the list must be complete.
    for (int pages = 1; pages <= 5 && f.list().canFetchMore(); ++pages) {
        QTRY_VERIFY(bar->maximum() > bar->value()); // the rows read so far are laid out
        const int held = f.list().rowCount();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(f.list().rowCount() > held);
    }
    QCOMPARE(f.list().rowCount(), 250);
    for (int r = 0; r < 250; ++r)
        keys << f.list().keyAt(r).toLongLong();
    // 250 distinct keys: no call is read twice across page boundaries.
    QCOMPARE(keys.size(), 250);
    QCOMPARE(f.list().textAt(249, "NMBR"), QStringLiteral("2100000000"));
}

void TestCallsPage::dateColumnInTheSystemsFormat_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("en_GB") << "en_GB"
                           << "06/03/2026 07:45";
    QTest::newRow("el_GR") << "el_GR"
                           << "6/3/2026 7:45 Π.Μ.";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "06.03.2026 07:45";
}

void TestCallsPage::dateColumnInTheSystemsFormat() {
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    Dates::setLocale(QLocale(locale));
    Fixture f;
    QTableView *grid = f.find<QTableView>("dbGrid1");
    QCOMPARE(grid->model()->index(0, 0).data().toString(), shown);
    // The date cell's alignment flags include horizontal centring, and the column is at least 101
    // pixels wide and wide enough for the formatted text.
    QCOMPARE(grid->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    QVERIFY(grid->columnWidth(0) >= 101);
    QVERIFY(grid->columnWidth(0) >= grid->fontMetrics().horizontalAdvance(shown));
    // A period's bounds keep "/" and ":" whatever the format.
    f.setPeriod(QDate(2026, 3, 1), "12:00", QDate(2026, 3, 5), "18:00");
    f.click("GradButton11");
    // Whatever the display locale, the filter's bounds are written month/day/year with "/" and ":"
    // and without leading zeros.
    QCOMPARE(f.page->filter().fromText(), QStringLiteral("3/1/2026 12:00"));
    QCOMPARE(f.page->filter().toText(), QStringLiteral("3/5/2026 18:00"));
}

void TestCallsPage::textsAfterALanguageSwitch() {
    Fixture f;
    // The English texts are captured first, so the final reset can be checked against them.
    const QStringList english{f.find<QGroupBox>("GroupBox6")->title(), f.find<QLabel>("Label22")->text(),
                              f.find<QPushButton>("GradButton7")->text()};
    QCOMPARE(english, (QStringList{"Filter", "Through", "Delete all"}));
    QVERIFY(L10n::loadLanguage("el"));
    f.page->applyTranslation();
    // The labels and the grid's column titles follow each language that is loaded and applied in
    // turn.
    QCOMPARE(f.find<QLabel>("Label22")->text(), QStringLiteral("Έως"));
    QCOMPARE(f.find<QTableView>("dbGrid1")->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("ΗΜΕΡΟΜΗΝΙΑ"));
    QVERIFY(L10n::loadLanguage("ru"));
    f.page->applyTranslation();
    QCOMPARE(f.find<QLabel>("Label22")->text(), QStringLiteral("По"));
    QCOMPARE(f.find<QTableView>("dbGrid1")->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ДАТА"));
    L10n::resetToEnglish();
    f.page->applyTranslation();
    QCOMPARE(f.find<QPushButton>("GradButton7")->text(), english.last());
}

void TestCallsPage::printTheListAsShown_data() {
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("title"); // "": no period title
    QTest::addColumn<QStringList>("listed");
    const QString example = "List of incoming calls from 3/1/2026 12:00 to 3/5/2026 18:00";
    const QStringList inExample{"2101111111 Maria", "2109999999", "NO NUMBER",       "2105555555",
                                "6944444444 Ελένη", "2310222222", "2101111111 Maria"};
    QStringList oldestFirst = everyCall;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QTest::newRow("every call") << ""
                                << "" << everyCall;
    QTest::newRow("210 typed") << "210"
                               << ""
                               << QStringList{"2101111111 Maria", "2109999999", "2105555555", "2101111111 Maria",
                                              "2101111111 Maria"};
    QTest::newRow("1 March 12:00 through 5 March 18:00") << "period" << example << inExample;
    // The first click on the name title sorts descending.
    QTest::newRow("the period sorted by name")
        << "period, name" << example
        << QStringList{"6944444444 Ελένη", "2101111111 Maria", "2101111111 Maria", "2109999999",
                       "NO NUMBER",        "2105555555",       "2310222222"};
    // Typing after a period replaces it with a number search, so the period title leaves the
    // printout.
    QTest::newRow("the period replaced by a search") << "period, 69"
                                                     << "" << QStringList{"6944444444 Ελένη", "6944444444 Ελένη"};
    QTest::newRow("the period undone") << "period, undo"
                                       << "" << everyCall;
    QTest::newRow("DATE clicked twice") << "date twice"
                                        << "" << oldestFirst;
}

void TestCallsPage::printTheListAsShown() {
    QFETCH(QString, setUp);
    QFETCH(QString, title);
    QFETCH(QStringList, listed);
    Fixture f;
    if (setUp == "210")
        f.type("210");
    if (setUp.startsWith("period")) {
        f.setPeriod(QDate(2026, 3, 1), "12:00", QDate(2026, 3, 5), "18:00");
        f.find<QRadioButton>("RadioButton7")->setChecked(true);
        // The period is applied with RadioButton7, so no number prefix takes part.
        f.click("GradButton11");
    }
    if (setUp == "period, name")
        f.clickTitle(2);
    if (setUp == "period, 69")
        f.type("69");
    if (setUp == "period, undo")
        f.click("GradButton12");
    if (setUp == "date twice") {
        f.clickTitle(0);
        f.clickTitle(0);
    }
    QCOMPARE(f.shown(), listed);
    const QStringList previews = f.print();
    QCOMPARE(previews.size(), 1);
    const QString &pdf = previews.first();
    // The heading is printed in every case. The period title appears only while a period filter is
    // applied.
    QVERIFY2(pdf.contains("Incoming calls"), qPrintable(pdf));
    if (title.isEmpty())
        QVERIFY2(!pdf.contains("List of incoming calls"), qPrintable(pdf));
    else
        QVERIFY2(pdf.contains(title), qPrintable(pdf));
    // Each call as the grid shows it, in the grid's order.
    QCOMPARE(Fixture::printedCalls(pdf), f.listedCalls());
    QCOMPARE(f.prompts.asked().size(), 0);
}

void TestCallsPage::printInEachLanguageAndFormat_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("dateTitle");
    QTest::addColumn<QString>("lastCall"); // 5 March 18:00
    QTest::newRow("en, en_GB") << "en"
                               << "en_GB"
                               << "List of incoming calls from 3/1/2026 12:00 to 3/5/2026 18:00"
                               << "DATE"
                               << "05/03/2026 18:00 2101111111 Maria";
    QTest::newRow("el, el_GR") << "el"
                               << "el_GR"
                               << "Λίστα εισερχόμενων κλήσεων από 3/1/2026 12:00 έως 3/5/2026 18:00"
                               << "ΗΜΕΡΟΜΗΝΙΑ"
                               << "5/3/2026 6:00 Μ.Μ. 2101111111 Maria";
    QTest::newRow("ru, ru_RU") << "ru"
                               << "ru_RU"
                               << "Список входящих звонков с 3/1/2026 12:00 по 3/5/2026 18:00"
                               << "ДАТА"
                               << "05.03.2026 18:00 2101111111 Maria";
}

// The period title keeps its bounds in the fixed month/day/year form in every language, while each
// call's date follows the locale. lastCall is the first printed call, the newest one in the
// period.
void TestCallsPage::printInEachLanguageAndFormat() {
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, dateTitle);
    QFETCH(QString, lastCall);
    Dates::setLocale(QLocale(locale));
    // English needs no loading, so only the other languages are loaded.
    QVERIFY(language == "en" || L10n::loadLanguage(language));
    Fixture f;
    // The main window's language chooses which report template is used.
    f.main->language = language;
    f.setPeriod(QDate(2026, 3, 1), "12:00", QDate(2026, 3, 5), "18:00");
    f.click("GradButton11");
    const QStringList previews = f.print();
    QCOMPARE(previews.size(), 1);
    const QString pdf = previews.first();
    QVERIFY2(pdf.contains(title), qPrintable(pdf));
    QVERIFY2(pdf.contains(dateTitle), qPrintable(pdf));
    const QStringList calls = Fixture::printedCalls(pdf);
    QCOMPARE(calls, f.listedCalls());
    QCOMPARE(calls.value(0), lastCall);
}

void TestCallsPage::printWithoutAPreview() {
    {
        // Nothing listed: the page's message.
        Fixture f;
        f.type("999");
        QCOMPARE(f.print(), QStringList());
        QCOMPARE(f.prompts.texts(), QStringList{"There are no incoming calls in list."});
        QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Information);
    }
    {
        // No template in that language: the notice page is previewed, nothing is reported.
        Fixture f;
        // With no template for this language, one preview is made: a page whose text names the
        // missing template's path.
        f.main->language = "de";
        const QStringList previews = f.print();
        QCOMPARE(previews.size(), 1);
        QVERIFY2(previews.first().simplified().contains("Report template not found: " +
                                                        Report::templatePath("incoming", "de")),
                 qPrintable(previews.first()));
        QCOMPARE(f.prompts.asked().size(), 0);
    }
    {
        // A faulty template: the reader's message, and no preview.
        Fixture f;
        QTemporaryDir program;
        QFile file(program.filePath("incoming.zz.lrf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The template asks for a field the INCOMING data set does not have. The reader reports it
        // with the file, the line and the column.
        file.write(
            "<melvaro-report>\n  <data dataset=\"INCOMING\" height=\"5\">\n"
            "    <text x=\"0\" y=\"0\" width=\"5\" height=\"5\">[DURATION]</text>\n  </data>\n</melvaro-report>\n");
        file.close();
        // The program-folder variable is saved and put back after printing, and Paths is reset
        // after each change, so the next fixture sees the variable as it was.
        const QByteArray previous = qgetenv("MELVARO_PROGRAM_DIR");
        qputenv("MELVARO_PROGRAM_DIR", program.path().toUtf8());
        Paths::resetForTests();
        f.main->language = "zz";
        const QStringList previews = f.print();
        qputenv("MELVARO_PROGRAM_DIR", previous);
        Paths::resetForTests();
        QCOMPARE(previews, QStringList());
        QCOMPARE(f.prompts.texts(), QStringList{program.filePath("incoming.zz.lrf") +
                                                ", line 3, column 43: unknown field \"DURATION\" in data set "
                                                "\"INCOMING\""});
        QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
    }
    {
        // The connection is lost after the list was read: the message, and no preview.
        Fixture f;
        // The main connection is closed after the list was read, so the report's own read fails
        // with an error naming the connection.
        QSqlDatabase::database(Db::mainConnectionName, false).close();
        QCOMPARE(f.print(), QStringList());
        QCOMPARE(f.prompts.asked().size(), 1);
        QCOMPARE(f.prompts.asked().first().kind, Prompts::Kind::Error);
        QVERIFY(f.prompts.asked().first().text.contains("Connection1"));
    }
}

// ---- with the whole start-up ----

namespace {

// Runs the whole start-up over the filled log and works through the page held by Form2. The
// destructor removes the start-up windows again.
struct StartedFixture {
    StartedFixture() {
        fillLog(db.connectionName());
        createStartupWindows({});
        page = Form2->callsPage;
    }
    ~StartedFixture() { destroyStartupWindows(); }
    // Stores a call through CallRecorder and then reads the calls again, as createContact does
    // through the same recorder.
    void record(const QDateTime &when, const QString &number) {
        RecordedCall call;
        call.at = when;
        call.number = number;
        CallRecorder recorder(Form2->data());
        recorder.insert(call);
        recorder.refreshCalls();
    }
    TestDb db;
    Prompts::Script prompts;
    CallsPage *page = nullptr;
};

} // namespace

void TestCallsPage::callStoredWhileTheListIsFiltered() {
    StartedFixture f;
    PagedList &list = Form2->data().INCOMING;
    // Start-up read the first page, which holds all ten calls.
    QCOMPARE(list.rowCount(), 10); // start-up read the first page
    QTest::keyClicks(f.page->Edit3, "210");
    QCOMPARE(list.rowCount(), 5);
    QTableView *grid = f.page->dbGrid1;
    grid->selectionModel()->setCurrentIndex(list.index(2, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QVariant selected = list.keyAt(2);
    // A call that does not begin with 210 is stored but not listed, so the row count stays at
    // five.
    f.record(at(3, 7, 9, 0), "6900000000"); // not a 210 number: not listed
    QCOMPARE(list.rowCount(), 5);
    // A matching newer call is listed at the top. The selection follows its call's key from row 2
    // to row 3.
    f.record(at(3, 7, 9, 5), "2100000000");
    QCOMPARE(list.rowCount(), 6);
    QCOMPARE(list.textAt(0, "NMBR"), QStringLiteral("2100000000"));
    // The selected call is still the selected one, a row further down.
    QCOMPARE(grid->selectionModel()->selectedRows().value(0).row(), 3);
    QCOMPARE(list.keyAt(3), selected);
    QCOMPARE(f.prompts.asked().size(), 0);
}

void TestCallsPage::callWindowShowsTheFirstCallAsFiltered() {
    StartedFixture f;
    QTest::keyClicks(f.page->Edit3, "69");
    // Two clicks on the date title sort oldest first, so the window's first call is the earlier of
    // the two 69 calls.
    f.page->dbGrid1TitleClick(0);
    f.page->dbGrid1TitleClick(0);
    Form1->MenuItem1->trigger(); // "Last incoming call"
    QCOMPARE(Form1->Label2->text(), QStringLiteral("6944444444"));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("Ελένη"));
    QCOMPARE(Form1->Label1->text(),
             Dates::formatPattern(at(3, 3, 10, 15), "d/m/yyyy, hh:nn", Dates::Separators::System));
    Form1->close();
    // "699" matches no call. The window then shows an empty number, and the zero date-time
    // formatted with the same pattern.
    QTest::keyClicks(f.page->Edit3, "9");
    Form1->MenuItem1->trigger();
    QCOMPARE(Form1->Label2->text(), QString());
    QCOMPARE(Form1->Label1->text(),
             Dates::formatPattern(Dates::zeroDateTime(), "d/m/yyyy, hh:nn", Dates::Separators::System));
    Form1->close();
}

// QTEST_MAIN supplies main(), which runs every private slot as a test, with init and cleanup
// around each where they are declared.
QTEST_MAIN(TestCallsPage)
#include "tst_callspage.moc"
