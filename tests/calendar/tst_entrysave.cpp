// "Save and close" without the window, on a real database file: the checks of the editor's values, the rows
// of an entry and of a series (new, saved again whole, one occurrence alone), the one transaction that stores
// all or nothing, and contact notes.

#include "calendar/entrysave.h"

#include "app/localization.h"
#include "calendar/randevustore.h"
#include "calendar/seriesexpansion.h"
#include "contacts/contactstore.h"
#include "data/database.h"
#include "testdb.h"

#include <QTest>

#include <memory>

using namespace EntrySave;
using Randevu::Row;

namespace {

// The milliseconds matter: stored creation times keep the seconds, 17:34:57, and note times keep
// only the minute, 17:34.
const QDateTime kNow(QDate(2026, 2, 20), QTime(17, 34, 57, 885));

// Times are compared to the minute; seconds play no part in the start lists below.
QString day(const QDateTime &value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QStringList starts(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << day(r.startDate);
    return out;
}

// A new appointment from 10:15 to 10:30 on 2 March 2026 with contact 1, as the window fills it.
Form appointmentForm(qint64 contact)
{
    Form f;
    f.mode = NewAppointment;
    f.withContact = true;
    f.contCode = contact;
    f.contName = QStringLiteral("Ελένη & Σία");
    f.subject = QStringLiteral("Meeting");
    f.notes = QByteArrayLiteral("<html><body>Notes</body></html>");
    f.startDate = f.endDate = QDate(2026, 3, 2);
    f.startHour = QStringLiteral("10:15");
    f.endHour = QStringLiteral("10:30");
    f.sound = QStringLiteral("/usr/share/melvaro/notify.wav");
    return f;
}

// times counts repetitions after the first row: Day, step 1, times 3 gives four rows. weekdays is
// filled only for weekly series.
Form repeating(Form f, Randevu::RecurrenceUnit unit, int step, int times, QList<int> weekdays = {})
{
    f.repeat = true;
    f.recurrenceUnit = int(unit);
    f.step = step;
    f.times = times;
    f.weekdays = std::move(weekdays);
    return f;
}

// The window's form for a stored series opened whole, from its first row.
Form wholeSeriesForm(const Row &first, const QList<Row> &series)
{
    Form f = appointmentForm(first.contCode.value_or(0));
    f.mode = StoredEntry;
    f.wholeSeries = true;
    f.withContact = first.isAppointment();
    f.contName = first.contName;
    f.subject = first.subject;
    f.seriesDate = first.startDate.date();
    f.seriesStartHour = first.startDate.toString(QStringLiteral("HH:mm"));
    f.seriesEndHour = first.endDate.toString(QStringLiteral("HH:mm"));
    f.durationItem = Series::durationItem(first.startDate, first.endDate).value_or(-1);
    f.keptDuration = Series::secondsBetween(first.startDate, first.endDate);
    f.repeat = true;
    f.recurrenceUnit = int(*Randevu::recurrenceUnit(first.recurr));
    f.step = first.recurrNmbr;
    f.times = first.recurrTimes;
    QList<QDateTime> later;
    for (const Row &r : series.mid(1))
        later << r.startDate;
    f.weekdays = Series::weekdaysOf(later);
    return f;
}

} // namespace

// init gives each test a fresh database, English texts and one new contact, whose key goes to
// m_contact. cleanup destroys the database.
class TestEntrySave : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusedForms_data();
    void refusedForms();
    void acceptedForms_data();
    void acceptedForms();
    void dailySeriesIsOneCreationTime();
    void reminderOfEveryOccurrenceFromItsOwnStart();
    void wholeSeriesSavedWithFewerTimes();
    void weeklySeriesSavedUnchangedKeepsItsRows();
    void keptLengthOfAnOvernightSeries();
    void occurrenceEditedAlone();
    void entryMadePeriodicKeepsItsCreationTime();
    void celebrationRowSavedAsATask();
    void entryGoneMeanwhile();
    void failingOccurrenceStoresNothing();
    void notes();

private:
    QString conn() const { return m_db->connectionName(); }
    Row storeNew(const Form &form);
    QList<Row> all() const;

    std::unique_ptr<TestDb> m_db;
    qint64 m_contact = 0;
};

void TestEntrySave::init()
{
    m_db = std::make_unique<TestDb>();
    // Refusal messages are compared to L10n::englishText, so the language has to be English before
    // any plan runs.
    L10n::resetToEnglish();
    m_contact = ContactStore(conn()).insertContact({{QStringLiteral("ONOMA"), QStringLiteral("Ελένη & Σία")}});
}

void TestEntrySave::cleanup() { m_db.reset(); }

// Plans a new entry at kNow and stores it. The key store returns is the first row's, and that row
// is read back. A refusal calls qFatal, which ends the whole run, not just this test.
Row TestEntrySave::storeNew(const Form &form)
{
    const Checked checked = plan(form, std::nullopt, kNow);
    if (!checked.plan)
        qFatal("refused: %s", qPrintable(checked.error));
    return *Randevu::RandevuStore(conn()).row(store(conn(), *checked.plan));
}

QList<Row> TestEntrySave::all() const
{
    // Ordering by start date, then APP_AA, puts a series' rows in date order.
    return Randevu::RandevuStore(conn()).rows(
        {QStringLiteral("SELECT * FROM RANDEVU ORDER BY STARTDATE, APP_AA"), {}});
}

void TestEntrySave::refusedForms_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("message");
    using U = Randevu::RecurrenceUnit;
    const Form base = appointmentForm(1);
    const QString tooLong = L10n::englishText(L10n::Key::form11gradbutton1clickshowmessage);
    const QString endFirst = L10n::englishText(L10n::Key::form11combobox1changeshowmessage);

    Form twoDays = base;
    twoDays.endDate = QDate(2026, 3, 4);
    // Each occurrence lasts two days while a daily series repeats every day, so the length is
    // refused as too long.
    QTest::newRow("two-days-every-day") << repeating(twoDays, U::Day, 1, 3) << tooLong;
    Form noHour = base;
    noHour.endHour.clear();
    // An empty end hour is reported through notATime with the empty text.
    QTest::newRow("end-hour-without-selection") << noHour << notATime(QString());
    Form badDate = base;
    badDate.startDate = QDate();
    QTest::newRow("unreadable-start-date") << badDate << notADate(QString());
    Form endBefore = base;
    endBefore.endHour = QStringLiteral("10:00");
    QTest::newRow("end-hour-before-start") << endBefore << endFirst;
    Form endDayBefore = base;
    endDayBefore.endDate = QDate(2026, 3, 1);
    endDayBefore.endHour = QStringLiteral("20:45");
    // The end day lies before the start day, so the end counts as first even though 20:45 is later
    // than 10:15.
    QTest::newRow("end-day-before-start-later-hour") << endDayBefore << endFirst;
    Form typedTime = base;
    typedTime.reminder = Reminder::At;
    typedTime.reminderDate = QDate(2026, 3, 2);
    typedTime.reminderTime = QStringLiteral("25:99");
    // The refusal quotes the typed text "25:99" back to the user.
    QTest::newRow("remind-at-typed-no-time") << typedTime << notATime(QStringLiteral("25:99"));
    Form noReminderDate = typedTime;
    noReminderDate.reminderDate = QDate();
    noReminderDate.reminderTime = QStringLiteral("10:00");
    QTest::newRow("remind-at-without-date") << noReminderDate << notADate(QString());
    Form noUnit = repeating(base, U::Day, 1, 3);
    noUnit.recurrenceUnit = -1;
    QTest::newRow("repeat-without-unit") << noUnit << L10n::englishText(L10n::Key::form11unitnotchosen);
    Form noDuration = base;
    noDuration.mode = StoredEntry;
    noDuration.wholeSeries = true;
    noDuration.seriesDate = QDate(2026, 3, 2);
    noDuration.seriesStartHour = QStringLiteral("10:15");
    noDuration.seriesEndHour = QStringLiteral("10:30");
    noDuration.recurrenceUnit = int(U::Day);
    // appointmentForm never sets durationItem, so a whole-series save finds no duration chosen.
    QTest::newRow("whole-series-without-duration")
        << noDuration << L10n::englishText(L10n::Key::form11durationnotchosen);
    Form oneWeekHour = noDuration;
    oneWeekHour.durationItem = Series::OneWeek;
    oneWeekHour.recurrenceUnit = int(U::Week);
    oneWeekHour.seriesEndHour = QStringLiteral("11:15");
    // One week plus one hour, from 10:15 to 11:15 a week later, is longer than the weekly step.
    QTest::newRow("whole-series-one-week-and-an-hour-weekly") << oneWeekHour << tooLong;
}

void TestEntrySave::refusedForms()
{
    QFETCH(Form, form);
    QFETCH(QString, message);
    Row loaded;
    loaded.appAa = 1;
    loaded.type = Randevu::TypeAppointment;
    loaded.sn = 1;
    // A minimal loaded row, key 1 and sn 1, is passed only for StoredEntry forms; new forms are
    // planned with no row.
    const Checked checked = plan(form, form.mode == StoredEntry ? std::optional<Row>(loaded) : std::nullopt, kNow);
    QVERIFY(!checked.plan);
    QCOMPARE(checked.error, message);
}

void TestEntrySave::acceptedForms_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("rows");
    using U = Randevu::RecurrenceUnit;
    Form twoDays = appointmentForm(1);
    twoDays.endDate = QDate(2026, 3, 4);
    // A two-day appointment fits inside a weekly step. Weekday 1 with times 1 gives the first row
    // plus one more.
    QTest::newRow("two-days-every-week") << repeating(twoDays, U::Week, 1, 1, {1}) << 2;
    Form laterDayEarlierHour = appointmentForm(1);
    laterDayEarlierHour.endDate = QDate(2026, 3, 3);
    laterDayEarlierHour.endHour = QStringLiteral("09:00");
    // Ending 3 March 09:00 is still after 2 March 10:15, so the earlier hour on a later day is
    // allowed.
    QTest::newRow("later-day-earlier-hour") << laterDayEarlierHour << 1;
    Form end21 = appointmentForm(1);
    end21.startHour = QStringLiteral("20:45");
    end21.endHour = QStringLiteral("21:00");
    QTest::newRow("start-20:45-end-21:00") << end21 << 1;
    Form remindAt = appointmentForm(1);
    remindAt.reminder = Reminder::At;
    remindAt.reminderDate = QDate(2026, 3, 1);
    remindAt.reminderTime = QStringLiteral("9:07");
    // A one-digit hour such as "9:07" is a readable time.
    QTest::newRow("remind-at-typed-minute") << remindAt << 1;
}

void TestEntrySave::acceptedForms()
{
    QFETCH(Form, form);
    QFETCH(int, rows);
    const Checked checked = plan(form, std::nullopt, kNow);
    QVERIFY2(checked.plan, qPrintable(checked.error));
    // Row count is the first row plus every further row the plan holds.
    QCOMPARE(1 + checked.plan->further.size(), rows);
}

// One daily series is written as four rows. Each has its sequence number 1 to 4, the same creation
// time cut to the second, 900 s (10:15 to 10:30), and the English recurrence text "Day(s)".
void TestEntrySave::dailySeriesIsOneCreationTime()
{
    (void)storeNew(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Day, 1, 3));
    const QList<Row> rows = all();
    QCOMPARE(starts(rows), (QStringList{"2026-03-02 10:15", "2026-03-03 10:15", "2026-03-04 10:15",
                                        "2026-03-05 10:15"}));
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        QCOMPARE(r.sn, std::optional<int>(i + 1));
        QCOMPARE(r.creTime, QDateTime(QDate(2026, 2, 20), QTime(17, 34, 57)));
        QCOMPARE(r.endDate, r.startDate.addSecs(900));
        QCOMPARE(r.type, Randevu::TypeAppointment);
        QCOMPARE(r.contCode, std::optional<qint64>(m_contact));
        QCOMPARE(r.contName, QStringLiteral("Ελένη & Σία"));
        QCOMPARE(r.recurr, QStringLiteral("Day(s)"));
        QCOMPARE(r.recurrNmbr, 1);
        QCOMPARE(r.recurrTimes, 3);
        QCOMPARE(r.rmdState, Randevu::ReminderNotSet);
        // Without a reminder the reminder time holds zeroDateTime, not a null value.
        QCOMPARE(r.rmdTime, Randevu::zeroDateTime());
        QCOMPARE(r.appNotes, QByteArrayLiteral("<html><body>Notes</body></html>"));
    }
}

// Monthly from 31 January: February has no 31st, so it falls on the 28th, and March then follows
// from there, also on the 28th. Each reminder is its own start minus 2 × 3600 = 7200 s.
void TestEntrySave::reminderOfEveryOccurrenceFromItsOwnStart()
{
    Form f = repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Month, 1, 2);
    // Without a contact the entry is stored as a task, and its contact code is empty.
    f.withContact = false; // a task
    f.startDate = f.endDate = QDate(2026, 1, 31);
    f.reminder = Reminder::Before;
    f.reminderAmount = 2;
    f.reminderUnit = int(Randevu::ReminderUnit::Hours);
    (void)storeNew(f);
    const QList<Row> rows = all();
    QCOMPARE(starts(rows), (QStringList{"2026-01-31 10:15", "2026-02-28 10:15", "2026-03-28 10:15"}));
    for (const Row &r : rows) {
        QCOMPARE(r.type, Randevu::TypeTask);
        QCOMPARE(r.contCode, std::nullopt);
        QCOMPARE(r.rmdState, Randevu::ReminderSet);
        QCOMPARE(r.rmdType, QStringLiteral("Hours"));
        QCOMPARE(r.rmdNmbr, 2);
        QCOMPARE(r.rmdTime, r.startDate.addSecs(-7200));
    }
}

// Saving the whole series at a later time with times lowered from 4 to 2 leaves three rows. The
// first row keeps its key, every row keeps the original creation time and gets sn renumbered 1 to
// 3.
void TestEntrySave::wholeSeriesSavedWithFewerTimes()
{
    const Row first = storeNew(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Day, 1, 4));
    Randevu::RandevuStore rows(conn());
    QCOMPARE(rows.series(first).size(), 5);
    Form f = wholeSeriesForm(first, rows.series(first));
    f.times = 2;
    f.subject = QStringLiteral("Moved");
    const Checked checked = plan(f, first, kNow.addDays(3));
    QVERIFY2(checked.plan, qPrintable(checked.error));
    QCOMPARE(store(conn(), *checked.plan), first.appAa);
    const QList<Row> after = all();
    QCOMPARE(starts(after), (QStringList{"2026-03-02 10:15", "2026-03-03 10:15", "2026-03-04 10:15"}));
    QCOMPARE(after.first().appAa, first.appAa);
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).sn, std::optional<int>(i + 1));
        QCOMPARE(after.at(i).creTime, first.creTime);
        QCOMPARE(after.at(i).subject, QStringLiteral("Moved"));
        QCOMPARE(after.at(i).recurrTimes, 2);
    }
}

void TestEntrySave::weeklySeriesSavedUnchangedKeepsItsRows()
{
    // Starting Wednesday 4 March with weekdays 1, 3 and 5 gives five rows, listed below.
    Form f = repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Week, 1, 1, {1, 3, 5});
    f.startDate = f.endDate = QDate(2026, 3, 4);
    const Row first = storeNew(f);
    const QStringList before = starts(all());
    QCOMPARE(before, (QStringList{"2026-03-04 10:15", "2026-03-06 10:15", "2026-03-09 10:15", "2026-03-11 10:15",
                                  "2026-03-13 10:15"}));
    Randevu::RandevuStore rows(conn());
    const Checked checked = plan(wholeSeriesForm(first, rows.series(first)), first, kNow);
    QVERIFY2(checked.plan, qPrintable(checked.error));
    (void)store(conn(), *checked.plan);
    // A whole-series save with nothing changed has to reproduce the same start list, weekdays
    // included.
    QCOMPARE(starts(all()), before);
}

void TestEntrySave::keptLengthOfAnOvernightSeries()
{
    // 20:00 to 09:00 the next day: the list shows "<1 day", yet a save that leaves it alone keeps 13 hours.
    Form f = repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Week, 1, 1, {1});
    f.startHour = QStringLiteral("20:00");
    f.endDate = QDate(2026, 3, 3);
    f.endHour = QStringLiteral("09:00");
    const Row first = storeNew(f);
    Randevu::RandevuStore rows(conn());
    Form whole = wholeSeriesForm(first, rows.series(first));
    // 13 hours fits no list item but "less than a day"; keptDuration still carries the exact
    // seconds.
    QCOMPARE(whole.durationItem, int(Series::LessThanADay));
    QVERIFY(plan(whole, first, kNow).plan);
    (void)store(conn(), *plan(whole, first, kNow).plan);
    for (const Row &r : all())
        QCOMPARE(r.endDate, r.startDate.addSecs(13 * 3600));

    // Once the user chooses from the list, the list's length counts.
    whole.keptDuration.reset();
    (void)store(conn(), *plan(whole, first, kNow).plan);
    for (const Row &r : all())
        QCOMPARE(r.endDate, r.startDate.addSecs(11 * 3600));
}

// Editing one occurrence alone changes only that row's subject and times. Its sn, creation time
// and recurrence fields stay, the series keeps four rows, and the first row still says "Meeting".
void TestEntrySave::occurrenceEditedAlone()
{
    (void)storeNew(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Day, 1, 3));
    const Row third = all().at(2);
    Form f = appointmentForm(m_contact);
    f.mode = StoredEntry;
    f.occurrence = true;
    f.subject = QStringLiteral("Only this one");
    f.startDate = f.endDate = QDate(2026, 3, 10);
    f.startHour = QStringLiteral("12:00");
    f.endHour = QStringLiteral("13:00");
    (void)store(conn(), *plan(f, third, kNow.addDays(1)).plan);
    const Row after = *Randevu::RandevuStore(conn()).row(third.appAa);
    QCOMPARE(after.subject, QStringLiteral("Only this one"));
    QCOMPARE(day(after.startDate), QStringLiteral("2026-03-10 12:00"));
    QCOMPARE(after.sn, third.sn);
    QCOMPARE(after.creTime, third.creTime);
    QCOMPARE(after.recurr, third.recurr);
    QCOMPARE(after.recurrNmbr, third.recurrNmbr);
    QCOMPARE(after.recurrTimes, third.recurrTimes);
    QCOMPARE(all().size(), 4);
    QCOMPARE(all().first().subject, QStringLiteral("Meeting"));
}

// A single entry made yearly keeps its key as the first row. The new row gets sn 2 and the
// original creation time, not the later save time.
void TestEntrySave::entryMadePeriodicKeepsItsCreationTime()
{
    const Row single = storeNew(appointmentForm(m_contact));
    Form f = repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Year, 1, 1);
    f.mode = StoredEntry;
    (void)store(conn(), *plan(f, single, kNow.addDays(5)).plan);
    const QList<Row> rows = all();
    QCOMPARE(starts(rows), (QStringList{"2026-03-02 10:15", "2027-03-02 10:15"}));
    QCOMPARE(rows.at(0).appAa, single.appAa);
    QCOMPARE(rows.at(1).creTime, single.creTime);
    QCOMPARE(rows.at(1).sn, std::optional<int>(2));
}

// A birthday row edited without a contact keeps its birthday type and its contact; only the
// subject changes.
void TestEntrySave::celebrationRowSavedAsATask()
{
    Randevu::RandevuStore rows(conn());
    const qint64 key = rows.insertCelebration(
        {m_contact, QStringLiteral("Ελένη & Σία"), Randevu::TypeBirthday, QDate(2026, 4, 4), true, "Birthday: 4/4"});
    const Row loaded = *rows.row(key);
    Form f = appointmentForm(m_contact);
    f.mode = StoredEntry;
    f.withContact = false;
    f.subject = QStringLiteral("Birthday party");
    (void)store(conn(), *plan(f, loaded, kNow).plan);
    const Row after = *rows.row(key);
    QCOMPARE(after.subject, QStringLiteral("Birthday party"));
    QCOMPARE(after.type, Randevu::TypeBirthday);
    QCOMPARE(after.contCode, std::optional<qint64>(m_contact));
}

// The first row is deleted after the form was built. store then throws with the entry-gone text
// and the remaining rows stay as they were. Planning a stored entry with no loaded row gives the
// same message.
void TestEntrySave::entryGoneMeanwhile()
{
    const Row first = storeNew(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Day, 1, 2));
    Randevu::RandevuStore rows(conn());
    const Form f = wholeSeriesForm(first, rows.series(first));
    (void)rows.deleteEntries({first.appAa});
    const QStringList before = starts(all());
    try {
        (void)store(conn(), *plan(f, first, kNow).plan);
        QFAIL("a save over a deleted row passed");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), L10n::englishText(L10n::Key::form11entrygone));
    }
    QCOMPARE(starts(all()), before);
    QCOMPARE(plan(f, std::nullopt, kNow).error, L10n::englishText(L10n::Key::form11entrygone));
}

// The trigger rejects inserting any row with SN 3. Because the whole-series save stores in one
// transaction, the refusal leaves the starts and the old subject "Meeting" on every row. A new
// series that reaches a third row stores none of its rows.
void TestEntrySave::failingOccurrenceStoresNothing()
{
    const Row first = storeNew(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Day, 1, 4));
    const QList<Row> before = all();
    // Another program's rule that refuses the third occurrence of any save.
    Db::exec(conn(), QStringLiteral("CREATE EXCEPTION NO_THIRD 'The third occurrence is refused'"));
    Db::exec(conn(), QStringLiteral("CREATE TRIGGER REFUSE_THIRD FOR RANDEVU BEFORE INSERT AS BEGIN "
                                    "IF (NEW.SN = 3) THEN EXCEPTION NO_THIRD; END"));

    Form again = wholeSeriesForm(first, Randevu::RandevuStore(conn()).series(first));
    again.subject = QStringLiteral("Half written");
    QVERIFY_THROWS_EXCEPTION(DbError, store(conn(), *plan(again, first, kNow).plan));
    const QList<Row> after = all();
    QCOMPARE(starts(after), starts(before));
    for (const Row &r : after)
        QCOMPARE(r.subject, QStringLiteral("Meeting"));

    QVERIFY_THROWS_EXCEPTION(
        DbError, store(conn(), *plan(repeating(appointmentForm(m_contact), Randevu::RecurrenceUnit::Week, 1, 3, {4}),
                                      std::nullopt, kNow.addSecs(1))
                                    .plan));
    QCOMPARE(all().size(), before.size());
}

// insertNote returns the file key. The creation time is kept to the minute, and comments come back
// as a value read through toString.
void TestEntrySave::notes()
{
    ContactStore contacts(conn());
    const qint64 key =
        insertNote(conn(), m_contact, QStringLiteral("Call back"), QByteArrayLiteral("<p>first</p>"), kNow);
    const ContactFile note = contacts.file(key);
    QCOMPARE(note.contact, m_contact);
    QCOMPARE(note.kind, FileKind::Note);
    QCOMPARE(note.comments.toString(), QStringLiteral("Call back"));
    QCOMPARE(note.created, QDateTime(QDate(2026, 2, 20), QTime(17, 34)));
    QCOMPARE(contacts.fileContent(key), QByteArrayLiteral("<p>first</p>"));

    updateNote(conn(), key, QStringLiteral("Called"), QByteArrayLiteral("<p>second</p>"));
    QCOMPARE(contacts.file(key).comments.toString(), QStringLiteral("Called"));
    QCOMPARE(contacts.fileContent(key), QByteArrayLiteral("<p>second</p>"));

    // The note's contents gone: the comments stay as they were.
    Db::exec(conn(), QStringLiteral("DELETE FROM FILESCONT WHERE AA = :A"), {{QStringLiteral("A"), key}});
    // With the contents row gone the update throws, and the comments are not changed either.
    QVERIFY_THROWS_EXCEPTION(DbError, updateNote(conn(), key, QStringLiteral("Lost"), QByteArrayLiteral("x")));
    QCOMPARE(contacts.file(key).comments.toString(), QStringLiteral("Called"));

    contacts.removeFile(key);
    try {
        updateNote(conn(), key, QStringLiteral("Gone"), QByteArrayLiteral("x"));
        QFAIL("a deleted note was saved");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), L10n::englishText(L10n::Key::form11notegone));
    }

    // The file count before and after shows that a note for a missing contact adds no FILES row.
    const int files = Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM FILES")).toInt();
    try {
        (void)insertNote(conn(), m_contact + 100, QStringLiteral("Nobody"), QByteArrayLiteral("x"), kNow);
        QFAIL("a note of a missing contact was saved");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), L10n::englishText(L10n::Key::form11contactgone));
    }
    QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM FILES")).toInt(), files);
}

QTEST_GUILESS_MAIN(TestEntrySave)
#include "tst_entrysave.moc"
