// Reading caller data: the rules on their own, then calls as a modem on a pseudo-terminal reports them,
// then real-world modem output replayed through the simulator.

#include "calls/atmodem.h"
#include "calls/calleridparser.h"
#include "modemsimulator.h"
#include "testenv.h"

#include <QFile>
#include <QTest>

using CallerId::Outcome;

// Registers Outcome with the meta-type system so it can be a QTest data column read back with
// QFETCH.
Q_DECLARE_METATYPE(CallerId::Outcome)

namespace {

// Frames lines as a modem reply: CR LF before the first line, between lines and after the last, so
// a list of RING and OK gives "\r\nRING\r\nOK\r\n", in Latin-1 bytes as the parser reads them.
QByteArray crlf(const QStringList &lines) {
    return ("\r\n" + lines.join("\r\n") + "\r\n").toLatin1();
}

// The expectation for one recorded block in realModemOutput; number and at are compared only when
// outcome is Complete.
struct Expected {
    Outcome outcome;
    QString number;
    QDateTime at;
};

// Seconds stay zero, matching parse(), which checks that every parsed timestamp has second 0.
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// One poll: whatever the modem sent since the last one comes back with this command's reply.
QByteArray poll(AtModem &modem) {
    // The command's own success is not checked: only the bytes collected in reply matter.
    QByteArray reply;
    (void)modem.atCommand("AT", &reply);
    return reply;
}

// Counts the simulator's events before playing, so only a "sent" event from these steps ends the
// wait; the result is waitFor's, false when that event never comes.
bool playAndWait(ModemSimulator &sim, const QJsonArray &steps) {
    const qsizetype before = sim.events().size();
    sim.play(steps);
    return sim.waitFor([&](const QList<ModemSimulator::Event> &events) {
        for (qsizetype i = before; i < events.size(); ++i)
            if (events[i].kind == QLatin1String("sent"))
                return true;
        return false;
    });
}

} // namespace

class TestCallerIdParser : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void fieldValue_data();
    void fieldValue();
    void callsFromTheModem_data();
    void callsFromTheModem();
    void realModemOutput();
};

// year is passed to parseReply because DATE carries only month and day; label is the call's
// labelText and, like number and timestamp, is compared only for Complete rows.
void TestCallerIdParser::parse_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("year");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDateTime>("timestamp");
    QTest::addColumn<QString>("label");

    // The number every Complete row reports when the caller's number is withheld, empty or not all
    // digits, as the P, O, empty and plus-prefixed rows show.
    const QString none = QString::fromLatin1(CallerId::NoNumber);
    QTest::newRow("plain-format") << crlf({"RING", "", "DATE=1214", "TIME=0905", "NMBR=0123456789", "", "OK"}) << 2026
                                  << Outcome::Complete << "0123456789" << at(2026, 12, 14, 9, 5) << "14/12/2026, 09:05";
    QTest::newRow("spaced-modem-format") << crlf({"RING", "DATE = 1214", "TIME = 1052", "NMBR = 0123456789", "OK"})
                                         << 2026 << Outcome::Complete << "0123456789" << at(2026, 12, 14, 10, 52)
                                         << "14/12/2026, 10:52";
    QTest::newRow("withheld-P") << crlf({"DATE=0301", "TIME=0000", "NMBR=P", "OK"}) << 2026 << Outcome::Complete << none
                                << at(2026, 3, 1, 0, 0) << "01/03/2026, 00:00";
    QTest::newRow("withheld-O-spaced") << crlf({"DATE = 0301", "TIME = 2359", "NMBR = O", "OK"}) << 2026
                                       << Outcome::Complete << none << at(2026, 3, 1, 23, 59) << "01/03/2026, 23:59";
    QTest::newRow("empty-number") << crlf({"DATE=0301", "TIME=1200", "NMBR=", "OK"}) << 2026 << Outcome::Complete
                                  << none << at(2026, 3, 1, 12, 0) << "01/03/2026, 12:00";
    QTest::newRow("ten-digit-mobile-kept")
        << crlf({"DATE=0615", "TIME=0800", "NMBR=6912345678", "OK"}) << 2026 << Outcome::Complete << "6912345678"
        << at(2026, 6, 15, 8, 0) << "15/06/2026, 08:00";
    QTest::newRow("long-number-kept") << crlf({"DATE=0615", "TIME=0800", "NMBR=00306912345678901234", "OK"}) << 2026
                                      << Outcome::Complete << "00306912345678901234" << at(2026, 6, 15, 8, 0)
                                      << "15/06/2026, 08:00";
    QTest::newRow("plus-prefix-is-no-number")
        << crlf({"DATE=0615", "TIME=0800", "NMBR=+306912345678", "OK"}) << 2026 << Outcome::Complete << none
        << at(2026, 6, 15, 8, 0) << "15/06/2026, 08:00";
    // Neither a NAME whose value holds "NMBR=" nor DDN_NMBR counts as the number field, so this
    // call is Complete with no number.
    QTest::newRow("name-and-ddn-not-the-number")
        << crlf({"MESG = 110101", "DATE = 0103", "TIME = 1254", "NAME = NMBR=555", "DDN_NMBR = 9415557218", "OK"})
        << 2026 << Outcome::Complete << none << at(2026, 1, 3, 12, 54) << "03/01/2026, 12:54";
    QTest::newRow("number-after-name") << crlf({"DATE=0310", "TIME=1710", "NAME=TIME WARNER", "NMBR=2101234567", "OK"})
                                       << 2026 << Outcome::Complete << "2101234567" << at(2026, 3, 10, 17, 10)
                                       << "10/03/2026, 17:10";
    QTest::newRow("first-number-line-wins")
        << crlf({"DATE=0310", "TIME=1710", "NMBR=111", "NMBR=222", "OK"}) << 2026 << Outcome::Complete << "111"
        << at(2026, 3, 10, 17, 10) << "10/03/2026, 17:10";
    QTest::newRow("leap-day-in-leap-year") << crlf({"DATE=0229", "TIME=1200", "NMBR=1", "OK"}) << 2028
                                           << Outcome::Complete << "1" << at(2028, 2, 29, 12, 0) << "29/02/2028, 12:00";
    // The year is the one of the clock when the reply is read: a 31 December call read after midnight.
    QTest::newRow("year-of-the-reading") << crlf({"DATE=1231", "TIME=2359", "NMBR=1", "OK"}) << 2027
                                         << Outcome::Complete << "1" << at(2027, 12, 31, 23, 59) << "31/12/2027, 23:59";

    // A reply with no NMBR field is NoCallerData, even with DATE and TIME as in the lower-case
    // row. As the echo comment in callsFromTheModem_data says, capital Ts are counted: the next
    // two rows hold at most one and are Ignored, while no-date, whose NAME adds more, is
    // Malformed.
    QTest::newRow("no-caller-data") << crlf({"RING", "OK"}) << 2026 << Outcome::NoCallerData << "" << QDateTime() << "";
    QTest::newRow("number-line-alone") << crlf({"NMBR=0123456789", "OK"}) << 2026 << Outcome::Ignored << ""
                                       << QDateTime() << "";
    QTest::newRow("one-capital-T") << crlf({"TIME=0905", "NMBR=0123456789", "OK"}) << 2026 << Outcome::Ignored << ""
                                   << QDateTime() << "";
    QTest::newRow("lower-case-nmbr") << crlf({"DATE=1214", "TIME=0905", "nmbr=0123456789", "OK"}) << 2026
                                     << Outcome::NoCallerData << "" << QDateTime() << "";

    // The Malformed rows cover a missing, empty or non-numeric field, a TIME of five digits, and a
    // month, hour or leap day that does not exist in the year given.
    QTest::newRow("no-date") << crlf({"TIME=0905", "NAME=TEST", "NMBR=0123456789", "OK"}) << 2026 << Outcome::Malformed
                             << "" << QDateTime() << "";
    QTest::newRow("empty-date") << crlf({"DATE =", "TIME=", "NAME = NO DATE", "NMBR = NO TIME", "OK"}) << 2026
                                << Outcome::Malformed << "" << QDateTime() << "";
    QTest::newRow("letters-in-time") << crlf({"DATE=1214", "TIME=09O5", "NMBR=0123456789", "OK"}) << 2026
                                     << Outcome::Malformed << "" << QDateTime() << "";
    QTest::newRow("five-digit-time") << crlf({"DATE = 0312", "TIME = 12541", "NMBR = 6305551500", "OK"}) << 2026
                                     << Outcome::Malformed << "" << QDateTime() << "";
    QTest::newRow("leap-day-outside-leap-year")
        << crlf({"DATE=0229", "TIME=1200", "NMBR=1", "OK"}) << 2027 << Outcome::Malformed << "" << QDateTime() << "";
    QTest::newRow("month-13") << crlf({"DATE=1301", "TIME=1200", "NMBR=1", "OK"}) << 2026 << Outcome::Malformed << ""
                              << QDateTime() << "";
    QTest::newRow("hour-24") << crlf({"DATE = 1201", "TIME = 2423", "NMBR = 2120", "OK"}) << 2026 << Outcome::Malformed
                             << "" << QDateTime() << "";
    // A combined date-time field is not read as DATE and TIME, so the reply has neither and is
    // Malformed.
    QTest::newRow("date-and-time-combined") << crlf({"DATE TIME=01/06 14:15", "NMBR=DATE and TIME COMBINED", "OK"})
                                            << 2026 << Outcome::Malformed << "" << QDateTime() << "";
}

void TestCallerIdParser::parse() {
    QFETCH(QByteArray, reply);
    QFETCH(int, year);
    QFETCH(Outcome, outcome);
    QFETCH(QString, number);
    QFETCH(QDateTime, timestamp);
    QFETCH(QString, label);

    const CallerId::Result result = CallerId::parseReply(reply, year);
    QCOMPARE(result.outcome, outcome);
    // A Malformed result must also say why.
    if (outcome == Outcome::Malformed)
        QVERIFY(!result.reason.isEmpty());
    // Only a Complete result carries a call to check.
    if (outcome != Outcome::Complete)
        return;
    QCOMPARE(result.call.number, number);
    QCOMPARE(result.call.timestamp(), timestamp);
    // The modem sends no seconds, so the timestamp's seconds stay zero.
    QCOMPARE(result.call.timestamp().time().second(), 0);
    QCOMPARE(result.call.labelText(), label);
}

// fieldValue returns a null string when the field is absent and an empty, non-null one when it is
// present with no value, which is what present checks; blanks and tabs around the name, the equals
// sign and the value are dropped, blanks inside the value are kept, and bare LF line ends are
// accepted.
void TestCallerIdParser::fieldValue_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("present");

    QTest::newRow("plain") << QByteArray("NMBR=0123\r\n") << QByteArray("NMBR") << "0123" << true;
    QTest::newRow("blanks-around-equals") << QByteArray("NMBR = 0123 \r\n") << QByteArray("NMBR") << "0123" << true;
    QTest::newRow("tabs") << QByteArray("\tNMBR\t=\t0123\r\n") << QByteArray("NMBR") << "0123" << true;
    // The name must match the whole field name: DDN_NMBR and a NAME holding "NMBR=" do not give
    // NMBR.
    QTest::newRow("ddn-is-another-field") << QByteArray("DDN_NMBR=9415557218\r\n") << QByteArray("NMBR") << "" << false;
    QTest::newRow("name-holding-the-marker") << QByteArray("NAME=NMBR=1\r\n") << QByteArray("NMBR") << "" << false;
    QTest::newRow("present-but-empty") << QByteArray("DATE =\r\n") << QByteArray("DATE") << "" << true;
    QTest::newRow("blanks-inside-value-kept")
        << QByteArray("NAME = ELMHURST, IL\r\n") << QByteArray("NAME") << "ELMHURST, IL" << true;
    QTest::newRow("lf-only-lines") << QByteArray("DATE=1214\nTIME=0905\n") << QByteArray("TIME") << "0905" << true;
}

void TestCallerIdParser::fieldValue() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, name);
    QFETCH(QString, value);
    QFETCH(bool, present);

    const QString got = CallerId::fieldValue(reply, name);
    QCOMPARE(got.isNull(), !present);
    QCOMPARE(got, value);
}

// A call sent by the simulated modem while the program polls, read back from the poll's reply.
void TestCallerIdParser::callsFromTheModem_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("label");

    // The labels use the clock's year, the same year callsFromTheModem passes to parseReply.
    const int y = QDate::currentDate().year();
    const QString year = QString::number(y);
    QTest::newRow("plain-format") << true << QStringList{"DATE=1214", "TIME=0905", "NMBR=0123456789"}
                                  << Outcome::Complete << "0123456789"
                                  << "14/12/" + year + ", 09:05";
    QTest::newRow("spaced-format") << true
                                   << QStringList{"DATE = 1214", "TIME = 0905", "NMBR = 0123456789", "NAME = JOHN"}
                                   << Outcome::Complete << "0123456789"
                                   << "14/12/" + year + ", 09:05";
    // With echo off the modem does not repeat the command it is given; the other rows run with
    // echo on.
    QTest::newRow("withheld-P-echo-off") << false << QStringList{"DATE=0421", "TIME=0934", "NMBR=P"}
                                         << Outcome::Complete << QString::fromLatin1(CallerId::NoNumber)
                                         << "21/04/" + year + ", 09:34";
    QTest::newRow("withheld-O") << true << QStringList{"DATE = 0421", "TIME = 0934", "NMBR = O"} << Outcome::Complete
                                << QString::fromLatin1(CallerId::NoNumber) << "21/04/" + year + ", 09:34";
    // The echo "AT" carries a capital T: counted, it would make this one-T reply look like a full call.
    QTest::newRow("one-T-with-echo") << true << QStringList{"TIME=0905", "NMBR=0123456789"} << Outcome::Ignored << ""
                                     << "";
}

void TestCallerIdParser::callsFromTheModem() {
    QFETCH(bool, echo);
    QFETCH(QStringList, lines);
    QFETCH(Outcome, outcome);
    QFETCH(QString, number);
    QFETCH(QString, label);

    // A simulated modem on a pseudo-terminal, opened and configured as the program does, then
    // checked to answer a plain AT before any call is played.
    ModemSimulator sim;
    ModemSimulator::Options options;
    options.echo = echo;
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    AtModem modem(ModemSimulator::AnswerTimeoutMs);
    QVERIFY(modem.open(sim.portPath()));
    QVERIFY(modem.configure());
    QVERIFY(modem.atCommand("AT"));

    // The call goes out before the poll, so it lands in the bytes the poll's reply gathers.
    QVERIFY(playAndWait(sim, ModemSimulator::callSteps(lines)));
    const QByteArray reply = poll(modem);
    // The reply ends with the poll's own OK and holds no echoed command line, even with echo on.
    QVERIFY(reply.endsWith("OK\r\n"));
    QVERIFY(!reply.contains("AT\r\n"));
    const CallerId::Result result = CallerId::parseReply(reply, QDate::currentDate().year());
    QCOMPARE(result.outcome, outcome);
    if (outcome == Outcome::Complete) {
        QCOMPARE(result.call.number, number);
        QCOMPARE(result.call.labelText(), label);
    }
    // A second poll finds nothing new, so a call is read only once; with no data the year passed
    // does not matter.
    QCOMPARE(CallerId::parseReply(poll(modem), 2026).outcome, Outcome::NoCallerData);
}

// Output of real modems (with broken blocks among the good ones), each block as the modem wrote it.
void TestCallerIdParser::realModemOutput() {
    // testData gives an empty path when the sample file is absent, and the test is skipped then.
    const QString path = TestDataDirs::testData(QStringLiteral("callerid/ncid_test-modem-calls.data"));
    if (path.isEmpty())
        QSKIP("the real-world caller-ID samples are not here");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One block per paragraph; each line of it is one burst of the modem, "\n" standing for its line end.
    QList<QJsonArray> blocks{{}};
    // A blank line ends a block; the check below keeps a run of blank lines from making empty
    // blocks.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            if (!blocks.last().isEmpty())
                blocks << QJsonArray();
            continue;
        }
        // A literal backslash-n in the file stands for the modem's line end and becomes CR LF.
        line.replace("\\n", "\r\n");
        // Each burst is followed by a 5 ms pause, so the bursts are played one after another with
        // a gap between them.
        blocks.last() << QJsonObject{{"raw", QString::fromLatin1(line)}} << QJsonObject{{"pause_ms", 5}};
    }
    // A file ending in a blank line leaves one empty block at the end, which would upset the count
    // check.
    if (blocks.last().isEmpty())
        blocks.removeLast();

    // A fixed year keeps the expected timestamps independent of the clock.
    const int y = 2026;
    const Expected noData{Outcome::NoCallerData, {}, {}}, broken{Outcome::Malformed, {}, {}};
    const QString none = QString::fromLatin1(CallerId::NoNumber);
    // One entry per block in file order; the size check below catches a block added or lost while
    // splitting the file.
    const QList<Expected> expected{
        {Outcome::Complete, none, at(y, 4, 21, 9, 34)}, // NMBR = P
        {Outcome::Complete, none, at(y, 1, 3, 12, 54)}, // DDN_NMBR only
        noData,                                         // DDN, no NMBR
        noData,
        noData, // RING alone
        broken, // empty DATE and TIME
        broken, // "DATE TIME=01/06 14:15"
        {Outcome::Complete, "0000000000", at(y, 1, 7, 15, 18)},
        {Outcome::Complete, "9085555002", at(y, 1, 28, 15, 9)},  // a name in UTF-8
        {Outcome::Complete, "4075552120", at(y, 3, 19, 12, 29)}, // "TIME" inside the name
        {Outcome::Complete, "0000000000", at(y, 3, 10, 17, 10)}, // number before the name
        broken,                                                  // TIME = 12541
        broken,                                                  // TIME = 17471
        {Outcome::Complete, "14075552120", at(y, 4, 7, 12, 0)},
        broken,
        broken,
        broken,
        broken,
        broken,
        broken,                                          // TIME = 2423
        {Outcome::Complete, none, at(y, 9, 26, 19, 33)}, // NMBR = Restricted
    };
    QCOMPARE(blocks.size(), expected.size());

    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    AtModem modem(ModemSimulator::AnswerTimeoutMs);
    QVERIFY(modem.open(sim.portPath()));
    QVERIFY(modem.configure());
    QVERIFY(modem.atCommand("AT"));
    // Each block is played and polled on its own; a wrong outcome prints the block index and the
    // raw reply.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QVERIFY(playAndWait(sim, blocks[i]));
        const QByteArray reply = poll(modem);
        const CallerId::Result result = CallerId::parseReply(reply, y);
        const QByteArray where = "block " + QByteArray::number(i) + ": " + reply;
        QVERIFY2(result.outcome == expected[i].outcome, where.constData());
        if (result.outcome == Outcome::Complete) {
            QCOMPARE(result.call.number, expected[i].number);
            QCOMPARE(result.call.timestamp(), expected[i].at);
        }
    }

    // The whole stream in one burst, as a modem that was not polled for a while would leave it.
    const QString stream = TestDataDirs::testData(QStringLiteral("callerid/ncid_test-modem-calls.crlf.stream"));
    // The one-burst stream is optional; without it the test ends here.
    if (stream.isEmpty())
        return;
    QFile raw(stream);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The whole stream goes out as one raw step, with no pauses between its blocks.
    QVERIFY(playAndWait(sim, QJsonArray{QJsonObject{{"raw", QString::fromLatin1(raw.readAll())}}}));
    const QByteArray reply = poll(modem);
    QVERIFY(reply.endsWith("OK\r\n"));
    // With every block in one reply, the parser reports the first block's fields, so the timestamp
    // is the first expected entry's.
    const CallerId::Result result = CallerId::parseReply(reply, y);
    QCOMPARE(result.outcome, Outcome::Complete); // the first block's fields
    QCOMPARE(result.call.timestamp(), at(y, 4, 21, 9, 34));
}

// No GUI is needed: the parser and modem tests run on a core application.
QTEST_GUILESS_MAIN(TestCallerIdParser)
#include "tst_calleridparser.moc"
