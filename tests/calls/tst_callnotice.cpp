// The incoming-call notice: its text and MIME message, sent to an SMTP server of the test's own (STARTTLS,
// SMTPS, AUTH) for calls that the simulated modem plays to the listener on a real database; failures on the
// way reported, refusals not; a stalled server never holds back the next call.

#include "calls/callnotice.h"
#include "calls/wcall.h"
#include "data/maindata.h"
#include "fakesmtpserver.h"
#include "loopbackserver.h"
#include "mail/gmimeinclude.h"
#include "mail/mimewalk.h"
#include "mail/smtpsend.h"
#include "modemsimulator.h"
#include "platform/appsettings.h"
#include "platform/dates.h"
#include "platform/errorlog.h"
#include "platform/secrets.h"
#include "smtpsinkpeer.h"
#include "testca.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using Key = SettingsKeys::Key;
using Field = CallNotice::Field;

// The listener's timings for these tests, given to setTimings in startListener together with the
// simulator's answer time-out.
const ModemStart::Timings quick{20, 20, 10, 50};

// What GMime reads back from a written message.
struct Parsed {
    // Fields as GMime decodes them; to holds only the addresses, without display names, and
    // charset is lower-cased so the comparison ignores case.
    QString from, subject, contentType, charset, body;
    QStringList to;
};

// Returns the addresses of the mailbox entries in order; a null list gives an empty one and
// entries that are not mailboxes are skipped.
QStringList mailboxes(InternetAddressList *list) {
    QStringList out;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress *a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            out << QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return out;
}

// Parses raw as one message through a memory stream; when GMime builds no message every field of
// the result stays empty. Mime::init runs first so GMime is set up before any of its calls, only a
// top-level text part fills body, and its text copy is freed with g_free.
Parsed parse(const QByteArray &raw) {
    Mime::init();
    Parsed p;
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    if (message) {
        p.from = mailboxes(g_mime_message_get_from(message)).value(0);
        p.to = mailboxes(g_mime_message_get_to(message));
        p.subject = QString::fromUtf8(g_mime_message_get_subject(message));
        GMimeObject *part = g_mime_message_get_mime_part(message);
        GMimeContentType *type = g_mime_object_get_content_type(part);
        p.contentType = QString::fromUtf8(g_mime_content_type_get_mime_type(type));
        p.charset = QString::fromUtf8(g_mime_content_type_get_parameter(type, "charset")).toLower();
        if (GMIME_IS_TEXT_PART(part)) {
            char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
            p.body = QString::fromUtf8(text);
            g_free(text);
        }
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return p;
}

// A server that takes connections and never says a word: the notice waits for its greeting.
class SilentServer {
public:
    bool start() {
        // A connection only bumps the counter: no greeting is ever sent, so a client waits out its
        // own time-out.
        return m_server.start([this](QSslSocket *) { ++connections; });
    }
    quint16 port() const { return m_server.port(); }
    // Atomic, as the test reads it with load() while connections arrive.
    std::atomic<int> connections{0};

private:
    LoopbackServer m_server;
};

} // namespace

class TestCallNotice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noticeText_data();
    void noticeText();
    void messageParsesBack();
    void fieldChecks_data();
    void fieldChecks();
    void outcomes_data();
    void outcomes();

    void callGivesOneMessage_data();
    void callGivesOneMessage();
    void failureShowsRefusalDoesNot_data();
    void failureShowsRefusalDoesNot();
    void stalledServerHoldsNoCallBack();
    void exitGivesUpTheQueue();

private:
    void writeSettings(const QList<QPair<Key, QString>> &values);
    void accountSettings(quint16 port, bool smtps, const QString &password);
    void startListener();
    int callCount();

    // The CA and the SMTP sink are made once in initTestCase and shared by every test, so tests
    // compare the sink's deliveries with a count taken before they start.
    QTemporaryDir m_caDir;
    std::unique_ptr<TestCa> m_ca;
    SmtpSinkPeer m_sink;

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MainData> m_data;
    std::unique_ptr<ModemSimulator> m_sim;
    std::unique_ptr<CallNoticeSender> m_sender;
    std::unique_ptr<TMyThread1> m_listener;
    int m_failures = 0; // reports of the sender, on the main thread
    // Every call the listener hands to its showCall window, in order.
    QList<RecordedCall> m_shown;
};

void TestCallNotice::initTestCase() {
    // A test CA in a temporary directory; its certificate and key serve the sink's STARTTLS and
    // SMTPS ports.
    m_ca = std::make_unique<TestCa>(m_caDir.filePath(QStringLiteral("ca")));
    QVERIFY2(m_ca->ok(), qPrintable(m_ca->error()));
    QVERIFY2(m_sink.start(m_ca->certFile(), m_ca->keyFile()), qPrintable(m_sink.error()));
    Mime::init();
}

void TestCallNotice::init() {
    // Each test trusts the CA, resets the exit state and counters, and gets a fresh database and a
    // running notice sender whose failure callback counts reports.
    TestCa::trust(m_ca->caFile());
    AppExitState = 0;
    m_failures = 0;
    m_shown.clear();
    m_db = std::make_unique<TestDb>();
    m_sender = std::make_unique<CallNoticeSender>([this] { ++m_failures; });
    m_sender->start();
}

void TestCallNotice::cleanup() {
    // The listener stops before the sender it enqueues into, and each thread gets 10 s to stop
    // while events are served.
    if (m_listener) {
        m_listener->Terminate();
        QVERIFY(Threads::joinServingEvents(m_listener.get(), 10000));
        m_listener.reset();
    }
    m_sender->Terminate();
    QVERIFY(Threads::joinServingEvents(m_sender.get(), 10000));
    m_sender.reset();
    // The simulator goes after the listener that reads from it, then MainData and the database.
    m_sim.reset();
    m_data.reset();
    m_db.reset();
    // noticeText changes the global date locale; it is reset here so later tests format dates as
    // before.
    Dates::resetLocale();
    AppExitState = 0;
}

void TestCallNotice::writeSettings(const QList<QPair<Key, QString>> &values) {
    AppSettings settings;
    // Each key is written through AppSettings and the write verified.
    for (const auto &[key, value] : values)
        QVERIFY(settings.setValue(key, value));
}

void TestCallNotice::accountSettings(quint16 port, bool smtps, const QString &password) {
    // A sender with a display name, two recipients of which one has a comma in its name, a Greek
    // subject, and SMTP_SSL "1" for SMTPS or "0" otherwise.
    writeSettings({{SettingsKeys::EMAIL, "Melvaro Calls <calls@melvaro.test>"},
                   {SettingsKeys::NOTIF_TO, "owner@home.test, \"Office, Athens\" <office@work.test>"},
                   {SettingsKeys::NOTIF_SUBJ, "Κλήση: Melvaro"},
                   {SettingsKeys::SMTP_SRVR, "localhost"},
                   {SettingsKeys::SMTPPORT, QString::number(port)},
                   {SettingsKeys::SMTP_SSL, smtps ? "1" : "0"},
                   {SettingsKeys::SMTP_USRNAME, m_sink.user()}});
    // The password goes through setSecret, which callGivesOneMessage checks is stored protected.
    QVERIFY(AppSettings().setSecret(SettingsKeys::SMTP_PASSWRD, password));
}

void TestCallNotice::startListener() {
    // The listener works on a real database through MainData and on the simulator's port, with
    // call notices turned on before it starts.
    m_data = std::make_unique<MainData>();
    m_data->connectDatabase(m_db->path());
    m_sim = std::make_unique<ModemSimulator>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->error()));
    writeSettings({{SettingsKeys::MODEMPORT, m_sim->portPath()}, {SettingsKeys::DOCALLSNOTIF, "1"}});
    CallerIdWindows windows;
    windows.showCall = [this](const RecordedCall &call) { m_shown << call; };
    // The sender is captured as a raw pointer, which is why cleanup stops the listener before
    // resetting the sender.
    windows.sendCallNotification = [sender = m_sender.get()](const RecordedCall &call) { sender->enqueue(call); };
    m_listener = std::make_unique<TMyThread1>(m_data.get(), windows);
    m_listener->setTimings(quick, ModemSimulator::AnswerTimeoutMs);
    m_listener->start();
    // Waiting for three AT commands on the simulator means the listener is talking to the modem
    // before a test plays a call.
    QVERIFY(m_sim->waitForCommandCount("AT", 3));
}

int TestCallNotice::callCount() {
    // Calls recorded by the listener, counted straight from the INCOMING table.
    return Db::scalar(m_db->connectionName(), QStringLiteral("SELECT COUNT(*) FROM INCOMING")).toInt();
}

// Lines are joined with CR LF and the last has none. At midnight exactly the time is left out, one
// minute later it is kept; the locale changes only how the date and time are written, the labels
// stay English.
void TestCallNotice::noticeText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 5));
    QTest::newRow("worked-example-no-contact")
        << "en_GB" << morning << QString()
        << QByteArray("You have an incoming call:\r\n\r\nDate-time:14/12/2026 09:05:00\r\nContact name:\r\n"
                      "Phone number:0123456789");
    QTest::newRow("contact") << "en_GB" << morning << "Anna Papadopoulou"
                             << QByteArray("You have an incoming call:\r\n\r\nDate-time:14/12/2026 09:05:00\r\n"
                                           "Contact name:Anna Papadopoulou\r\nPhone number:0123456789");
    QTest::newRow("midnight-no-time") << "en_GB" << QDateTime(QDate(2026, 12, 14), QTime(0, 0)) << "Anna"
                                      << QByteArray("You have an incoming call:\r\n\r\nDate-time:14/12/2026\r\n"
                                                    "Contact name:Anna\r\nPhone number:0123456789");
    QTest::newRow("one-minute-past-midnight")
        << "en_GB" << QDateTime(QDate(2026, 12, 14), QTime(0, 1)) << "Anna"
        << QByteArray("You have an incoming call:\r\n\r\nDate-time:14/12/2026 00:01:00\r\nContact name:Anna\r\n"
                      "Phone number:0123456789");
    QTest::newRow("el_GR") << "el_GR" << QDateTime(QDate(2026, 12, 14), QTime(21, 5)) << "Άννα Παπαδοπούλου"
                           << QString("You have an incoming call:\r\n\r\nDate-time:14/12/2026 9:05:00 Μ.Μ.\r\n"
                                      "Contact name:Άννα Παπαδοπούλου\r\nPhone number:0123456789")
                                  .toUtf8();
    QTest::newRow("ru_RU") << "ru_RU" << morning << "Анна"
                           << QString("You have an incoming call:\r\n\r\nDate-time:14.12.2026 09:05:00\r\n"
                                      "Contact name:Анна\r\nPhone number:0123456789")
                                  .toUtf8();
}

void TestCallNotice::noticeText() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, at);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    // Dates::setLocale is process-wide; cleanup resets it.
    Dates::setLocale(QLocale(locale));
    QCOMPARE(CallNotice::text(at, name, QStringLiteral("0123456789")).toUtf8(), expected);
}

// Headers through GMime's own functions: a Greek subject, a recipient whose name holds a comma and a subject
// trying to start a header of its own all come back as they were meant.
void TestCallNotice::messageParsesBack() {
    CallNotice::Settings s;
    s.from = QStringLiteral("Melvaro Calls <calls@melvaro.test>");
    s.to = QStringLiteral("owner@home.test, \"Office, Athens\" <office@work.test>");
    // A subject that holds CR LF followed by a header line.
    s.subject = QStringLiteral("Κλήση\r\nBcc: victim@evil.test");
    const QString body = CallNotice::text(QDateTime(QDate(2026, 12, 14), QTime(9, 5)),
                                          QStringLiteral("Άννα Παπαδοπούλου"), QStringLiteral("6912345678"));
    QByteArray raw;
    QString error;
    // buildMessage gets a date-time of its own, separate from the call time written in the body.
    QVERIFY(CallNotice::buildMessage(s, body, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3)), &raw, &error));

    const Parsed p = parse(raw);
    QCOMPARE(p.from, QStringLiteral("calls@melvaro.test"));
    QCOMPARE(p.to, (QStringList{"owner@home.test", "office@work.test"}));
    // The CR LF in the subject comes back as two blanks, so the would-be Bcc stays inside the
    // subject.
    QCOMPARE(p.subject, QStringLiteral("Κλήση  Bcc: victim@evil.test"));
    QCOMPARE(p.contentType, QStringLiteral("text/plain"));
    QCOMPARE(p.charset, QStringLiteral("utf-8"));
    QCOMPARE(p.body, body);
    // No line of the message is a header the subject tried to add, and every line ends in CR LF.
    QVERIFY(!raw.contains("\r\nBcc:"));
    // Equal counts mean no line ends in a bare LF.
    QCOMPARE(raw.count('\n'), raw.count("\r\n"));
    // 7-bit on the wire: a Greek name does not depend on the server's 8BITMIME.
    QVERIFY(std::all_of(raw.begin(), raw.end(), [](char c) { return (unsigned char)c < 128; }));

    // A To holding only a comma and blanks has no recipient, so buildMessage fails.
    s.to = QStringLiteral(" , ");
    QVERIFY(!CallNotice::buildMessage(s, body, QDateTime::currentDateTime(), &raw, &error));
}

// Each row has at most one bad field; bad is the Field that firstBadField must name, or None.
void TestCallNotice::fieldChecks_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("bad");

    const QString a = QStringLiteral("me@x.test");
    QTest::newRow("all-good") << a << "you@y.test, \"Office, Main\" <o@y.test>" << "smtp.x.test" << "587"
                              << int(Field::None);
    QTest::newRow("empty-port-is-25") << "Me <me@x.test>" << "you@y.test" << "smtp.x.test" << "" << int(Field::None);
    // A name with no address is not a valid From, and neither is one holding CR LF.
    QTest::newRow("default-from-melvaro") << "Melvaro" << "you@y.test" << "smtp.x.test" << "" << int(Field::From);
    QTest::newRow("from-empty") << "" << "you@y.test" << "smtp.x.test" << "" << int(Field::From);
    QTest::newRow("from-with-line-break") << "me@x.test\r\nRCPT TO:<z@z>" << "you@y.test" << "s" << ""
                                          << int(Field::From);
    QTest::newRow("to-empty") << a << " , " << "smtp.x.test" << "" << int(Field::To);
    QTest::newRow("to-one-bad") << a << "you@y.test, nobody" << "smtp.x.test" << "" << int(Field::To);
    // A server of blanks counts as empty; one carrying ":port" is rejected, as the port has its
    // own field.
    QTest::newRow("server-empty") << a << "you@y.test" << "  " << "25" << int(Field::Server);
    QTest::newRow("server-with-port") << a << "you@y.test" << "smtp.x.test:587" << "" << int(Field::Server);
    // The port must be a number from 1 to 65535; an empty port is accepted.
    QTest::newRow("port-text") << a << "you@y.test" << "smtp.x.test" << "smtp" << int(Field::Port);
    QTest::newRow("port-zero") << a << "you@y.test" << "smtp.x.test" << "0" << int(Field::Port);
    QTest::newRow("port-too-large") << a << "you@y.test" << "smtp.x.test" << "65536" << int(Field::Port);
    QTest::newRow("port-negative") << a << "you@y.test" << "smtp.x.test" << "-25" << int(Field::Port);
}

void TestCallNotice::fieldChecks() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(int, bad);
    QCOMPARE(int(CallNotice::firstBadField(from, to, server, port)), bad);
}

// A step the server refuses is a refusal; no server, broken settings and a silent server are failures.
void TestCallNotice::outcomes_data() {
    // rule is the command the fake server answers with 550, "." being the end of DATA; server
    // picks the fake, the silent server, or a free loopback port nothing listens on, and "none"
    // also leaves the server setting empty.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("outcome");
    QTest::newRow("sent") << "" << "fake" << int(CallNotice::Outcome::Sent);
    QTest::newRow("sender-refused") << "MAIL FROM" << "fake" << int(CallNotice::Outcome::Refused);
    QTest::newRow("recipient-refused") << "RCPT TO" << "fake" << int(CallNotice::Outcome::Refused);
    QTest::newRow("data-refused") << "." << "fake" << int(CallNotice::Outcome::Refused);
    QTest::newRow("closed-port") << "" << "closed" << int(CallNotice::Outcome::Failed);
    QTest::newRow("no-server-set") << "" << "none" << int(CallNotice::Outcome::Failed);
    QTest::newRow("silent-server") << "" << "silent" << int(CallNotice::Outcome::Failed);
}

void TestCallNotice::outcomes() {
    QFETCH(QString, rule);
    QFETCH(QString, server);
    QFETCH(int, outcome);
    FakeSmtpServer fake;
    FakeSmtpServer::Options options;
    options.extensions = {"SIZE 10000000"};
    QVERIFY(fake.start(options));
    if (!rule.isEmpty())
        fake.addRule({rule.toLatin1(), FakeSmtpServer::Rule::Reply, "550 5.7.1 Not here\r\n"});
    SilentServer silent;
    QVERIFY(silent.start());
    // Only "fake" and "silent" have a listener; "closed" and "none" both get a free port.
    const quint16 port = server == "fake" ? fake.port() : server == "silent" ? silent.port() : freeLoopbackPort();
    writeSettings({{SettingsKeys::EMAIL, "calls@melvaro.test"},
                   {SettingsKeys::NOTIF_TO, "owner@home.test"},
                   {SettingsKeys::SMTP_SRVR, server == "none" ? "" : "127.0.0.1"},
                   {SettingsKeys::SMTPPORT, QString::number(port)}});
    SmtpHooks hooks;
    if (server == "silent")
        hooks.timeoutMs = 300; // only the silent server waits out the time-out
    RecordedCall call;
    call.number = QStringLiteral("2105550000");
    call.at = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    // send is given only the call and hooks, so From, To, server and port come from the settings
    // written above.
    const CallNotice::Result result = CallNotice::send(call, hooks);
    QVERIFY2(int(result.outcome) == outcome, qPrintable(result.detail));
    if (outcome == int(CallNotice::Outcome::Sent))
        QVERIFY(fake.data().contains("Phone number:2105550000"));
}

// A call from the modem gives one message on the real server, with the settings' From, To and Subject and
// the call's body, over STARTTLS and over SMTPS, logged in with the stored (protected) password.
void TestCallNotice::callGivesOneMessage_data() {
    QTest::addColumn<bool>("smtps");
    QTest::newRow("starttls") << false;
    QTest::newRow("smtps") << true;
}

void TestCallNotice::callGivesOneMessage() {
    QFETCH(bool, smtps);
    // STARTTLS uses the sink's plain port, SMTPS its TLS port.
    accountSettings(smtps ? m_sink.smtpsPort() : m_sink.smtpPort(), smtps, m_sink.password());
    QVERIFY(Secrets::isProtected(AppSettings().value(SettingsKeys::SMTP_PASSWRD)));
    // A contact with the calling number, so the notice carries the contact's name.
    Db::exec(m_db->connectionName(), "INSERT INTO EPAFES (ONOMA, TIL1_WORK) VALUES ('Άννα', '2105550000')");
    // The sink is shared across tests, so exactly one new delivery is waited for.
    const qsizetype before = m_sink.deliveries().size();
    startListener();

    // The simulated modem plays one call; the listener records it and hands its notice to the
    // sender.
    m_sim->play(ModemSimulator::callSteps({"DATE=1214", "TIME=0905", "NMBR=2105550000"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_sink.deliveries().size(), before + 1, 15000);
    const SmtpSinkPeer::Delivery d = m_sink.deliveries().last();
    QCOMPARE(d.from, QStringLiteral("calls@melvaro.test"));
    QCOMPARE(d.to, (QStringList{"owner@home.test", "office@work.test"}));
    // Both rows end on TLS, and the login with the stored password succeeded.
    QVERIFY(d.tls);
    QVERIFY(d.authenticated);
    const Parsed p = parse(d.message);
    QCOMPARE(p.subject, QStringLiteral("Κλήση: Melvaro"));
    // The year is the clock's, as the modem's DATE has none.
    QCOMPARE(p.body, CallNotice::text(QDateTime(QDate(QDate::currentDate().year(), 12, 14), QTime(9, 5)),
                                      QStringLiteral("Άννα"), QStringLiteral("2105550000")) +
                         "\r\n"); // DATA ends the last line
    // pending reaches 0 once the notice is sent, with no failure reported.
    QTRY_COMPARE_WITH_TIMEOUT(m_sender->pending(), 0, 5000);
    QCOMPARE(m_failures, 0);
}

// A notice that fails on the way shows "EXCEPTION" (here: the report), one the server refuses shows nothing;
// either way the next call is recorded and noticed, and the error log says what happened as the mail threads do.
void TestCallNotice::failureShowsRefusalDoesNot_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("logged"); // %1 the port
    // A wrong password is refused at login with the 535 reply and reported 0 times; a closed port
    // is a failure, reported once per call, so 2.
    QTest::newRow("refused-login") << "wrong" << false << 0 << "535";
    QTest::newRow("closed-port") << "secret" << true << 2
                                 << "The mail server \"localhost\" refused the connection on port %1: check the port.";
}

void TestCallNotice::failureShowsRefusalDoesNot() {
    QFETCH(QString, password);
    QFETCH(bool, closedPort);
    QFETCH(int, reports);
    QFETCH(QString, logged);
    // freeLoopbackPort gives a port nothing listens on.
    const quint16 port = closedPort ? freeLoopbackPort() : m_sink.smtpPort();
    accountSettings(port, false, password);
    const qsizetype before = m_sink.deliveries().size();
    startListener();
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101111111"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_shown.size(), 1, 10000);
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1201", "NMBR=2102222222"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_shown.size(), 2, 10000);
    QTest::qWait(100); // the listener queues the notice right after the window showed the call
    QTRY_COMPARE_WITH_TIMEOUT(m_sender->pending(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_failures, reports, 5000);
    // The extra wait and recheck make a late, third report fail the test.
    QTest::qWait(200);
    QCOMPARE(m_failures, reports);
    // Both calls are recorded although their notices went nowhere.
    QCOMPARE(callCount(), 2);
    QCOMPARE(m_sink.deliveries().size(), before);
    QFile log(ErrorLog::filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Each case is logged once per call, so twice; %1 becomes the port used.
    QCOMPARE(log.readAll().count(QString(logged).replace(QStringLiteral("%1"), QString::number(port)).toUtf8()), 2);
}

// While the notice of one call waits for a server that never answers, the next call is already recorded;
// the exit gives the waiting notice up at once.
void TestCallNotice::stalledServerHoldsNoCallBack() {
    SilentServer silent;
    QVERIFY(silent.start());
    accountSettings(silent.port(), false, m_sink.password());
    startListener();
    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101111111"}));
    // The first notice has connected and now waits for a greeting.
    QTRY_COMPARE_WITH_TIMEOUT(silent.connections.load(), 1, 10000);
    // A notice that is waiting on the server still counts as pending.
    QCOMPARE(m_sender->pending(), 1);

    m_sim->play(ModemSimulator::callSteps({"DATE=0301", "TIME=1201", "NMBR=2102222222"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_shown.size(), 2, 5000);
    // The second call is recorded while the first notice still waits.
    QCOMPARE(callCount(), 2);
    // The first still waits for the greeting, the second is queued (right after the window showed it).
    QTRY_COMPARE_WITH_TIMEOUT(m_sender->pending(), 2, 5000);

    QElapsedTimer exit;
    exit.start();
    // Stopping every thread must not wait out the SMTP time-out: it must finish under 2 s, within
    // a 5 s limit.
    QVERIFY(Threads::stopAndJoinAll(5000));
    QVERIFY2(exit.elapsed() < 2000, qPrintable(QString::number(exit.elapsed())));
    QCOMPARE(silent.connections.load(), 1); // the queued notice was dropped, not sent
    QCOMPARE(m_failures, 0);                // giving up at the exit is no failure to show
}

// Notices queued at the exit are dropped; one enqueued after it is not taken.
void TestCallNotice::exitGivesUpTheQueue() {
    SilentServer silent;
    QVERIFY(silent.start());
    accountSettings(silent.port(), false, m_sink.password());
    RecordedCall call;
    call.number = QStringLiteral("2101111111");
    call.at = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    // Three notices for the same call queue behind the first, which waits on the silent server.
    for (int i = 0; i < 3; ++i)
        m_sender->enqueue(call);
    QTRY_COMPARE_WITH_TIMEOUT(silent.connections.load(), 1, 5000);
    // Terminate while the first waits; the sender must stop within 2 s.
    m_sender->Terminate();
    QVERIFY(Threads::joinServingEvents(m_sender.get(), 2000));
    // After the sender stopped, an enqueued notice is not taken, so pending stays 0.
    m_sender->enqueue(call);
    QCOMPARE(m_sender->pending(), 0);
    // Only the first notice ever connected: the two queued behind it were dropped.
    QCOMPARE(silent.connections.load(), 1);
    QCOMPARE(m_failures, 0);
}

QTEST_GUILESS_MAIN(TestCallNotice)
#include "tst_callnotice.moc"
