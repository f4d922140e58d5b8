/*
 * Runs the yearly name-day update end to end against a real database file and a real namedays.txt.
 * Each test writes the list and the LASTDATE setting, inserts contacts into EPAFES and calendar
 * rows into RANDEVU, fixes the clock, then starts TMyThread6 through runOn and waits for its end
 * callback. The main window's hooks are replaced by lambdas that append to member lists, so
 * assertions can read what the run would have shown: label texts, window names, date and list
 * errors, and refresh counts. init gives each test a fresh TestDb, locale and counters. cleanup
 * waits until no run is under way before dropping the database.
 */
#include "calendar/calc_namedays.h"
#include "calendar/namedaycalc.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "testdb.h"

#include <QFile>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTest>

#include <memory>

// Name-day runs on a real database file: each test has fresh data folders, a fresh database, its own
// namedays.txt and settings, a fixed "today", and the main window's hooks recorded.
class TestNameDays : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstRunOfTheYear();
    void secondRunTheSameDayChangesNothing();
    void todaysNames_data();
    void todaysNames();
    void lastDateMissingOrUnreadable_data();
    void lastDateMissingOrUnreadable();
    void leapDayNameDayAndBirthdayComeBack();
    void remindersMoveWithTheirRows();
    void unreadableDateIsReportedOncePerLine();
    void unreadableDateInTheNewYearStopsTheRun();
    void databaseFailureKeepsTheOldYear();
    void stopDuringTheYearlyMoveKeepsTheOldYear();
    void missingListChangesNothing();
    void byteOrderMarkKeptOnce();
    void legacyListRewrittenAsUtf8WithEveryNameIntact();
    void listInNoEncodingLeftByteForByte_data();
    void listInNoEncodingLeftByteForByte();
    void datesReadWhateverTheSystemsLanguage_data();
    void datesReadWhateverTheSystemsLanguage();
    void requestDuringARunJoinsIt();

private:
    void installRecordingHooks();
    // Fixture
    void writeList(const QStringList &lines, bool bom = false);
    QStringList readList() const;
    QByteArray listBytes() const;
    void setLastDate(const QString &value);
    QString lastDate() const;
    QVariant addContact(const QString &name, const QVariantMap &columns = {});
    QVariant addRow(const QVariant &contact, const QString &type, const QDateTime &start,
                    const QString &state = "ISSET", const QDateTime &reminder = {});
    QVariantMap row(const QString &table, const QString &keyColumn, const QVariant &key) const;
    QList<QVariantMap> allRows(const QString &table, const QString &keyColumn) const;
    void runOn(const QDate &today);
    QString conn() const { return m_db->connectionName(); }

    // Recreated in init and reset in cleanup only after the run has ended, so a run never works on
    // a database that is gone.
    std::unique_ptr<TestDb> m_db;
    // Every text passed to setLabel33, in call order; tests compare the whole list, so a single
    // entry means the label was set exactly once.
    QStringList m_labels;
    // Texts from showDateError; the tests expect one entry per list line whose date can't be read.
    QStringList m_errors;
    // Texts from showListError, raised when the list's bytes decode neither as UTF-8 nor in the
    // code page of m_language.
    QStringList m_listErrors;
    // Answer of the languageCode hook; listInNoEncodingLeftByteForByte sets it per data row,
    // pairing "el" with windows-1253 and "en" with windows-1252 in the expected message.
    QString m_language = QStringLiteral("el");
    // An empty-string entry means the window was asked for with no names; an empty list means it
    // was never asked for, as in the widget-off row.
    QStringList m_windowNames;
    // Counts refreshContacts calls; only a run that moves the year's dates in the database is
    // expected to raise it.
    int m_refreshes = 0;
};

namespace {
// The leading spaces are part of the label; today's names follow it, each after a space and joined
// by ", ", e.g. kCaption + " Θεόδωρος*, Θεοδώρα*".
const QString kCaption = QStringLiteral("       Today is a Name-day of:");
// Local date-time at midnight unless an hour and minute are given; it builds both expected values
// and inserted ones, so they compare exactly.
QDateTime at(int y, int m, int d, int h = 0, int n = 0) { return QDateTime(QDate(y, m, d), QTime(h, n)); }
} // namespace

// Installed once for the whole case; requestDuringARunJoinsIt swaps them out and reinstalls them
// at its end, and cleanupTestCase clears them.
void TestNameDays::initTestCase() { installRecordingHooks(); }

void TestNameDays::installRecordingHooks()
{
    NameDayHooks hooks;
    // Each lambda captures this, which stays valid because cleanupTestCase replaces the hooks
    // before the test object goes away.
    hooks.setLabel33 = [this](const QString &text) { m_labels << text; };
    hooks.refreshContacts = [this] { ++m_refreshes; };
    hooks.showDateError = [this](const QString &text) { m_errors << text; };
    hooks.showNameDaysWindow = [this](const QString &names) { m_windowNames << names; };
    // The run asks for the language through this hook, so changing m_language between runs is
    // enough to change the code page it tries.
    hooks.languageCode = [this] { return m_language; };
    hooks.showListError = [this](const QString &text) { m_listErrors << text; };
    TMyThread6::setHooks(hooks);
}

void TestNameDays::init()
{
    // Reset on every test because datesReadWhateverTheSystemsLanguage switches to another system
    // locale per data row.
    Dates::setLocale(QLocale(QStringLiteral("el_GR")));
    m_db = std::make_unique<TestDb>();
    // A fresh settings file per test, so a SHOW_WIDGET or LASTDATE value set by one test can't
    // leak into the next.
    m_db->dirs().installInitialFile(QStringLiteral("app_stngs.conf"));
    m_labels.clear();
    m_errors.clear();
    m_listErrors.clear();
    m_language = QStringLiteral("el");
    m_windowNames.clear();
    m_refreshes = 0;
}

void TestNameDays::cleanup()
{
    // Waits with QTRY's default timeout for any run still going, so the database below is not
    // destroyed under it.
    QTRY_VERIFY(!TMyThread6::RunUnderWay());
    m_db.reset();
}

void TestNameDays::cleanupTestCase()
{
    // Clears the process-wide hooks, fixed clock and locale so nothing set here outlives the case.
    TMyThread6::setHooks({});
    Clock::setFixed(QDateTime());
    Dates::resetLocale();
}

// Writes each line as UTF-8 ending in CRLF, the last line included, with an optional byte-order
// mark first; the file is closed when f leaves scope.
void TestNameDays::writeList(const QStringList &lines, bool bom)
{
    QFile f(Paths::commonFile(QStringLiteral("namedays.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (bom)
        f.write("\xEF\xBB\xBF");
    for (const QString &line : lines)
        f.write(line.toUtf8() + "\r\n");
}

// Returns an empty array when the file is missing or can't be opened; tests compare these raw
// bytes to check the run left a file untouched.
QByteArray TestNameDays::listBytes() const
{
    QFile f(Paths::commonFile(QStringLiteral("namedays.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Strips one leading UTF-8 byte-order mark, splits on CRLF and drops the empty piece the final
// CRLF leaves; e.g. "A\r\nB\r\n" splits to {"A","B",""} and returns {"A","B"}.
QStringList TestNameDays::readList() const
{
    QByteArray bytes = listBytes();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Stored as plain text, so tests can plant missing, unreadable or month-first values.
void TestNameDays::setLastDate(const QString &value) { QVERIFY(AppSettings().setValue(SettingsKeys::LASTDATE, value)); }

QString TestNameDays::lastDate() const { return AppSettings().value(SettingsKeys::LASTDATE); }

// ONOMA is always taken from name, overriding any entry in columns. Column names and placeholders
// both come from the same keys() list, so they stay in the same order. Returns the new AA key.
QVariant TestNameDays::addContact(const QString &name, const QVariantMap &columns)
{
    QVariantMap values = columns;
    values.insert(QStringLiteral("ONOMA"), name);
    const QStringList names = values.keys();
    QStringList placeholders;
    for (const QString &n : names)
        placeholders << QLatin1Char(':') + n;
    return Db::insertReturning(conn(),
                               QStringLiteral("INSERT INTO EPAFES (%1) VALUES (%2) RETURNING AA")
                                   .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                               values);
}

// STARTDATE and ENDDATE share the :S placeholder, so they are always equal. CONTNAME and CRETIME
// are fixed. RMDTIME falls back to start when no reminder is given. The subject "subject of " +
// type lets tests see whether the run rewrote it.
QVariant TestNameDays::addRow(const QVariant &contact, const QString &type, const QDateTime &start,
                              const QString &state, const QDateTime &reminder)
{
    return Db::insertReturning(
        conn(),
        QStringLiteral("INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, RMDSTATE, "
                       "RMDTIME) VALUES (:TYPE, :C, 'x', :SUBJECT, :S, :S, :CRE, :STATE, :RMD) RETURNING APP_AA"),
        {{QStringLiteral("TYPE"), type},
         {QStringLiteral("C"), contact},
         {QStringLiteral("SUBJECT"), QStringLiteral("subject of ") + type},
         {QStringLiteral("S"), start},
         {QStringLiteral("CRE"), at(2020, 1, 1, 12, 0)},
         {QStringLiteral("STATE"), state},
         {QStringLiteral("RMD"), reminder.isValid() ? QVariant(reminder) : QVariant(start)}});
}

// Table and column are put into the SQL text; only names fixed by the tests pass through here. The
// key is bound.
QVariantMap TestNameDays::row(const QString &table, const QString &keyColumn, const QVariant &key) const
{
    return queryRow(conn(), QStringLiteral("SELECT * FROM %1 WHERE %2 = :K").arg(table, keyColumn),
                    {{QStringLiteral("K"), key}});
}

// Ordered by the key column, so a before-and-after comparison of whole tables is stable.
QList<QVariantMap> TestNameDays::allRows(const QString &table, const QString &keyColumn) const
{
    return queryRows(conn(), QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, keyColumn));
}

// Fixes "now" at 08:30 of the given day, requires Start to succeed, waits up to 30 s for the end
// callback, then checks no run is left under way.
void TestNameDays::runOn(const QDate &today)
{
    Clock::setFixed(QDateTime(today, QTime(8, 30)));
    bool ended = false;
    QVERIFY(TMyThread6::Start(this, [&ended] { ended = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QVERIFY(!TMyThread6::RunUnderWay());
}

// The worked examples of a first run in a new year: a fixed line and a contact's fixed name day move on, the
// name-day row follows with its subject, the birthday row moves, an appointment stays.
void TestNameDays::firstRunOfTheYear()
{
    // A dated line, a starred line without a date, a starred line with an old date, and a line
    // whose name itself holds a year.
    writeList({"Νίκη=3/3/2025", "Θεόδωρος*", "Γεώργιος*=6/5/2024", "40 Μάρτυρες 2025=9/3/2025"});
    // LASTDATE in the previous year makes 2 January 2026 the first run of a new year.
    setLastDate(QStringLiteral("31/12/2025"));
    const QVariant nike =
        addContact(QStringLiteral("Νίκη Α"),
                   {{"NAMEDAY", "Νίκη"}, {"NAMEDAYDATE", QDate(2025, 3, 3)}, {"BIRTHDAY", QDate(1980, 5, 10)}});
    const QVariant george =
        addContact(QStringLiteral("Γιώργος Β"), {{"NAMEDAY", "Γεώργιος*"}, {"NAMEDAYDATE", QDate(2025, 4, 23)}});
    const QVariant nameDayRow = addRow(nike, QStringLiteral("ND"), at(2025, 3, 3));
    const QVariant birthRow = addRow(nike, QStringLiteral("Birth."), at(2025, 5, 10));
    const QVariant georgeRow = addRow(george, QStringLiteral("ND"), at(2025, 4, 23));
    const QVariant appointment = addRow(nike, QStringLiteral("App."), at(2024, 6, 1, 10, 30));
    const QVariantMap appointmentBefore = row("RANDEVU", "APP_AA", appointment);

    runOn(QDate(2026, 1, 2));

    // Fixed dates keep day and month in 2026. Starred lines get this year's date whatever they
    // held before: 6/5/2024 becomes 23/4/2026. The "2025" inside a name is left alone.
    QCOMPARE(readList(),
             QStringList({"Νίκη=3/3/2026", "Θεόδωρος*=28/2/2026", "Γεώργιος*=23/4/2026", "40 Μάρτυρες 2025=9/3/2026"}));
    QCOMPARE(row("EPAFES", "AA", nike).value("NAMEDAYDATE").toDate(), QDate(2026, 3, 3));
    QCOMPARE(row("EPAFES", "AA", george).value("NAMEDAYDATE").toDate(), QDate(2026, 4, 23));
    const QVariantMap nd = row("RANDEVU", "APP_AA", nameDayRow);
    QCOMPARE(nd.value("STARTDATE").toDateTime(), at(2026, 3, 3));
    QCOMPARE(nd.value("ENDDATE").toDateTime(), at(2026, 3, 3));
    // The run rewrites the name-day subject from the new date. The birthday subject becomes the
    // bare type, "Birth.".
    QCOMPARE(nd.value("SUBJECT").toString(), QStringLiteral("Name-day: 3/3/2026"));
    QCOMPARE(row("RANDEVU", "APP_AA", georgeRow).value("STARTDATE").toDateTime(), at(2026, 4, 23));
    const QVariantMap birth = row("RANDEVU", "APP_AA", birthRow);
    QCOMPARE(birth.value("STARTDATE").toDateTime(), at(2026, 5, 10));
    QCOMPARE(birth.value("ENDDATE").toDateTime(), at(2026, 5, 10));
    QCOMPARE(birth.value("SUBJECT").toString(), QStringLiteral("Birth."));
    // Every column of the appointment is unchanged, not just its date.
    QCOMPARE(row("RANDEVU", "APP_AA", appointment), appointmentBefore);

    // Written as d/M/yyyy without leading zeros.
    QCOMPARE(lastDate(), QStringLiteral("2/1/2026"));
    QCOMPARE(m_refreshes, 1);
    QCOMPARE(m_labels, QStringList{kCaption});
    // The window is asked for once, with no names, because 2 January has none in this list.
    QCOMPARE(m_windowNames, QStringList{QString()});
    QVERIFY(m_errors.isEmpty());
}

void TestNameDays::secondRunTheSameDayChangesNothing()
{
    // The dated line for 2/1 becomes today's name once the move carries it to 2026.
    writeList({"Νίκη=3/3/2025", "Θεόδωρος*", "Βασίλειος=2/1/2025"});
    setLastDate(QStringLiteral("30/12/2025"));
    const QVariant nike = addContact(QStringLiteral("Νίκη"), {{"NAMEDAY", "Νίκη"}, {"NAMEDAYDATE", QDate(2025, 3, 3)}});
    // Cancelled and snoozed rows are included so the second run can show it leaves their changed
    // states alone.
    addRow(nike, QStringLiteral("ND"), at(2025, 3, 3), QStringLiteral("CANCELLED"));
    addRow(nike, QStringLiteral("Anniv."), at(2025, 9, 9), QStringLiteral("REMITTED"), at(2025, 9, 10, 8, 0));
    runOn(QDate(2026, 1, 2));
    const QByteArray list = listBytes();
    const QList<QVariantMap> contacts = allRows("EPAFES", "AA");
    const QList<QVariantMap> rows = allRows("RANDEVU", "APP_AA");
    QCOMPARE(m_labels, QStringList{kCaption + " Βασίλειος"});

    m_labels.clear();
    m_refreshes = 0;
    // Same day again: list bytes, both tables and LASTDATE stay as the first run left them, and no
    // refresh follows; the label is still shown.
    runOn(QDate(2026, 1, 2));
    QCOMPARE(listBytes(), list);
    QCOMPARE(allRows("EPAFES", "AA"), contacts);
    QCOMPARE(allRows("RANDEVU", "APP_AA"), rows);
    QCOMPARE(m_labels, QStringList{kCaption + " Βασίλειος"});
    QCOMPARE(m_refreshes, 0);
    QCOMPARE(lastDate(), QStringLiteral("2/1/2026"));
}

void TestNameDays::todaysNames_data()
{
    // Ends up in the settings file as SHOW_WIDGET; the two rows for 28 February show that "0"
    // suppresses the window while the label is still set.
    QTest::addColumn<QString>("showWidget"); // empty: the key is missing
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("window");
    // Both starred names fall on 28 February 2026, so the label lists them in list order.
    QTest::newRow("two-names") << "" << QDate(2026, 2, 28) << kCaption + " Θεόδωρος*, Θεοδώρα*"
                               << QStringList{" Θεόδωρος*, Θεοδώρα*"};
    QTest::newRow("widget-on") << "1" << QDate(2026, 3, 9) << kCaption + " 40 Μάρτυρες" << QStringList{" 40 Μάρτυρες"};
    QTest::newRow("widget-off") << "0" << QDate(2026, 2, 28) << kCaption + " Θεόδωρος*, Θεοδώρα*" << QStringList();
    // 1 March has no name: the label is the bare caption and the window is still asked for, with
    // an empty string.
    QTest::newRow("no-name") << "1" << QDate(2026, 3, 1) << kCaption << QStringList{QString()};
}

void TestNameDays::todaysNames()
{
    QFETCH(QString, showWidget);
    QFETCH(QDate, today);
    QFETCH(QString, label);
    QFETCH(QStringList, window);
    writeList({"Θεόδωρος*", "40 Μάρτυρες=9/3/2026", "Θεοδώρα*", "Κύρα=27/2/2026"});
    // LASTDATE in the same year, so the database is not moved and no refresh is expected.
    setLastDate(QStringLiteral("1/1/2026"));
    if (!showWidget.isEmpty())
        QVERIFY(AppSettings().setValue(SettingsKeys::SHOW_WIDGET, showWidget));
    runOn(today);
    QCOMPARE(m_labels, QStringList{label});
    QCOMPARE(m_windowNames, window);
    QCOMPARE(m_refreshes, 0);
}

void TestNameDays::lastDateMissingOrUnreadable_data()
{
    QTest::addColumn<QString>("value"); // empty: the key is missing
    QTest::newRow("missing") << "";
    QTest::newRow("not-a-date") << "yesterday";
    // Read as d/M/yyyy, "12/31/2026" would mean month 31, so it is unreadable like the other two.
    QTest::newRow("month-first") << "12/31/2026";
}

// The run still completes: same-year run for the database, LASTDATE written, names shown; the list (here as
// installed, in another year) is brought to this year.
void TestNameDays::lastDateMissingOrUnreadable()
{
    QFETCH(QString, value);
    // ISO dates, a starred line and a line with neither star nor date. The expected result
    // rewrites the first three as d/M/yyyy in 2027, keeps the last line as it is, and reports it
    // once.
    writeList({"Βασίλειος=2026-01-01", "Ιωάννης=2026-01-07", "Θεόδωρος*", "Χαλασμένη"});
    if (!value.isEmpty())
        setLastDate(value);
    const QVariant c =
        addContact(QStringLiteral("Βασίλης"),
                   {{"NAMEDAY", "Βασίλειος"}, {"NAMEDAYDATE", QDate(2026, 1, 1)}, {"BIRTHDAY", QDate(1990, 4, 4)}});
    const QVariant birth = addRow(c, QStringLiteral("Birth."), at(2026, 4, 4));
    const QList<QVariantMap> rowsBefore = allRows("RANDEVU", "APP_AA");
    const QList<QVariantMap> contactsBefore = allRows("EPAFES", "AA");

    // 7 January 2027, so the second line is today's name.
    runOn(QDate(2027, 1, 7));

    QCOMPARE(lastDate(), QStringLiteral("7/1/2027"));
    QCOMPARE(readList(), QStringList({"Βασίλειος=1/1/2027", "Ιωάννης=7/1/2027", "Θεόδωρος*=20/3/2027", "Χαλασμένη"}));
    QCOMPARE(m_labels, QStringList{kCaption + " Ιωάννης"});
    QCOMPARE(m_errors.size(), 1); // the line without a date
    // Though LASTDATE can't say which year was last, the database is handled as a same-year run:
    // rows and contacts keep their 2026 dates.
    QCOMPARE(allRows("RANDEVU", "APP_AA"), rowsBefore);
    QCOMPARE(allRows("EPAFES", "AA"), contactsBefore);
    QCOMPARE(m_refreshes, 0);

    // The next day is an ordinary run of the same year.
    m_labels.clear();
    runOn(QDate(2027, 1, 8));
    QCOMPARE(lastDate(), QStringLiteral("8/1/2027"));
    QCOMPARE(m_labels, QStringList{kCaption});
    // The next day's run still leaves the 2026 birthday row where it was.
    QCOMPARE(row("RANDEVU", "APP_AA", birth).value("STARTDATE").toDateTime(), at(2026, 4, 4));
}

// 29 February: a fixed name day and a birthday fall on the 28th in other years and come back in a leap year;
// contacts after them in ONOMA order are moved as well.
void TestNameDays::leapDayNameDayAndBirthdayComeBack()
{
    writeList({"Κασσιανός=29/2/2028", "Κύρα=28/2/2028"});
    setLastDate(QStringLiteral("31/12/2028"));
    const QVariant kas =
        addContact(QStringLiteral("Α Κασσιανός"),
                   {{"NAMEDAY", "Κασσιανός"}, {"NAMEDAYDATE", QDate(2028, 2, 29)}, {"BIRTHDAY", QDate(2000, 2, 29)}});
    const QVariant kyra =
        addContact(QStringLiteral("Β Κύρα"), {{"NAMEDAY", "Κύρα"}, {"NAMEDAYDATE", QDate(2028, 2, 28)}});
    const QVariant other =
        addContact(QStringLiteral("Ω Άλλος"), {{"NAMEDAY", "Χ"}, {"NAMEDAYDATE", QDate(2028, 2, 29)}});
    const QVariant nd = addRow(kas, QStringLiteral("ND"), at(2028, 2, 29));
    const QVariant birth = addRow(kas, QStringLiteral("Birth."), at(2028, 2, 29));

    // kasDay is the expected day in February per year: 28 outside leap years, 29 in 2032. The
    // contact with a name not in the list is expected on 28 February every year, 2032 included.
    const struct {
        int year;
        int kasDay;
    } years[] = {{2029, 28}, {2030, 28}, {2031, 28}, {2032, 29}, {2033, 28}};
    for (const auto &y : years) {
        runOn(QDate(y.year, 1, 3));
        QCOMPARE(lastDate(), QStringLiteral("3/1/%1").arg(y.year));
        QCOMPARE(row("EPAFES", "AA", kas).value("NAMEDAYDATE").toDate(), QDate(y.year, 2, y.kasDay));
        QCOMPARE(row("RANDEVU", "APP_AA", nd).value("STARTDATE").toDateTime(), at(y.year, 2, y.kasDay));
        QCOMPARE(row("RANDEVU", "APP_AA", birth).value("STARTDATE").toDateTime(), at(y.year, 2, y.kasDay));
        QCOMPARE(row("EPAFES", "AA", kyra).value("NAMEDAYDATE").toDate(), QDate(y.year, 2, 28));
        QCOMPARE(row("EPAFES", "AA", other).value("NAMEDAYDATE").toDate(), QDate(y.year, 2, 28));
    }
    QCOMPARE(readList(), QStringList({"Κασσιανός=29/2/2033", "Κύρα=28/2/2033"}));
    m_labels.clear();
    // On 28 February 2033 both list names are shown for that day.
    runOn(QDate(2033, 2, 28));
    QCOMPARE(m_labels, QStringList{kCaption + " Κασσιανός, Κύρα"});
}

void TestNameDays::remindersMoveWithTheirRows()
{
    writeList({"Νίκη=3/3/2025"});
    setLastDate(QStringLiteral("31/12/2025"));
    const QVariant c = addContact(QStringLiteral("Νίκη"), {{"NAMEDAY", "Νίκη"},
                                                           {"NAMEDAYDATE", QDate(2025, 3, 3)},
                                                           {"BIRTHDAY", QDate(1970, 5, 10)},
                                                           {"ANNIVERSARY", QDate(2001, 9, 9)}});
    const QVariant set = addRow(c, QStringLiteral("Birth."), at(2025, 5, 10), QStringLiteral("ISSET"));
    const QVariant snoozed =
        addRow(c, QStringLiteral("Anniv."), at(2025, 9, 9), QStringLiteral("REMITTED"), at(2025, 9, 10, 18, 45));
    const QVariant cancelled = addRow(c, QStringLiteral("ND"), at(2025, 3, 3), QStringLiteral("CANCELLED"));
    // Clears the cancelled row's reminder time and type, so the move has to rebuild them from the
    // new start date.
    Db::exec(conn(), QStringLiteral("UPDATE RANDEVU SET RMDTIME = NULL, RMDTYPE = NULL WHERE APP_AA = :K"),
             {{QStringLiteral("K"), cancelled}});
    // A contact with a birthday whose reminder is ISNOTSET, to show that state is kept.
    const QVariant c2 = addContact(QStringLiteral("Χωρίς υπενθύμιση"), {{"BIRTHDAY", QDate(1975, 7, 7)}});
    const QVariant without = addRow(c2, QStringLiteral("Birth."), at(2025, 7, 7), QStringLiteral("ISNOTSET"));

    runOn(QDate(2026, 1, 2));

    const struct {
        QVariant key;
        QString state;
        QDateTime time;
    } expected[] = {{set, "ISSET", at(2026, 5, 10)},
                    {snoozed, "ISSET", at(2026, 9, 9)},
                    {cancelled, "ISSET", at(2026, 3, 3)},
                    {without, "ISNOTSET", at(2026, 7, 7)}};
    for (const auto &e : expected) {
        const QVariantMap r = row("RANDEVU", "APP_AA", e.key);
        QCOMPARE(r.value("RMDSTATE").toString(), e.state);
        QCOMPARE(r.value("RMDTIME").toDateTime(), e.time);
        QCOMPARE(r.value("STARTDATE").toDateTime(), e.time);
    }
}

void TestNameDays::unreadableDateIsReportedOncePerLine()
{
    // Day 32 and a non-date give two errors, one per line. The readable lines are still used, so 2
    // January finds the last line, and LASTDATE is written anyway.
    writeList({"Α=32/1/2026", "Β=1/1/2026", "Γ=όχι", "Δ=2/1/2026"});
    setLastDate(QStringLiteral("1/1/2026"));
    runOn(QDate(2026, 1, 2));
    QCOMPARE(m_errors, QStringList({TMyThread6::DateErrorText, TMyThread6::DateErrorText}));
    QCOMPARE(TMyThread6::DateErrorText,
             QStringLiteral("Error during converting string to date.\r\nCheck date format in namedays.txt file"));
    QCOMPARE(m_labels, QStringList{kCaption + " Δ"});
    QCOMPARE(lastDate(), QStringLiteral("2/1/2026"));
}

void TestNameDays::unreadableDateInTheNewYearStopsTheRun()
{
    // In a new-year run the unreadable date ends the run without a date error box, as the
    // assertions below show.
    writeList({"Νίκη=3/3/2025", "Θεόδωρος*", "Α=32/1/2025"});
    setLastDate(QStringLiteral("31/12/2025"));
    const QVariant c = addContact(QStringLiteral("Νίκη"), {{"NAMEDAY", "Νίκη"}, {"NAMEDAYDATE", QDate(2025, 3, 3)}});
    runOn(QDate(2026, 1, 2));
    // Only the dates filled in are saved; nothing of the yearly move, no LASTDATE, nothing shown.
    QCOMPARE(readList(), QStringList({"Νίκη=3/3/2025", "Θεόδωρος*=28/2/2026", "Α=32/1/2025"}));
    // The contact's name day is not moved.
    QCOMPARE(row("EPAFES", "AA", c).value("NAMEDAYDATE").toDate(), QDate(2025, 3, 3));
    QCOMPARE(lastDate(), QStringLiteral("31/12/2025"));
    QVERIFY(m_labels.isEmpty());
    QVERIFY(m_windowNames.isEmpty());
    QVERIFY(m_errors.isEmpty());
}

void TestNameDays::databaseFailureKeepsTheOldYear()
{
    writeList({"Νίκη=3/3/2025"});
    setLastDate(QStringLiteral("31/12/2025"));
    const QVariant c = addContact(QStringLiteral("Νίκη"), {{"NAMEDAY", "Νίκη"}, {"NAMEDAYDATE", QDate(2025, 3, 3)}});
    // Without RANDEVU the row step fails after the contacts' step has already run.
    Db::exec(conn(), QStringLiteral("DROP TABLE RANDEVU"));
    runOn(QDate(2026, 1, 2));
    QCOMPARE(lastDate(), QStringLiteral("31/12/2025"));
    // The contacts' step went through before the failure, in the same transaction: nothing of it stays.
    QCOMPARE(row("EPAFES", "AA", c).value("NAMEDAYDATE").toDate(), QDate(2025, 3, 3));
    QVERIFY(m_labels.isEmpty());
}

// An exit that comes while the yearly move is under way stops it at the next row, and nothing of the year is
// moved; the next run moves all of it.
void TestNameDays::stopDuringTheYearlyMoveKeepsTheOldYear()
{
    writeList({"Νίκη=3/3/2025"});
    setLastDate(QStringLiteral("31/12/2025"));
    // Enough contacts that the move is still running when the test sees its first updates and asks
    // it to stop.
    const int contacts = 10000;
    {
        // Each contact with a fixed name day and its name-day row, made in one go by the database.
        QSqlQuery q(Db::database(conn()));
        // One server-side block inserts each contact and its ND row, so setup does not need ten
        // thousand round trips.
        QVERIFY2(q.exec(QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE A INTEGER; BEGIN WHILE (I < %1) DO BEGIN "
                     "INSERT INTO EPAFES (ONOMA, NAMEDAY, NAMEDAYDATE) VALUES ('C' || :I, 'Νίκη', '2025-03-03') "
                     "RETURNING AA INTO :A; "
                     "INSERT INTO RANDEVU (TYPE, CONTCODE, CONTNAME, SUBJECT, STARTDATE, ENDDATE, CRETIME, RMDSTATE, "
                     "RMDTIME) VALUES ('ND', :A, 'x', 's', '2025-03-03', '2025-03-03', '2020-01-01', 'ISSET', "
                     "'2025-03-03'); I = I + 1; END END")
                         .arg(contacts)),
                 qPrintable(q.lastError().text()));
    }
    const auto movedContacts = [this] {
        return Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM EPAFES WHERE NAMEDAYDATE = '2026-03-03'")).toInt();
    };
    const auto movedRows = [this] {
        return Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE STARTDATE >= '2026-01-01'")).toInt();
    };
    // Rows the run's own connection has changed so far, seen through the engine's monitoring tables.
    const auto updatesElsewhere = [this] {
        // CURRENT_CONNECTION excludes the test's own connection, so any count above zero means the
        // run has started updating.
        return Db::scalar(conn(), QStringLiteral("SELECT COALESCE(SUM(R.MON$RECORD_UPDATES), 0) FROM MON$ATTACHMENTS A "
                                                 "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                                                 "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
            .toLongLong();
    };

    Clock::setFixed(QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
    bool ended = false;
    // A QPointer turns null if the run object is destroyed, so the wait below ends whether the run
    // stops early or not.
    QPointer<TMyThread6> run = TMyThread6::Start(this, [&ended] { ended = true; });
    QVERIFY(run);
    QTRY_VERIFY_WITH_TIMEOUT(!run || updatesElsewhere() > 0, 30000);
    // Fails with a message if the move finished before Terminate could be tried, since the test
    // would then prove nothing.
    QVERIFY2(run, "the move ended before it could be stopped");
    // Asked to stop only after updates have been seen, so stopping hits the middle of the move.
    run->Terminate();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    // Not one contact or row moved: the partial updates were all undone.
    QCOMPARE(movedContacts(), 0);
    QCOMPARE(movedRows(), 0);
    QCOMPARE(lastDate(), QStringLiteral("31/12/2025"));
    QCOMPARE(m_refreshes, 0);

    // An ordinary run afterwards moves every contact and row, and writes LASTDATE.
    runOn(QDate(2026, 1, 2));
    QCOMPARE(movedContacts(), contacts);
    QCOMPARE(movedRows(), contacts);
    QCOMPARE(lastDate(), QStringLiteral("2/1/2026"));
}

void TestNameDays::missingListChangesNothing()
{
    // Without a list the run creates none, leaves LASTDATE as it was and shows nothing.
    QFile::remove(Paths::commonFile(QStringLiteral("namedays.txt")));
    setLastDate(QStringLiteral("31/12/2025"));
    runOn(QDate(2026, 1, 2));
    QVERIFY(!QFile::exists(Paths::commonFile(QStringLiteral("namedays.txt"))));
    QCOMPARE(lastDate(), QStringLiteral("31/12/2025"));
    QVERIFY(m_labels.isEmpty());
    QVERIFY(m_windowNames.isEmpty());
}

void TestNameDays::byteOrderMarkKeptOnce()
{
    // Written with a byte-order mark; after the rewrite the expected bytes hold exactly one mark,
    // at the start.
    writeList({"Θεόδωρος*", "Βασίλειος=1/1/2025"}, true);
    setLastDate(QStringLiteral("31/12/2025"));
    runOn(QDate(2026, 2, 28));
    QCOMPARE(listBytes(),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("Θεόδωρος*=28/2/2026\r\nΒασίλειος=1/1/2026\r\n").toUtf8());
    QCOMPARE(m_labels, QStringList{kCaption + " Θεόδωρος*"});
}

// A list that an older program saved in windows-1253 (the installed one, 3,263 lines): one run reads it in the
// code page of the program's Greek, writes it back in UTF-8 with its byte-order mark, and every name is as it
// was.
void TestNameDays::legacyListRewrittenAsUtf8WithEveryNameIntact()
{
    QFile installed(Paths::programFile(QStringLiteral("namedays.txt")));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(installed.readAll());
    // Re-encodes the program's UTF-8 list into windows-1253; hasError would mean some character
    // has no code in that page, which would make the test meaningless.
    QStringEncoder toGreek("windows-1253");
    const QByteArray legacy = toGreek.encode(text);
    QVERIFY(!toGreek.hasError());
    {
        QFile f(Paths::commonFile(QStringLiteral("namedays.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(legacy), legacy.size());
    }
    setLastDate(QStringLiteral("1/1/2026"));
    runOn(QDate(2026, 2, 28));

    // The expected lines come from the source text: split on CRLF, drop the empty last piece, and
    // fill in 2026 dates with the same NameDays::fillInDates, so every line is checked.
    QStringList expected = text.split(QStringLiteral("\r\n"));
    expected.removeLast();
    QCOMPARE(expected.size(), 3263);
    NameDays::fillInDates(expected, 2026);
    QVERIFY(listBytes().startsWith("\xEF\xBB\xBF"));
    QCOMPARE(readList(), expected);
    // No replacement character means every byte was decoded, not patched over.
    QVERIFY(!QString::fromUtf8(listBytes()).contains(QChar::ReplacementCharacter));
    QVERIFY(m_listErrors.isEmpty());
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_labels.size(), 1);
    // 28 February 2026 is the starred name's day, so it appears in the one label shown.
    QVERIFY2(m_labels.first().contains(QStringLiteral(" Θεόδωρος*")), qPrintable(m_labels.first()));

    // Read again, the list is UTF-8 now and stays as it is.
    const QByteArray rewritten = listBytes();
    runOn(QDate(2026, 2, 28));
    QCOMPARE(listBytes(), rewritten);
}

void TestNameDays::listInNoEncodingLeftByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("codePage");
    // "Νίκη=3/3/2026", "Θεόδωρος*", then a line with a byte that windows-1253 leaves undefined.
    const QByteArray greek("\xCD\xDF\xEA\xE7=3/3/2026\r\n\xC8\xE5\xFC\xE4\xF9\xF1\xEF\xF2*\r\n");
    QTest::newRow("windows-1253-AA") << greek + "\xC1\xAA=1/1/2026\r\n"
                                     << "el" << 3 << "windows-1253";
    QTest::newRow("windows-1253-D2") << greek + "\xD2=1/1/2026\r\n"
                                     << "el" << 3 << "windows-1253";
    QTest::newRow("windows-1253-FF") << greek + "\xFF=1/1/2026\r\n"
                                     << "el" << 3 << "windows-1253";
    // The length is given explicitly so the embedded NUL byte is kept inside the array.
    QTest::newRow("nul-in-windows-1252") << QByteArray("A=1/1/2026\r\nB\0=1/1/2026\r\n", 24) << "en" << 2
                                         << "windows-1252";
}

// Text in neither UTF-8 nor the code page of the program's language: the run ends before anything is written,
// and the user is told which line and why.
void TestNameDays::listInNoEncodingLeftByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, language);
    // Picks the code page the run tries after UTF-8, and the one named in the message.
    m_language = language;
    {
        QFile f(Paths::commonFile(QStringLiteral("namedays.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    setLastDate(QStringLiteral("31/12/2025"));
    runOn(QDate(2026, 1, 2));
    // The file is left byte for byte as it was.
    QCOMPARE(listBytes(), bytes);
    QFETCH(int, line);
    QFETCH(QString, codePage);
    QCOMPARE(m_listErrors,
             QStringList{QStringLiteral("The name-day list %1 can't be read: line %2 holds bytes that are text neither "
                                        "in UTF-8 nor in %3. The file was left as it is; save it as UTF-8 to use it.")
                             .arg(Paths::commonFile(QStringLiteral("namedays.txt")), QString::number(line), codePage)});
    QCOMPARE(lastDate(), QStringLiteral("31/12/2025"));
    QVERIFY(m_labels.isEmpty());
    QVERIFY(m_errors.isEmpty());

    // The name-day window's clock tries again every minute: the box is not shown again for the same list.
    runOn(QDate(2026, 1, 2));
    QCOMPARE(listBytes(), bytes);
    QCOMPARE(m_listErrors.size(), 1);
}

void TestNameDays::datesReadWhateverTheSystemsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    // System locales whose own date formats differ; the list's d/M/yyyy must be read the same
    // under each.
    for (const char *name : {"en_US", "de_DE", "sv_SE", "ja_JP"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The list keeps its own d/M/yyyy form when the system's language changes: a same-year run finds today's names
// without the date error, and the first run of the next year moves every line on.
void TestNameDays::datesReadWhateverTheSystemsLanguage()
{
    QFETCH(QString, locale);
    Dates::setLocale(QLocale(locale));
    writeList({"Παϊσία=19/6/2026", "Σπυρίδων=12/12/2026", "Θεόδωρος*"});
    // Written in the form the program itself writes, so the planted value is readable under every
    // locale.
    setLastDate(NameDays::lastDateText(QDate(2026, 6, 1)));
    runOn(QDate(2026, 6, 19));
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_labels, QStringList{kCaption + " Παϊσία"});
    // The starred line gets its 2026 date even on a same-year run.
    QCOMPARE(readList(), QStringList({"Παϊσία=19/6/2026", "Σπυρίδων=12/12/2026", "Θεόδωρος*=28/2/2026"}));

    m_labels.clear();
    runOn(QDate(2027, 1, 2));
    // First run of 2027: dated lines keep day and month, and the starred line is set to 20/3/2027.
    QCOMPARE(readList(), QStringList({"Παϊσία=19/6/2027", "Σπυρίδων=12/12/2027", "Θεόδωρος*=20/3/2027"}));
    QCOMPARE(lastDate(), NameDays::lastDateText(QDate(2027, 1, 2)));
    QVERIFY(m_errors.isEmpty());
}

// A second request while a run waits for the main thread (here inside the error box) joins that run: one run,
// both requesters told of its end.
void TestNameDays::requestDuringARunJoinsIt()
{
    writeList({"Α=όχι", "Β=2/1/2026"});
    setLastDate(QStringLiteral("1/1/2026"));
    Clock::setFixed(at(2026, 1, 2, 9, 0));
    int firstEnded = 0, secondEnded = 0;
    TMyThread6 *joined = nullptr;
    TMyThread6 *first = nullptr;
    // Only the label and date-error hooks are set for this test; the rest stay empty.
    NameDayHooks hooks;
    hooks.setLabel33 = [this](const QString &text) { m_labels << text; };
    // The first line's unreadable date opens this box while the run is still going. A Start from
    // inside it is expected to return that same run.
    hooks.showDateError = [&](const QString &) {
        QVERIFY(TMyThread6::RunUnderWay());
        joined = TMyThread6::Start(this, [&secondEnded] { ++secondEnded; });
    };
    TMyThread6::setHooks(hooks);
    first = TMyThread6::Start(this, [&firstEnded] { ++firstEnded; });
    QVERIFY(first);
    // Each requester's callback runs once, and a single label shows the one run ended.
    QTRY_VERIFY_WITH_TIMEOUT(firstEnded == 1 && secondEnded == 1, 30000);
    QCOMPARE(joined, first);
    QCOMPARE(m_labels, QStringList{kCaption + " Β"});
    // Gives any stray second run time to report, then checks that none did.
    QTest::qWait(100);
    QCOMPARE(firstEnded, 1);
    QCOMPARE(secondEnded, 1);
    QCOMPARE(m_labels.size(), 1);
    // Restores the recording hooks for the tests that follow.
    installRecordingHooks();
}

// A core application without widgets; the hooks stand in for the main window.
QTEST_GUILESS_MAIN(TestNameDays)
#include "tst_namedays.moc"
