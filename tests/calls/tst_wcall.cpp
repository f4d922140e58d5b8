// The caller-ID listener on a real database, with the simulated modem on a pseudo-terminal: calls found,
// recorded and shown; broken calls skipped without ending the listener; the exit and a pulled modem.

#include "calls/callsfilter.h"
#include "calls/wcall.h"
#include "data/maindata.h"
#include "modemsimulator.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/contactdirectory.h"
#include "platform/errorlog.h"
#include "testdb.h"

#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const ModemStart::Timings quick{20, 20, 10, 50};

// What the listener asked the windows to do, in order.
struct Seen {
    QMutex lock;
    int disconnected = 0;
    QStringList connected;
    QStringList lookupErrors;
    QList<RecordedCall> labels, shown, notices;
    int directoryLookups = 0;
    QList<int> callStateWhenShown;
};

CallerIdWindows recordInto(Seen &seen) {
    CallerIdWindows w;
    w.showModemDisconnected = [&seen] { ++seen.disconnected; };
    w.showModemConnected = [&seen](const QString &description) { seen.connected << description; };
    w.showLookupError = [&seen](const QString &message) { seen.lookupErrors << message; };
    w.fillCallLabels = [&seen](const RecordedCall &call) { seen.labels << call; };
    w.lookUpInDirectory = [&seen] { ++seen.directoryLookups; };
    w.showCall = [&seen](const RecordedCall &call) {
        seen.shown << call;
        seen.callStateWhenShown << CallState;
    };
    w.sendCallNotification = [&seen](const RecordedCall &call) {
        QMutexLocker lock(&seen.lock); // the only part that runs on the listener's thread
        seen.notices << call;
    };
    return w;
}

class FakeDirectory : public ContactDirectory {
public:
    bool isAvailable() const override { return true; }
    int count() const override { return 0; }
    QString fullName(int) const override { return QString(); }
    void display(int) override {}
};

const QStringList phoneColumns{"TIL1_WORK",    "TIL2_WORK",    "TIL1_HOME",    "TIL2_HOME", "KINITO1_WORK",
                               "KINITO2_WORK", "KINITO1_HOME", "KINITO2_HOME", "FAX_WORK",  "FAX_HOME"};

} // namespace

class TestWcall : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callerLookup_data();
    void callerLookup();
    void popupAndNoticeShowTheRecordedCall();
    void settingsReadOnceAtStart();
    void badCallThenGoodCall_data();
    void badCallThenGoodCall();
    void startFails_data();
    void startFails();
    void startDialogueFromSettings();
    void exitClosesPort();
    void pulledModemEndsListener();
    void quietModemIsPolledAtAPace();
    void modemWakesTheListenerBetweenPolls();
    void pausedWhileBackingUp();
    void windowPartsLeftEmpty();
    void openBoxDoesNotHoldTheExit_data();
    void openBoxDoesNotHoldTheExit();
    void destroyedWhilePaused();

private:
    void writeSettings(const QList<QPair<SettingsKeys::Key, QString>> &values);
    void startListener(const ModemSimulator::Options &options = {}, CallerIdWindows windows = {},
                       const ModemStart::Timings &timings = quick, int atTimeoutMs = ModemSimulator::AnswerTimeoutMs);
    void startPolling();
    qint64 addContact(const QString &name, const QString &column, const QString &number);
    int callCount();
    bool waitForShown(qsizetype count, int timeoutMs = 30000);

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MainData> m_data;
    std::unique_ptr<ModemSimulator> m_sim;
    std::unique_ptr<Seen> m_seen;
    std::unique_ptr<TMyThread1> m_thread;
    FakeDirectory m_directory;
};

void TestWcall::init() {
    AppExitState = 0;
    CallState = 0;
    Clock::setFixed({});
    m_db = std::make_unique<TestDb>();
    m_data = std::make_unique<MainData>();
    m_data->connectDatabase(m_db->path());
    m_seen = std::make_unique<Seen>();
    m_sim = std::make_unique<ModemSimulator>();
}

void TestWcall::cleanup() {
    if (m_thread) {
        m_thread->Terminate();
        QVERIFY(Threads::joinServingEvents(m_thread.get(), 10000));
        m_thread.reset();
    }
    m_sim.reset();
    m_data.reset();
    m_db.reset();
    Clock::setFixed({});
    AppExitState = 0;
}

void TestWcall::writeSettings(const QList<QPair<SettingsKeys::Key, QString>> &values) {
    AppSettings settings;
    for (const auto &[key, value] : values)
        QVERIFY(settings.setValue(key, value));
}

void TestWcall::startListener(const ModemSimulator::Options &options, CallerIdWindows windows,
                              const ModemStart::Timings &timings, int atTimeoutMs) {
    QVERIFY2(m_sim->start(options), qPrintable(m_sim->error()));
    AppSettings settings;
    if (!settings.has(SettingsKeys::MODEMPORT))
        writeSettings({{SettingsKeys::MODEMPORT, m_sim->portPath()}});
    if (!windows.showCall)
        windows = recordInto(*m_seen);
    m_thread = std::make_unique<TMyThread1>(m_data.get(), std::move(windows));
    m_thread->setTimings(timings, atTimeoutMs);
    m_thread->setDirectory(&m_directory);
    m_thread->start();
}

void TestWcall::startPolling() {
    startListener();
    // What the modem sends before the polls begin goes with the replies of the start dialogue.
    QVERIFY(m_sim->waitForCommandCount("AT", 3));
}

qint64 TestWcall::addContact(const QString &name, const QString &column, const QString &number) {
    // The column comes from this test's own list of phone columns, never from data.
    return Db::insertReturning(m_db->connectionName(),
                               "INSERT INTO EPAFES (ONOMA, " + column + ") VALUES (:ONOMA, :PHONE) RETURNING AA",
                               {{"ONOMA", name}, {"PHONE", number}})
        .toLongLong();
}

int TestWcall::callCount() {
    return Db::scalar(m_db->connectionName(), QStringLiteral("SELECT COUNT(*) FROM INCOMING")).toInt();
}

bool TestWcall::waitForShown(qsizetype count, int timeoutMs) {
    return m_sim->waitFor([&](const auto &) { return m_seen->shown.size() >= count; }, timeoutMs);
}

// Each of the ten phone columns finds its contact; a number written with blanks or a prefix finds nobody;
// a withheld number is nobody's.
void TestWcall::callerLookup_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("nmbrLine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("matches");

    for (const QString &column : phoneColumns)
        QTest::newRow(qPrintable(column)) << column << "0123456789"
                                          << "NMBR = 0123456789"
                                          << "0123456789" << true;
    QTest::newRow("longer-than-a-phone-field") << "TIL1_WORK"
                                               << "0123456789"
                                               << "NMBR=" + QString(60, '5') << QString(60, '5') << false;
    QTest::newRow("ten-digit-mobile") << "KINITO1_HOME"
                                      << "6912345678"
                                      << "NMBR=6912345678"
                                      << "6912345678" << true;
    QTest::newRow("stored-with-blanks") << "TIL1_WORK"
                                        << "012 345 6789"
                                        << "NMBR=0123456789"
                                        << "0123456789" << false;
    QTest::newRow("stored-with-country-prefix") << "TIL1_HOME"
                                                << "+30 0123456789"
                                                << "NMBR=0123456789"
                                                << "0123456789" << false;
    QTest::newRow("withheld") << "TIL1_WORK"
                              << "NO NUMBER"
                              << "NMBR=P"
                              << "NO NUMBER" << false;
}

void TestWcall::callerLookup() {
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, nmbrLine);
    QFETCH(QString, number);
    QFETCH(bool, matches);

    const qint64 aa = addContact(QStringLiteral("Anna Papadopoulou"), column, stored);
    addContact(QStringLiteral("Someone Else"), QStringLiteral("TIL2_HOME"), QStringLiteral("2101111111"));
    startPolling();
    m_sim->play(ModemSimulator::callSteps({"DATE = 1214", "TIME = 0905", nmbrLine}));
    QVERIFY(waitForShown(1));

    const QString conn = m_db->connectionName();
    QCOMPARE(callCount(), 1);
    const int year = QDate::currentDate().year();
    QCOMPARE(Db::scalar(conn, "SELECT NMBR FROM INCOMING").toString(), number);
    QCOMPARE(Db::scalar(conn, "SELECT CONTCODE FROM INCOMING").toLongLong(), matches ? aa : 0);
    QCOMPARE(Db::scalar(conn, "SELECT IMEROM FROM INCOMING").toDateTime(), QDateTime(QDate(year, 12, 14), QTime(9, 5)));

    QCOMPARE(m_seen->labels.size(), 1);
    QCOMPARE(m_seen->labels[0].number, number);
    QCOMPARE(m_seen->labels[0].dateText, "14/12/" + QString::number(year) + ", 09:05");
    QCOMPARE(m_seen->labels[0].contactName, matches ? QStringLiteral("Anna Papadopoulou") : QString());
    QCOMPARE(m_seen->callStateWhenShown, QList<int>{4});
    QVERIFY(!m_data->CALLER.isActive());
}

// The pop-up and the notice get the call just recorded, whatever the calls page's filter and order show first.
void TestWcall::popupAndNoticeShowTheRecordedCall() {
    writeSettings({{SettingsKeys::DOCALLSNOTIF, "1"}});
    addContact(QStringLiteral("Caller"), QStringLiteral("TIL1_WORK"), QStringLiteral("2105550000"));
    Db::exec(m_db->connectionName(), "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, '6970000000', 0)",
             {{"T", QDateTime(QDate(2030, 1, 1), QTime(10, 0))}});
    // The calls page searches numbers starting with 697 and lists the oldest first.
    PagedList &calls = m_data->INCOMING;
    CallsSort oldestFirst;
    oldestFirst.titleClick(QStringLiteral("IMEROM"));
    oldestFirst.titleClick(QStringLiteral("IMEROM"));
    calls.setStatement(CallsFilter::numberPrefix(QStringLiteral("697")).listStatement(oldestFirst));
    calls.open();

    startPolling();
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2105550000"}));
    QVERIFY(waitForShown(1));
    QVERIFY(m_sim->waitFor([&](const auto &) {
        QMutexLocker lock(&m_seen->lock);
        return !m_seen->notices.isEmpty();
    }));
    for (const RecordedCall &call : {m_seen->shown[0], m_seen->notices[0]}) {
        QCOMPARE(call.number, QStringLiteral("2105550000"));
        QCOMPARE(call.contactName, QStringLiteral("Caller"));
        QCOMPARE(call.at, QDateTime(QDate(QDate::currentDate().year(), 3, 1), QTime(12, 0)));
    }
    // The list was refreshed on its own statement: still filtered, so the new call is not in it.
    QCOMPARE(calls.rowCount(), 1);
    QCOMPARE(calls.textAt(0, "NMBR"), QStringLiteral("6970000000"));
}

// The flags are the ones read when the listener started, and a directory lookup needs a directory.
void TestWcall::settingsReadOnceAtStart() {
    writeSettings({{SettingsKeys::OPEN_OUTLOOK_CONTACT, "1"},
                   {SettingsKeys::DOCALLSNOTIF, "1"},
                   {SettingsKeys::MODEMDESC, "USB Modem"}});
    startPolling();
    QCOMPARE(m_seen->connected, QStringList{"USB Modem"});
    writeSettings({{SettingsKeys::OPEN_OUTLOOK_CONTACT, "0"}, {SettingsKeys::DOCALLSNOTIF, "0"}});

    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101234567"}));
    QVERIFY(waitForShown(1));
    QCOMPARE(m_seen->directoryLookups, 1);
    QVERIFY(m_sim->waitFor([&](const auto &) {
        QMutexLocker lock(&m_seen->lock);
        return m_seen->notices.size() == 1;
    }));

    // With no directory on the system the lookup is skipped, not tried at every call.
    m_thread->setDirectory(&ContactDirectory::current());
    QVERIFY(!ContactDirectory::current().isAvailable());
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1201", "NMBR=2101234567"}));
    QVERIFY(waitForShown(2));
    QCOMPARE(m_seen->directoryLookups, 1);
}

// A call that cannot be read or stored is left out and logged; the listener goes on with the next one.
void TestWcall::badCallThenGoodCall_data() {
    QTest::addColumn<QStringList>("bad");
    QTest::addColumn<QString>("logged");

    QTest::newRow("no-date") << QStringList{"TIME=0905", "NAME=TEST", "NMBR=0123456789"} << "no DATE= value";
    QTest::newRow("letters-in-time") << QStringList{"DATE=1214", "TIME=O9O5", "NMBR=0123456789"} << "TIME=O9O5";
    QTest::newRow("leap-day-outside-leap-year")
        << QStringList{"DATE=0229", "TIME=1200", "NMBR=0123456789"} << "DATE=0229 is not a day of 2027";
    QTest::newRow("database-refuses-the-row")
        << QStringList{"DATE=1214", "TIME=0905", "NMBR=" + QString(120, '7')} << "the caller could not be looked up";
}

void TestWcall::badCallThenGoodCall() {
    QFETCH(QStringList, bad);
    QFETCH(QString, logged);

    Clock::setFixed(QDateTime(QDate(2027, 6, 1), QTime(12, 0)));
    startPolling();
    m_sim->play(ModemSimulator::callSteps(bad));
    m_sim->play(ModemSimulator::callSteps({"DATE=0228", "TIME=2359", "NMBR=2109999999"}, 300));
    QVERIFY(waitForShown(1));

    QCOMPARE(callCount(), 1);
    QCOMPARE(Db::scalar(m_db->connectionName(), "SELECT NMBR FROM INCOMING").toString(), QStringLiteral("2109999999"));
    QCOMPARE(Db::scalar(m_db->connectionName(), "SELECT IMEROM FROM INCOMING").toDateTime(),
             QDateTime(QDate(2027, 2, 28), QTime(23, 59)));
    QCOMPARE(m_seen->shown.size(), 1);
    QCOMPARE(m_seen->disconnected, 0);
    QVERIFY(m_thread->isRunning());

    QFile log(ErrorLog::filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(logged), qPrintable(text));
    QVERIFY2(text.contains(bad.last().left(20)), qPrintable(text)); // the modem's reply is kept with it
    QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestWcall::startFails_data() {
    QTest::addColumn<QString>("port"); // empty: the simulator's
    QTest::addColumn<QString>("answer");

    QTest::newRow("error-to-at") << QString() << "ERROR";
    QTest::newRow("modem-silent") << QString() << "SILENT";
    QTest::newRow("no-such-port") << "/nonexistent/ttyUSB9"
                                  << "OK";
    QTest::newRow("windows-default-COM1") << "COM1"
                                          << "OK";
}

void TestWcall::startFails() {
    QFETCH(QString, port);
    QFETCH(QString, answer);

    if (!port.isEmpty())
        writeSettings({{SettingsKeys::MODEMPORT, port}});
    ModemSimulator::Options options;
    options.replies = QJsonObject{{"AT", answer}};
    // Only a silent modem has the listener wait out its time-out.
    startListener(options, {}, quick, answer == QLatin1String("SILENT") ? 500 : ModemSimulator::AnswerTimeoutMs);
    QVERIFY(Threads::joinServingEvents(m_thread.get(), 30000));
    QCOMPARE(m_seen->disconnected, 1);
    QVERIFY(m_seen->connected.isEmpty());
    QVERIFY(m_sim->commands().size() <= 1);
    QCOMPARE(callCount(), 0);
}

// Port and caller-ID commands come from the settings file; two stored commands are sent one after the other.
void TestWcall::startDialogueFromSettings() {
    writeSettings({{SettingsKeys::MODEM_CID_AT, ModemStart::storedCommandLines({"AT+VCID=1", "AT#CID=1"})}});
    startPolling();
    const QStringList commands = m_sim->commands().mid(0, 4);
    QCOMPARE(commands, (QStringList{"AT", "AT+VCID=1", "AT#CID=1", "AT"}));
    QCOMPARE(m_seen->connected, QStringList{"Modem"});
}

// Once an exit is under way the listener closes the port and ends: another opener can take the port.
void TestWcall::exitClosesPort() {
    startListener();
    QVERIFY(m_sim->waitForCommandCount("AT", 5));
    AppExitState = 2;
    QVERIFY(Threads::joinServingEvents(m_thread.get(), 30000));
    const qsizetype polls = m_sim->commands().size();
    QTest::qWait(100);
    QCOMPARE(m_sim->commands().size(), polls);
    AtModem next(ModemSimulator::AnswerTimeoutMs);
    QVERIFY2(next.open(m_sim->portPath()), qPrintable(next.lastErrorString()));
    QVERIFY(next.atCommand("AT"));
}

// A modem pulled out while listening: Disconnected, as at a failed start, and the listener ends at once
// instead of failing poll after poll.
void TestWcall::pulledModemEndsListener() {
    startListener();
    QVERIFY(m_sim->waitForCommandCount("AT", 5));
    QCOMPARE(m_seen->connected.size(), 1);
    m_sim->hangUp();
    QVERIFY(Threads::joinServingEvents(m_thread.get(), 30000));
    QCOMPARE(m_seen->disconnected, 1);
    QFile log(ErrorLog::filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("stopped answering"));
}

// A quiet line costs a few polls a second, not one after the other for as long as the program runs.
void TestWcall::quietModemIsPolledAtAPace() {
    startPolling();
    const qint64 from = ModemSimulator::nowNs();
    QTest::qWait(1000);
    const qint64 to = ModemSimulator::nowNs();
    int polls = 0;
    for (const ModemSimulator::Event &e : m_sim->events())
        polls += e.kind == QLatin1String("cmd") && e.text == QLatin1String("AT") && e.monoNs >= from && e.monoNs <= to;
    QVERIFY2(polls >= 1 && polls <= 1000 / quick.pollIntervalMs + 1, qPrintable(QString::number(polls)));
}

// Between two polls the listener sleeps on the port: a call wakes it at once, long before its next poll is due.
void TestWcall::modemWakesTheListenerBetweenPolls() {
    ModemStart::Timings slow = quick;
    slow.pollIntervalMs = 60000;
    startListener({}, {}, slow);
    QVERIFY(m_sim->waitForCommandCount("AT", 2)); // the greeting and the first poll
    QTest::qWait(200);
    QCOMPARE(m_sim->commands().count("AT"), 2);
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101234567"}));
    QVERIFY(waitForShown(1, 30000)); // the next poll is a minute away
    QCOMPARE(callCount(), 1);
    QCOMPARE(m_seen->shown.first().number, QStringLiteral("2101234567"));
}

// While the backup works the modem is not polled; a call that came meanwhile is taken afterwards.
void TestWcall::pausedWhileBackingUp() {
    startPolling();
    m_thread->pauseListening();
    QTRY_VERIFY(m_thread->isListeningPaused());
    const qsizetype polls = m_sim->commands().size();
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101234567"}));
    QTest::qWait(300);
    QVERIFY(m_sim->commands().size() <= polls + 1);
    QCOMPARE(callCount(), 0);
    m_thread->resumeListening();
    QVERIFY(waitForShown(1));
    QCOMPARE(callCount(), 1);
}

// A listener whose window parts are not connected still records calls.
void TestWcall::windowPartsLeftEmpty() {
    QVERIFY2(m_sim->start(), qPrintable(m_sim->error()));
    writeSettings({{SettingsKeys::MODEMPORT, m_sim->portPath()},
                   {SettingsKeys::DOCALLSNOTIF, "1"},
                   {SettingsKeys::OPEN_OUTLOOK_CONTACT, "1"}});
    m_thread = std::make_unique<TMyThread1>(m_data.get(), CallerIdWindows{});
    m_thread->setTimings(quick, ModemSimulator::AnswerTimeoutMs);
    m_thread->setDirectory(&m_directory);
    m_thread->start();
    QVERIFY(m_sim->waitForCommandCount("AT", 3));
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101234567"}));
    QVERIFY(m_sim->waitFor([&](const auto &) { return callCount() == 1; }));
    QTRY_COMPARE(CallState, 4);
    QVERIFY(m_thread->isRunning());
}

// The lookup's error box and the directory lookup wait for the user. An exit that comes while such a box is
// open ends the listener at once: the box is no part of a call the listener waits for.
void TestWcall::openBoxDoesNotHoldTheExit_data() {
    QTest::addColumn<bool>("lookupFails");
    // A number longer than the lookup's text makes the lookup statement fail.
    QTest::newRow("lookup error") << true;
    QTest::newRow("directory lookup") << false;
}

void TestWcall::openBoxDoesNotHoldTheExit() {
    QFETCH(bool, lookupFails);
    writeSettings({{SettingsKeys::OPEN_OUTLOOK_CONTACT, "1"}});
    bool boxShown = false;
    bool listenerEndedWhileOpen = false;
    bool joined = false;
    const auto box = [&] {
        boxShown = true;
        QEventLoop loop; // the modal box's own loop, closed only after the exit is over
        QTimer::singleShot(0, &loop, [&] {
            joined = Threads::stopAndJoinAll(5000);
            listenerEndedWhileOpen = m_thread->isFinished();
            loop.quit();
        });
        loop.exec();
    };
    CallerIdWindows windows = recordInto(*m_seen);
    if (lookupFails)
        windows.showLookupError = [box](const QString &) { box(); };
    else
        windows.lookUpInDirectory = box;
    startListener({}, std::move(windows));
    QVERIFY(m_sim->waitForCommandCount("AT", 3));
    m_sim->play(ModemSimulator::callSteps(
        {"DATE=0301", "TIME=1200", "NMBR=" + (lookupFails ? QString(150, '7') : QStringLiteral("2101234567"))}));
    QTRY_VERIFY_WITH_TIMEOUT(boxShown, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(joined, 10000);
    QVERIFY(listenerEndedWhileOpen);
}

// A listener object destroyed while the backup holds it paused ends its run before its own parts go.
void TestWcall::destroyedWhilePaused() {
    startPolling();
    m_thread->pauseListening();
    QTRY_VERIFY(m_thread->isListeningPaused());
    QElapsedTimer clock;
    clock.start();
    m_thread.reset();
    QVERIFY(clock.elapsed() < 3000);
    AtModem next(300);
    QVERIFY2(next.open(m_sim->portPath()), qPrintable(next.lastErrorString()));
}

QTEST_GUILESS_MAIN(TestWcall)
#include "tst_wcall.moc"
