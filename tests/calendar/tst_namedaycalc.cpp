/*
 * Tests the name-day calculations that need no window: Orthodox Easter and the movable feasts
 * derived from it, reading and saving the name-day list file, filling in and rolling over its
 * dates, finding the names of a day, and moving a contact's name day, celebration and reminder
 * into a new year. Every test function runs against the fixed moment set in initTestCase and
 * starts in the el_GR locale set by init. Rows that need another locale set it themselves, and
 * init undoes that before the next function. File tests write into one temporary folder and read
 * reference files from the NAMEDAYS_TEST_DATA folder. Each data-driven test pairs a _data
 * function, which builds the rows, with the function that checks one row.
 */
#include "calendar/namedaycalc.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"

#include "smallfilesystem.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace NameDays;

// Registers the enums with Qt's meta-type system, so that QTest can keep RunKind values in a data
// column as decideRun_data does.
Q_DECLARE_METATYPE(NameDays::RunKind)
Q_DECLARE_METATYPE(NameDays::ListLoad)

namespace {

// Every name of the movable feasts with its date in 2024 (Easter 5 May) and 2026 (Easter 12 April).
struct Expected {
    // Written exactly as the table must hold it, star included; it also serves as the QTest row
    // name.
    const char *name;
    // Year, month and day, turned into a QDate by ymd.
    int in2024[3];
    int in2026[3];
};
// The order here must match the order of movableFeasts(), because movableTableHoldsNoOtherNames
// compares the two lists element by element. Worked example: Θεόδωρος* falls 43 days before Easter
// in both years, so 5 May 2024 gives 23 March and 12 April 2026 gives 28 February.
const Expected kMovable[] = {
    {"Θεόδωρος*", {2024, 3, 23}, {2026, 2, 28}},
    {"Θεοδώρα*", {2024, 3, 23}, {2026, 2, 28}},
    {"Αναστάσιος*", {2024, 5, 5}, {2026, 4, 12}},
    {"Αναστασία*", {2024, 5, 5}, {2026, 4, 12}},
    {"Στασινός*", {2024, 5, 5}, {2026, 4, 12}},
    {"Στασινή*", {2024, 5, 5}, {2026, 4, 12}},
    {"Ανέστης*", {2024, 5, 5}, {2026, 4, 12}},
    {"Λάμπρος*", {2024, 5, 5}, {2026, 4, 12}},
    {"Λαμπρινή*", {2024, 5, 5}, {2026, 4, 12}},
    {"Πασχάλης*", {2024, 5, 5}, {2026, 4, 12}},
    {"Πασχαλίνα*", {2024, 5, 5}, {2026, 4, 12}},
    {"Ραφαήλ*", {2024, 5, 7}, {2026, 4, 14}},
    {"Νικόλαος*", {2024, 5, 7}, {2026, 4, 14}},
    {"Γεώργιος*", {2024, 5, 6}, {2026, 4, 23}},
    {"Γεωργία*", {2024, 5, 6}, {2026, 4, 23}},
    {"Μάρκος*", {2024, 5, 7}, {2026, 4, 25}},
    {"Ρεβέκκα*", {2024, 12, 15}, {2026, 12, 13}},
    {"Αβραάμ*", {2024, 12, 15}, {2026, 12, 13}},
    {"Αδάμ*", {2024, 12, 15}, {2026, 12, 13}},
    {"Αδαμάντιος*", {2024, 12, 15}, {2026, 12, 13}},
    {"Διαμαντής*", {2024, 12, 15}, {2026, 12, 13}},
    {"Αδαμαντία*", {2024, 12, 15}, {2026, 12, 13}},
    {"Διαμαντούλα*", {2024, 12, 15}, {2026, 12, 13}},
    {"Δανάη*", {2024, 12, 15}, {2026, 12, 13}},
    {"Δανιήλ*", {2024, 12, 15}, {2026, 12, 13}},
    {"Εύα*", {2024, 12, 15}, {2026, 12, 13}},
    {"Ισαάκ*", {2024, 12, 15}, {2026, 12, 13}},
    {"Γρηγόριος*", {2024, 3, 31}, {2026, 3, 8}},
    {"Γρηγορία*", {2024, 3, 31}, {2026, 3, 8}},
    {"Λάζαρος*", {2024, 4, 27}, {2026, 4, 4}},
    {"Βάϊος*", {2024, 4, 28}, {2026, 4, 5}},
    {"Βάγια*", {2024, 4, 28}, {2026, 4, 5}},
    {"Δάφνη*", {2024, 4, 28}, {2026, 4, 5}},
    {"Δάφνης*", {2024, 4, 28}, {2026, 4, 5}},
    {"Θεοχάρης*", {2024, 5, 8}, {2026, 4, 15}},
    {"Πηγή*", {2024, 5, 10}, {2026, 4, 17}},
    {"Κρήνη*", {2024, 5, 10}, {2026, 4, 17}},
    {"Ζήσης*", {2024, 5, 10}, {2026, 4, 17}},
    {"Ζήσιμος*", {2024, 5, 10}, {2026, 4, 17}},
    {"Ζωή*", {2024, 5, 10}, {2026, 4, 17}},
    {"Παναγιώτης*", {2024, 5, 10}, {2026, 4, 17}},
    {"Παναγιώτα*", {2024, 5, 10}, {2026, 4, 17}},
    {"Θωμάς*", {2024, 5, 12}, {2026, 4, 19}},
    {"Θωμαή*", {2024, 5, 12}, {2026, 4, 19}},
    {"Μυροφόρα*", {2024, 5, 19}, {2026, 4, 26}},
    {"Βηθεσδά*", {2024, 5, 26}, {2026, 5, 3}},
    {"Βερσεβέ*", {2024, 5, 26}, {2026, 5, 3}},
    {"Νεφέλη*", {2024, 6, 13}, {2026, 5, 21}},
    {"Ψυχοσάββατο Β'*", {2024, 6, 22}, {2026, 5, 30}},
    {"της Πεντηκοστής*", {2024, 6, 23}, {2026, 5, 31}},
    {"Τριάδα*", {2024, 6, 24}, {2026, 6, 1}},
    {"Αγίου Πνεύματος*", {2024, 6, 24}, {2026, 6, 1}},
    {"Κόρη*", {2024, 6, 24}, {2026, 6, 1}},
    {"Κορίνα*", {2024, 6, 24}, {2026, 6, 1}},
    {"Κορίνος*", {2024, 6, 24}, {2026, 6, 1}},
    {"Αγ.Πάντων*", {2024, 6, 30}, {2026, 6, 7}},
    {"Αξιος*", {2024, 3, 24}, {2026, 3, 1}},
    {"Αξια*", {2024, 3, 24}, {2026, 3, 1}},
    {"Λωξάνδρα*", {2024, 3, 24}, {2026, 3, 1}},
    {"Ορθοδόξης*", {2024, 3, 24}, {2026, 3, 1}},
    {"Ορθοδοξία*", {2024, 3, 24}, {2026, 3, 1}},
    {"Ρωξάνη*", {2024, 3, 24}, {2026, 3, 1}},
    {"Πάγκαλος*", {2024, 4, 29}, {2026, 4, 6}},
};

// Builds the date from the year, month and day triple; an impossible triple gives an invalid
// QDate.
QDate ymd(const int (&v)[3]) { return QDate(v[0], v[1], v[2]); }

} // namespace

// The window-free name-day computation. Dates of the list are written as a Greek system writes them
// (d/M/yyyy) unless a row names another locale.
class TestNameDayCalc : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all test functions and fixes the clock for the whole run.
    void initTestCase();
    // Runs before each test function and puts the locale back, so one test's setLocale never
    // reaches the next test.
    void init();
    void cleanupTestCase();

    void easter_data();
    void easter();
    void easterIsAlwaysSunday();
    void movableTable_data();
    void movableTable();
    void movableTableHoldsNoOtherNames();
    void movableFeastsOverTheYears_data();
    void movableFeastsOverTheYears();
    void georgeAndMark_data();
    void georgeAndMark();
    void forefathers_data();
    void forefathers();

    void listFileKeepsBomAndWritesCrLf();
    void listFileReadsLfAndMissingFile();
    void listFileInALegacyCodePage_data();
    void listFileInALegacyCodePage();
    void listFileTextInNoEncodingIsRefused_data();
    void listFileTextInNoEncodingIsRefused();
    void listDatesIgnoreTheSystemsOrder_data();
    void listDatesIgnoreTheSystemsOrder();
    void listFileOnAFullDiskKeepsItsLines();
    void fillInDates_data();
    void fillInDates();
    void rollOver_data();
    void rollOver();
    void rollOverStopsAtUnreadableLine();
    void rollOverKeepsUnreadableLine();
    void leapDayLineComesBack();
    void namesOn();
    void label_data();
    void label();
    void decideRun_data();
    void decideRun();
    void lastDateReadsBackInEveryLocale_data();
    void lastDateReadsBackInEveryLocale();

    void contactNameDay_data();
    void contactNameDay();
    void movedCelebration_data();
    void movedCelebration();
    void movedReminder_data();
    void movedReminder();
    void nameDaySubject();

    void installedListFirstRun_data();
    void installedListFirstRun();

private:
    // Joins the test-data folder and a file name.
    static QString dataFile(const QString &name);
    // Shared by all file tests and removed together with the test object. Tests that reuse one
    // file name across rows open it with Truncate, so no bytes of an earlier row remain.
    QTemporaryDir m_dir;
};

// NAMEDAYS_TEST_DATA is a string-literal macro, so it is pasted onto the slash at compile time.
QString TestNameDayCalc::dataFile(const QString &name) { return QStringLiteral(NAMEDAYS_TEST_DATA "/") + name; }

void TestNameDayCalc::initTestCase()
{
    // Every file test writes into this folder, so there is no point running them if it could not
    // be made.
    QVERIFY(m_dir.isValid());
    // Pins the program's clock to 15 December 2026 at 10:00, so no result depends on the real
    // date.
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
}

void TestNameDayCalc::init() { Dates::setLocale(QLocale(QStringLiteral("el_GR"))); }

void TestNameDayCalc::cleanupTestCase()
{
    // Restores the locale and hands the clock an invalid date-time, the counterparts of init and
    // initTestCase.
    Dates::resetLocale();
    Clock::setFixed(QDateTime());
}

void TestNameDayCalc::easter_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("expected");
    // Three rows are written out here; the CSV supplies the other years.
    QTest::newRow("example-2026") << 2026 << QDate(2026, 4, 12);
    QTest::newRow("example-2024") << 2024 << QDate(2024, 5, 5);
    QTest::newRow("example-2025") << 2025 << QDate(2025, 4, 20);
    // Every year of the calendar programs' list, 2100 included (the calendars then lie 14 days apart).
    QFile csv(dataFile(QStringLiteral("orthodox_easter_1990_2100.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Drops the header line.
    csv.readLine();
    while (!csv.atEnd()) {
        const QList<QByteArray> cells = csv.readLine().trimmed().split(',');
        // Skips short lines, such as an empty line at the end.
        if (cells.size() < 2)
            continue;
        // The row name is the year text. A date cell that is not ISO gives an invalid QDate, which
        // easter rejects before it compares anything.
        QTest::newRow(cells.at(0).constData())
            << cells.at(0).toInt() << QDate::fromString(QString::fromLatin1(cells.at(1)), Qt::ISODate);
    }
}

void TestNameDayCalc::easter()
{
    QFETCH(int, year);
    QFETCH(QDate, expected);
    // Makes a bad CSV cell fail on its own check rather than show up as a wrong Easter.
    QVERIFY(expected.isValid());
    QCOMPARE(orthodoxEaster(year), expected);
}

void TestNameDayCalc::easterIsAlwaysSunday()
{
    // Covers a wider span than the CSV and checks properties, not dates, so it needs no reference
    // list.
    for (int year = 1900; year <= 2199; ++year) {
        const QDate e = orthodoxEaster(year);
        QVERIFY2(e.dayOfWeek() == Qt::Sunday, qPrintable(QString::number(year)));
        // Every date must lie between 3 April and 9 May; a date outside that range points to a
        // wrong step in the computation. The year is the failure message.
        QVERIFY2(e >= QDate(year, 4, 3) && e <= QDate(year, 5, 9), qPrintable(QString::number(year)));
    }
}

void TestNameDayCalc::movableTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("in2024");
    QTest::addColumn<QDate>("in2026");
    // Each table entry becomes one row, named by its Greek name.
    for (const Expected &e : kMovable)
        QTest::newRow(e.name) << QString::fromUtf8(e.name) << ymd(e.in2024) << ymd(e.in2026);
}

void TestNameDayCalc::movableTable()
{
    QFETCH(QString, name);
    QFETCH(QDate, in2024);
    QFETCH(QDate, in2026);
    QVERIFY(isMovableName(name));
    QCOMPARE(movableDate(name, 2024), in2024);
    QCOMPARE(movableDate(name, 2026), in2026);
    // The undated line of that name gets exactly that date.
    QStringList lines{name};
    QVERIFY(NameDays::fillInDates(lines, 2026));
    QCOMPARE(lines, QStringList{name + QLatin1Char('=') + Dates::formatShortDate(in2026)});
}

void TestNameDayCalc::movableTableHoldsNoOtherNames()
{
    // Flattens every name of every feast in table order; QCOMPARE on the lists then checks the
    // order and the count as well as the names.
    QStringList expected;
    for (const Expected &e : kMovable)
        expected << QString::fromUtf8(e.name);
    QStringList table;
    for (const MovableFeast &feast : movableFeasts())
        table << feast.names;
    QCOMPARE(table, expected);
    // The match is exact: near misses are no movable names.
    for (const char *text : {"Θεόδωρος", "θεόδωρος*", "Θεόδωρος* ", "Βάιος*", "Ψυχοσάββατο Β’*", "Αγ. Πάντων*"}) {
        QVERIFY2(!isMovableName(QString::fromUtf8(text)), text);
        // An unknown name gives an invalid date, not the date of the closest name.
        QVERIFY(!movableDate(QString::fromUtf8(text), 2026).isValid());
    }
}

void TestNameDayCalc::movableFeastsOverTheYears_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("lazaros");
    QTest::addColumn<QDate>("thomas");
    QTest::addColumn<QDate>("trinity");
    QTest::addColumn<QDate>("allSaints");
    QTest::addColumn<QDate>("george");
    QTest::addColumn<QDate>("mark");
    QFile csv(dataFile(QStringLiteral("movable_checks_1990_2100.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Drops the header line.
    csv.readLine();
    // Reads one ISO cell; a bad cell gives an invalid date and the compare below fails.
    auto date = [](const QByteArray &cell) { return QDate::fromString(QString::fromLatin1(cell), Qt::ISODate); };
    while (!csv.atEnd()) {
        const QList<QByteArray> c = csv.readLine().trimmed().split(',');
        // At least nine cells are needed because column 8 is read; columns 1 and 6 are not used
        // here.
        if (c.size() < 9)
            continue;
        // The row name is the year text.
        QTest::newRow(c.at(0).constData()) << c.at(0).toInt() << date(c.at(2)) << date(c.at(3)) << date(c.at(4))
                                           << date(c.at(5)) << date(c.at(7)) << date(c.at(8));
    }
}

void TestNameDayCalc::movableFeastsOverTheYears()
{
    QFETCH(int, year);
    QFETCH(QDate, lazaros);
    QFETCH(QDate, thomas);
    QFETCH(QDate, trinity);
    QFETCH(QDate, allSaints);
    QFETCH(QDate, george);
    QFETCH(QDate, mark);
    QCOMPARE(movableDate(QStringLiteral("Λάζαρος*"), year), lazaros);
    QCOMPARE(movableDate(QStringLiteral("Θωμάς*"), year), thomas);
    QCOMPARE(movableDate(QStringLiteral("Τριάδα*"), year), trinity);
    QCOMPARE(movableDate(QStringLiteral("Αγ.Πάντων*"), year), allSaints);
    QCOMPARE(movableDate(QStringLiteral("Γεώργιος*"), year), george);
    QCOMPARE(movableDate(QStringLiteral("Μάρκος*"), year), mark);
}

void TestNameDayCalc::georgeAndMark_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("george");
    QTest::addColumn<QDate>("mark");
    // When Easter falls after 23 April, George moves to Easter Monday and Mark to Easter Tuesday:
    // Easter 5 May 2024 gives 6 and 7 May, and Easter 24 April 2022 gives 25 and 26 April. When
    // Easter falls on 23 April or earlier, the rows expect 23 and 25 April.
    QTest::newRow("easter-after-23-april-2024") << 2024 << QDate(2024, 5, 6) << QDate(2024, 5, 7);
    QTest::newRow("easter-24-april-2022") << 2022 << QDate(2022, 4, 25) << QDate(2022, 4, 26);
    QTest::newRow("easter-on-23-april-2006") << 2006 << QDate(2006, 4, 23) << QDate(2006, 4, 25);
    QTest::newRow("easter-on-23-april-2079") << 2079 << QDate(2079, 4, 23) << QDate(2079, 4, 25);
    QTest::newRow("easter-before-2026") << 2026 << QDate(2026, 4, 23) << QDate(2026, 4, 25);
}

void TestNameDayCalc::georgeAndMark()
{
    QFETCH(int, year);
    QFETCH(QDate, george);
    QFETCH(QDate, mark);
    QCOMPARE(movableDate(QStringLiteral("Γεώργιος*"), year), george);
    // Γεωργία must follow Γεώργιος in every year.
    QCOMPARE(movableDate(QStringLiteral("Γεωργία*"), year), george);
    QCOMPARE(movableDate(QStringLiteral("Μάρκος*"), year), mark);
}

void TestNameDayCalc::forefathers_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("expected");
    // The feast is the Sunday on or after 11 December. A Friday 11th gives the 13th, a Sunday 11th
    // gives the 11th itself, a Monday gives the 17th, and a Saturday gives the 12th.
    QTest::newRow("11-december-friday-2026") << 2026 << QDate(2026, 12, 13);
    QTest::newRow("11-december-sunday-2022") << 2022 << QDate(2022, 12, 11);
    QTest::newRow("11-december-monday-2023") << 2023 << QDate(2023, 12, 17);
    QTest::newRow("11-december-saturday-2027") << 2027 << QDate(2027, 12, 12);
}

void TestNameDayCalc::forefathers()
{
    QFETCH(int, year);
    QFETCH(QDate, expected);
    // Five of the names that share this feast in kMovable; each must give the same date.
    for (const char *name : {"Ρεβέκκα*", "Αβραάμ*", "Αδάμ*", "Ισαάκ*", "Δανιήλ*"})
        QCOMPARE(movableDate(QString::fromUtf8(name), year), expected);
}

void TestNameDayCalc::listFileKeepsBomAndWritesCrLf()
{
    const QString path = m_dir.filePath(QStringLiteral("bom.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes start with the UTF-8 byte-order mark and end their lines with CRLF; the
        // expected lines below show how they must decode.
        f.write("\xEF\xBB\xBF\xCE\x98\xCE\xB5\xCF\x8C\xCE\xB4\xCF\x89\xCF\x81\xCE\xBF\xCF\x82*\r\nA=1/1/2026\r\n");
    }
    ListFile list;
    // The bytes are UTF-8, so they are read as UTF-8 even though a legacy code page is given.
    QCOMPARE(loadList(path, "windows-1253", &list), ListLoad::Loaded);
    // hadBom records the mark so that saveList can write it back.
    QVERIFY(list.hadBom);
    QCOMPARE(list.lines, QStringList({QStringLiteral("Θεόδωρος*"), QStringLiteral("A=1/1/2026")}));
    // The first line is a movable name once the mark is off, so it is filled in.
    QVERIFY(NameDays::fillInDates(list.lines, 2026));
    // The saved file must hold the mark once, then each line ending in CRLF, with the first line
    // now dated 28/2/2026.
    QVERIFY(saveList(path, list));
    QVERIFY(saveList(path, list)); // a second save does not add a second mark
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("\xEF\xBB\xBF\xCE\x98\xCE\xB5\xCF\x8C\xCE\xB4\xCF\x89\xCF\x81\xCE\xBF\xCF\x82*=28/2/2026\r\n"
                        "A=1/1/2026\r\n"));
}

void TestNameDayCalc::listFileReadsLfAndMissingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("lf.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Mixed endings: an LF, a CRLF, a bare LF that makes an empty line, and no ending after
        // the last line.
        f.write("A=1/1/2026\nB=2/1/2026\r\n\nC=3/1/2026");
    }
    ListFile list;
    QCOMPARE(loadList(path, "windows-1253", &list), ListLoad::Loaded);
    QVERIFY(!list.hadBom);
    // The empty line is kept as a line of its own, and the missing final ending adds no extra
    // line.
    QCOMPARE(list.lines, QStringList({"A=1/1/2026", "B=2/1/2026", "", "C=3/1/2026"}));
    QVERIFY(saveList(path, list));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // No mark is written because none was read. Every line, the empty one and the last one
    // included, ends in CRLF.
    QCOMPARE(f.readAll(), QByteArray("A=1/1/2026\r\nB=2/1/2026\r\n\r\nC=3/1/2026\r\n"));

    QString error;
    // A missing file is Unreadable, not NotText, and the error text is filled in.
    QCOMPARE(loadList(m_dir.filePath(QStringLiteral("missing.txt")), "windows-1253", &list, &error),
             ListLoad::Unreadable);
    QVERIFY(!error.isEmpty());
    // Saving into a folder that does not exist returns false.
    QVERIFY(!saveList(m_dir.filePath(QStringLiteral("no-such-folder/x.txt")), list, &error));
}

namespace {

// Reads a test-data file whole. qFatal ends the whole test run, since a row without its bytes
// would test nothing.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(NAMEDAYS_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// namedays_windows-1253.txt as the program reads it.
const QStringList kLegacyFixtureLines{"Βασίλειος=1/1/2026",
                                      "Βασίλης=1/1/2026",
                                      "Βάσος=1/1/2026",
                                      "Βασίλας=1/1/2026",
                                      "Βασιλάκης=1/1/2026",
                                      "Μπίλλης=1/1/2026",
                                      "Μπίλης=1/1/2026",
                                      "Βίλυ=1/1/2026",
                                      "Βασιλική=1/1/2026",
                                      "Βασιλεία=1/1/2026",
                                      "Βασιλίνα=1/1/2026",
                                      "Βασιλικούλα=1/1/2026",
                                      "Παϊσία=19/6/2026",
                                      "Αδάμ*",
                                      "Αδαμάντιος*",
                                      "Διαμαντής*",
                                      "Αδαμαντία*",
                                      "Διαμαντούλα*",
                                      "Δανάη*",
                                      "Δανιήλ*",
                                      "Εύα*",
                                      "Ισαάκ*",
                                      "Γρηγόριος*",
                                      "Γρηγορία*",
                                      "Λάζαρος*",
                                      "Βάϊος*",
                                      "Ψυχοσάββατο Β'*"};

} // namespace

void TestNameDayCalc::listFileInALegacyCodePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("legacyCodePage");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("legacy");

    // Valid UTF-8 is read as UTF-8 even when a legacy code page is given; hadBom stays false
    // because the file had no mark.
    QTest::newRow("utf8") << QStringLiteral("Νίκη=3/3/2026\r\nΠαϊσία=19/6/2026\r\n").toUtf8()
                          << QByteArray("windows-1253") << QStringList{"Νίκη=3/3/2026", "Παϊσία=19/6/2026"}
                          << false;
    // For legacy rows the bytes are decoded in the named code page, and hadBom comes back true so
    // that the save writes the mark.
    QTest::newRow("windows-1253-greek") << fixture(QStringLiteral("namedays_windows-1253.txt"))
                                        << QByteArray("windows-1253") << kLegacyFixtureLines << true;
    // The expected strings are the code page's reading of the bytes.
    QTest::newRow("windows-1251-russian")
        << QByteArray("\xC8\xE2\xE0\xED=7/1/2026\r\n\xD2\xE0\xF2\xFC\xFF\xED\xE0=25/1/2026\r\n")
        << QByteArray("windows-1251") << QStringList{"Иван=7/1/2026", "Татьяна=25/1/2026"} << true;
    QTest::newRow("windows-1252-western")
        << QByteArray("Jos\xE9=19/3/2026\r\nAndr\xE9 \x96 Zo\xEB=2/5/2026\r\n") << QByteArray("windows-1252")
        << QStringList{"José=19/3/2026", "André – Zoë=2/5/2026"} << true;
}

// A list that is not UTF-8 is read in the legacy code page and saved as the program writes it: UTF-8 with
// the byte-order mark, every line as it was read.
void TestNameDayCalc::listFileInALegacyCodePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, legacyCodePage);
    QFETCH(QStringList, lines);
    // One path serves every row; Truncate drops the bytes of the previous row.
    const QString path = m_dir.filePath(QStringLiteral("legacy.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ListFile list;
    QString error;
    QCOMPARE(loadList(path, legacyCodePage, &list, &error), ListLoad::Loaded);
    QCOMPARE(list.lines, lines);
    QFETCH(bool, legacy);
    // hadBom is true exactly for the rows decoded in the legacy code page, and that is what makes
    // the save below add the mark.
    QCOMPARE(list.hadBom, legacy);

    QVERIFY(saveList(path, list));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Expected save: the mark for legacy rows only, then the lines joined by CRLF plus a final
    // CRLF, all encoded in UTF-8.
    QCOMPARE(f.readAll(), (legacy ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
                              (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

void TestNameDayCalc::listFileTextInNoEncodingIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("legacyCodePage");
    QTest::addColumn<int>("line");
    const QByteArray greek = fixture(QStringLiteral("namedays_windows-1253.txt"));
    const qsizetype third = greek.indexOf("\r\n", greek.indexOf("\r\n") + 2) + 2; // line 3 starts here
    // Three byte values the row names call undefined in windows-1253; addRow writes each one into
    // the row name as two hex digits.
    for (const char *undefined : {"\xAA", "\xD2", "\xFF"}) {
        QByteArray bytes = greek;
        bytes.insert(third + 2, undefined);
        QTest::addRow("windows-1253-undefined-%02X", uchar(*undefined)) << bytes << QByteArray("windows-1253") << 3;
    }
    QTest::newRow("windows-1251-undefined-98")
        << QByteArray("\xC8\xE2\xE0\xED=7/1/2026\r\n\x98=1/1/2026\r\n") << QByteArray("windows-1251") << 2;
    QTest::newRow("windows-1252-undefined-81")
        << QByteArray("A=1/1/2026\r\nB=2/1/2026\r\nJos\x81=1/1/2026\r\n") << QByteArray("windows-1252") << 3;
    QTest::newRow("utf16-without-a-reader-for-it") << QByteArray("\xFF\xFE"
                                                                 "A\0=\0"
                                                                 "1\0",
                                                                 8)
                                                   << QByteArray("windows-1252") << 1;
}

void TestNameDayCalc::listFileTextInNoEncodingIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, legacyCodePage);
    QFETCH(int, line);
    const QString path = m_dir.filePath(QStringLiteral("undecodable.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ListFile list;
    QString error;
    // NotText, not Unreadable.
    QCOMPARE(loadList(path, legacyCodePage, &list, &error), ListLoad::NotText);
    // The message is compared word for word: the path, the line number counted from 1, and the
    // code page name exactly as it was passed.
    QCOMPARE(error, QStringLiteral("The name-day list %1 can't be read: line %2 holds bytes that are text neither in "
                                   "UTF-8 nor in %3. The file was left as it is; save it as UTF-8 to use it.")
                        .arg(path, QString::number(line), QString::fromLatin1(legacyCodePage)));
}

void TestNameDayCalc::listDatesIgnoreTheSystemsOrder_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"el_GR", "en_US", "de_DE", "sv_SE", "ru_RU", "ja_JP", "C"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The list keeps its own d/M/yyyy form: after a change of the system's language it still reads day first,
// and what the program writes reads back the same.
void TestNameDayCalc::listDatesIgnoreTheSystemsOrder()
{
    QFETCH(QString, locale);
    // Changes the system's order for this row only.
    Dates::setLocale(QLocale(locale));
    // Day first in every locale: 14/12 can only mean 14 December, and 6/12 is read as 6 December
    // even where the locale writes the month first.
    QCOMPARE(readListDate(QStringLiteral("14/12/2026")), QDate(2026, 12, 14));
    QCOMPARE(readListDate(QStringLiteral("6/12/2026")), QDate(2026, 12, 6));
    // Dots, surrounding spaces and ISO yyyy-MM-dd are accepted as well.
    QCOMPARE(readListDate(QStringLiteral("06.12.2026")), QDate(2026, 12, 6));
    QCOMPARE(readListDate(QStringLiteral(" 6/12/2026 ")), QDate(2026, 12, 6));
    QCOMPARE(readListDate(QStringLiteral("2026-12-06")), QDate(2026, 12, 6));
    // Month 14 does not exist, so a month-first text is refused rather than swapped. Mixing '/'
    // and '.' is also refused.
    QVERIFY(!readListDate(QStringLiteral("12/14/2026")).isValid());
    QVERIFY(!readListDate(QStringLiteral("6/12.2026")).isValid());
    // Written without leading zeros.
    QCOMPARE(writeListDate(QDate(2026, 12, 6)), QStringLiteral("6/12/2026"));
    // writeListDate with separate parts writes the text even for a day the year lacks, and
    // readListDateParts gives those parts back without rejecting them.
    QCOMPARE(writeListDate(2027, 2, 29), QStringLiteral("29/2/2027"));
    int y = 0, m = 0, d = 0;
    QVERIFY(readListDateParts(writeListDate(2027, 2, 29), &y, &m, &d));
    QCOMPARE(QList<int>({y, m, d}), QList<int>({2027, 2, 29}));
    QStringList lines{"Παϊσία=19/6/2026", "Σπυρίδων=12/12/2026", "Θεόδωρος*"};
    NameDays::fillInDates(lines, 2026);
    // Names are found through the date that fillInDates wrote; a movable name keeps its star.
    QCOMPARE(NameDays::namesOn(lines, QDate(2026, 6, 19)).names, QStringList{"Παϊσία"});
    QCOMPARE(NameDays::namesOn(lines, QDate(2026, 2, 28)).names, QStringList{"Θεόδωρος*"});
    QVERIFY(NameDays::namesOn(lines, QDate(2026, 6, 19)).unreadableLines.isEmpty());
}

// A list that cannot be written (the disk is full) keeps every line it had, and the caller is told the file and
// the system's reason.
void TestNameDayCalc::listFileOnAFullDiskKeepsItsLines()
{
    // The test needs a file system it can fill. Where one cannot be mounted, the test is skipped
    // with the helper's reason.
    SmallFileSystem disk(m_dir.filePath(QStringLiteral("full")), 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = disk.folder() + QStringLiteral("/namedays.txt");
    const QByteArray old =
        "\xEF\xBB\xBF\xCE\x98\xCE\xB5\xCF\x8C\xCE\xB4\xCF\x89\xCF\x81\xCE\xBF\xCF\x82*\r\nA=1/1/2026\r\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The old content is written completely before the disk is filled, so it is the baseline
        // for the compare at the end.
        QCOMPARE(f.write(old), old.size());
    }
    // The save below runs after fill(), so the save must fail.
    QVERIFY(disk.fill());
    ListFile list;
    QCOMPARE(loadList(path, "windows-1253", &list), ListLoad::Loaded);
    QVERIFY(NameDays::fillInDates(list.lines, 2026));
    QString error;
    QVERIFY(!saveList(path, list, &error));
    // The error names the file and gives Qt's text for ENOSPC.
    QCOMPARE(error, QStringLiteral("The file \"%1\" can't be saved: %2").arg(path, qt_error_string(ENOSPC)));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file still holds its old bytes, so a failed save must not destroy what was there.
    QCOMPARE(f.readAll(), old);
}

void TestNameDayCalc::fillInDates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("theodore-2026") << "el_GR" << QStringList{"Θεόδωρος*"} << QStringList{"Θεόδωρος*=28/2/2026"};
    // The list's own form, whatever the system's order.
    QTest::newRow("theodore-2026-de") << "de_DE" << QStringList{"Θεόδωρος*"} << QStringList{"Θεόδωρος*=28/2/2026"};
    QTest::newRow("theodore-2026-en_US") << "en_US" << QStringList{"Θεόδωρος*"} << QStringList{"Θεόδωρος*=28/2/2026"};
    QTest::newRow("dated-line-kept") << "el_GR" << QStringList{"Θεόδωρος*=1/1/2020"}
                                     << QStringList{"Θεόδωρος*=1/1/2020"};
    // A starred name that is not in the table stays undated.
    QTest::newRow("unknown-movable-kept") << "el_GR" << QStringList{"Άγνωστος*"} << QStringList{"Άγνωστος*"};
    // A fixed name without a date is not given one.
    QTest::newRow("fixed-undated-kept") << "el_GR" << QStringList{"Βασίλειος"} << QStringList{"Βασίλειος"};
    // The trailing space stops an exact match, so the line is left alone.
    QTest::newRow("trailing-blank-kept") << "el_GR" << QStringList{"Θεόδωρος* "} << QStringList{"Θεόδωρος* "};
    // The blank and dated lines are kept; Mark gets 25 April 2026, and Ψυχοσάββατο Β' gets 30 May,
    // the day before Pentecost on 31 May.
    QTest::newRow("several") << "el_GR" << QStringList{"Βασίλειος=1/1/2026", "Μάρκος*", "", "Ψυχοσάββατο Β'*"}
                             << QStringList{"Βασίλειος=1/1/2026", "Μάρκος*=25/4/2026", "", "Ψυχοσάββατο Β'*=30/5/2026"};
}

void TestNameDayCalc::fillInDates()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    Dates::setLocale(QLocale(locale));
    const QStringList before = lines;
    const bool changed = NameDays::fillInDates(lines, 2026);
    QCOMPARE(lines, expected);
    // The return value must be true exactly when some line changed.
    QCOMPARE(changed, before != expected);
}

void TestNameDayCalc::rollOver_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fixed-2025-to-2026") << "el_GR"
                                        << "Βασίλειος=1/1/2025" << 2026 << "Βασίλειος=1/1/2026";
    QTest::newRow("fixed-from-another-year") << "el_GR"
                                             << "Βασίλειος=1/1/2019" << 2026 << "Βασίλειος=1/1/2026";
    // Only the date after '=' is rewritten; the digits in the name stay.
    QTest::newRow("digits-in-name-untouched") << "el_GR"
                                              << "40 Μάρτυρες 2025=9/3/2025" << 2026 << "40 Μάρτυρες 2025=9/3/2026";
    // Day 20 matches the first digits of 2020 and must stay the day.
    QTest::newRow("day-equal-to-year-digits") << "el_GR"
                                              << "Χ=20/12/2020" << 2026 << "Χ=20/12/2026";
    // Dotted input on de_DE comes out as d/M/yyyy.
    QTest::newRow("fixed-written-with-dots") << "de_DE"
                                             << "Βασίλειος=01.01.2025" << 2026 << "Βασίλειος=1/1/2026";
    QTest::newRow("fixed-en_US") << "en_US"
                                 << "Σπυρίδων=12/12/2025" << 2026 << "Σπυρίδων=12/12/2026";
    // On en_US, 19/6 is still read day first.
    QTest::newRow("day-after-the-12th-en_US") << "en_US"
                                              << "Παϊσία=19/6/2025" << 2026 << "Παϊσία=19/6/2026";
    // A two-digit year is read and written back with four digits, although decideRun refuses one.
    QTest::newRow("two-digit-year-widened") << "el_GR"
                                            << "Βασίλειος=1/1/25" << 2026 << "Βασίλειος=1/1/2026";
    // The ISO form is rewritten as 1/1/2027.
    QTest::newRow("installed-form-to-system-form") << "el_GR"
                                                   << "Βασίλειος=2026-01-01" << 2027 << "Βασίλειος=1/1/2027";
    QTest::newRow("installed-form-en_US") << "en_US"
                                          << "Σπυρίδων=2026-12-12" << 2027 << "Σπυρίδων=12/12/2027";
    // A movable line is computed again for the new year rather than shifted: 6 May 2024 becomes 23
    // April 2026, George's date in that year.
    QTest::newRow("movable-recomputed") << "el_GR"
                                        << "Γεώργιος*=6/5/2024" << 2026 << "Γεώργιος*=23/4/2026";
    // An unknown starred name keeps its date, old year included.
    QTest::newRow("movable-not-in-table-kept") << "el_GR"
                                               << "Άγνωστος*=1/5/2025" << 2026 << "Άγνωστος*=1/5/2025";
    // The text keeps 29/2 in 2029, a common year; readListDate takes that as 28 February, as
    // leapDayLineComesBack shows.
    QTest::newRow("leap-day-kept-in-2029") << "el_GR"
                                           << "Κασσιανός=29/2/2028" << 2029 << "Κασσιανός=29/2/2029";
    // A line that says 29/2 in a common year becomes a real 29 February in 2032.
    QTest::newRow("leap-day-back-in-2032") << "el_GR"
                                           << "Κασσιανός=29/2/2031" << 2032 << "Κασσιανός=29/2/2032";
    // A second '=' makes the line unreadable, and with Keep it stays as it is.
    QTest::newRow("equals-in-date-text") << "el_GR"
                                         << "Α=1/1/2025=x" << 2026 << "Α=1/1/2025=x";
    QTest::newRow("blank-line") << "el_GR"
                                << "  " << 2026 << "  ";
}

void TestNameDayCalc::rollOver()
{
    QFETCH(QString, locale);
    QFETCH(QString, line);
    QFETCH(int, year);
    QFETCH(QString, expected);
    Dates::setLocale(QLocale(locale));
    QStringList lines{line};
    // With Keep, unreadable lines are left untouched and the result still reports ok.
    const RollOver result = rollOverLines(lines, year, Unreadable::Keep);
    QCOMPARE(lines, QStringList{expected});
    // Moving the list twice to the same year is moving it once.
    const RollOver again = rollOverLines(lines, year, Unreadable::Keep);
    QVERIFY(result.ok && again.ok);
    QCOMPARE(lines, QStringList{expected});
}

void TestNameDayCalc::rollOverStopsAtUnreadableLine()
{
    QStringList lines{"Βασίλειος=1/1/2025", "Χωρίς ημερομηνία", "Ιωάννης=7/1/2025", "Λάθος=32/1/2025"};
    const QStringList before = lines;
    // Stop refuses the whole roll-over at the first unreadable line. The index counts from 0, the
    // later line with day 32 is not reported, and no line changes, not even the readable first
    // one.
    const RollOver result = rollOverLines(lines, 2026, Unreadable::Stop);
    QVERIFY(!result.ok);
    QCOMPARE(result.unreadableLine, 1);
    QCOMPARE(lines, before);
}

void TestNameDayCalc::rollOverKeepsUnreadableLine()
{
    QStringList lines{"Βασίλειος=1/1/2025", "Χωρίς ημερομηνία", "Λάθος=32/1/2025", "", "Ιωάννης=7/1/2025"};
    const RollOver result = rollOverLines(lines, 2026, Unreadable::Keep);
    QVERIFY(result.ok);
    // With Keep, the readable lines move to 2026, while the undated line, the day-32 line and the
    // empty line stay as they were.
    QCOMPARE(lines, QStringList({"Βασίλειος=1/1/2026", "Χωρίς ημερομηνία", "Λάθος=32/1/2025", "", "Ιωάννης=7/1/2026"}));
}

// The saint of 29 February is celebrated on the 28th in other years and finds the 29th again in a leap year.
void TestNameDayCalc::leapDayLineComesBack()
{
    // The first line is in ISO form, the second already says 28/2.
    QStringList lines{"Κασσιανός=2028-02-29", "Κύρα=28/2/2028"};
    QCOMPARE(readListDate(dateText(lines.at(0))), QDate(2028, 2, 29));
    for (int year : {2029, 2030, 2031}) {
        QVERIFY(rollOverLines(lines, year, Unreadable::Stop).ok);
        // From 2029 to 2031 the 29/2 text reads as 28 February, so both saints share that day.
        QCOMPARE(readListDate(dateText(lines.at(0))), QDate(year, 2, 28));
        QCOMPARE(NameDays::namesOn(lines, QDate(year, 2, 28)).names, QStringList({"Κασσιανός", "Κύρα"}));
    }
    QVERIFY(rollOverLines(lines, 2032, Unreadable::Stop).ok);
    // In 2032 the first line is a real 29 February and the two saints fall on separate days again.
    QCOMPARE(readListDate(dateText(lines.at(0))), QDate(2032, 2, 29));
    QCOMPARE(NameDays::namesOn(lines, QDate(2032, 2, 29)).names, QStringList({"Κασσιανός"}));
    QCOMPARE(NameDays::namesOn(lines, QDate(2032, 2, 28)).names, QStringList({"Κύρα"}));
}

void TestNameDayCalc::namesOn()
{
    const QStringList lines{"Θεόδωρος*=28/2/2026", "Βασίλειος=1/1/2026", "Κακή γραμμή",       "",
                            "Θεοδώρα*=28/2/2026",  "Άλλη=29/2/2026x",    "Θεόδωρος=28/2/2025"};
    const DayNames today = NameDays::namesOn(lines, QDate(2026, 2, 28));
    // Only lines whose full date equals the day are counted, so the 2025 line does not match.
    // Names keep their star and their list order.
    QCOMPARE(today.names, QStringList({"Θεόδωρος*", "Θεοδώρα*"}));
    // Indices count from 0: index 2 has no '=', and index 5 has text after its date. The empty
    // line at index 3 is not reported.
    QCOMPARE(today.unreadableLines, QList<int>({2, 5}));
    QCOMPARE(NameDays::namesOn(lines, QDate(2026, 3, 1)).names, QStringList());
}

void TestNameDayCalc::label_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    // The caption is used with its leading spaces, exactly as given.
    const QString caption = QStringLiteral("       Today is a Name-day of:");
    // The caption, a space, then the names joined by ", ". With no names the result is the caption
    // alone, with no trailing space.
    QTest::newRow("two-names") << QStringList{"Θεόδωρος*", "Θεοδώρα*"} << caption + " Θεόδωρος*, Θεοδώρα*";
    QTest::newRow("one-name") << QStringList{"Βασίλειος"} << caption + " Βασίλειος";
    QTest::newRow("no-name") << QStringList() << caption;
}

void TestNameDayCalc::label()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    QCOMPARE(nameDayLabel(QStringLiteral("       Today is a Name-day of:"), names), expected);
}

void TestNameDayCalc::decideRun_data()
{
    QTest::addColumn<QString>("lastDate");
    QTest::addColumn<NameDays::RunKind>("kind");
    QTest::addColumn<int>("lastYear");
    // decideRun below uses today as 14 February 2026. SameYear means the last date's year is 2026,
    // NewYear means an earlier year, and lastYear comes from the text.
    QTest::newRow("same-year") << "1/1/2026" << RunKind::SameYear << 2026;
    QTest::newRow("same-year-day-after-12") << "31/1/2026" << RunKind::SameYear << 2026;
    QTest::newRow("new-year") << "31/12/2025" << RunKind::NewYear << 2025;
    QTest::newRow("several-years-back") << "5/6/2019" << RunKind::NewYear << 2019;
    QTest::newRow("other-separator") << "31.12.2025" << RunKind::NewYear << 2025;
    // NoLastDate with lastYear 0 when the text is empty or is not a date.
    QTest::newRow("missing") << "" << RunKind::NoLastDate << 0;
    QTest::newRow("garbage") << "yesterday" << RunKind::NoLastDate << 0;
    // Read day first, 12/31 would need month 31, so it is refused. A two-digit year is refused
    // here even though rollOverLines widens one.
    QTest::newRow("month-first-is-unreadable") << "12/31/2025" << RunKind::NoLastDate << 0;
    QTest::newRow("two-digit-year") << "31/12/25" << RunKind::NoLastDate << 0;
}

void TestNameDayCalc::decideRun()
{
    QFETCH(QString, lastDate);
    QFETCH(NameDays::RunKind, kind);
    QFETCH(int, lastYear);
    const RunDecision d = NameDays::decideRun(lastDate, QDate(2026, 2, 14));
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.lastYear, lastYear);
}

void TestNameDayCalc::lastDateReadsBackInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written");
    // lastDateText writes the day first on en_US as well, and uses dots on de_DE and ru_RU.
    QTest::newRow("en_US") << "en_US"
                           << "14/12/2026";
    QTest::newRow("el_GR") << "el_GR"
                           << "14/12/2026";
    QTest::newRow("de_DE") << "de_DE"
                           << "14.12.2026";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "14.12.2026";
}

// On a month-first system a day after the 12th must still read back as the same day.
void TestNameDayCalc::lastDateReadsBackInEveryLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, written);
    Dates::setLocale(QLocale(locale));
    QCOMPARE(lastDateText(QDate(2026, 12, 14)), written);
    // The written text read back: 15 December 2026 is the same year, and 1 January 2027 is a new
    // year.
    QCOMPARE(NameDays::decideRun(written, QDate(2026, 12, 15)).kind, RunKind::SameYear);
    QCOMPARE(NameDays::decideRun(written, QDate(2027, 1, 1)).kind, RunKind::NewYear);
}

void TestNameDayCalc::contactNameDay_data()
{
    QTest::addColumn<QString>("nameDay");
    QTest::addColumn<QDate>("nameDayDate");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("expected"); // invalid: the contact keeps its date
    const QStringList list{"Θεόδωρος*=28/2/2026", "Κύρα=28/2/2026",      "Κασσιανός=29/2/2026",
                           "Γεώργιος*=1/1/2026",  "Γεώργιος*=23/4/2026", "Νίκη=3/3/2026"};
    // A fixed name moves to the same day in the new year, whether or not it is in the list.
    QTest::newRow("fixed-3-march") << "Νίκη" << QDate(2025, 3, 3) << list << 2026 << QDate(2026, 3, 3);
    QTest::newRow("fixed-not-in-list") << "Χ" << QDate(2025, 7, 9) << list << 2026 << QDate(2026, 7, 9);
    // With no date there is nothing to move, so the contact keeps what it has.
    QTest::newRow("fixed-without-date") << "Νίκη" << QDate() << list << 2026 << QDate();
    // A starred name takes its date from the list, not from the contact's old date.
    QTest::newRow("movable-from-list") << "Θεόδωρος*" << QDate(2025, 3, 9) << list << 2026 << QDate(2026, 2, 28);
    // Γεώργιος* appears twice in the list; the later line, 23/4, wins over 1/1.
    QTest::newRow("movable-last-line-wins") << "Γεώργιος*" << QDate(2025, 4, 23) << list << 2026 << QDate(2026, 4, 23);
    // A starred name with no list line leaves the contact unchanged.
    QTest::newRow("movable-not-in-list") << "Λάζαρος*" << QDate(2025, 4, 12) << list << 2026 << QDate();
    QTest::newRow("empty") << "" << QDate(2025, 4, 12) << list << 2026 << QDate();
    // A contact on 29 February moves to 28 February in the common year 2029.
    QTest::newRow("29-february-in-2029") << "Χ" << QDate(2028, 2, 29) << list << 2029 << QDate(2029, 2, 28);
    // Κασσιανός is listed on 29/2, so after drifting to 28 February it returns to 29 February in
    // the leap year 2032. Κύρα, listed on 28/2, and the unlisted Χ stay on the 28th.
    QTest::newRow("leap-day-name-back-in-2032")
        << "Κασσιανός" << QDate(2031, 2, 28) << list << 2032 << QDate(2032, 2, 29);
    QTest::newRow("leap-day-name-in-2030") << "Κασσιανός" << QDate(2029, 2, 28) << list << 2030 << QDate(2030, 2, 28);
    QTest::newRow("28-february-name-stays") << "Κύρα" << QDate(2031, 2, 28) << list << 2032 << QDate(2032, 2, 28);
    QTest::newRow("28-february-unknown-stays") << "Χ" << QDate(2031, 2, 28) << list << 2032 << QDate(2032, 2, 28);
}

void TestNameDayCalc::contactNameDay()
{
    QFETCH(QString, nameDay);
    QFETCH(QDate, nameDayDate);
    QFETCH(QStringList, lines);
    QFETCH(int, year);
    QFETCH(QDate, expected);
    const std::optional<QDate> got = NameDays::contactNameDay(nameDay, nameDayDate, lines, year);
    // An empty optional means the contact keeps its date; an invalid expected date stands for that
    // case.
    QCOMPARE(got.has_value(), expected.isValid());
    if (got)
        QCOMPARE(*got, expected);
}

void TestNameDayCalc::movedCelebration_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDate>("contactDate");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDateTime>("newStart");
    QTest::addColumn<QDateTime>("newEnd");
    auto at = [](int y, int m, int d, int h = 0, int n = 0) { return QDateTime(QDate(y, m, d), QTime(h, n)); };
    // The new day comes from the contact's month and day, and the row's dates give the time and
    // the length.
    QTest::newRow("birthday-2025-to-2026")
        << at(2025, 5, 10) << at(2025, 5, 10) << QDate(1980, 5, 10) << 2026 << at(2026, 5, 10) << at(2026, 5, 10);
    // A 29 February contact that drifted to the 28th returns to the 29th in 2032.
    QTest::newRow("leap-day-back-after-drift")
        << at(2031, 2, 28) << at(2031, 2, 28) << QDate(2000, 2, 29) << 2032 << at(2032, 2, 29) << at(2032, 2, 29);
    QTest::newRow("leap-day-in-common-year")
        << at(2028, 2, 29) << at(2028, 2, 29) << QDate(2000, 2, 29) << 2029 << at(2029, 2, 28) << at(2029, 2, 28);
    // Row on 1 June, contact on 3 June: the result is 3 June.
    QTest::newRow("from-the-contact-not-the-row")
        << at(2025, 6, 1) << at(2025, 6, 1) << QDate(1990, 6, 3) << 2026 << at(2026, 6, 3) << at(2026, 6, 3);
    // With no contact date the row moves by whole years, so 29 February 2024 becomes 28 February
    // 2025.
    QTest::newRow("no-contact-date-whole-years")
        << at(2024, 2, 29) << at(2024, 2, 29) << QDate() << 2025 << at(2025, 2, 28) << at(2025, 2, 28);
    // The start time of 9:30 and the half-hour length are kept.
    QTest::newRow("time-and-length-kept") << at(2025, 5, 10, 9, 30) << at(2025, 5, 10, 10, 0) << QDate(1980, 5, 10)
                                          << 2026 << at(2026, 5, 10, 9, 30) << at(2026, 5, 10, 10, 0);
    // Moving to an earlier year works as well.
    QTest::newRow("clock-set-back") << at(2026, 5, 10) << at(2026, 5, 10) << QDate(1980, 5, 10) << 2025
                                    << at(2025, 5, 10) << at(2025, 5, 10);
    // With no end, the new end equals the new start.
    QTest::newRow("no-end") << at(2025, 5, 10) << QDateTime() << QDate(1980, 5, 10) << 2026 << at(2026, 5, 10)
                            << at(2026, 5, 10);
}

void TestNameDayCalc::movedCelebration()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDate, contactDate);
    QFETCH(int, year);
    QFETCH(QDateTime, newStart);
    QFETCH(QDateTime, newEnd);
    const CelebrationDates moved = NameDays::movedCelebration(start, end, contactDate, year);
    QCOMPARE(moved.start, newStart);
    QCOMPARE(moved.end, newEnd);
}

void TestNameDayCalc::movedReminder_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QDateTime>("newStart");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("newState");
    const QDateTime start(QDate(2026, 5, 10), QTime(0, 0));
    QTest::newRow("set") << "ISSET" << start << true << "ISSET";
    // A snoozed or cancelled reminder is set again for the new date; ISNOTSET stays unset.
    QTest::newRow("snoozed") << "REMITTED" << start << true << "ISSET";
    QTest::newRow("cancelled") << "CANCELLED" << start << true << "ISSET";
    QTest::newRow("without-reminder") << "ISNOTSET" << start << true << "ISNOTSET";
    QTest::newRow("start-with-a-time") << "ISSET" << QDateTime(QDate(2026, 5, 10), QTime(9, 30)) << true << "ISSET";
    // A new start outside the given year, 2025 against 2026, gives no change at all.
    QTest::newRow("row-left-in-last-year") << "CANCELLED" << QDateTime(QDate(2025, 5, 10), QTime(0, 0)) << false << "";
}

void TestNameDayCalc::movedReminder()
{
    QFETCH(QString, state);
    QFETCH(QDateTime, newStart);
    QFETCH(bool, changes);
    QFETCH(QString, newState);
    const std::optional<Reminder> r = NameDays::movedReminder(state, newStart, 2026);
    QCOMPARE(r.has_value(), changes);
    if (!r)
        return;
    QCOMPARE(r->state, newState);
    // The reminder time is midnight of the new start's date, even when the start has a time, as in
    // the 9:30 row.
    QCOMPARE(r->time, QDateTime(newStart.date(), QTime(0, 0)));
}

void TestNameDayCalc::nameDaySubject()
{
    // The prefix, a space, then the date in the locale's short form: 3/3/2026 on el_GR and
    // 03.03.2026 on de_DE.
    QCOMPARE(NameDays::nameDaySubject(QStringLiteral("Name-day:"), QDate(2026, 3, 3)),
             QStringLiteral("Name-day: 3/3/2026"));
    Dates::setLocale(QLocale(QStringLiteral("de_DE")));
    QCOMPARE(NameDays::nameDaySubject(QStringLiteral("Name-day:"), QDate(2026, 3, 3)),
             QStringLiteral("Name-day: 03.03.2026"));
}

void TestNameDayCalc::installedListFirstRun_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name : {"en_US", "el_GR", "de_DE", "ru_RU", "C"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The list as installed, on any system: its movable names are exactly the table's, undated; every other line
// reads on that system; the first run of a later year moves it to that year in the system's form.
void TestNameDayCalc::installedListFirstRun()
{
    QFETCH(QString, locale);
    Dates::setLocale(QLocale(locale));
    ListFile list;
    QString error;
    // Loads the installed list through Paths::programFile; on failure loadList's error text
    // becomes the message.
    QVERIFY2(loadList(Paths::programFile(QStringLiteral("namedays.txt")), "windows-1253", &list, &error) ==
                 ListLoad::Loaded,
             qPrintable(error));

    // The union of all names in the table.
    QSet<QString> tableNames;
    for (const MovableFeast &feast : movableFeasts())
        for (const QString &name : feast.names)
            tableNames.insert(name);
    QSet<QString> undated;
    QSet<QString> seen;
    for (const QString &line : list.lines) {
        // The installed list holds no blank lines.
        QVERIFY2(!isBlank(line), "blank line");
        // Lines without '=' are the undated movable names.
        if (!line.contains(QLatin1Char('='))) {
            undated.insert(line);
            continue;
        }
        // No dated line carries a star, so each movable name is shipped undated.
        QVERIFY2(!nameText(line).endsWith(QLatin1Char('*')), qPrintable(line));
        // Duplicate dated lines are refused.
        QVERIFY2(!seen.contains(line), qPrintable(line));
        seen.insert(line);
        int y = 0, m = 0, d = 0;
        // Each dated line must read as parts with the year 2026.
        QVERIFY2(readListDateParts(dateText(line), &y, &m, &d), qPrintable(line));
        QCOMPARE(y, 2026);
    }
    // The undated lines are exactly the table's names, no more and no fewer.
    QCOMPARE(undated, tableNames);

    // First run in 2027: movable lines dated, the rest moved to 2027, all in the system's form.
    QStringList lines = list.lines;
    // fillInDates dates the movable lines first. The roll-over then moves the fixed lines, and
    // Stop makes any unreadable line fail the test.
    NameDays::fillInDates(lines, 2027);
    QVERIFY(rollOverLines(lines, 2027, Unreadable::Stop).ok);
    for (int i = 0; i < lines.size(); ++i) {
        // was is invalid for the undated lines, so only the fixed lines are checked for keeping
        // their month and day.
        const QDate was = readListDate(dateText(list.lines.at(i)));
        const QDate now = readListDate(dateText(lines.at(i)));
        QVERIFY2(now.isValid() && now.year() == 2027, qPrintable(lines.at(i)));
        if (was.isValid())
            QCOMPARE(now, QDate(2027, was.month(), was.day()));
        int y = 0, m = 0, d = 0;
        QVERIFY(readListDateParts(dateText(lines.at(i)), &y, &m, &d));
        // Each date text must equal what writeListDate writes for its own parts.
        QCOMPARE(dateText(lines.at(i)), writeListDate(y, m, d));
    }
    QVERIFY(NameDays::namesOn(lines, QDate(2027, 2, 28)).names.contains(QStringLiteral("Κασσιανός")));
    QVERIFY(NameDays::namesOn(lines, QDate(2027, 1, 7)).names.contains(QStringLiteral("Ιωάννης")));
    // 2 May 2027 minus 43 days is 20 March.
    QVERIFY(NameDays::namesOn(lines, QDate(2027, 3, 20)).names.contains(QStringLiteral("Θεόδωρος*"))); // Easter 2 May
    QVERIFY(NameDays::namesOn(lines, QDate(2027, 1, 7)).unreadableLines.isEmpty());
    QVERIFY(rollOverLines(lines, 2028, Unreadable::Stop).ok);
    // After the roll-over to 2028, Κασσιανός is back on 29 February.
    QVERIFY(NameDays::namesOn(lines, QDate(2028, 2, 29)).names.contains(QStringLiteral("Κασσιανός")));
}

// Builds main around a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestNameDayCalc)
#include "tst_namedaycalc.moc"
