// Sending speed and memory: 200 queued messages (plain text; HTML with an inline image; text with two small
// attached files, in turn) are sent by the sending thread through the benchmark's own SMTP server over SMTPS
// with AUTH, one connection each, and moved to Sent, after a first run that sets up the engine's cache and the
// TLS library. Target: at least 100 messages a second. Beside it, in the same run, Python's smtplib sends the
// same 200 messages as the server received them to the same server the same way (SMTPS, AUTH, one connection
// each): the anchor.
//
//     build/bin/send_bench [messages]   (default 200; exit status 1 when the target is missed)

#include "accountsamples.h"
#include "benchfigures.h"
#include "smtpsinkpeer.h"
#include "testca.h"
#include "testdb.h"
#include "threadruns.h"

#include "data/database.h"
#include "data/dataset.h"
#include "mail/accountstore.h"
#include "mail/mailfolders.h"
#include "mail/mimewalk.h"
#include "mail/sendmailmsg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The run passes only at or above this rate: 200 messages moved to Sent in 1.6 s give 125
// messages/s and pass, while the same 200 in 2.5 s give 80 and make the exit status 1.
constexpr double TargetRate = 100.0;
// The first, untimed run sends messages 0 to 19, and the timed messages are numbered from 20 on,
// so no message id or text repeats between the two runs.
constexpr int WarmUpMessages = 20;

// Writes to this process's clear_refs file so that the peak resident size read after the timed run
// covers that run rather than the set-up before it; when the file cannot be opened the call does
// nothing, and the peak may then include the earlier runs.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Fills a buffer whose bytes depend on both the position and the message number, so each message
// carries attachment bytes of its own: with seed 4, byte 1 is (31 + 28) & 0xff = 59.
QByteArray pattern(int size, int seed) {
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 31 + seed * 7) & 0xff);
    return out;
}

// Queues `count` messages in one transaction; kind i % 3 as the header says.
void queueMessages(const QString &connection, int first, int count) {
    // Every queued row goes into the Outgoing folder, the one main later counts as still queued
    // and requires to be empty.
    const QString outgoing = MailFolders::fixedName(MailFolders::Outgoing);
    Transaction transaction(connection);
    for (int i = first; i < first + count; ++i) {
        const int kind = i % 3;
        // The plain part is about 1 KB: a line with the message number, then one sentence repeated
        // 20 times.
        const QByteArray text = "Message " + QByteArray::number(i) + "\r\n" +
                                QByteArray("A line of the message text that says something. ").repeated(20) + "\r\n";
        // Only kind 1 gets an HTML part, and its img refers to the inline logo.png stored below;
        // the other kinds store an empty HTML part.
        const QByteArray html =
            kind == 1 ? "<html><body><p>Message " + QByteArray::number(i) + "</p><img src=\"logo.png\"><p>" +
                            QByteArray("Some words of the page. ").repeated(40) + "</p></body></html>"
                      : QByteArray();
        // RETURNING hands back the new row's key, which both attachment rows below refer to.
        const qint64 key =
            Db::insertReturning(
                connection,
                QStringLiteral(
                    "INSERT INTO EMAILS (ACC_AA, MSGID, SENDER, TO_RCVRS, CC_RCVRS, BCC_RCVRS, SUBJECT, "
                    "IMEROM, MSGTEXTPART, MSGHTMLPART, ISREAD, PRIORITY, FOLDER) VALUES (1, :MSGID, :SENDER, "
                    ":TO, :CC, :BCC, :SUBJECT, CURRENT_TIMESTAMP, :TEXT, :HTML, '1', 'MP_normal', :FOLDER) "
                    "RETURNING MSGAA"),
                {{"MSGID", QStringLiteral("BENCH%1@melvaro.test").arg(i)},
                 {"SENDER", QStringLiteral("Bench <bench@melvaro.test>")},
                 {"TO", QStringLiteral("Anna <anna@x.test>\r\nbob@y.test")},
                 {"CC", i % 2 ? QStringLiteral("carl@y.test") : QString()},
                 {"BCC", i % 5 == 0 ? QStringLiteral("hidden@z.test") : QString()},
                 {"SUBJECT", QStringLiteral("Benchmark message %1 Δοκιμή").arg(i)},
                 {"TEXT", text},
                 {"HTML", html},
                 {"FOLDER", outgoing}})
                .toLongLong();
        // Stores one attachment of the message just inserted. An isInline of 1 marks the picture
        // the HTML part shows, and 0 marks a file attached to the message.
        const auto addFile = [&](const QString &name, const QByteArray &bytes, int isInline) {
            Db::exec(connection,
                     QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, FILECONTENT, ISINLINE) "
                                    "VALUES (:K, :N, :C, :I)"),
                     {{"K", key}, {"N", name}, {"C", bytes}, {"I", isInline}});
        };
        if (kind == 1)
            addFile(QStringLiteral("logo.png"), pattern(6 * 1024, i), 1);
        if (kind == 2) {
            // Kind 2 carries a 12 KiB binary file and a 2100-byte text file, which is seven bytes
            // repeated 300 times.
            addFile(QStringLiteral("report.pdf"), pattern(12 * 1024, i), 0);
            addFile(QStringLiteral("notes.txt"), QByteArray("notes\r\n").repeated(300), 0);
        }
    }
    // The queued rows become visible only here, all at once, before the sending run starts.
    transaction.commit();
}

// Counts the messages stored in one fixed folder. Main uses it to see how many reached Sent and
// how many stayed in Outgoing.
int inFolder(const QString &connection, MailFolders::Fixed folder) {
    return Db::scalar(connection, QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE FOLDER = :F"),
                      {{"F", MailFolders::fixedName(folder)}})
        .toInt();
}

// Python's smtplib sends the message files, each over a connection of its own; the seconds it took, or -1.
const char *AnchorScript = R"py(
import smtplib, ssl, sys
port, user, password, cafile = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.create_default_context(cafile=cafile)
for path in sys.argv[5:]:
    with open(path, "rb") as f:
        data = f.read()
    with smtplib.SMTP_SSL("localhost", port, context=context) as s:
        s.login(user, password)
        s.sendmail("bench@melvaro.test", ["anna@x.test", "bob@y.test"], data)
)py";

// Writes each received message to a numbered .eml file, then times one python3 run that sends them
// all. It returns -1 if any file cannot be written in full, or if the run takes over ten minutes,
// ends abnormally or exits nonzero. In the last three cases it first prints the script's error
// output.
double anchorSeconds(const SmtpSinkPeer &sink, const QString &caFile, const QList<QByteArray> &messages) {
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("-c"),
                          QString::fromLatin1(AnchorScript),
                          QString::number(sink.smtpsPort()),
                          sink.user(),
                          sink.password(),
                          caFile};
    for (int i = 0; i < messages.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.eml").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(messages.at(i)) != messages.at(i).size())
            return -1;
        arguments << path;
    }
    QProcess python;
    QElapsedTimer clock;
    // The clock starts before the process does, so the anchor's time includes starting the
    // interpreter and loading its TLS library.
    clock.start();
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!python.waitForFinished(10 * 60 * 1000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        std::printf("  smtplib: %s\n", python.readAllStandardError().constData());
        return -1;
    }
    // Nanoseconds are turned into seconds, the unit the anchor rate is computed from.
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

// The optional argument sets how many messages the timed run sends; the untimed first run always
// sends WarmUpMessages before it.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    Mime::init();

    QTemporaryDir caDir;
    TestCa ca(caDir.filePath(QStringLiteral("ca")));
    SmtpSinkPeer sink;
    // Either failure stops the benchmark, and the printed line joins the error texts of both the
    // certificate authority and the server.
    if (!ca.ok() || !sink.start(ca.certFile(), ca.keyFile())) {
        std::printf("send_bench: the SMTP server did not start: %s%s\n", qPrintable(ca.error()),
                    qPrintable(sink.error()));
        return 1;
    }
    TestCa::trust(ca.caFile());
    TestDb db;
    db.dirs().createFolders();
    const QString c = db.connectionName();
    MailAccount account = peerAccount(QStringLiteral("Bench"));
    account.email = QStringLiteral("bench@melvaro.test");
    // The account sends to the benchmark server's SMTPS port with TLS from the start, the same way
    // the Python anchor connects.
    account.smtpPort = QString::number(sink.smtpsPort());
    account.smtpSsl = true;
    const qint64 aa = storeAccount(c, account);
    AccountStore::makeDefault(c, aa);

    // A first run: the thread's connection, the engine's cache and the TLS library are set up.
    queueMessages(c, 0, WarmUpMessages);
    ThreadRuns<TMyThread3> sender;
    // The first run must move exactly the 20 warm-up messages to Sent; any other count stops the
    // benchmark before anything is timed.
    if (!sender.run() || inFolder(c, MailFolders::Sent) != WarmUpMessages) {
        std::printf("send_bench: the first run did not send its %d messages\n", WarmUpMessages);
        return 1;
    }

    queueMessages(c, WarmUpMessages, count);
    // Deliveries from the first run are skipped through this index, so only the timed run's
    // messages are counted and handed to the anchor.
    const qsizetype before = sink.deliveries().size();
    // The resident size is read before the peak is reset, so peak minus this value shows what the
    // timed run added.
    const qint64 rssBefore = residentKiB();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    // The run may take up to ten minutes; a false result fails the target below even when every
    // count matches.
    const bool ran = sender.run(10 * 60 * 1000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = peakResidentKiB();

    const QList<SmtpSinkPeer::Delivery> deliveries = sink.deliveries().mid(before);
    // Sent also holds the 20 warm-up messages, which are subtracted: when all 200 timed messages
    // are sent, Sent holds 220 and moved is 200.
    const int moved = inFolder(c, MailFolders::Sent) - WarmUpMessages;
    const int left = inFolder(c, MailFolders::Outgoing);
    qint64 bytes = 0;
    QList<QByteArray> messages;
    for (const SmtpSinkPeer::Delivery &d : deliveries) {
        bytes += d.message.size();
        messages << d.message;
    }
    const double rate = moved / seconds;
    std::printf("send_bench: %d queued messages (text; HTML with an inline image; two attached files), %.1f MB as "
                "sent\n",
                count, bytes / 1e6);
    std::printf("  Melvaro (TMyThread3, SMTPS with AUTH, one connection each, moved to Sent): %d sent in %.2f s = "
                "%.0f messages/s (target >= %.0f); %d left queued; peak resident %.1f MB, %.1f MB above the start\n",
                moved, seconds, rate, TargetRate, left, peak / 1024.0, (peak - rssBefore) / 1024.0);

    // The anchor runs only when the server received exactly as many messages as were queued, so
    // both senders send the same set; otherwise it is reported as not measured.
    const double anchor = messages.size() == count ? anchorSeconds(sink, ca.caFile(), messages) : -1;
    if (anchor <= 0) {
        std::printf("  Python smtplib: no anchor measured\n");
    } else {
        // For example, 200 messages in 4 s give 50 messages/s, and a sending rate of 125 then
        // gives a ratio of 2.50.
        const double anchorRate = count / anchor;
        std::printf("  Python smtplib (the same messages, SMTPS with AUTH, one connection each): %.2f s = %.0f "
                    "messages/s\n",
                    anchor, anchorRate);
        std::printf("  ratio Melvaro / smtplib: %.2f\n", rate / anchorRate);
    }
    // The floor the database sets: one committed move of one row, as each sent message needs, on the same file.
    {
        // Collects the keys of every row in key order, warm-up messages included. The moves below
        // take the first count keys and wrap back to the first when count exceeds the rows.
        const QList<QVariant> keys = [&] {
            QList<QVariant> out;
            Dataset rows(QStringLiteral("keys"), c);
            rows.setSql(QStringLiteral("SELECT MSGAA FROM EMAILS ORDER BY MSGAA"));
            rows.open();
            for (rows.first(); !rows.eof(); rows.next())
                out << rows.value(QStringLiteral("MSGAA"));
            return out;
        }();
        QElapsedTimer moves;
        moves.start();
        for (int i = 0; i < count; ++i)
            Db::exec(c, QStringLiteral("UPDATE EMAILS SET FOLDER = :F WHERE MSGAA = :K"),
                     {{"F", MailFolders::fixedName(MailFolders::Outgoing)}, {"K", keys.value(i % keys.size())}});
        // This is the mean time per move: 400 ms for 200 moves is 2.0 ms, printed as at most 500
        // messages/s.
        const double moveMs = moves.nsecsElapsed() / 1e6 / count;
        std::printf("  one committed move of a row alone (the database's floor per message): %.1f ms = at most %.0f "
                    "messages/s\n",
                    moveMs, 1000.0 / moveMs);
    }
    // Success needs all of these: the run ended, every queued message reached Sent, the server got
    // exactly count messages, Outgoing is empty, and the rate meets the target. The anchor and
    // floor figures never affect the result.
    const bool ok = ran && moved == count && int(deliveries.size()) == count && left == 0 && rate >= TargetRate;
    if (!ok)
        std::printf("  TARGET MISSED\n");
    return ok ? 0 : 1;
}
