// The reminder scheduler on a real database file with a fixed clock: which rows are due and in what order,
// what each answer stores and on which row, the sound and the program of a row, the scan timer around a scan
// (also a failed one), a failure reported once, and the one-shot timer for a reminder due between two scans.
// The window here is a scripted one; the real window is tested with the main window's wiring.

#include "calendar/reminderscheduler.h"

#include "calendar/randevustore.h"
#include "data/database.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "platform/soundplayer.h"
#include "platform/threads.h"
#include "testdb.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace Randevu;
using Choice = ReminderAnswer::Choice;

// Registers the answer's Choice with Qt's meta-type system, so that QTest::addColumn<Choice> and
// QFETCH can carry it in the data-driven rows.
Q_DECLARE_METATYPE(ReminderAnswer::Choice)

namespace {

// One connection name is shared by the store, the scheduler and Db::open/close; closing it under
// that name is how failedScansReportedOnceUntilOneSucceeds makes scans fail.
const QString kConnection = QStringLiteral("Reminders");
// Half a minute and 500 ms past 10:00 puts a 10:00 time before the clock and 10:01 after it; it
// also makes the one-shot waits 2500 ms for 10:00:33 and 9500 ms for 10:00:40.
const QDateTime kNow(QDate(2025, 6, 2), QTime(10, 0, 30, 500));

// Builds a time on the test day with zero seconds, matching the minute resolution that rows are
// stored with.
QDateTime minute(int h, int n) {
    return QDateTime(QDate(2025, 6, 2), QTime(h, n));
}

// Answers each reminder from a queue (closed when it runs out) and records what it was filled with; `during`
// runs while the window waits, as the user's other windows would meanwhile.
struct ScriptedWindow : ReminderWindow {
    // Rows are appended in the order they are shown, so keys(filled) checks both which rows were
    // reminded and in what order.
    void fill(const Row &row) override { filled << row; }
    ReminderAnswer ask() override {
        // The count is raised before `during` runs, so a `during` that tests asked == 1 acts only
        // while the first window waits.
        ++asked;
        if (during)
            during();
        // With an empty queue a default-constructed answer comes back;
        // dueRowsOneWindowAfterAnotherInKeyOrder relies on it leaving each row due for the next
        // scan.
        return answers.isEmpty() ? ReminderAnswer{} : answers.takeFirst();
    }

    QList<Row> filled;
    QList<ReminderAnswer> answers;
    std::function<void()> during;
    int asked = 0;
};

struct Sounds : SoundPlayer {
    void play(const QString &path) override { played << path; }
    QStringList played;
};

// Reduces rows to their appAa keys, so comparisons look only at identity and order.
QList<qint64> keys(const QList<Row> &rows) {
    QList<qint64> out;
    for (const Row &r : rows)
        out << r.appAa;
    return out;
}

} // namespace

class TestReminderScheduler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dueRows_data();
    void dueRows();
    void dueRowsOneWindowAfterAnotherInKeyOrder();
    void answerStoredOnTheRemindedRowAlone_data();
    void answerStoredOnTheRemindedRowAlone();
    void unreadableSnoozeLeavesTheRowDue_data();
    void unreadableSnoozeLeavesTheRowDue();
    void rowChangedElsewhereWhileAWindowWaits_data();
    void rowChangedElsewhereWhileAWindowWaits();
    void soundAndProgramOfTheRow();
    void scanTimerStandsStillDuringAScan();
    void failedScansReportedOnceUntilOneSucceeds();
    void exitUnderWayStoresNothing();
    void oneShotTimerForAReminderBeforeTheNextScan_data();
    void oneShotTimerForAReminderBeforeTheNextScan();
    void oneShotTimerBringsTheReminderOnTime();

private:
    // Inserts through the store and returns the new key; an invalid `due` ends up as a NULL
    // reminder time.
    qint64 insert(const QString &type, const QString &state, const QDateTime &due, const QString &subject = {});
    // Dereferences the optional unchecked, so it is only used for rows the test expects still to
    // exist.
    Row stored(qint64 key) const { return *m_store->row(key); }
    void makeScheduler();

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<RandevuStore> m_store;
    // The scan timer is owned here and passed to the scheduler as a raw pointer, so it must
    // outlive the scheduler; cleanup and makeScheduler keep that order.
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<ReminderScheduler> m_scheduler;
    ScriptedWindow m_window;
    Sounds m_sound;
    // The program paths the start callback received, in call order; m_startSucceeds is what that
    // callback returns.
    QStringList m_started;
    bool m_startSucceeds = true;
    // Counts entryDeleted callbacks, so tests can tell a stored deletion from a row that vanished
    // elsewhere.
    int m_deletions = 0;
};

// Each test gets a new database file, connection, store and scheduler, with the clock fixed at
// kNow.
void TestReminderScheduler::init() {
    m_db = std::make_unique<TestDb>();
    Db::open(kConnection, m_db->path());
    m_store = std::make_unique<RandevuStore>(kConnection);
    // Assigning a fresh window clears filled, answers, during and asked in one step.
    m_window = ScriptedWindow();
    m_sound.played.clear();
    m_started.clear();
    m_startSucceeds = true;
    m_deletions = 0;
    Clock::setFixed(kNow);
    makeScheduler();
}

void TestReminderScheduler::makeScheduler() {
    // The old scheduler goes first, because replacing m_timer destroys the timer it points at.
    m_scheduler.reset();
    m_timer = std::make_unique<QTimer>();
    // A 10 s scan interval is the limit the one-shot tests measure against: waits of 2.5 s and 9.5
    // s get the one-shot timer, but 10:01 (29.5 s away) does not.
    m_timer->setInterval(10000);
    ReminderParts parts;
    parts.sound = &m_sound;
    parts.start = [this](const QString &path) {
        m_started << path;
        return m_startSucceeds;
    };
    // Every reminder gets the same scripted window, so filled and asked accumulate across rows and
    // across scans.
    parts.window = [this]() -> ReminderWindow * { return &m_window; };
    parts.entryDeleted = [this] { ++m_deletions; };
    m_scheduler = std::make_unique<ReminderScheduler>(kConnection, m_timer.get(), std::move(parts));
}

// Exit state and clock are reset for the next test; then the scheduler goes before its timer, the
// store before its connection, and the connection before the file.
void TestReminderScheduler::cleanup() {
    AppExitState.store(0);
    Clock::setFixed(QDateTime());
    m_scheduler.reset();
    m_timer.reset();
    m_store.reset();
    Db::close(kConnection);
    m_db.reset();
}

qint64 TestReminderScheduler::insert(const QString &type, const QString &state, const QDateTime &due,
                                     const QString &subject) {
    Row r;
    r.type = type;
    // Tasks are stored without a contact code; every other type gets 7.
    if (type != TypeTask)
        r.contCode = 7;
    r.contName = QStringLiteral("Μαρία & Γιώργος");
    r.subject = subject.isEmpty() ? type : subject;
    r.startDate = minute(10, 15);
    r.endDate = minute(10, 30);
    r.creTime = QDateTime(QDate(2025, 5, 1), QTime(9, 0, 12));
    r.sn = 1;
    r.rmdState = state;
    // An invalid due is first written as zeroDateTime, then set to NULL directly in SQL below,
    // which gives a row with no reminder time at all.
    r.rmdTime = due.isValid() ? due : zeroDateTime();
    const qint64 key = m_store->insertEntry(r);
    if (!due.isValid())
        (void)Db::exec(kConnection, QStringLiteral("UPDATE RANDEVU SET RMDTIME = NULL WHERE APP_AA = :K"),
                       {{"K", key}});
    return key;
}

void TestReminderScheduler::dueRows_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<bool>("reminded");
    // The clock stands at 10:00:30.500; times are stored to the minute.
    QTest::newRow("armed, due this minute") << ReminderSet << minute(10, 0) << true;
    QTest::newRow("armed, due in a minute") << ReminderSet << minute(10, 1) << false;
    QTest::newRow("armed, long overdue") << ReminderSet << QDateTime(QDate(2024, 1, 1), QTime(8, 0)) << true;
    QTest::newRow("armed, no time at all") << ReminderSet << QDateTime() << true;
    QTest::newRow("snoozed, due") << ReminderRemitted << minute(9, 59) << true;
    QTest::newRow("snoozed, not yet") << ReminderRemitted << minute(10, 5) << false;
    QTest::newRow("not armed, zero time") << ReminderNotSet << zeroDateTime() << false;
    QTest::newRow("cancelled, no time") << ReminderCancelled << QDateTime() << false;
}

void TestReminderScheduler::dueRows() {
    QFETCH(QString, state);
    QFETCH(QDateTime, due);
    QFETCH(bool, reminded);
    // Only appointments are used here; the type does not enter the due check.
    const qint64 key = insert(TypeAppointment, state, due);
    m_scheduler->scan();
    QCOMPARE(keys(m_window.filled), reminded ? QList<qint64>{key} : QList<qint64>{});
    QCOMPARE(m_window.asked, reminded ? 1 : 0);

    // Exactly at its time a row is due, to the millisecond.
    if (!reminded && due.isValid() && (state == ReminderSet || state == ReminderRemitted)) {
        Clock::setFixed(due);
        m_scheduler->scan();
        QCOMPARE(keys(m_window.filled), QList<qint64>{key});
    }
}

void TestReminderScheduler::dueRowsOneWindowAfterAnotherInKeyOrder() {
    // Keys rise in insertion order, while the due times do not: the second row (1 June, midnight)
    // is the earliest. The expected order first, second, third therefore shows that rows come by
    // key, not by time. The 11:00 row is not yet due.
    const qint64 first = insert(TypeTask, ReminderSet, minute(9, 58));
    const qint64 second = insert(TypeBirthday, ReminderSet, QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
    const qint64 third = insert(TypeAppointment, ReminderRemitted, minute(10, 0));
    (void)insert(TypeAppointment, ReminderSet, minute(11, 0));
    // The second window is filled only once the first is answered.
    QList<int> filledWhenAsked;
    // Records how many rows were filled each time a window asks. {1, 2, 3} shows that each row is
    // filled and answered before the next is filled.
    m_window.during = [this, &filledWhenAsked] { filledWhenAsked << int(m_window.filled.size()); };
    m_scheduler->scan();
    QCOMPARE(keys(m_window.filled), (QList<qint64>{first, second, third}));
    QCOMPARE(filledWhenAsked, (QList<int>{1, 2, 3}));

    // Closed otherwise, each comes back at the next scan.
    m_scheduler->scan();
    // No answers are queued, so all three close and stay due; the second scan fills them again, 3
    // + 3 = 6.
    QCOMPARE(m_window.filled.size(), 6);
}

void TestReminderScheduler::answerStoredOnTheRemindedRowAlone_data() {
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("appointmentFirst");
    QTest::addColumn<QString>("state"); // empty: the row is gone
    QTest::addColumn<QDateTime>("due");

    // The snooze date is built with the application's own short-date format, so it is parsed as
    // the user would type it.
    const QString tomorrow = Dates::formatShortDate(QDate(2025, 6, 3));
    const QDateTime none = zeroDateTime();
    // Each answer is tried with either row reminded, so the untouched row is sometimes the earlier
    // key and sometimes the later one.
    for (bool appointmentFirst : {true, false}) {
        const char *order = appointmentFirst ? "appointment reminded" : "birthday reminded";
        QTest::addRow("closed, %s", order)
            << Choice::Closed << QString() << QString() << appointmentFirst << ReminderSet << minute(10, 0);
        QTest::addRow("snoozed, %s", order) << Choice::Snooze << tomorrow << "08:45" << appointmentFirst
                                            << ReminderRemitted << QDateTime(QDate(2025, 6, 3), QTime(8, 45));
        // "08:45:59" is stored as 08:45: the seconds of a snooze time are dropped.
        QTest::addRow("snoozed to a time with seconds, %s", order)
            << Choice::Snooze << tomorrow << "08:45:59" << appointmentFirst << ReminderRemitted
            << QDateTime(QDate(2025, 6, 3), QTime(8, 45));
        // A cancel is expected to read back as zeroDateTime while the column holds NULL; the nulls
        // count below checks the column itself.
        QTest::addRow("cancelled, %s", order)
            << Choice::Cancel << QString() << QString() << appointmentFirst << ReminderCancelled << none;
    }
    QTest::newRow("deleted, appointment reminded")
        << Choice::Delete << QString() << QString() << true << QString() << QDateTime();
}

void TestReminderScheduler::answerStoredOnTheRemindedRowAlone() {
    QFETCH(Choice, choice);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(bool, appointmentFirst);
    QFETCH(QString, state);
    QFETCH(QDateTime, due);

    // The same day and time for both: only the key tells them apart.
    const qint64 app = insert(TypeAppointment, ReminderSet, minute(10, 0));
    const qint64 birth = insert(TypeBirthday, ReminderSet, minute(10, 0));
    (void)Db::exec(kConnection, QStringLiteral("UPDATE RANDEVU SET RMDTYPE = 'Minutes', RMDNMBR = 15"));
    const qint64 reminded = appointmentFirst ? app : birth;
    const qint64 other = appointmentFirst ? birth : app;
    const Row otherBefore = stored(other);

    // `during` runs after fill, so constLast() is the row now shown. Only the reminded row
    // receives the scripted answer; the other gets an empty queue and closes.
    m_window.during = [this, reminded, choice, date, time] {
        if (m_window.filled.constLast().appAa == reminded)
            m_window.answers = {{choice, date, time}};
    };
    Prompts::Script prompts;
    m_scheduler->scan();
    QCOMPARE(keys(m_window.filled), (QList<qint64>{app, birth}));
    QCOMPARE(prompts.texts(), QStringList());

    const std::optional<Row> after = m_store->row(reminded);
    QCOMPARE(after.has_value(), !state.isEmpty());
    // A deletion both removes the row and calls entryDeleted exactly once.
    QCOMPARE(m_deletions, state.isEmpty() ? 1 : 0);
    if (after) {
        QCOMPARE(after->rmdState, state);
        QCOMPARE(after->rmdTime, due);
        QCOMPARE(after->rmdNmbr, 15);
        const bool untouched = choice == Choice::Closed;
        QCOMPARE(after->rmdType, untouched ? QStringLiteral("Minutes") : QString());
        const int nulls =
            Db::scalar(kConnection,
                       QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE APP_AA = :K AND RMDTIME IS NULL"),
                       {{"K", reminded}})
                .toInt();
        QCOMPARE(nulls, choice == Choice::Cancel ? 1 : 0);
    }
    // The other row has the same time but keeps its state, time and type, which shows the answer
    // is written by key alone.
    const Row otherAfter = stored(other);
    QCOMPARE(otherAfter.rmdState, otherBefore.rmdState);
    QCOMPARE(otherAfter.rmdTime, otherBefore.rmdTime);
    QCOMPARE(otherAfter.rmdType, otherBefore.rmdType);
}

void TestReminderScheduler::unreadableSnoozeLeavesTheRowDue_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    const QString today = Dates::formatShortDate(QDate(2025, 6, 2));
    QTest::newRow("no date") << QString() << "10:00";
    // Each case is text the short-date and time parsing must refuse: no date, a nonsense date, no
    // time, hour 25, or words.
    QTest::newRow("a date that is no date") << "31/31/31x"
                                            << "10:00";
    QTest::newRow("no time") << today << QString();
    QTest::newRow("an hour past the day") << today << "25:00";
    QTest::newRow("words") << today << "soon";
}

void TestReminderScheduler::unreadableSnoozeLeavesTheRowDue() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    const qint64 key = insert(TypeAppointment, ReminderSet, minute(9, 45));
    m_window.answers = {{Choice::Snooze, date, time}};
    Prompts::Script prompts;
    m_scheduler->scan();
    // A refused snooze shows one message quoting the typed date and time, and leaves the row armed
    // at 9:45.
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("'%1 %2' is not a valid date and time").arg(date, time)});
    QCOMPARE(stored(key).rmdState, ReminderSet);
    QCOMPARE(stored(key).rmdTime, minute(9, 45));
    // The second scan shows the row again, because the failed snooze stored nothing.
    m_scheduler->scan();
    QCOMPARE(m_window.filled.size(), 2);
}

void TestReminderScheduler::rowChangedElsewhereWhileAWindowWaits_data() {
    QTest::addColumn<Choice>("choice");
    QTest::newRow("snoozed") << Choice::Snooze;
    QTest::newRow("cancelled") << Choice::Cancel;
    QTest::newRow("deleted") << Choice::Delete;
}

void TestReminderScheduler::rowChangedElsewhereWhileAWindowWaits() {
    QFETCH(Choice, choice);
    // All four rows are due at 9:00, so the keys alone decide the order they would be shown in.
    const qint64 shown = insert(TypeAppointment, ReminderSet, minute(9, 0));
    const qint64 deletedMeanwhile = insert(TypeTask, ReminderSet, minute(9, 0));
    const qint64 snoozedMeanwhile = insert(TypeTask, ReminderSet, minute(9, 0));
    const qint64 last = insert(TypeTask, ReminderSet, minute(9, 0));
    // A second connection to the same file plays the other window; `elsewhere` writes through it
    // while the first window waits.
    DbConnection other = m_db->openAnother();
    RandevuStore elsewhere(other.name());
    // While the first window waits, another window deletes the reminded row and the second, and snoozes the
    // third: the answer to the first changes nothing and reports nothing, the other two are not shown.
    m_window.during = [&] {
        if (m_window.asked != 1)
            return;
        QCOMPARE(elsewhere.deleteEntries({shown, deletedMeanwhile}), 2);
        QCOMPARE(elsewhere.snoozeReminder(snoozedMeanwhile, minute(12, 0)), 1);
    };
    m_window.answers = {{choice, Dates::formatShortDate(QDate(2025, 6, 2)), "11:00"}};
    Prompts::Script prompts;
    m_scheduler->scan();
    // The deleted and snoozed rows are skipped, so each row is read again just before it is shown.
    // The untouched fourth row still comes.
    QCOMPARE(keys(m_window.filled), (QList<qint64>{shown, last}));
    QCOMPARE(m_deletions, 0);
    QVERIFY(!m_store->row(shown));
    // The 12:00 snooze written elsewhere stands; the 11:00 answer to the vanished row did not
    // overwrite it.
    QCOMPARE(stored(snoozedMeanwhile).rmdTime, minute(12, 0));
    QCOMPARE(stored(snoozedMeanwhile).rmdState, ReminderRemitted);
    QCOMPARE(prompts.texts(), QStringList());
}

void TestReminderScheduler::soundAndProgramOfTheRow() {
    // Only this row carries a sound and a program, so each list must hold exactly one entry after
    // both windows.
    const qint64 both = insert(TypeAppointment, ReminderSet, minute(9, 0));
    (void)Db::exec(kConnection,
                   QStringLiteral("UPDATE RANDEVU SET RMDSND = '/sounds/bell one.wav', RMDAPP = '/opt/tools/run me' "
                                  "WHERE APP_AA = :K"),
                   {{"K", both}});
    (void)insert(TypeTask, ReminderSet, minute(9, 0));
    // A program that cannot be started changes nothing: the window comes all the same, nothing is reported.
    m_startSucceeds = false;
    Prompts::Script prompts;
    // Checked inside the first wait: sound and program have already run by the time the window
    // asks.
    m_window.during = [this] {
        if (m_window.asked == 1) {
            QCOMPARE(m_sound.played, QStringList{"/sounds/bell one.wav"});
            QCOMPARE(m_started, QStringList{"/opt/tools/run me"});
        }
    };
    m_scheduler->scan();
    QCOMPARE(m_window.asked, 2);
    QCOMPARE(m_sound.played, QStringList{"/sounds/bell one.wav"});
    QCOMPARE(m_started, QStringList{"/opt/tools/run me"});
    QCOMPARE(prompts.texts(), QStringList());
}

void TestReminderScheduler::scanTimerStandsStillDuringAScan() {
    (void)insert(TypeAppointment, ReminderSet, minute(9, 0));
    // start() arms the scan timer, which must be stopped for the scan and running again
    // afterwards.
    m_scheduler->start();
    QVERIFY(m_timer->isActive());
    bool stoppedMeanwhile = false;
    m_window.during = [&] {
        // The nested scan() and armNext() must not open a second window; asked == 1 afterwards
        // proves it.
        stoppedMeanwhile = !m_timer->isActive() && m_scheduler->isScanning();
        // A tick of the one-shot timer or a save meanwhile starts no second scan.
        m_scheduler->scan();
        m_scheduler->armNext();
    };
    m_scheduler->scan();
    QVERIFY(stoppedMeanwhile);
    QCOMPARE(m_window.asked, 1);
    QVERIFY(m_timer->isActive());
    QVERIFY(!m_scheduler->isScanning());
}

void TestReminderScheduler::failedScansReportedOnceUntilOneSucceeds() {
    (void)insert(TypeAppointment, ReminderSet, minute(9, 0));
    m_scheduler->start();
    Prompts::Script prompts;
    // With the connection closed, every scan fails, yet the timer keeps running and no scan is
    // left marked as under way.
    Db::close(kConnection);
    for (int i = 0; i < 3; ++i) {
        m_scheduler->scan();
        QVERIFY(m_timer->isActive());
        QVERIFY(!m_scheduler->isScanning());
    }
    // Three failures give a single error prompt.
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.asked().constFirst().kind, Prompts::Kind::Error);
    QCOMPARE(m_window.asked, 0);

    // A successful scan shows the due row and shows no new prompt.
    Db::open(kConnection, m_db->path());
    m_scheduler->scan();
    QCOMPARE(m_window.asked, 1);
    QCOMPARE(prompts.asked().size(), 1);

    // After a scan that succeeded, the next failure is shown again.
    Db::close(kConnection);
    m_scheduler->scan();
    QCOMPARE(prompts.asked().size(), 2);
    QVERIFY(m_timer->isActive());
    // Reopened so that cleanup closes a connection that is open.
    Db::open(kConnection, m_db->path());
}

void TestReminderScheduler::exitUnderWayStoresNothing() {
    const qint64 first = insert(TypeAppointment, ReminderSet, minute(9, 0));
    (void)insert(TypeAppointment, ReminderSet, minute(9, 0));
    m_scheduler->start();
    m_window.answers = {{Choice::Delete, {}, {}}};
    // The exit is flagged while the first window waits. Its Delete answer is not stored, no
    // deletion is reported, the second row is never shown and the scan timer stays stopped.
    m_window.during = [] { AppExitState.store(2); };
    m_scheduler->scan();
    QCOMPARE(m_window.asked, 1);
    QVERIFY(m_store->row(first).has_value());
    QCOMPARE(m_deletions, 0);
    QVERIFY(!m_timer->isActive());
}

void TestReminderScheduler::oneShotTimerForAReminderBeforeTheNextScan_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<int>("wait"); // ms; -1: not armed
    // The clock stands at 10:00:30.500.
    QTest::newRow("armed, in 2.5 s") << ReminderSet << QDateTime(QDate(2025, 6, 2), QTime(10, 0, 33)) << 2500;
    QTest::newRow("snoozed, in 9.5 s") << ReminderRemitted << QDateTime(QDate(2025, 6, 2), QTime(10, 0, 40)) << 9500;
    QTest::newRow("armed, after the next scan") << ReminderSet << minute(10, 1) << -1;
    QTest::newRow("cancelled, soon") << ReminderCancelled << QDateTime(QDate(2025, 6, 2), QTime(10, 0, 33)) << -1;
    QTest::newRow("not armed, soon") << ReminderNotSet << QDateTime(QDate(2025, 6, 2), QTime(10, 0, 33)) << -1;
}

void TestReminderScheduler::oneShotTimerForAReminderBeforeTheNextScan() {
    QFETCH(QString, state);
    QFETCH(QDateTime, due);
    QFETCH(int, wait);
    // The row is inserted unarmed, so its real state and its time to the second come only from the
    // raw UPDATE below.
    const qint64 key = insert(TypeAppointment, ReminderNotSet, zeroDateTime());
    // Written past the store's rounding to the minute, as a reminder due within seconds.
    (void)Db::exec(kConnection, QStringLiteral("UPDATE RANDEVU SET RMDSTATE = :S, RMDTIME = :T WHERE APP_AA = :K"),
                   {{"S", state}, {"T", due}, {"K", key}});
    m_scheduler->start();
    // A reference to the scheduler's own one-shot timer, valid while m_scheduler lives.
    const QTimer &next = m_scheduler->nextReminderTimer();
    QCOMPARE(next.isActive(), wait >= 0);
    if (wait >= 0)
        QCOMPARE(next.interval(), wait);

    // A scan arms it again, also when nothing was due.
    m_scheduler->scan();
    QCOMPARE(next.isActive(), wait >= 0);
    // Every due time lies after kNow, so the scan shows no window.
    QCOMPARE(m_window.asked, 0);
}

void TestReminderScheduler::oneShotTimerBringsTheReminderOnTime() {
    const qint64 key = insert(TypeAppointment, ReminderSet, minute(10, 1));
    m_scheduler->start();
    // 10:01 is 29.5 s away, beyond the 10 s scan interval, so start() leaves the one-shot timer
    // stopped.
    QVERIFY(!m_scheduler->nextReminderTimer().isActive());
    // A snooze written elsewhere to 10:00:31.5: armed again by the write's notice, it fires a second later.
    (void)Db::exec(kConnection, QStringLiteral("UPDATE RANDEVU SET RMDTIME = :T WHERE APP_AA = :K"),
                   {{"T", kNow.addMSecs(1000)}, {"K", key}});
    // Re-arming reads the new time: 10:00:31.500 − 10:00:30.500 = 1000 ms.
    m_scheduler->armNext();
    QVERIFY(m_scheduler->nextReminderTimer().isActive());
    QCOMPARE(m_scheduler->nextReminderTimer().interval(), 1000);
    // The clock moves to the due moment, so the row counts as due once the real timer fires;
    // QTRY_COMPARE runs the event loop for up to 3 s.
    Clock::setFixed(kNow.addMSecs(1000));
    QTRY_COMPARE_WITH_TIMEOUT(m_window.asked, 1, 3000);
    QCOMPARE(keys(m_window.filled), QList<qint64>{key});
    // The one-shot scan leaves the regular scan timer running.
    QVERIFY(m_timer->isActive());
}

// Runs the tests with a non-GUI application object; the moc include is needed because the Q_OBJECT
// test class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestReminderScheduler)
#include "tst_reminderscheduler.moc"
