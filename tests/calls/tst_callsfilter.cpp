// The calls list on a real database: each filter's statement lists the rows that the plain statements of the
// list's first design (LIKE with "%", BETWEEN, no paging) give on the same calls; pages of a few rows give
// every row once and in order, also across calls of one minute and rows stored or deleted between two pages;
// the title-click order; the refresh that keeps the current call; the one-row read; "Delete all"; the rows of
// the printed list, read in pages within one snapshot.

#include "calls/callsfilter.h"
#include "calls/callsreport.h"
#include "callslog.h"
#include "data/sqltext.h"
#include "platform/dates.h"
#include "testdb.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using namespace CallsLog;

// One call as the list shows it.
struct Shown {
    // Minute of the call, read from IMEROM. Equal times are compared as times, not as text.
    QDateTime at;
    QString number;
    QString name; // "" for none
    bool operator==(const Shown &) const = default;
    // Orders by time, then number, then name. Two lists whose calls of one minute come in
    // different orders become equal once both are sorted with this.
    bool operator<(const Shown &o) const { return std::tie(at, number, name) < std::tie(o.at, o.number, o.name); }
};

// A small log: contacts with Latin, Greek and Cyrillic names and one without a name, calls without a contact,
// a withheld number, a call with no number at all, several calls in one minute, and the two ends of the
// worked example (1 March 12:00 through 5 March 18:00).
void fillLog(const QString &c) {
    // The five contacts. Their keys feed the contact code of the calls below, and 0 there means
    // the call has no contact.
    const qint64 maria = addContact(c, "Maria");
    const qint64 eleni = addContact(c, "Ελένη");
    const qint64 ivan = addContact(c, "Иван");
    const qint64 blank = addContact(c, "");
    const qint64 anna = addContact(c, "anna");
    addCall(c, at(3, 1, 11, 59), "2101111111", maria);
    addCall(c, at(3, 1, 12, 0), "2101111111", maria);
    addCall(c, at(3, 2, 9, 30), "2310222222");
    addCall(c, at(3, 3, 10, 15), "6944444444", eleni);
    // Four calls stored in one minute. Only 6977777777 gets a contact. Their keys follow the order
    // of this list, and ties within the minute are broken by key.
    for (const char *n : {"2105555555", "6977777777", "2105555555", "NO NUMBER"}) // one minute
        addCall(c, at(3, 4, 8, 0), QString::fromLatin1(n), QString::fromLatin1(n) == "6977777777" ? ivan : 0);
    // A null QString variant stores a NULL number, unlike the text "NO NUMBER". LIKE with "%"
    // drops this row, so an empty prefix with a period keeps 9 of the 10 calls in the period.
    addCall(c, at(3, 4, 8, 0), QVariant(QMetaType(QMetaType::QString)));
    addCall(c, at(3, 5, 12, 0), "2109999999", blank);
    addCall(c, at(3, 5, 18, 0), "2101111111", maria);
    addCall(c, at(3, 5, 18, 1), "6944444444", eleni);
    addCall(c, at(3, 6, 7, 45), "2310222222", anna);
    // No contact was added with code 99, so the LEFT JOIN finds none and the name reads empty,
    // while CONTCODE still reads 99.
    addCall(c, at(3, 6, 7, 45), "2310222222", 99); // a contact that was deleted since
}

// Every row of the list, read page by page.
QList<Shown> readAll(PagedList &list) {
    // readNextPage returns false once no page is left. The empty loop therefore reads every page
    // into the list before the rows are copied.
    while (list.readNextPage()) {
    }
    QList<Shown> rows;
    for (int r = 0; r < list.rowCount(); ++r)
        rows << Shown{list.valueAt(r, "IMEROM").toDateTime(), list.textAt(r, "NMBR"), list.textAt(r, "ONOMA")};
    return rows;
}

// The rows of a plain statement, all at once.
QList<Shown> plainRows(const QString &connection, const QString &sql, const QVariantMap &values) {
    // The named placeholders such as :P are turned into positional ones, with the values in the
    // order the statement needs.
    const SqlText::Positional p = SqlText::toPositional(sql, values);
    QSqlQuery q(Db::database(connection));
    q.setForwardOnly(true);
    SqlText::prepare(q, p.sql, p.values);
    // A failing plain statement throws instead of giving no rows. Otherwise a broken comparison
    // statement would match any filter that lists nothing.
    if (!q.exec())
        throw DbError(q.lastError());
    QList<Shown> rows;
    while (q.next())
        rows << Shown{q.value(0).toDateTime(), q.value(1).toString(), q.value(2).toString()};
    return rows;
}

// The columns come in the order IMEROM, NMBR, ONOMA, which plainRows reads as indices 0, 1 and 2.
const QString plainSelect = "SELECT INCOMING.IMEROM as IMEROM,INCOMING.NMBR as NMBR,EPAFES.ONOMA as ONOMA FROM "
                            "INCOMING LEFT JOIN EPAFES ON INCOMING.CONTCODE=EPAFES.AA";
// Orders only by time, so calls of one minute come in no fixed order. Callers sort before
// comparing.
const QString plainOrder = " ORDER BY INCOMING.IMEROM DESC";

// The key of each row read so far, in row order. Used to check that no row repeats and which rows
// survive.
QList<qint64> keys(const PagedList &list) {
    QList<qint64> k;
    for (int r = 0; r < list.rowCount(); ++r)
        k << list.keyAt(r).toLongLong();
    return k;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a CallsFilter in data rows.
Q_DECLARE_METATYPE(CallsFilter)

class TestCallsFilter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsWhatThePlainStatementLists_data();
    void listsWhatThePlainStatementLists();
    void pagesGiveEveryRowOnceInOrder();
    void windowedPagesInBothDirections_data();
    void windowedPagesInBothDirections();
    void rowsStoredOrDeletedBetweenPages();
    void titleClickOrder_data();
    void titleClickOrder();
    void sortToggle_data();
    void sortToggle();
    void readHour_data();
    void readHour();
    void boundsAsTextWhateverTheLocale_data();
    void boundsAsTextWhateverTheLocale();
    void refreshKeepsTheCurrentCall();
    void refreshOfAFilteredList();
    void firstRowAsFilteredAndOrdered();
    void deleteRemovesWhatTheListShows_data();
    void deleteRemovesWhatTheListShows();
    void printedRowsAreTheListsRows_data();
    void printedRowsAreTheListsRows();
    void printedRowsWithinOneSnapshot();

private:
    // QTest runs init before each data row, so each row gets a new database holding the 14 calls
    // of fillLog. Tests that add or delete calls cannot affect one another.
    QString c() const { return m_db->connectionName(); }
    // open reads the first page at once. With 24 calls and pages of 4, rowCount is 4 right after
    // open.
    std::unique_ptr<PagedList> newList(const CallsFilter &filter, int pageSize, const CallsSort &sort = {}) {
        auto list = std::make_unique<PagedList>("INCOMING", c());
        list->setPageSize(pageSize);
        list->setStatement(filter.listStatement(sort));
        list->open();
        return list;
    }

    std::unique_ptr<TestDb> m_db;
};

void TestCallsFilter::init() {
    m_db = std::make_unique<TestDb>();
    fillLog(c());
}

void TestCallsFilter::cleanup() {
    m_db.reset();
    // Resets the date locale that boundsAsTextWhateverTheLocale sets, so the next test starts from
    // the default.
    Dates::resetLocale();
}

void TestCallsFilter::listsWhatThePlainStatementLists_data() {
    QTest::addColumn<CallsFilter>("filter");
    QTest::addColumn<QString>("plainWhere"); // the condition of the plain statement, LIKE with "%"
    QTest::addColumn<QVariantMap>("plainValues");
    QTest::addColumn<int>("rows");

    const QDateTime from = at(3, 1, 12, 0), to = at(3, 5, 18, 0);
    // All 14 calls of fillLog. An empty prefix adds no condition, so its row also lists 14.
    QTest::newRow("none") << CallsFilter() << "" << QVariantMap() << 14;
    QTest::newRow("empty prefix is none") << CallsFilter::numberPrefix("") << "" << QVariantMap() << 14;
    // 210 numbers: three 2101111111, two 2105555555 and 2109999999, which makes 6.
    QTest::newRow("prefix 210") << CallsFilter::numberPrefix("210") << "INCOMING.NMBR LIKE :P"
                                << QVariantMap{{"P", "210%"}} << 6;
    QTest::newRow("prefix one digit") << CallsFilter::numberPrefix("6") << "INCOMING.NMBR LIKE :P"
                                      << QVariantMap{{"P", "6%"}} << 3;
    QTest::newRow("whole number") << CallsFilter::numberPrefix("2310222222") << "INCOMING.NMBR LIKE :P"
                                  << QVariantMap{{"P", "2310222222%"}} << 3;
    QTest::newRow("withheld") << CallsFilter::numberPrefix("NO") << "INCOMING.NMBR LIKE :P" << QVariantMap{{"P", "NO%"}}
                              << 1;
    QTest::newRow("no number begins so") << CallsFilter::numberPrefix("999") << "INCOMING.NMBR LIKE :P"
                                         << QVariantMap{{"P", "999%"}} << 0;
    // Inclusive at both ends. The 12:00 call of the first day is in and the 11:59 one is out; the
    // 18:00 call of the last day is in and 18:01 is out. That makes 10.
    QTest::newRow("period, both bounds included")
        << CallsFilter::period(from, to) << "INCOMING.IMEROM BETWEEN :F AND :T" << QVariantMap{{"F", from}, {"T", to}}
        << 10;
    QTest::newRow("period with a prefix") << CallsFilter::period(from, to, QString("210"))
                                          << "INCOMING.IMEROM BETWEEN :F AND :T AND INCOMING.NMBR LIKE :P"
                                          << QVariantMap{{"F", from}, {"T", to}, {"P", "210%"}} << 5;
    // Unlike numberPrefix(""), a period with an empty prefix still adds LIKE '%', which drops the
    // NULL-number call: 10 becomes 9.
    QTest::newRow("period with an empty prefix keeps the calls with a number")
        << CallsFilter::period(from, to, QString()) << "INCOMING.IMEROM BETWEEN :F AND :T AND INCOMING.NMBR LIKE :P"
        << QVariantMap{{"F", from}, {"T", to}, {"P", "%"}} << 9;
    QTest::newRow("period of one minute")
        << CallsFilter::period(at(3, 5, 12, 0), at(3, 5, 12, 0)) << "INCOMING.IMEROM BETWEEN :F AND :T"
        << QVariantMap{{"F", at(3, 5, 12, 0)}, {"T", at(3, 5, 12, 0)}} << 1;
    // Reversed bounds are not swapped, so the period lists nothing.
    QTest::newRow("period that ends before it starts")
        << CallsFilter::period(to, from) << "INCOMING.IMEROM BETWEEN :F AND :T" << QVariantMap{{"F", to}, {"T", from}}
        << 0;
}

void TestCallsFilter::listsWhatThePlainStatementLists() {
    QFETCH(CallsFilter, filter);
    QFETCH(QString, plainWhere);
    QFETCH(QVariantMap, plainValues);
    QFETCH(int, rows);
    // The plain statement is run once per data row, and each window size is compared against it.
    QList<Shown> plain =
        plainRows(c(), plainSelect + (plainWhere.isEmpty() ? "" : " WHERE " + plainWhere) + plainOrder, plainValues);
    // The plain statement breaks ties in a minute in no fixed order, so both sides are compared
    // sorted.
    std::sort(plain.begin(), plain.end());
    // Windows of a few rows, so that pages come both from within a window and from the number's index.
    for (int windowRows : {0, 1, 3, 5}) {
        PagedStatement statement = filter.listStatement();
        // Window sizes apply only to statements that have a window. Size 0 runs the statement
        // unchanged.
        if (windowRows > 0 && !statement.window)
            continue;
        if (windowRows > 0)
            statement.window->rows = windowRows;
        PagedList list("INCOMING", c());
        list.setPageSize(2);
        list.setStatement(statement);
        list.open();
        const QList<Shown> paged = readAll(list);
        QCOMPARE(paged.size(), rows);
        // Newest first, and for calls of one minute the one stored last first.
        for (int r = 1; r < list.rowCount(); ++r) {
            // The pair is time, then key. Asking for strictly less proves newest first, the higher
            // key first within a minute, and no repeated row.
            const auto before = std::pair(list.valueAt(r - 1, "IMEROM").toDateTime(), list.keyAt(r - 1).toInt());
            const auto after = std::pair(list.valueAt(r, "IMEROM").toDateTime(), list.keyAt(r).toInt());
            QVERIFY2(after < before, qPrintable(QString("window %1, row %2").arg(windowRows).arg(r)));
        }
        QList<Shown> sorted = paged;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, plain);
    }
}

void TestCallsFilter::pagesGiveEveryRowOnceInOrder() {
    // Ten more calls in the minute of the four: pages of three end inside the minute, again and again.
    for (int i = 0; i < 10; ++i)
        addCall(c(), at(3, 4, 8, 0), QString("21000000%1").arg(i, 2, 10, QChar('0')));
    for (int pageSize : {1, 3, 4, 100}) {
        auto list = newList(CallsFilter(), pageSize);
        // open has read exactly one page, or all 24 rows when the page is larger.
        QCOMPARE(list->rowCount(), qMin(pageSize, 24));
        const QList<Shown> rows = readAll(*list);
        QCOMPARE(rows.size(), 24);
        const QList<qint64> k = keys(*list);
        // 24 distinct keys: no row was read twice across page ends inside the crowded minute.
        QCOMPARE(QSet<qint64>(k.cbegin(), k.cend()).size(), 24);
        QVERIFY(list->atEnd());
        QVERIFY(!list->canFetchMore());
        // Dropping the key column lines the list's own statement up with plainRows' three columns.
        // No values are needed, since no filter is set. Its ORDER BY breaks ties by key, so the
        // order must match exactly.
        QCOMPARE(rows, plainRows(c(), list->statement().sql().replace("INCOMING.AA as AA,", ""), {}));
    }
}

void TestCallsFilter::windowedPagesInBothDirections_data() {
    QTest::addColumn<CallsFilter>("filter");
    QTest::addColumn<bool>("oldestFirst");
    const CallsFilter period = CallsFilter::period(at(3, 1, 12, 0), at(3, 6, 7, 45), QString("210"));
    QTest::newRow("beginning 2, newest first") << CallsFilter::numberPrefix("2") << false;
    QTest::newRow("beginning 2, oldest first") << CallsFilter::numberPrefix("2") << true;
    QTest::newRow("period with 210, newest first") << period << false;
    QTest::newRow("period with 210, oldest first") << period << true;
}

void TestCallsFilter::windowedPagesInBothDirections() {
    QFETCH(CallsFilter, filter);
    QFETCH(bool, oldestFirst);
    for (int i = 0; i < 6; ++i) // more calls of one minute, two of them 210 numbers
        addCall(c(), at(3, 4, 8, 0), i % 3 ? "6900000000" : "2100000000");
    CallsSort sort;
    if (oldestFirst) {
        // The first click keeps newest first and the second turns it to oldest first.
        sort.titleClick("IMEROM");
        sort.titleClick("IMEROM");
    }
    for (int windowRows : {1, 2, 3, 4, 7}) {
        PagedStatement statement = filter.listStatement(sort);
        // Both filters here produce a window, so the window size can be set below.
        QVERIFY(statement.window);
        statement.window->rows = windowRows;
        PagedList list("INCOMING", c());
        list.setPageSize(3);
        list.setStatement(statement);
        list.open();
        // Exactly the order of the whole statement in the database, its ties broken by the key.
        QCOMPARE(readAll(list), plainRows(c(), statement.sql().replace("INCOMING.AA as AA,", ""), statement.values));
    }
}

void TestCallsFilter::rowsStoredOrDeletedBetweenPages() {
    auto list = newList(CallsFilter(), 4);
    const QList<qint64> firstPage = keys(*list);
    // A new call (newest of all), and the deletion of a row already read and of one not yet read.
    addCall(c(), at(3, 7, 9, 0), "2100000000");
    // Deletes the last row of the first page, which is already read.
    Db::exec(c(), "DELETE FROM INCOMING WHERE AA = :K", {{"K", firstPage.last()}});
    // Only one call falls in that minute, and it is older than the four rows of the first page, so
    // it has not been read yet.
    const qint64 later =
        Db::scalar(c(), "SELECT AA FROM INCOMING WHERE IMEROM = :T", {{"T", at(3, 2, 9, 30)}}).toLongLong();
    Db::exec(c(), "DELETE FROM INCOMING WHERE AA = :K", {{"K", later}});
    // The new call sorts before the rows already read, so later pages never bring it. The deleted
    // read row stays as read: 14 less the unread deleted one leaves 13.
    readAll(*list);
    const QList<qint64> k = keys(*list);
    QCOMPARE(k.size(), 13); // the 14 calls, less the one deleted before it was read
    QCOMPARE(QSet<qint64>(k.cbegin(), k.cend()).size(), 13);
    QVERIFY(!k.contains(later));
    QCOMPARE(k.mid(0, 4), firstPage); // what was read stays as read
}

void TestCallsFilter::titleClickOrder_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("DATE once: newest first") << QStringList{"IMEROM"};
    QTest::newRow("DATE twice: oldest first") << QStringList{"IMEROM", "IMEROM"};
    QTest::newRow("PHONE NUMBER descending") << QStringList{"NMBR"};
    QTest::newRow("PHONE NUMBER ascending") << QStringList{"IMEROM", "NMBR"};
    QTest::newRow("NAME descending") << QStringList{"ONOMA"};
    QTest::newRow("NAME ascending") << QStringList{"IMEROM", "ONOMA"};
}

void TestCallsFilter::titleClickOrder() {
    QFETCH(QStringList, clicks);
    CallsSort sort;
    for (const QString &field : clicks)
        sort.titleClick(field);
    // Pages of two, so every order is also checked across page ends.
    auto list = newList(CallsFilter(), 2, sort);
    const QList<Shown> rows = readAll(*list);
    QCOMPARE(rows.size(), 14);

    // The column's values in the order of an in-memory sort: text by code point, empty names first when
    // ascending, dates as dates.
    QStringList shown, expected;
    for (const Shown &r : rows) {
        // ISO text of a date sorts the same way as the date, so one string sort serves all three
        // columns.
        const QString value = sort.field() == "IMEROM" ? r.at.toString(Qt::ISODate)
                              : sort.field() == "NMBR" ? r.number
                                                       : r.name;
        shown << value;
        expected << value;
    }
    // Compares UTF-16 code units. "Maria" sorts before "anna" and Greek before Cyrillic, which
    // puts Иван at the far end.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    // Reversing the ascending sort gives the descending one. Equal values stay adjacent, so it
    // does not matter which of them comes first.
    if (sort.descending())
        std::reverse(expected.begin(), expected.end());
    QCOMPARE(shown, expected);
    if (sort.field() == "ONOMA") {
        // Index of the first non-empty name. Empty names are the six calls without a contact and
        // the contact named "".
        const qsizetype firstNamed = shown.indexOf(QRegularExpression(".+"));
        QCOMPARE(sort.descending() ? shown.first() : shown.last(), QStringLiteral("Иван"));
        QCOMPARE(firstNamed, sort.descending() ? 0 : 7); // six calls without a contact, one with an empty name
    }
}

void TestCallsFilter::sortToggle_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("sortText");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("tag");
    // In these rows the tag is 1 after an even number of clicks and 0 after an odd one.
    QTest::newRow("at start") << QStringList() << "IMEROM" << true << 1;
    QTest::newRow("DATE keeps newest first") << QStringList{"IMEROM"} << "IMEROM desc" << true << 0;
    QTest::newRow("DATE twice") << QStringList{"IMEROM", "IMEROM"} << "IMEROM asc" << false << 1;
    QTest::newRow("DATE three times") << QStringList{"IMEROM", "IMEROM", "IMEROM"} << "IMEROM desc" << true << 0;
    // The first click keeps the direction descending and each later click flips it, even when a
    // different column is clicked.
    QTest::newRow("direction alternates across columns") << QStringList{"IMEROM", "ONOMA"} << "ONOMA asc" << false << 1;
    QTest::newRow("NAME first") << QStringList{"ONOMA"} << "ONOMA desc" << true << 0;
}

void TestCallsFilter::sortToggle() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, sortText);
    QFETCH(bool, descending);
    QFETCH(int, tag);
    CallsSort sort;
    for (const QString &field : clicks)
        sort.titleClick(field);
    QCOMPARE(sort.sortText(), sortText);
    QCOMPARE(sort.descending(), descending);
    QCOMPARE(sort.tag(), tag);
}

void TestCallsFilter::readHour_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("hour"); // invalid: not a time
    QTest::newRow("default") << "12:00" << QTime(12, 0);
    QTest::newRow("first") << "00:00" << QTime(0, 0);
    QTest::newRow("last minute") << "23:59" << QTime(23, 59);
    QTest::newRow("one-digit hour") << "9:30" << QTime(9, 30);
    // Only hh:mm within a day is read. An hour of 24, a minute of 60, missing minutes and a
    // seconds part all give no time.
    QTest::newRow("hour 24") << "24:00" << QTime();
    QTest::newRow("minute 60") << "12:60" << QTime();
    QTest::newRow("no minutes") << "12" << QTime();
    QTest::newRow("empty") << "" << QTime();
    QTest::newRow("letters") << "ab:cd" << QTime();
    QTest::newRow("seconds") << "12:00:00" << QTime();
}

void TestCallsFilter::readHour() {
    QFETCH(QString, text);
    QFETCH(QTime, hour);
    // No value is mapped to an invalid QTime so it can be compared with the data column.
    QCOMPARE(CallsFilter::readHour(text).value_or(QTime()), hour);
}

void TestCallsFilter::boundsAsTextWhateverTheLocale_data() {
    QTest::addColumn<QString>("locale");
    for (const char *l : {"en_GB", "el_GR", "ru_RU", "en_US"})
        QTest::newRow(l) << QString::fromLatin1(l);
}

void TestCallsFilter::boundsAsTextWhateverTheLocale() {
    QFETCH(QString, locale);
    Dates::setLocale(QLocale(locale));
    const CallsFilter f = CallsFilter::period(at(3, 1, 12, 0), at(3, 5, 18, 0), QString("210"));
    // The bounds read as month/day/year with a 24-hour time in each of the four locales.
    QCOMPARE(f.fromText(), QStringLiteral("3/1/2026 12:00"));
    QCOMPARE(f.toText(), QStringLiteral("3/5/2026 18:00"));
    // A filter without a period has no from-bound text.
    QCOMPARE(CallsFilter::numberPrefix("210").fromText(), QString());
}

void TestCallsFilter::refreshKeepsTheCurrentCall() {
    auto list = newList(CallsFilter(), 3);
    // The first page of 3 came at open and two more pages bring the list to 9 rows.
    QVERIFY(list->readNextPage());
    QVERIFY(list->readNextPage());
    QCOMPARE(list->rowCount(), 9);
    list->setCurrentRow(7);
    const QVariant kept = list->currentKey();
    addCall(c(), at(3, 7, 9, 0), "2100000000");
    list->refresh();
    // Read again as far as the current call, which moved one row down.
    QVERIFY(list->rowCount() >= 9);
    // The new call is now the newest, so the kept call moves from row 7 to row 8.
    QCOMPARE(list->currentRow(), 8);
    QCOMPARE(list->currentKey(), kept);
    QCOMPARE(list->textAt(0, "NMBR"), QStringLiteral("2100000000"));

    // A call no longer listed: the first row becomes current; the list was read as far as before.
    Db::exec(c(), "DELETE FROM INCOMING WHERE AA = :K", {{"K", kept}});
    list->refresh();
    QCOMPARE(list->currentRow(), 0);
    // The current row falls back to 0 even though the list still reads 9 rows deep.
    QCOMPARE(list->rowCount(), 9);
    QVERIFY(list->rowOfKey(kept) < 0);
}

void TestCallsFilter::refreshOfAFilteredList() {
    auto list = newList(CallsFilter::numberPrefix("69"), 100);
    // The prefix 69 matches 6944444444 twice and 6977777777 once.
    QCOMPARE(list->rowCount(), 3);
    addCall(c(), at(3, 7, 9, 0), "2100000000");
    list->refresh();
    // A call that does not match the filter leaves the count at 3.
    QCOMPARE(list->rowCount(), 3);
    addCall(c(), at(3, 7, 9, 1), "6900000000");
    list->refresh();
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->textAt(0, "NMBR"), QStringLiteral("6900000000"));
    list->close();
    list->refresh(); // closed: nothing is read
    QCOMPARE(list->rowCount(), 0);
}

void TestCallsFilter::firstRowAsFilteredAndOrdered() {
    // Key of the contact named anna. Its 7:45 call on the last day shares the minute with the call
    // of contact 99.
    const qint64 anna = Db::scalar(c(), "SELECT AA FROM EPAFES WHERE ONOMA = 'anna'").toLongLong();
    PagedList list("INCOMING", c());
    // A list that has no statement reads an empty map.
    QCOMPARE(list.readFirstRow(), QVariantMap()); // no statement yet

    list.setStatement(CallsFilter().listStatement());
    QVariantMap first = list.readFirstRow();
    QCOMPARE(first.value("IMEROM").toDateTime(), at(3, 6, 7, 45));
    QCOMPARE(first.value("ONOMA").toString(), QString()); // the deleted contact's call, stored after anna's
    QCOMPARE(first.value("CONTCODE").toLongLong(), 99);

    CallsSort oldestFirst;
    oldestFirst.titleClick("IMEROM");
    oldestFirst.titleClick("IMEROM");
    list.setStatement(CallsFilter::numberPrefix("2310").listStatement(oldestFirst));
    first = list.readFirstRow();
    QCOMPARE(first.value("IMEROM").toDateTime(), at(3, 2, 9, 30));
    // The 2310222222 call without a contact stores 0 as its contact code.
    QCOMPARE(first.value("CONTCODE").toLongLong(), 0);
    // readFirstRow does not open the list, so no rows are held.
    QCOMPARE(list.rowCount(), 0); // read on its own: the list stays closed

    list.setStatement(
        CallsFilter::period(at(3, 6, 7, 45), at(3, 6, 7, 45), QString("2310")).listStatement(oldestFirst));
    // Oldest first within one minute puts the lower key first: anna's call, which was stored
    // before the code-99 one.
    QCOMPARE(list.readFirstRow().value("CONTCODE").toLongLong(), anna);
    list.setStatement(CallsFilter::numberPrefix("999").listStatement());
    QCOMPARE(list.readFirstRow(), QVariantMap());
}

void TestCallsFilter::deleteRemovesWhatTheListShows_data() {
    QTest::addColumn<CallsFilter>("filter");
    QTest::addColumn<int>("left");
    QTest::newRow("none") << CallsFilter() << 0;
    QTest::newRow("prefix") << CallsFilter::numberPrefix("210") << 8;
    QTest::newRow("period") << CallsFilter::period(at(3, 1, 12, 0), at(3, 5, 18, 0)) << 4;
    QTest::newRow("period with a prefix") << CallsFilter::period(at(3, 1, 12, 0), at(3, 5, 18, 0), QString("69")) << 12;
    // The underscore is matched literally. No number contains "21_", so nothing is deleted and all
    // 14 calls remain.
    QTest::newRow("no number begins so, '_' is no pattern") << CallsFilter::numberPrefix("21_") << 14;
}

void TestCallsFilter::deleteRemovesWhatTheListShows() {
    QFETCH(CallsFilter, filter);
    QFETCH(int, left);
    auto listed = newList(filter, 100);
    auto everything = newList(CallsFilter(), 100);
    QList<qint64> expected = keys(*everything);
    // expected keeps the full list's newest-first order, less every key the filtered list shows.
    for (const qint64 k : keys(*listed))
        expected.removeAll(k);
    // The filter's delete statement runs with the same values as its list. The count it returns is
    // the number of calls deleted.
    QCOMPARE(Db::exec(c(), filter.deleteSql(), filter.values()), 14 - left);
    // refresh rereads the full list after the delete, so its keys must be the ones not deleted.
    everything->refresh();
    QCOMPARE(keys(*everything), expected);
    QCOMPARE(everything->rowCount(), left);
}

namespace {

// Reads rows from index first to the end. Later calls with a smaller first reread rows already
// read.
QList<Shown> printedRows(const CallsReportRows &rows, int first = 0) {
    // Field positions are looked up once by name and then used for every row.
    const int at = rows.fieldIndex("IMEROM"), number = rows.fieldIndex("NMBR"), name = rows.fieldIndex("ONOMA");
    QList<Shown> shown;
    for (int r = first; r < rows.rowCount(); ++r)
        shown << Shown{rows.value(r, at).toDateTime(), rows.value(r, number).toString(),
                       rows.value(r, name).toString()};
    return shown;
}

} // namespace

void TestCallsFilter::printedRowsAreTheListsRows_data() {
    QTest::addColumn<CallsFilter>("filter");
    QTest::addColumn<QString>("sortedBy"); // clicked twice: ascending
    QTest::newRow("every call") << CallsFilter() << "";
    QTest::newRow("beginning 2, oldest first") << CallsFilter::numberPrefix("2") << "IMEROM";
    QTest::newRow("period with 210") << CallsFilter::period(at(3, 1, 12, 0), at(3, 5, 18, 0), QString("210")) << "";
    QTest::newRow("by name") << CallsFilter() << "ONOMA";
    QTest::newRow("nothing") << CallsFilter::numberPrefix("999") << "";
}

void TestCallsFilter::printedRowsAreTheListsRows() {
    QFETCH(CallsFilter, filter);
    QFETCH(QString, sortedBy);
    CallsSort sort;
    if (!sortedBy.isEmpty()) {
        sort.titleClick(sortedBy);
        sort.titleClick(sortedBy);
    }
    auto list = newList(filter, 100, sort);
    const QList<Shown> listed = readAll(*list);
    for (int pageSize : {1, 3, 100}) {
        // Rows are read again from the list's statement, in pages of 1, 3 or 100. Each result must
        // equal what the list showed.
        const CallsReportRows rows(c(), list->statement(), pageSize);
        QCOMPARE(rows.rowCount(), listed.size());
        QCOMPARE(printedRows(rows), listed);
        // Asked again from an earlier row, and past the end.
        QCOMPARE(printedRows(rows, 1), listed.mid(1));
        // A row index at the count, past the last row, reads a null value and does not set an
        // error.
        QVERIFY(rows.value(rows.rowCount(), 0).isNull());
        QCOMPARE(rows.errorString(), QString());
    }
}

void TestCallsFilter::printedRowsWithinOneSnapshot() {
    const PagedStatement statement = CallsFilter().listStatement();
    // The 14 calls read by a separate list before the snapshot opens, to compare with the printed
    // rows.
    const QList<Shown> before = readAll(*newList(CallsFilter(), 100));
    {
        // A call stored and one deleted by another connection after the count: the rows printed are the
        // counted ones.
        Transaction snapshot(c());
        // Built inside the transaction, so the count and every later page come from one snapshot.
        const CallsReportRows rows(c(), statement, 3);
        const DbConnection other = m_db->openAnother();
        // The second connection writes outside that snapshot: one call is added and the single
        // call of that minute is deleted.
        addCall(other.name(), at(3, 7, 9, 0), "2100000000");
        Db::exec(other.name(), "DELETE FROM INCOMING WHERE IMEROM = :T", {{"T", at(3, 2, 9, 30)}});
        QCOMPARE(printedRows(rows), before);
    }
    // A page that cannot be read prints nothing more and is reported; nothing is thrown.
    DbConnection own = m_db->openAnother();
    // Built while the connection is open, so the count and the first page of three come from it.
    const CallsReportRows rows(own.name(), statement, 3);
    // Closing the connection leaves every page after the first unreadable.
    own.close();
    // Only the first three rows are compared. The later rows are the unread ones and read as null
    // values.
    QCOMPARE(printedRows(rows).mid(0, 3), readAll(*newList(CallsFilter(), 100)).mid(0, 3));
    QVERIFY(rows.value(3, 0).isNull());
    QVERIFY(!rows.errorString().isEmpty());
}

// Runs the test slots without a GUI application.
QTEST_GUILESS_MAIN(TestCallsFilter)
#include "tst_callsfilter.moc"
