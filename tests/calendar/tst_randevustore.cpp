// The calendar table on a real database file: series by creation time, timestamp precision, the zero
// date-time, unit texts across languages, the editor's row statements, the lists and the reminder outcomes.

#include "calendar/randevustore.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "testdb.h"

#include <QTest>

#include <memory>

using namespace Randevu;

// Registers both enums with Qt's meta-type system, so the data columns of list_data and
// listAsTheCastFormsSelect_data can hold ListRange and ListKind values and QFETCH can read them
// back.
Q_DECLARE_METATYPE(Randevu::ListRange)
Q_DECLARE_METATYPE(Randevu::ListKind)

namespace {

// Builds a local date-time from its parts; hour, minute, second and millisecond default to zero,
// so at(2025, 6, 2) is midnight. Tests that check truncation to the second or the minute pass
// milliseconds on purpose.
QDateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

// An appointment for contact code 7 with occurrence number 1, no reminder and the zero date-time
// as its reminder time. Rows built without a creation time all share the 9:00:00 moment, so they
// fall in the same creation second.
Row appointment(const QString &subject, const QDateTime &start, const QDateTime &end,
                const QDateTime &created = at(2025, 3, 1, 9, 0, 0)) {
    Row r;
    r.type = TypeAppointment;
    r.contCode = 7;
    r.contName = QStringLiteral("Μαρία Παπαδοπούλου");
    r.subject = subject;
    r.startDate = start;
    r.endDate = end;
    r.creTime = created;
    r.sn = 1;
    r.rmdState = ReminderNotSet;
    r.rmdTime = zeroDateTime();
    return r;
}

// A task is the appointment row with its kind switched and an end 900 seconds, or 15 minutes,
// after its start. It still carries contact code 7 and a contact name, which the store is checked
// to drop when it writes a task.
Row task(const QString &subject, const QDateTime &start, const QDateTime &created = at(2025, 3, 1, 9, 0, 0)) {
    Row r = appointment(subject, start, start.addSecs(900), created);
    r.type = TypeTask;
    return r;
}

// Keeps the order in which the store returned the rows, so comparisons against a literal list also
// check ordering.
QStringList subjects(const QList<Row> &rows) {
    QStringList out;
    for (const Row &r : rows)
        out << r.subject;
    return out;
}

} // namespace

// Every test runs against its own database and store, both built in init and dropped in cleanup.
// Any clock or language a test fixes is undone in cleanup.
class TestRandevuStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void seriesFoundByCreationTimeWrittenNow();
    void timestampsKeepTheirPrecision();
    void zeroDateTime();
    void unitTextsOfASwitchedLanguage_data();
    void unitTextsOfASwitchedLanguage();
    void unitTextsThatNameNoUnit();
    void insertWritesTheKindsColumns();
    void updateFindsTheLoadedRow();
    void seriesSavedAgainKeepsItsFirstRow();
    void deletesByKeyAndBySeries();
    void list_data();
    void list();
    void listAsTheCastFormsSelect_data();
    void listAsTheCastFormsSelect();
    void search_data();
    void search();
    void reminderOutcomesAndScan();
    void celebrationRows();
    void contactAppointments();

private:
    int count(const QString &where, const QVariantMap &values = {}) const;
    QString conn() const { return m_db->connectionName(); }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<RandevuStore> m_store;
};

// Runs before each test function. The store is bound only by the connection name of the fresh
// database, and English is loaded so unitText yields English texts unless a test loads another
// language.
void TestRandevuStore::init() {
    m_db = std::make_unique<TestDb>();
    m_store = std::make_unique<RandevuStore>(m_db->connectionName());
    L10n::resetToEnglish();
}

// An invalid QDateTime given to setFixed lets the clock run again. The store is dropped before the
// database whose connection it names.
void TestRandevuStore::cleanup() {
    Clock::setFixed(QDateTime());
    L10n::resetToEnglish();
    m_store.reset();
    m_db.reset();
}

// Counts RANDEVU rows through a raw SQL condition with named bind values; for example, count("1 =
// 1") counts every row in the table.
int TestRandevuStore::count(const QString &where, const QVariantMap &values) const {
    return Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE ") + where, values).toInt();
}

void TestRandevuStore::seriesFoundByCreationTimeWrittenNow() {
    // The clock as it runs, milliseconds and all: the series must still be found by that same moment.
    const QDateTime now = Clock::now();
    // Inserts the occurrences in the order 3, 2, 1, so the ascending order checked below cannot
    // come from insertion order. All three carry the same creation moment, milliseconds included.
    for (int k = 3; k >= 1; --k) {
        Row r =
            appointment(QStringLiteral("Occurrence %1").arg(k), at(2025, 6, k, 10, 15), at(2025, 6, k, 10, 30), now);
        r.sn = k;
        // The recurrence text of the language loaded at the moment, English here because of init.
        r.recurr = unitText(RecurrenceUnit::Day);
        (void)m_store->insertEntry(r);
    }
    (void)m_store->insertEntry(
        appointment(QStringLiteral("A second later"), at(2025, 6, 1, 9), at(2025, 6, 1, 10), now.addSecs(1)));

    // The lookup moment still holds its milliseconds. The row "A second later" differs only by one
    // second of creation time, and it is excluded.
    const QList<Row> series = m_store->series(now);
    QCOMPARE(subjects(series), QStringList({"Occurrence 1", "Occurrence 2", "Occurrence 3"}));
    // Each stored creation time is the moment cut to the whole second, so 10:15:42.678 is read
    // back as 10:15:42.
    for (const Row &r : series)
        QCOMPARE(r.creTime, toSecond(now));
    // The same rows by the literal form "m/d/yyyy hh:nn:ss" inside a cast, as other statements write it.
    QCOMPARE(
        count(
            QStringLiteral("CAST(CRETIME AS TIMESTAMP) = CAST('%1' AS TIMESTAMP)").arg(Dates::sqlDateTimeSeconds(now))),
        3);

    // A row that an older writer stored with a fraction of a second still belongs to its series.
    Db::exec(conn(),
             QStringLiteral("INSERT INTO RANDEVU (TYPE, SUBJECT, CRETIME, STARTDATE, SN) VALUES "
                            "('App.', 'Stored with milliseconds', :C, :S, 4)"),
             {{"C", toSecond(now).addMSecs(640)}, {"S", at(2025, 6, 4, 10, 15)}});
    // Removing the milliseconds from the lookup moment still finds the raw row stored at that
    // second plus 640 ms. That gives 4 rows, the three occurrences and the raw row, so series
    // matches by whole second rather than by the exact timestamp.
    QCOMPARE(m_store->series(now.addMSecs(-now.time().msec())).size(), 4);
}

// Creation time is kept to the second, while start, end and reminder times are kept to the minute.
// For example, 10:15:42.123 becomes 10:15 and 11:00:59.999 becomes 11:00, not 11:01, so the value
// is cut rather than rounded.
void TestRandevuStore::timestampsKeepTheirPrecision() {
    Row r = appointment(QStringLiteral("Precision"), at(2025, 6, 2, 10, 15, 42, 123), at(2025, 6, 2, 11, 0, 59, 999),
                        at(2025, 6, 1, 8, 30, 17, 456));
    r.rmdState = ReminderSet;
    r.rmdTime = at(2025, 6, 2, 9, 45, 30, 1);
    // row() returns an optional-like value that is dereferenced here; the tests later use its
    // falsy state for a deleted key.
    const qint64 key = m_store->insertEntry(r);
    const Row back = *m_store->row(key);
    QCOMPARE(back.creTime, at(2025, 6, 1, 8, 30, 17));
    QCOMPARE(back.startDate, at(2025, 6, 2, 10, 15));
    QCOMPARE(back.endDate, at(2025, 6, 2, 11, 0));
    QCOMPARE(back.rmdTime, at(2025, 6, 2, 9, 45));

    Row moved = back;
    moved.startDate = at(2025, 6, 3, 12, 0, 30, 5);
    // updateEntry takes the edited row and the row as loaded, and returns the number of rows it
    // changed. An update cuts the start to the minute just as an insert does: 12:00:30.005 becomes
    // 12:00.
    QCOMPARE(m_store->updateEntry(moved, back), 1);
    QCOMPARE(m_store->row(key)->startDate, at(2025, 6, 3, 12, 0));
}

void TestRandevuStore::zeroDateTime() {
    // The zero date-time is midnight of 30 December 1899.
    QCOMPARE(Randevu::zeroDateTime(), at(1899, 12, 30));
    const qint64 key =
        m_store->insertEntry(appointment(QStringLiteral("No reminder"), at(2025, 6, 2, 10), at(2025, 6, 2, 11)));
    // Written as the value itself, so that the literal form finds it too.
    QCOMPARE(count(QStringLiteral("APP_AA = :K AND RMDTIME = CAST('12/30/1899 00:00' AS TIMESTAMP)"), {{"K", key}}), 1);
    // The stored zero value reads back unchanged, as a real date rather than an invalid QDateTime.
    QCOMPARE(m_store->row(key)->rmdTime, at(1899, 12, 30));

    // Timestamps that were never written, and a cancelled reminder, read as the zero date-time as well.
    const qint64 bare =
        Db::insertReturning(conn(), QStringLiteral("INSERT INTO RANDEVU (TYPE) VALUES ('Task') RETURNING APP_AA"))
            .toLongLong();
    // The row was inserted with only TYPE set, so every other column is NULL.
    const Row empty = *m_store->row(bare);
    QCOMPARE(empty.startDate, at(1899, 12, 30));
    QCOMPARE(empty.creTime, at(1899, 12, 30));
    QCOMPARE(empty.rmdTime, at(1899, 12, 30));
    // NULL integer columns read differently by field: contCode and sn stay empty optionals, while
    // recurrNmbr reads as 0.
    QCOMPARE(empty.contCode, std::nullopt);
    QCOMPARE(empty.sn, std::nullopt);
    QCOMPARE(empty.recurrNmbr, 0);
    // With no recurrence written, the row does not count as periodic.
    QVERIFY(!empty.isPeriodic());
}

// Each row gives the language of saving and the language of reading, the units as integers, and
// the texts the database must hold for them in the saving language. In the first row, Week is
// stored as "Εβδομάδες" and Hours as "Ώρες".
void TestRandevuStore::unitTextsOfASwitchedLanguage_data() {
    QTest::addColumn<QString>("savedIn");
    QTest::addColumn<QString>("readIn");
    QTest::addColumn<int>("recurrence");
    QTest::addColumn<QString>("recurrenceText");
    QTest::addColumn<int>("reminder");
    QTest::addColumn<QString>("reminderText");

    QTest::newRow("greek-read-in-english")
        << "el"
        << "en" << int(RecurrenceUnit::Week) << "Εβδομάδες" << int(ReminderUnit::Hours) << "Ώρες";
    QTest::newRow("russian-read-in-greek")
        << "ru"
        << "el" << int(RecurrenceUnit::Month) << "Месяцы" << int(ReminderUnit::Weeks) << "Недели";
    QTest::newRow("english-read-in-russian")
        << "en"
        << "ru" << int(RecurrenceUnit::Year) << "Year(s)" << int(ReminderUnit::Minutes) << "Minutes";
}

void TestRandevuStore::unitTextsOfASwitchedLanguage() {
    QFETCH(QString, savedIn);
    QFETCH(QString, readIn);
    QFETCH(int, recurrence);
    QFETCH(QString, recurrenceText);
    QFETCH(int, reminder);
    QFETCH(QString, reminderText);

    // loadLanguage reports success. The saving language must be loaded before unitText is called,
    // because the text is taken from whatever language is current.
    QVERIFY(L10n::loadLanguage(savedIn));
    Row r = appointment(QStringLiteral("Periodic"), at(2025, 6, 2, 10), at(2025, 6, 2, 11));
    r.recurr = unitText(RecurrenceUnit(recurrence));
    r.recurrNmbr = 1;
    r.recurrTimes = 3;
    r.rmdState = ReminderSet;
    r.rmdType = unitText(ReminderUnit(reminder));
    r.rmdNmbr = 2;
    const qint64 key = m_store->insertEntry(r);
    // Stored as the text of the language of the moment.
    QCOMPARE(Db::scalar(conn(), "SELECT RECURR FROM RANDEVU WHERE APP_AA = :K", {{"K", key}}).toString(),
             recurrenceText);
    QCOMPARE(Db::scalar(conn(), "SELECT RMDTYPE FROM RANDEVU WHERE APP_AA = :K", {{"K", key}}).toString(),
             reminderText);

    // The language is switched after the insert, so the stored texts now belong to a language
    // other than the current one.
    QVERIFY(L10n::loadLanguage(readIn));
    const Row back = *m_store->row(key);
    // The stored text is absent from the reading language's list whenever the two languages
    // differ, which every data row ensures. The checks that follow therefore prove that texts from
    // other languages are resolved too.
    QVERIFY(!recurrenceUnitTexts().contains(back.recurr) || savedIn == readIn);
    // The foreign text maps back to the unit it was saved from; for example, "Месяцы" read while
    // Greek is loaded still gives Month.
    QCOMPARE(recurrenceUnit(back.recurr), std::optional<RecurrenceUnit>(RecurrenceUnit(recurrence)));
    QCOMPARE(reminderUnit(back.rmdType), std::optional<ReminderUnit>(ReminderUnit(reminder)));
}

void TestRandevuStore::unitTextsThatNameNoUnit() {
    // An empty text and an unknown text both give no unit rather than a default one.
    QCOMPARE(recurrenceUnit(QString()), std::nullopt);
    QCOMPARE(recurrenceUnit(QStringLiteral("Fortnight(s)")), std::nullopt);
    QCOMPARE(reminderUnit(QStringLiteral("Day(s)")), std::nullopt); // a recurrence unit, not a reminder unit
    // These are the English lists, since init loaded English, with recurrence texts in the order
    // Day to Year and reminder texts in the order Minutes to Weeks. "Day(s)" and "Days" belong to
    // different lists.
    QCOMPARE(recurrenceUnitTexts(), QStringList({"Day(s)", "Week(s)", "Month(s)", "Year(s)"}));
    QCOMPARE(reminderUnitTexts(), QStringList({"Minutes", "Hours", "Days", "Weeks"}));
}

void TestRandevuStore::insertWritesTheKindsColumns() {
    Row a = appointment(QStringLiteral("With a contact"), at(2025, 6, 2, 10), at(2025, 6, 2, 11));
    // The notes are UTF-8 bytes of HTML mixing Greek, Russian and an em dash, so the blob must
    // round-trip byte for byte.
    a.appNotes = QStringLiteral("<html><body><p>Σημείωση — заметка</p></body></html>").toUtf8();
    // The sound path and the program path are stored as text and read back unchanged.
    a.rmdSnd = Paths::programFile(QStringLiteral("notify.wav"));
    a.rmdApp = QStringLiteral("/usr/bin/true");
    const Row backA = *m_store->row(m_store->insertEntry(a));
    QCOMPARE(backA.type, TypeAppointment);
    QCOMPARE(backA.contCode, std::optional<qint64>(7));
    QCOMPARE(backA.contName, a.contName);
    QCOMPARE(backA.appNotes, a.appNotes);
    QCOMPARE(backA.rmdSnd, a.rmdSnd);
    QCOMPARE(backA.rmdApp, a.rmdApp);
    // The occurrence number is the 1 set by appointment().
    QCOMPARE(backA.sn, std::optional<int>(1));

    // A task names no contact, whatever the row carried.
    const qint64 t = m_store->insertEntry(task(QStringLiteral("Alone"), at(2025, 6, 3, 9)));
    // The check is made in SQL rather than through row(), so it shows the NULLs in the table
    // itself and the stored type text 'Task'.
    QCOMPARE(
        count(QStringLiteral("APP_AA = :K AND TYPE = 'Task' AND CONTCODE IS NULL AND CONTNAME IS NULL"), {{"K", t}}),
        1);
}

void TestRandevuStore::updateFindsTheLoadedRow() {
    const qint64 a =
        m_store->insertEntry(appointment(QStringLiteral("Before"), at(2025, 6, 2, 10), at(2025, 6, 2, 11)));
    // The loaded copy is what updateEntry uses to find the row, so it has to match the stored
    // values.
    const Row loadedA = *m_store->row(a);
    Row changed = loadedA;
    changed.subject = QStringLiteral("After");
    changed.contCode = 9; // "Change contact"
    changed.contName = QStringLiteral("Иван Петров");
    // These two changes are made only to show they are ignored: the creation time and the kind
    // keep their stored values, as checked below.
    changed.creTime = at(2030, 1, 1);
    changed.type = TypeTask;
    // One row is changed, and the new subject and contact both reach the table.
    QCOMPARE(m_store->updateEntry(changed, loadedA), 1);
    const Row backA = *m_store->row(a);
    QCOMPARE(backA.subject, QStringLiteral("After"));
    QCOMPARE(backA.contCode, std::optional<qint64>(9));
    QCOMPARE(backA.contName, QStringLiteral("Иван Петров"));
    QCOMPARE(backA.creTime, loadedA.creTime); // never changed
    QCOMPARE(backA.type, TypeAppointment);
    // The loaded row's contact no longer matches: a second save of the stale copy changes nothing.
    QCOMPARE(m_store->updateEntry(changed, loadedA), 0);

    // The creation time 8:00:05 sets this task apart from the appointment above, which was created
    // at 9:00:00.
    const qint64 t =
        m_store->insertEntry(task(QStringLiteral("Task before"), at(2025, 6, 3, 9), at(2025, 3, 2, 8, 0, 5)));
    const Row loadedT = *m_store->row(t);
    Row changedT = loadedT;
    changedT.subject = QStringLiteral("Task after");
    changedT.contCode = 9;
    // The task is updated, but the contact code set on the edited copy is not written, so the task
    // still names no contact.
    QCOMPARE(m_store->updateEntry(changedT, loadedT), 1);
    QCOMPARE(m_store->row(t)->subject, QStringLiteral("Task after"));
    QCOMPARE(m_store->row(t)->contCode, std::nullopt);

    // A celebration row opened as a task has no occurrence number: it is still found, and keeps its kind and
    // its contact.
    const qint64 b =
        m_store->insertCelebration({7, "Μαρία", TypeBirthday, QDate(2025, 4, 4), true, "Birthday: 4/4/1990"});
    const Row loadedB = *m_store->row(b);
    Row changedB = loadedB;
    changedB.subject = QStringLiteral("Edited");
    // Clearing the contact on the edited copy has no effect: the celebration keeps contact 7 after
    // the save.
    changedB.contCode.reset();
    QCOMPARE(m_store->updateEntry(changedB, loadedB), 1);
    QCOMPARE(m_store->row(b)->subject, QStringLiteral("Edited"));
    QCOMPARE(m_store->row(b)->type, TypeBirthday);
    QCOMPARE(m_store->row(b)->contCode, std::optional<qint64>(7));
    // A celebration is written with no occurrence number, and an update leaves it that way.
    QCOMPARE(m_store->row(b)->sn, std::nullopt);
}

void TestRandevuStore::seriesSavedAgainKeepsItsFirstRow() {
    QList<qint64> keys;
    // Five occurrences with sn 1 to 5, all created in the default 9:00:00 second with contact 7.
    for (int k = 1; k <= 5; ++k) {
        Row r = appointment(QStringLiteral("S%1").arg(k), at(2025, 7, k, 10), at(2025, 7, k, 11));
        r.sn = k;
        keys << m_store->insertEntry(r);
    }
    // Created one second later than the five occurrences, so it belongs to no series of theirs.
    const qint64 other =
        m_store->insertEntry(appointment("Other", at(2025, 7, 1, 8), at(2025, 7, 1, 9), at(2025, 3, 1, 9, 0, 1)));
    // Written by others in the same second: a task, and an appointment with another contact.
    const qint64 sameSecondTask = m_store->insertEntry(task("Same second task", at(2025, 7, 2, 8)));
    // This row is identical to the occurrences except for contact code 8 instead of 7.
    Row otherContact = appointment("Same second, other contact", at(2025, 7, 3, 8), at(2025, 7, 3, 9));
    otherContact.contCode = 8;
    const qint64 sameSecondAppointment = m_store->insertEntry(otherContact);

    const Row first = *m_store->row(keys.first());
    // series(Row) matches by creation second, kind and contact: the three rows written in or near
    // that second are all left out.
    QCOMPARE(subjects(m_store->series(first)), (QStringList{"S1", "S2", "S3", "S4", "S5"}));
    // deleteSeriesExcept removes the other four members and returns 4, keeping the row it was
    // given.
    QCOMPARE(m_store->deleteSeriesExcept(first), 4);
    QCOMPARE(subjects(m_store->series(first)), QStringList("S1"));
    // None of the rows outside the series was touched.
    for (qint64 kept : {other, sameSecondTask, sameSecondAppointment})
        QVERIFY(m_store->row(kept));
    // A task series is told apart by its kind and its missing contact.
    const Row taskRow = *m_store->row(sameSecondTask);
    // The task shares the creation second with the appointments, yet its series holds only itself.
    QCOMPARE(subjects(m_store->series(taskRow)), QStringList("Same second task"));
}

void TestRandevuStore::deletesByKeyAndBySeries() {
    // More keys than one IN list may hold.
    QList<qint64> keys;
    {
        // All 1600 inserts run in one transaction that is committed at the end, and every row
        // shares the creation moment 12:00 on 1 January 2024.
        Transaction t(conn());
        for (int i = 0; i < 1600; ++i)
            keys << Db::insertReturning(conn(),
                                        "INSERT INTO RANDEVU (TYPE, CRETIME) VALUES ('Task', :C) RETURNING APP_AA",
                                        {{"C", at(2024, 1, 1, 12)}})
                        .toLongLong();
        t.commit();
    }
    // The key from the 801st insert is taken out of the list, so 1599 keys are deleted. Keeping a
    // key from the middle checks that no part of the deletion reaches a key it was not given.
    const qint64 kept = keys.takeAt(800);
    QCOMPARE(m_store->deleteEntries(keys), 1599);
    // Only the kept row is left in the table.
    QCOMPARE(count("1 = 1"), 1);
    QVERIFY(m_store->row(kept));
    // An empty key list deletes nothing and returns 0.
    QCOMPARE(m_store->deleteEntries({}), 0);

    (void)m_store->insertEntry(task("Same second", at(2025, 6, 1, 9), at(2025, 1, 1, 12, 0, 0, 900)));
    (void)m_store->insertEntry(task("Next second", at(2025, 6, 1, 9), at(2025, 1, 1, 12, 0, 1)));
    // Selected by a moment inside the second the series was created in.
    QCOMPARE(m_store->deleteSeries(at(2025, 1, 1, 12, 0, 0, 300)), 1);
    // The "Same second" row was stored at 12:00:00, so a lookup at 12:00:00.300 finds it while the
    // row created at 12:00:01 survives. The row kept from the bulk delete has no start date, and
    // the All listing leaves it out.
    QCOMPARE(subjects(m_store->rows(listStatement(ListRange::All, QDate(), ListKind::All))),
             QStringList("Next second"));
}

void TestRandevuStore::list_data() {
    QTest::addColumn<ListRange>("range");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QStringList>("expected");

    // A day lists a row whose start or whose end falls on it: "Across midnight" runs from 23:00 on
    // 30 April to 01:00 on 1 May, so it appears under both days.
    QTest::newRow("day-of-the-start") << ListRange::Day << QDate(2025, 4, 30) << ListKind::Appointments
                                      << QStringList{"Across midnight"};
    QTest::newRow("day-of-the-end") << ListRange::Day << QDate(2025, 5, 1) << ListKind::Appointments
                                    << QStringList{"Across midnight"};
    // Today ignores the date given in the row, 1 January 2020, and uses the fixed clock's 1 May
    // 2025.
    QTest::newRow("today-from-the-clock")
        << ListRange::Today << QDate(2020, 1, 1) << ListKind::All << QStringList{"Across midnight"};
    // For Thursday 1 May the week runs from Monday 28 April to Sunday 4 May. "Next Monday" on 5
    // May falls outside it, and the rows come back in start order.
    QTest::newRow("week-monday-to-sunday") << ListRange::Week << QDate(2025, 5, 1) << ListKind::All
                                           << QStringList{"Monday", "Across midnight", "Sunday task"};
    // A month tests only the start: "Across midnight" ends in May but starts in April, so the May
    // listing excludes it, while it includes the celebration on 15 May.
    QTest::newRow("month-tests-the-start") << ListRange::Month << QDate(2025, 5, 20) << ListKind::All
                                           << QStringList{"Sunday task", "Next Monday", "Birthday: 15/5/1980"};
    // "Sunday task" starts in May and is a task, so both the range and the kind exclude it here.
    QTest::newRow("april") << ListRange::Month << QDate(2025, 4, 2) << ListKind::Appointments
                           << QStringList{"Monday", "Across midnight"};
    // With ListRange::All the date is not used at all.
    QTest::newRow("all-tasks") << ListRange::All << QDate() << ListKind::Tasks << QStringList{"Sunday task"};
    QTest::newRow("all-celebrations") << ListRange::All << QDate() << ListKind::Celebrations
                                      << QStringList{"Birthday: 15/5/1980"};
}

void TestRandevuStore::list() {
    QFETCH(ListRange, range);
    QFETCH(QDate, day);
    QFETCH(ListKind, kind);
    QFETCH(QStringList, expected);

    // The clock is fixed so that Today means 1 May 2025.
    Clock::setFixed(at(2025, 5, 1, 10));
    (void)m_store->insertEntry(appointment("Next Monday", at(2025, 5, 5, 9), at(2025, 5, 5, 10)));
    (void)m_store->insertEntry(appointment("Across midnight", at(2025, 4, 30, 23), at(2025, 5, 1, 1)));
    (void)m_store->insertEntry(task("Sunday task", at(2025, 5, 4, 18)));
    (void)m_store->insertEntry(appointment("Monday", at(2025, 4, 28, 8), at(2025, 4, 28, 9)));
    (void)m_store->insertCelebration({7, "Μαρία", TypeBirthday, QDate(2025, 5, 15), false, "Birthday: 15/5/1980"});
    // The rows are compared in the order the statement returns them.
    QCOMPARE(subjects(m_store->rows(listStatement(range, day, kind))), expected);
}

void TestRandevuStore::listAsTheCastFormsSelect_data() {
    QTest::addColumn<ListRange>("range");
    QTest::addColumn<QDate>("day");
    // The same rows as the date conditions written as casts of literal dates, at each boundary.
    QTest::newRow("today") << ListRange::Today << QDate();
    QTest::newRow("day-before-month-end") << ListRange::Day << QDate(2025, 4, 30);
    QTest::newRow("day-month-start") << ListRange::Day << QDate(2025, 5, 1);
    QTest::newRow("day-sunday") << ListRange::Day << QDate(2025, 5, 4);
    QTest::newRow("day-year-end") << ListRange::Day << QDate(2025, 12, 31);
    // A Thursday, a Sunday and a Monday, checking both edges of the Monday-to-Sunday week.
    QTest::newRow("week-of-thursday") << ListRange::Week << QDate(2025, 5, 1);
    QTest::newRow("week-of-sunday") << ListRange::Week << QDate(2025, 5, 4);
    QTest::newRow("week-of-monday") << ListRange::Week << QDate(2025, 5, 5);
    // Thursday 1 January 2026 gives a week from Monday 29 December 2025 to Sunday 4 January 2026,
    // crossing the year.
    QTest::newRow("week-over-new-year") << ListRange::Week << QDate(2026, 1, 1);
    QTest::newRow("month-april") << ListRange::Month << QDate(2025, 4, 15);
    QTest::newRow("month-may-last-day") << ListRange::Month << QDate(2025, 5, 31);
    QTest::newRow("month-december") << ListRange::Month << QDate(2025, 12, 1);
    QTest::newRow("all") << ListRange::All << QDate();
}

void TestRandevuStore::listAsTheCastFormsSelect() {
    QFETCH(ListRange, range);
    QFETCH(QDate, day);
    // This is the system date, not the fixed clock, because the hand-written Today condition casts
    // 'now' in the database.
    const QDate today = QDate::currentDate();
    struct Fixture {
        const char *type;
        QDateTime start, end;
    };
    // Rows sit on minute boundaries around each listed period, and include every raw type text:
    // 'App.', 'Task', 'Birth.', 'ND' and 'Anniv.'.
    const QList<Fixture> rows{
        {"App.", at(2025, 4, 27, 23, 59), at(2025, 4, 28, 0, 0)},
        {"App.", at(2025, 4, 28, 0, 0), at(2025, 4, 28, 1, 0)},
        {"Task", at(2025, 4, 30, 23, 0), at(2025, 5, 1, 1, 0)},
        {"App.", at(2025, 4, 30, 23, 0), at(2025, 5, 1, 1, 0)},
        {"App.", at(2025, 5, 1, 0, 0), at(2025, 5, 1, 0, 0)},
        {"Birth.", at(2025, 5, 4, 0, 0), at(2025, 5, 4, 0, 0)},
        {"ND", at(2025, 5, 4, 23, 59), at(2025, 5, 5, 0, 0)},
        {"Anniv.", at(2025, 5, 5, 0, 0), at(2025, 5, 5, 0, 0)},
        {"App.", at(2025, 5, 31, 23, 59), at(2025, 6, 1, 0, 30)},
        {"Task", at(2025, 12, 29, 9, 0), at(2026, 1, 2, 9, 0)},
        {"App.", at(2025, 12, 31, 23, 45), at(2026, 1, 1, 0, 15)},
        {"App.", at(2026, 1, 4, 10, 0), at(2026, 1, 4, 11, 0)},
        {"App.", QDateTime(), at(2025, 5, 1, 10, 0)}, // no start, an end on a listed day
        {"Task", QDateTime(), QDateTime()},
        {"App.", today.startOfDay(), today.startOfDay().addSecs(60)},
        {"Task", today.addDays(-1).startOfDay().addSecs(23 * 3600), today.startOfDay().addSecs(1800)},
    };
    // The rows are written directly in SQL, bypassing insertEntry, so they have no creation time,
    // subject or contact.
    for (const Fixture &f : rows)
        Db::exec(conn(), "INSERT INTO RANDEVU (TYPE, STARTDATE, ENDDATE) VALUES (:T, :S, :E)",
                 {{"T", QString::fromLatin1(f.type)}, {"S", f.start}, {"E", f.end}});

    // Wraps the text from Dates::sqlDate in single quotes so it can stand inside a CAST.
    const auto literal = [](const QDate &d) { return QStringLiteral("'") + Dates::sqlDate(d) + QLatin1Char('\''); };
    QString date;
    switch (range) {
    case ListRange::Today:
        // Casting 'now' to a date gives the database's current date, so this branch is the Today
        // condition.
        date = " (CAST(STARTDATE AS DATE)=CAST('now' AS DATE) OR CAST(ENDDATE AS date)=cast('now' as date))";
        break;
    case ListRange::Day:
        date = QStringLiteral(" (CAST(STARTDATE AS DATE)=CAST(%1 AS DATE) OR CAST(ENDDATE AS date)=cast(%1 as date))")
                   .arg(literal(day));
        break;
    case ListRange::Week:
        date = QStringLiteral(" (CAST(STARTDATE AS DATE) BETWEEN CAST(%1 AS DATE) AND CAST(%2 as date))")
                   .arg(literal(day.addDays(1 - day.dayOfWeek())), literal(day.addDays(7 - day.dayOfWeek())));
        break;
    case ListRange::Month:
        // The month runs from day 1 to daysInMonth, so 31 May 2025 gives 1 May to 31 May.
        date = QStringLiteral("  (CAST(STARTDATE AS DATE) BETWEEN CAST(%1 AS DATE) AND CAST(%2 as date))")
                   .arg(literal(QDate(day.year(), day.month(), 1)),
                        literal(QDate(day.year(), day.month(), day.daysInMonth())));
        break;
    case ListRange::All:
        // All keeps any row with a start, whatever its date.
        date = "  (CAST(STARTDATE AS DATE) IS NOT NULL)";
        break;
    }
    // The celebration kind is three type texts taken together; All adds no condition on the type.
    const QList<QPair<ListKind, QString>> kinds{
        {ListKind::Appointments, " AND TYPE='App.'"},
        {ListKind::Tasks, " AND TYPE='Task'"},
        {ListKind::Celebrations, " AND (TYPE='Birth.' OR TYPE='Anniv.' OR TYPE='ND')"},
        {ListKind::All, ""}};
    // Keys are sorted so that only the set of rows is compared: the hand-written query orders by
    // STARTDATE alone, and rows with equal starts may come back in either order.
    const auto keys = [this](const QList<Row> &found) {
        QList<qint64> out;
        for (const Row &r : found)
            out << r.appAa;
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const auto &[kind, condition] : kinds) {
        const QList<qint64> cast =
            keys(m_store->rows({"SELECT * FROM RANDEVU WHERE" + date + condition + " ORDER BY STARTDATE", {}}));
        const QList<qint64> bounds = keys(m_store->rows(listStatement(range, day, kind)));
        // The statement built by listStatement must select the same rows as the cast form, for
        // every kind.
        QCOMPARE(bounds, cast);
    }
}

void TestRandevuStore::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QStringList>("expected");
    // Upper-case Greek with an accent finds the lower-case subject, so the match ignores case for
    // Greek text too.
    QTest::newRow("greek-subject-any-case") << "ΓΙΑΤΡΌ" << ListKind::All << QStringList{"Ραντεβού με γιατρό"};
    // The lower-case word finds the upper-case "ΣΗΜΕΊΩΣΗ" inside the notes blob, so the notes are
    // searched as text.
    QTest::newRow("notes-blob") << "σημείωση" << ListKind::All << QStringList{"Plain"};
    // Both appointments carry the same contact name, so both are found through it.
    QTest::newRow("contact-name") << "παπαδοπούλου" << ListKind::Appointments
                                  << QStringList{"Ραντεβού με γιατρό", "Plain"};
    // Only the task's subject can match here, since the store drops a task's contact name on
    // insert.
    QTest::newRow("task-without-name") << "errand" << ListKind::Tasks << QStringList{"Errand 100% done"};
    // "%" is matched as a plain character rather than as a wildcard; as a wildcard it would match
    // every row.
    QTest::newRow("percent-is-a-character") << "%" << ListKind::All << QStringList{"Errand 100% done"};
    // "_" is also a plain character: as a single-character wildcard, "a_b" would have matched
    // "axb" in the last subject.
    QTest::newRow("underscore-is-a-character") << "a_b" << ListKind::All << QStringList{};
    // A single quote in the search text neither breaks the statement nor stops the match.
    QTest::newRow("quote-in-text") << "o'clock" << ListKind::All << QStringList{"Five o'clock; axb"};
}

void TestRandevuStore::search() {
    QFETCH(QString, text);
    QFETCH(ListKind, kind);
    QFETCH(QStringList, expected);

    (void)m_store->insertEntry(appointment("Ραντεβού με γιατρό", at(2025, 5, 5, 9), at(2025, 5, 5, 10)));
    Row notes = appointment("Plain", at(2025, 5, 6, 9), at(2025, 5, 6, 10));
    notes.appNotes = QStringLiteral("<p>Μια ΣΗΜΕΊΩΣΗ εδώ</p>").toUtf8();
    (void)m_store->insertEntry(notes);
    (void)m_store->insertEntry(task("Errand 100% done", at(2025, 5, 7, 9)));
    (void)m_store->insertEntry(task("Five o'clock; axb", at(2025, 5, 8, 9)));
    // Both lists are sorted, so only the set of rows found is under test, not their order.
    QStringList found = subjects(m_store->rows(searchStatement(text, kind)));
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestRandevuStore::reminderOutcomesAndScan() {
    Row armed = appointment("Armed", at(2025, 6, 2, 10), at(2025, 6, 2, 11));
    armed.rmdState = ReminderSet;
    armed.rmdType = unitText(ReminderUnit::Minutes);
    armed.rmdNmbr = 15;
    armed.rmdTime = at(2025, 6, 2, 9, 45);
    // Three identical armed rows: one left as it is, one to be snoozed and one to be cancelled. A
    // fourth row with no reminder follows.
    const qint64 a = m_store->insertEntry(armed);
    const qint64 s = m_store->insertEntry(armed);
    const qint64 c = m_store->insertEntry(armed);
    (void)m_store->insertEntry(appointment("Not armed", at(2025, 6, 2, 10), at(2025, 6, 2, 11)));

    // The snooze moment 10:05:33 is stored as 10:05. The state becomes ReminderRemitted, the
    // reminder number stays 15, and RMDTYPE is cleared.
    QCOMPARE(m_store->snoozeReminder(s, at(2025, 6, 2, 10, 5, 33)), 1);
    // A cancel clears both RMDTYPE and RMDTIME in the table, even though row() reads a NULL time
    // as the zero date-time.
    QCOMPARE(m_store->cancelReminder(c), 1);
    const Row snoozed = *m_store->row(s);
    QCOMPARE(snoozed.rmdState, ReminderRemitted);
    QCOMPARE(snoozed.rmdTime, at(2025, 6, 2, 10, 5));
    QCOMPARE(snoozed.rmdNmbr, 15);
    QCOMPARE(count("APP_AA = :K AND RMDTYPE IS NULL", {{"K", s}}), 1);
    QCOMPARE(m_store->row(c)->rmdState, ReminderCancelled);
    QCOMPARE(count("APP_AA = :K AND RMDTYPE IS NULL AND RMDTIME IS NULL", {{"K", c}}), 1);

    QList<qint64> scanned;
    // The scan at 10:05 returns the row that is still armed (due at 9:45) and the snoozed row due
    // exactly at 10:05. It leaves out the cancelled row and the one never armed.
    for (const Row &r : m_store->rows(reminderScanStatement(at(2025, 6, 2, 10, 5))))
        scanned << r.appAa;
    std::sort(scanned.begin(), scanned.end());
    QCOMPARE(scanned, QList<qint64>({a, s}));

    // A save in the editor arms a cancelled entry again.
    const Row loaded = *m_store->row(c);
    // The edited values come from the armed template, and the cancelled row is reached through its
    // loaded copy, the second argument.
    QCOMPARE(m_store->updateEntry(armed, loaded), 1);
    QCOMPARE(m_store->row(c)->rmdState, ReminderSet);
}

void TestRandevuStore::celebrationRows() {
    // The milliseconds, 750, are cut from the creation time, which becomes 14:20:31.
    Clock::setFixed(at(2025, 2, 10, 14, 20, 31, 750));
    const qint64 b =
        m_store->insertCelebration({7, "Μαρία", TypeBirthday, QDate(2025, 4, 4), true, "Birthday: 4/4/1990"});
    const qint64 n =
        m_store->insertCelebration({7, "Μαρία", TypeNameDay, QDate(2025, 8, 15), false, "Name-day: 15/8/2025"});
    const Row birth = *m_store->row(b);
    QCOMPARE(birth.type, TypeBirthday);
    QCOMPARE(birth.creTime, at(2025, 2, 10, 14, 20, 31));
    // Start, end and reminder time are all midnight of the celebration date.
    QCOMPARE(birth.startDate, at(2025, 4, 4));
    QCOMPARE(birth.endDate, at(2025, 4, 4));
    QCOMPARE(birth.rmdTime, at(2025, 4, 4));
    // The true flag arms the reminder, with the program's notify.wav as its sound.
    QCOMPARE(birth.rmdState, ReminderSet);
    QCOMPARE(birth.rmdSnd, Paths::programFile("notify.wav"));
    QCOMPARE(birth.sn, std::nullopt);
    // Recurrence, reminder unit and notes are left NULL in the table.
    QCOMPARE(count("APP_AA = :K AND RECURR IS NULL AND RMDTYPE IS NULL AND APPNOTES IS NULL", {{"K", b}}), 1);
    // Rows of one save share the second: one "series" for the commands that act on all of it.
    QCOMPARE(m_store->series(birth.creTime).size(), 2);

    // Counts are taken per contact and kind. Only the birthday was inserted armed, so the name day
    // counts 0 armed, and contact 8 has no celebrations.
    QCOMPARE(m_store->countCelebrations(7, TypeBirthday), 1);
    QCOMPARE(m_store->countArmedCelebrations(7, TypeBirthday), 1);
    QCOMPARE(m_store->countArmedCelebrations(7, TypeNameDay), 0);
    QCOMPARE(m_store->countCelebrations(8, TypeBirthday), 0);

    // The clock moves before the update, and the creation time must still keep its first value.
    Clock::setFixed(at(2025, 3, 1, 9));
    // updateCelebrations selects the rows by contact and kind and changes only the birthday. It
    // moves the dates to 5 April, disarms the reminder through the false flag and replaces the
    // subject. The new name is not written, and the creation time and sound are kept.
    QCOMPARE(m_store->updateCelebrations({7, "Renamed", TypeBirthday, QDate(2025, 4, 5), false, "Birthday: 5/4/1990"}),
             1);
    const Row moved = *m_store->row(b);
    QCOMPARE(moved.startDate, at(2025, 4, 5));
    QCOMPARE(moved.endDate, at(2025, 4, 5));
    QCOMPARE(moved.rmdTime, at(2025, 4, 5));
    QCOMPARE(moved.rmdState, ReminderNotSet);
    QCOMPARE(moved.subject, QStringLiteral("Birthday: 5/4/1990"));
    QCOMPARE(moved.contName, QStringLiteral("Μαρία"));
    QCOMPARE(moved.creTime, birth.creTime);
    QCOMPARE(moved.rmdSnd, birth.rmdSnd);

    // The deletion takes only the birthday of contact 7; the name day of the same contact remains.
    QCOMPARE(m_store->deleteCelebrations(7, TypeBirthday), 1);
    QVERIFY(!m_store->row(b));
    QVERIFY(m_store->row(n));
}

void TestRandevuStore::contactAppointments() {
    (void)m_store->insertEntry(appointment("Seven's", at(2025, 6, 2, 10), at(2025, 6, 2, 11)));
    Row other = appointment("Nine's", at(2025, 6, 2, 10), at(2025, 6, 2, 11));
    other.contCode = 9;
    (void)m_store->insertEntry(other);
    (void)m_store->insertEntry(task("A task", at(2025, 6, 2, 10)));
    (void)m_store->insertCelebration({7, "Μαρία", TypeAnniversary, QDate(2025, 9, 1), false, "Anniversary: 1/9/2001"});
    // Only appointments of contact 7 are listed: the task, which has no contact, the anniversary
    // of contact 7 and the appointment of contact 9 are all left out.
    QCOMPARE(subjects(m_store->rows(contactAppointmentsStatement(7))), QStringList("Seven's"));

    // The statement also serves a window's own dataset.
    Dataset ds(QStringLiteral("RANDEV"), conn());
    // The statement is applied to the dataset, open runs it, and readRow turns its current record
    // into a Row.
    setStatement(ds, contactAppointmentsStatement(9));
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(readRow(ds).subject, QStringLiteral("Nine's"));
}

// Runs the tests with no GUI application object, since none of them needs widgets.
QTEST_GUILESS_MAIN(TestRandevuStore)
#include "tst_randevustore.moc"
