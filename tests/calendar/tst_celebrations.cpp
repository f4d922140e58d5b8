// A contact's celebrations without a window: the rows a birthday or anniversary text plans, the name day the
// editor holds and what its save writes (the exact, last-line look-up of a stored name without a date), the
// picker's order and header directions, and the colour of a listed appointment.

#include "calendar/celebrations.h"
#include "data/database.h"
#include "platform/dates.h"

#include <QTest>

using namespace Celebrations;

// Registers both plan enums with the meta-type system, which QTest::addColumn and QFETCH need to
// carry them as data columns.
Q_DECLARE_METATYPE(Celebrations::DatePlan::Action)
Q_DECLARE_METATYPE(Celebrations::NameDayPlan::Action)

namespace {

// The two captions are passed to caption() as they are, so each check shows which of them, or a
// name and date, the choice gives back.
const QString pressToSelect = QStringLiteral("Press to select");
const QString closeTheList = QStringLiteral("Close the list");

// Fails the test when the list is read: the plan must not need it.
QStringList listNotNeeded() {
    // qFail only records the failure, so the empty list returned below lets planNameDay run on
    // while the test is already marked failed.
    QTest::qFail("the name-day list was read", __FILE__, __LINE__);
    return {};
}

// Builds an entry whose second field is the name's UTF-8 bytes; the shared default date keeps the
// date out of any name-column comparison.
NameDayEntry entry(const QString &name, const QDate &date = QDate(2026, 1, 1)) {
    return {name, name.toUtf8(), date};
}

} // namespace

// The test slots run in declaration order after initTestCase, and each slot ending in _data feeds
// rows to the slot of the same name without it.
class TestCelebrations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void datePlan_data();
    void datePlan();
    void unreadableDateIsRefused();

    void lastDateOf_data();
    void lastDateOf();
    void nameDayPlan();
    void storedNameWithoutADate();

    void captions();

    void readEntriesLeavesOutUnreadableLines();
    void nameOrder_data();
    void nameOrder();
    void headerDirections();

    void appointmentColour_data();
    void appointmentColour();
};

void TestCelebrations::initTestCase() {
    // A month-first locale makes "3/14/1980" readable and gives the "7/25/2026" caption form; the
    // day-first list form is checked against it.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCelebrations::datePlan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("remind");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("present");
    QTest::addColumn<DatePlan::Action>("action");
    QTest::addColumn<QDate>("date");

    // With today at 20 May 2026, every row plans within today's year, even a date already past:
    // "1/2/1990" becomes 2 January 2026. The 29 February rows show the same date falling back to
    // 28 February in 2026 and kept in 2028. The present count picks Insert for 0 and Update for 1,
    // but empty or blank text removes either way.
    const QDate today(2026, 5, 20);
    QTest::newRow("new-with-remind") << "3/14/1980" << true << today << 0 << DatePlan::Action::Insert
                                     << QDate(2026, 3, 14);
    QTest::newRow("present-updated") << "3/14/1980" << false << today << 1 << DatePlan::Action::Update
                                     << QDate(2026, 3, 14);
    QTest::newRow("already-passed-stays-this-year")
        << "1/2/1990" << true << today << 0 << DatePlan::Action::Insert << QDate(2026, 1, 2);
    QTest::newRow("29-february-common-year") << "2/29/2000" << true << today << 0 << DatePlan::Action::Insert
                                             << QDate(2026, 2, 28);
    QTest::newRow("29-february-leap-year") << "2/29/2000" << true << QDate(2028, 1, 5) << 1
                                           << DatePlan::Action::Update << QDate(2028, 2, 29);
    QTest::newRow("empty-removes") << "" << true << today << 1 << DatePlan::Action::Remove << QDate();
    QTest::newRow("blank-removes") << "   " << false << today << 0 << DatePlan::Action::Remove << QDate();
}

void TestCelebrations::datePlan() {
    QFETCH(QString, text);
    QFETCH(bool, remind);
    QFETCH(QDate, today);
    QFETCH(int, present);
    QFETCH(DatePlan::Action, action);
    QFETCH(QDate, date);

    // The label and the typed text are joined with one space into the subject.
    const DatePlan plan = planDate(text, remind, QStringLiteral("Birthday:"), today, present);
    QCOMPARE(plan.action, action);
    // A Remove plan carries no date, so the remaining fields are not checked.
    if (action == DatePlan::Action::Remove)
        return;
    QCOMPARE(plan.date, date);
    QCOMPARE(plan.remind, remind);
    // The date as typed, with its own year.
    QCOMPARE(plan.subject, QStringLiteral("Birthday: ") + text);
}

void TestCelebrations::unreadableDateIsRefused() {
    // Read month-first, "14/32/1980" has month 14 and day 32; the refusal comes as a DbError and
    // not as an invalid date.
    QVERIFY_THROWS_EXCEPTION(DbError, planDate(QStringLiteral("14/32/1980"), true, QStringLiteral("Birthday:"),
                                               QDate(2026, 1, 1), 0));
}

void TestCelebrations::lastDateOf_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("date");
    // A later Ιωάννα line contains "Άννα" in any letter case; "Νίκος" is listed on two dates.
    QTest::newRow("anna-not-ioanna") << QStringLiteral("Άννα") << QDate(2026, 7, 25);
    QTest::newRow("ioanna") << QStringLiteral("Ιωάννα") << QDate(2026, 6, 24);
    QTest::newRow("two-dates-last-line") << QStringLiteral("Νίκος") << QDate(2026, 12, 6);
    QTest::newRow("movable-star-name") << QStringLiteral("Θωμάς*") << QDate(2026, 4, 19);
    // The match is exact: a name differing only in letter case finds no date.
    QTest::newRow("other-letter-case-is-another-name") << QStringLiteral("άννα") << QDate();
    QTest::newRow("part-of-a-name") << QStringLiteral("Νίκο") << QDate();
    QTest::newRow("absent") << QStringLiteral("Ζωή") << QDate();
}

void TestCelebrations::lastDateOf() {
    QFETCH(QString, name);
    QFETCH(QDate, date);
    // The empty line and the "Θωμάς" line without "=" sit among the lines that are looked up, and
    // lookups of other names still return their dates. "Νίκος" appears on the first and the sixth
    // line, and the expected 6 December comes from the sixth.
    const QStringList lines{QStringLiteral("Νίκος=2026-02-09"), QStringLiteral("Άννα=2026-07-25"),
                            QStringLiteral("Θωμάς*=2026-04-19"), QStringLiteral("Ιωάννα=2026-06-24"),
                            QStringLiteral(""), QStringLiteral("Νίκος=2026-12-06"), QStringLiteral("Θωμάς")};
    QCOMPARE(Celebrations::lastDateOf(lines, name), date);
}

void TestCelebrations::nameDayPlan() {
    // A row chosen in the window keeps its own name and date: the list is not read again.
    NameDayChoice chosen;
    // choose stands for a row picked in the window, which carries its own date, so the plan has no
    // reason to read the list.
    chosen.choose(QStringLiteral("Άννα"), QDate(2026, 7, 25));
    NameDayPlan plan = planNameDay(chosen, listNotNeeded);
    QCOMPARE(plan.action, NameDayPlan::Action::Store);
    QCOMPARE(plan.name, QStringLiteral("Άννα"));
    QCOMPARE(plan.date, QDate(2026, 7, 25));

    // A loaded name day keeps its stored date (moved every year by the name-day run).
    NameDayChoice stored;
    stored.load(QStringLiteral("Νίκος"), QDate(2026, 2, 9));
    plan = planNameDay(stored, listNotNeeded);
    QCOMPARE(plan.action, NameDayPlan::Action::Store);
    QCOMPARE(plan.date, QDate(2026, 2, 9));

    // Cleared: removed; chosen again after the clear: stored.
    stored.clear();
    QCOMPARE(planNameDay(stored, listNotNeeded).action, NameDayPlan::Action::Remove);
    // Opening the list again after a clear keeps the plan at Remove; only a new choice turns it
    // back to Store.
    stored.open();
    QCOMPARE(planNameDay(stored, listNotNeeded).action, NameDayPlan::Action::Remove);
    stored.choose(QStringLiteral("Ζωή"), QDate(2026, 5, 2));
    QCOMPARE(planNameDay(stored, listNotNeeded).action, NameDayPlan::Action::Store);

    // Never set, or the list only opened: nothing is written.
    NameDayChoice none;
    QCOMPARE(planNameDay(none, listNotNeeded).action, NameDayPlan::Action::Nothing);
    // Opening the list alone, with no choice before it, leaves nothing to write.
    none.open();
    QCOMPARE(planNameDay(none, listNotNeeded).action, NameDayPlan::Action::Nothing);
}

void TestCelebrations::storedNameWithoutADate() {
    const QStringList lines{QStringLiteral("Άννα=2026-07-25"), QStringLiteral("Ιωάννα=2026-06-24")};
    NameDayChoice stored;
    // A stored name with an invalid date makes the plan read the list, and "Άννα" takes 25 July
    // rather than the date of the later "Ιωάννα" line.
    stored.load(QStringLiteral("Άννα"), QDate());
    const NameDayPlan plan = planNameDay(stored, [&] { return lines; });
    QCOMPARE(plan.date, QDate(2026, 7, 25));

    NameDayChoice unknown;
    unknown.load(QStringLiteral("Ζωή"), QDate());
    // A name the list does not contain is refused with a DbError rather than planned without a
    // date.
    QVERIFY_THROWS_EXCEPTION(DbError, planNameDay(unknown, [&] { return lines; }));
    // The list's own error (a missing file) goes through.
    QVERIFY_THROWS_EXCEPTION(DbError, planNameDay(stored, []() -> QStringList { throw DbError(QStringLiteral("missing")); }));
}

void TestCelebrations::captions() {
    NameDayChoice c;
    QCOMPARE(c.caption(pressToSelect, closeTheList), pressToSelect);
    c.open();
    QCOMPARE(c.caption(pressToSelect, closeTheList), closeTheList);
    // Closing without a choice returns to the select caption.
    c.close(); // closed without a choice
    QCOMPARE(c.caption(pressToSelect, closeTheList), pressToSelect);
    c.open();
    c.choose(QStringLiteral("Άννα"), QDate(2026, 7, 25));
    // A chosen name shows with the locale's short date; the loaded name below shows a longer day,
    // month and weekday form instead.
    QCOMPARE(c.caption(pressToSelect, closeTheList), QStringLiteral("Άννα - 7/25/2026"));
    c.open(); // a choice stays while the list is open again
    c.close();
    QCOMPARE(c.caption(pressToSelect, closeTheList), QStringLiteral("Άννα - 7/25/2026"));
    QVERIFY(!c.cleared());
    c.clear();
    QCOMPARE(c.caption(pressToSelect, closeTheList), pressToSelect);
    QVERIFY(c.cleared());

    NameDayChoice loaded;
    loaded.load(QStringLiteral("Γεώργιος*"), QDate(2026, 4, 23));
    QCOMPARE(loaded.caption(pressToSelect, closeTheList), QStringLiteral("Γεώργιος* - 23 April, Thu."));
    // Loading an empty name gives the None state even with a valid date.
    loaded.load(QString(), QDate(2026, 4, 23));
    QCOMPARE(loaded.state(), NameDayChoice::State::None);
}

void TestCelebrations::readEntriesLeavesOutUnreadableLines() {
    // Of five lines, two are read and two are counted unreadable ("not a date" and a line without
    // "="); the empty line counts as neither.
    const NameDayEntries read = readEntries({QStringLiteral("Άννα=2026-07-25"), QStringLiteral(""),
                                             QStringLiteral("Ζωή=not a date"), QStringLiteral("Θωμάς"),
                                             QStringLiteral("Νίκος=12/6/2026")});
    QCOMPARE(read.unreadable, 2);
    QCOMPARE(read.entries.size(), 2);
    QCOMPARE(read.entries.at(0).name, QStringLiteral("Άννα"));
    // The list's own day-first form, also on this month-first system.
    QCOMPARE(read.entries.at(1).date, QDate(2026, 6, 12));
}

void TestCelebrations::nameOrder_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // UTF-8 bytes: capitals before small letters, Latin before Greek, "Ά" (CE 86) before "Α" (CE 91).
    QTest::newRow("prefix-first") << "Ann"
                                  << "Anna";
    QTest::newRow("capital-first") << "Zoe"
                                   << "anna";
    QTest::newRow("latin-before-greek") << "zoe" << QStringLiteral("Άννα");
    QTest::newRow("accented-capital-first") << QStringLiteral("Άννα") << QStringLiteral("Αννα");
    QTest::newRow("star-after-the-name") << QStringLiteral("Θωμάς") << QStringLiteral("Θωμάς*");
}

void TestCelebrations::nameOrder() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The third argument is the column, 0 for names and 1 for dates. The three checks hold
    // lessThan to a strict order: true one way, false the other way, false for equal entries.
    QVERIFY(lessThan(entry(first), entry(second), 0));
    QVERIFY(!lessThan(entry(second), entry(first), 0));
    QVERIFY(!lessThan(entry(first), entry(first), 0));
    // The date column orders by date whatever the names.
    QVERIFY(lessThan(entry(second, QDate(2026, 1, 2)), entry(first, QDate(2026, 11, 30)), 1));
}

void TestCelebrations::headerDirections() {
    // Each click flips the direction, on the same column or on another: from column 0 ascending,
    // the clicks give 1 descending, 1 ascending, 0 descending, 1 ascending.
    HeaderOrder order;
    QCOMPARE(order.column(), 0);
    QCOMPARE(order.order(), Qt::AscendingOrder);
    const struct {
        int click;
        Qt::SortOrder then;
    } clicks[] = {{1, Qt::DescendingOrder}, {1, Qt::AscendingOrder}, {0, Qt::DescendingOrder}, {1, Qt::AscendingOrder}};
    for (const auto &c : clicks) {
        order.click(c.click);
        QCOMPARE(order.column(), c.click);
        QCOMPARE(order.order(), c.then);
    }
    // reset returns to the starting column 0 ascending, whatever the clicks before.
    order.reset();
    QCOMPARE(order.column(), 0);
    QCOMPARE(order.order(), Qt::AscendingOrder);
}

void TestCelebrations::appointmentColour_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QColor>("colour");
    // With now at 10:00 on 20 May 2026, a start exactly at now is already green, and one minute
    // earlier is yellow.
    const QColor green(187, 255, 187), yellow(255, 255, 128);
    QTest::newRow("now") << QDateTime(QDate(2026, 5, 20), QTime(10, 0)) << green;
    QTest::newRow("later") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << green;
    QTest::newRow("a-minute-ago") << QDateTime(QDate(2026, 5, 20), QTime(9, 59)) << yellow;
    QTest::newRow("last-year") << QDateTime(QDate(2025, 5, 20), QTime(10, 0)) << yellow;
}

void TestCelebrations::appointmentColour() {
    QFETCH(QDateTime, start);
    QFETCH(QColor, colour);
    // The second argument is the fixed now that the rows above are measured from.
    QCOMPARE(Celebrations::appointmentColour(start, QDateTime(QDate(2026, 5, 20), QTime(10, 0))), colour);
}

// The test runs without a GUI application, and the moc include supplies the Q_OBJECT code for a
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCelebrations)
#include "tst_celebrations.moc"
