// The AT-command class and the modem's opening dialogue, against the modem simulator on a pseudo-terminal.

#include "calls/atmodem.h"
#include "modemsimulator.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace {

// Short pauses handed to greet where timing is not measured, so that failures return quickly;
// startDialogue leaves them out and measures the pauses greet uses without them.
const ModemStart::Timings quick{20, 20, 10};

// Makes the dialogue's pauses block this thread for real; returning true lets the dialogue go on.
bool sleepFor(int ms) {
    QThread::msleep(ms);
    return true;
}

// Builds the simulator's answer table with the given result for the command "AT"; rows use
// "SILENT" where they expect no answer and a time-out.
QJsonObject replyToAt(const QString &result) {
    return QJsonObject{{"AT", result}};
}

} // namespace

class TestAtModem : public QObject {
    Q_OBJECT

private slots:
    void startDialogue();
    void atCommand_data();
    void atCommand();
    void greetFails_data();
    void greetFails();
    void portHeldByAnotherOpener();
    void pulledModemFailsAtOnce();
    void endlessReplyIsCut();
    void commandLines_data();
    void commandLines();
};

// Open, 1500 ms, line settings, "AT", 1500 ms, then each caller-ID line with 500 ms after it.
void TestAtModem::startDialogue() {
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    AtModem modem(ModemSimulator::AnswerTimeoutMs);
    // The clock is read before greet, so the first gap includes opening the port and the first
    // pause.
    const qint64 opened = ModemSimulator::nowNs();
    QVERIFY(ModemStart::greet(modem, sim.portPath(), sleepFor));
    // The caller-ID setting is one string with CRLF breaks; the simulator must see each of its
    // lines as a separate command.
    QVERIFY(ModemStart::enableCallerId(modem, QStringLiteral("AT+VCID=1\r\nAT#CID=1\r\n"), sleepFor));
    const qint64 ended = ModemSimulator::nowNs();

    const QList<ModemSimulator::Event> events = sim.events();
    QStringList commands;
    for (const auto &e : events)
        commands << e.text;
    QCOMPARE(commands, (QStringList{"AT", "AT+VCID=1", "AT#CID=1"}));
    // The line settings, 115200 baud with 8N1 and no flow control, must already be in place when
    // "AT" arrives.
    for (const auto &e : events)
        QCOMPARE(e.line, QStringLiteral("115200 8N1 none"));

    const auto ms = [](qint64 ns) { return ns / 1000000; };
    const qint64 at = ms(events[0].monoNs - opened), first = ms(events[1].monoNs - events[0].monoNs),
                 second = ms(events[2].monoNs - events[1].monoNs), last = ms(ended - events[2].monoNs);
    // Each pause is kept; the second of slack above it is for a busy machine's late reply, not a pause more.
    QVERIFY2(at >= 1500 && at < 2500, qPrintable(QString::number(at)));
    QVERIFY2(first >= 1500 && first < 2500, qPrintable(QString::number(first)));
    QVERIFY2(second >= 500 && second < 1500, qPrintable(QString::number(second)));
    // Only a lower bound here: the pause after the final caller-ID line must be waited out before
    // enableCallerId returns.
    QVERIFY2(last >= 500, qPrintable(QString::number(last)));
    QVERIFY(modem.isOpen());
}

void TestAtModem::atCommand_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("result");
    // Each row holds the simulator's echo setting, the result it gives to "AT", and what atCommand
    // must return, hand back and leave in lastError.
    QTest::addColumn<QJsonArray>("before"); // lines the modem sends on its own before the command
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("error");

    const QJsonArray none;
    QTest::newRow("echo-on-ok") << true << "OK" << none << true << QByteArray("OK\r\n") << int(QSerialPort::NoError);
    QTest::newRow("echo-off-ok") << false << "OK" << none << true << QByteArray("\r\nOK\r\n")
                                 << int(QSerialPort::NoError);
    QTest::newRow("error") << true << "ERROR" << none << false << QByteArray("ERROR\r\n") << int(QSerialPort::NoError);
    QTest::newRow("silent-modem") << true << "SILENT" << none << false << QByteArray()
                                  << int(QSerialPort::TimeoutError);
    // Only a textual "OK" ends a command with success; the numeric "0" is kept in the reply, and
    // the command waits out its time-out.
    QTest::newRow("numeric-result-is-no-ok")
        << false << "0" << none << false << QByteArray("\r\n0\r\n") << int(QSerialPort::TimeoutError);
    // RING and the caller lines the modem sends before the command stay in the reply, while the
    // echo of "AT" is taken out.
    QTest::newRow("caller-data-kept-echo-dropped")
        << true << "OK" << ModemSimulator::callSteps({"DATE=1214", "TIME=0905", "NMBR=0123456789"}) << true
        << QByteArray("\r\nRING\r\n\r\nDATE=1214\r\nTIME=0905\r\nNMBR=0123456789\r\nOK\r\n")
        << int(QSerialPort::NoError);
    // A line that looks like the command, sent on its own, is dropped once only: the echo.
    QTest::newRow("echo-dropped-once") << true << "OK" << QJsonArray{QJsonObject{{"lines", QJsonArray{"AT"}}}} << true
                                       << QByteArray("\r\nAT\r\nOK\r\n") << int(QSerialPort::NoError);
}

void TestAtModem::atCommand() {
    QFETCH(bool, echo);
    QFETCH(QString, result);
    QFETCH(QJsonArray, before);
    QFETCH(bool, ok);
    QFETCH(QByteArray, reply);
    QFETCH(int, error);

    ModemSimulator sim;
    ModemSimulator::Options options;
    options.echo = echo;
    options.replies = replyToAt(result);
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    // Only a reply that never ends waits out the time-out.
    AtModem modem(error == int(QSerialPort::TimeoutError) ? 300 : ModemSimulator::AnswerTimeoutMs);
    QVERIFY(modem.open(sim.portPath()));
    QVERIFY(modem.configure());
    // Waits until the simulator reports its own lines as sent, so they are already on the line
    // before the command goes out.
    if (!before.isEmpty()) {
        sim.play(before);
        QVERIFY(sim.waitFor([](const auto &events) {
            return std::any_of(events.begin(), events.end(), [](const auto &e) { return e.kind == "sent"; });
        }));
    }
    QByteArray got;
    QCOMPARE(modem.atCommand("AT", &got), ok);
    QCOMPARE(got, reply);
    QCOMPARE(int(modem.lastError()), error);
    // Neither an error result nor a time-out marks the modem as failed.
    QVERIFY(!modem.hasFailed());
}

void TestAtModem::greetFails_data() {
    // A null QString selects the simulator's port; "" builds an empty but not null QString, so the
    // no-port-set row keeps its empty name.
    QTest::addColumn<QString>("port"); // empty: the simulator's terminal
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("seen");

    QTest::newRow("error-to-at") << QString() << "ERROR" << QStringList{"AT"};
    QTest::newRow("no-answer") << QString() << "SILENT" << QStringList{"AT"};
    QTest::newRow("no-such-device") << "/nonexistent/ttyMODEM"
                                    << "OK" << QStringList{};
    QTest::newRow("windows-port-name") << "COM1"
                                       << "OK" << QStringList{};
    // None of the last three rows reaches the simulator, so it must see no command at all.
    QTest::newRow("no-port-set") << ""
                                 << "OK" << QStringList{};
}

void TestAtModem::greetFails() {
    QFETCH(QString, port);
    QFETCH(QString, result);
    QFETCH(QStringList, seen);

    ModemSimulator sim;
    ModemSimulator::Options options;
    options.replies = replyToAt(result);
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    if (port.isNull())
        port = sim.portPath();
    AtModem modem(result == QLatin1String("SILENT") ? 300 : ModemSimulator::AnswerTimeoutMs);
    QVERIFY(!ModemStart::greet(modem, port, sleepFor, quick));
    QVERIFY(!modem.isOpen());
    // After the expected commands have arrived, the extra 100 ms lets any later command show up in
    // the comparison.
    QVERIFY(sim.waitFor([&](const auto &) { return sim.commands().size() >= seen.size(); }));
    QTest::qWait(100);
    QCOMPARE(sim.commands(), seen);
}

void TestAtModem::portHeldByAnotherOpener() {
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    AtModem holder(ModemSimulator::AnswerTimeoutMs);
    QVERIFY(ModemStart::greet(holder, sim.portPath(), sleepFor, quick));
    AtModem second(300);
    // A second AtModem cannot open a port that another one holds; it ends up failed with an error
    // text, and the holder still answers "AT".
    QVERIFY(!ModemStart::greet(second, sim.portPath(), sleepFor, quick));
    QVERIFY(second.hasFailed());
    QVERIFY(!second.lastErrorString().isEmpty());
    QVERIFY(holder.atCommand("AT"));
}

// A modem pulled out: the next command fails, and so does every later one, at once and for good.
void TestAtModem::pulledModemFailsAtOnce() {
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    AtModem modem(ModemSimulator::AnswerTimeoutMs);
    QVERIFY(ModemStart::greet(modem, sim.portPath(), sleepFor, quick));
    // A working command comes first, so the later failure comes from the hang-up and not from the
    // set-up.
    QVERIFY(modem.atCommand("AT"));
    sim.hangUp();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!modem.atCommand("AT"));
    QVERIFY2(modem.hasFailed(), qPrintable(modem.lastErrorString()));
    // Once failed, the modem turns down further commands as well, without going back to the line.
    QVERIFY(!modem.atCommand("AT"));
    // Either command waiting for its time-out would take it whole.
    QVERIFY2(clock.elapsed() < ModemSimulator::AnswerTimeoutMs / 2, qPrintable(QString::number(clock.elapsed())));
}

// A device that sends lines without ever saying "OK" cannot hold the caller in one command.
void TestAtModem::endlessReplyIsCut() {
    ModemSimulator sim;
    ModemSimulator::Options options;
    options.replies = replyToAt("SILENT");
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    AtModem modem(1000);
    QVERIFY(modem.open(sim.portPath()));
    QVERIFY(modem.configure());
    QJsonArray steps;
    // Forty bursts of 200 "RING" lines (1200 bytes each) with 5 ms between them, and never an
    // "OK".
    for (int i = 0; i < 40; ++i)
        steps << QJsonObject{{"raw", QString("RING\r\n").repeated(200)}} << QJsonObject{{"pause_ms", 5}};
    sim.play(steps);
    QByteArray reply;
    QVERIFY(!modem.atCommand("AT", &reply));
    // The reply may run at most 16 bytes past MaxReplyBytes, yet must hold over half of it, so the
    // lines did arrive and were kept until the cut.
    QVERIFY(reply.size() <= AtModem::MaxReplyBytes + 16);
    QVERIFY(reply.size() > AtModem::MaxReplyBytes / 2);
}

void TestAtModem::commandLines_data() {
    QTest::addColumn<QString>("value");
    // Setting text can break lines with CR, LF, or a stored backslash-n; parts are trimmed and
    // empty ones dropped.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("default") << "AT+VCID=1" << QStringList{"AT+VCID=1"};
    QTest::newRow("crlf-lines") << "AT+VCID=1\r\nAT#CID=1" << QStringList{"AT+VCID=1", "AT#CID=1"};
    QTest::newRow("lf-and-final-break") << "ATZ\nAT+VCID=1\n" << QStringList{"ATZ", "AT+VCID=1"};
    QTest::newRow("empty-lines-and-blanks") << " ATZ \r\n\r\n\tAT#CID=1\r" << QStringList{"ATZ", "AT#CID=1"};
    QTest::newRow("empty") << "" << QStringList{};
    // In the C++ source "\\n" is a backslash and an n, the break form used in stored settings.
    QTest::newRow("stored-two-commands") << "AT+VCID=1\\nAT#CID=1" << QStringList{"AT+VCID=1", "AT#CID=1"};
    // A backslash that is not followed by n stays part of the command.
    QTest::newRow("backslash-command-kept") << "AT\\N3\\nAT+VCID=1" << QStringList{"AT\\N3", "AT+VCID=1"};
    // A doubled backslash stands for one backslash, so the n after it is kept as text and does not
    // break the line.
    QTest::newRow("escaped-backslash") << "AT\\\\n" << QStringList{"AT\\n"};
}

void TestAtModem::commandLines() {
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    QCOMPARE(ModemStart::commandLines(value), lines);
    // What the calls options store comes back as the same commands, and stays one line of the INI file.
    const QString stored = ModemStart::storedCommandLines(lines);
    QVERIFY(!stored.contains('\r') && !stored.contains('\n'));
    QCOMPARE(ModemStart::commandLines(stored), lines);
}

QTEST_GUILESS_MAIN(TestAtModem)
#include "tst_atmodem.moc"
