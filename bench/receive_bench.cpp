// Receiving speed and memory: 1,000 mixed messages (about 49 MB) made from the shared MIME corpus (the corpus
// in turn, fresh Message-IDs, every second one given a generated attached file, a few of them large) are put
// into the benchmark's own Dovecot and fetched over POP3S by the receiving thread (CheckAccount) into a fresh
// database, after a first run that sets up the connection and fills the engine's cache.
// Targets: at least 400 messages a second, and the peak resident memory grows by less than twice the largest
// message. Beside it, when fetchmail is installed, fetchmail fetches the same mailbox over POP3S into one file
// (keeping the messages), measured in the same run as the anchor.
//
//     build/bin/receive_bench [messages]   (default 1000; exit status 1 when a target is missed)

#include "accountsamples.h"
#include "benchfigures.h"
#include "dovecotpeer.h"
#include "testca.h"
#include "testdb.h"

#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "mail/gmimeinclude.h"
#include "mail/mimewalk.h"
#include "mail/pop3client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr double TargetRate = 400.0;
// The first run fills the engine's page cache (256 pages of 16 kB for a connection), so that what the measured
// run adds is the receiving's own.
constexpr int WarmUpMessages = 200;

QStringList corpusFiles() {
    QString root = qEnvironmentVariable("MELVARO_TESTDATA");
    if (root.isEmpty())
        root = QStringLiteral(MELVARO_TESTDATA_FALLBACK);
    QStringList files;
    QDirIterator it(root + QStringLiteral("/mime"), {"*.eml", "*.mbox", "msg_*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QByteArray serialized(GMimeObject *object) {
    GMimeStream *memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(object, nullptr, memory);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    QByteArray out(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(memory);
    return out;
}

// Message i: corpus file i in turn with a fresh Message-ID; every second one wrapped with an attached file of
// random bytes.
QByteArray makeMessage(const QString &path, int i) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = file.readAll();
    const QByteArray id = "bench-" + QByteArray::number(i) + "@melvaro.test";
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return "Message-ID: <" + id + ">\r\n" + raw;
    g_mime_message_set_message_id(message, id.constData());
    if (i % 2 == 0) {
        // Every hundredth a large file, the others 20 to 60 kB.
        const qsizetype size = i % 100 == 50 ? 1536 * 1024 : 20 * 1024 + (i * 7919) % (40 * 1024);
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator generator{quint32(i)};
        for (char &c : data)
            c = char(generator.bounded(256));
        GMimePart *attached = g_mime_part_new_with_type("application", "octet-stream");
        g_mime_part_set_filename(attached, QByteArray("generated-" + QByteArray::number(i) + ".bin").constData());
        GMimeStream *content = g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size()));
        GMimeDataWrapper *wrapper = g_mime_data_wrapper_new_with_stream(content, GMIME_CONTENT_ENCODING_DEFAULT);
        g_mime_part_set_content(attached, wrapper);
        g_mime_part_set_content_encoding(attached, GMIME_CONTENT_ENCODING_BASE64);
        g_object_unref(wrapper);
        g_object_unref(content);
        GMimeMultipart *mixed = g_mime_multipart_new_with_subtype("mixed");
        if (GMimeObject *body = g_mime_message_get_mime_part(message))
            g_mime_multipart_add(mixed, body);
        g_mime_multipart_add(mixed, GMIME_OBJECT(attached));
        g_object_unref(attached);
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    const QByteArray out = serialized(GMIME_OBJECT(message));
    g_object_unref(message);
    return out;
}

qint64 statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Makes the kernel's peak resident size (VmHWM) start again from the present size.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    qint64 peakKb = 0;
};

qint64 peakOfProcessKb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs a program and waits for it. Its peak resident size is read from its own high-water mark while it runs
// (the kernel's figure after it ended would count the memory it shared with this process before exec).
ChildRun runChild(const QStringList &arguments) {
    QList<QByteArray> bytes;
    for (const QString &a : arguments)
        bytes << a.toLocal8Bit();
    QList<char *> argv;
    for (QByteArray &b : bytes)
        argv << b.data();
    argv << nullptr;
    ChildRun run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv.at(0), nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    for (;;) {
        const qint64 peak = peakOfProcessKb(pid);
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        run.peakKb = std::max(run.peakKb, peak);
        QThread::msleep(5);
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    // fetchmail's 0 is "mail fetched", 1 "no mail": both finished the run.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return run;
}

bool waitForRun(const TMyThread2 &thread) {
    const QDeadlineTimer deadline(30 * 60 * 1000);
    while (!(thread.isSuspended() && !thread.runUnderWay()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !deadline.hasExpired();
}

int storedCount(const TestDb &db) {
    return Db::scalar(db.connectionName(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")).toInt();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = sizeArgument(argc, argv, 1000);
    Mime::init();
    const QStringList corpus = corpusFiles();
    if (corpus.isEmpty()) {
        std::printf("receive_bench: the MIME corpus is not here; nothing measured\n");
        return 0;
    }

    DovecotPeer dovecot;
    if (!dovecot.start()) {
        std::printf("receive_bench: Dovecot did not start: %s\n", qPrintable(dovecot.error()));
        return 1;
    }
    TestDb db;
    db.dirs().createFolders();
    MailAccount account = peerAccount(QStringLiteral("Bench"));
    account.email = QStringLiteral("me@melvaro.test");
    account.pop3Port = QString::number(dovecot.pop3sPort());
    account.pop3Ssl = true;
    const qint64 aa = storeAccount(db.connectionName(), account);
    TestCa::trust(dovecot.caFile());

    // A first run over a few messages: the connection, the engine's caches and the TLS library are set up
    // before anything is measured.
    for (int i = 0; i < WarmUpMessages; ++i)
        (void)dovecot.deliver(makeMessage(corpus.at(i % corpus.size()), count + i));
    TMyThread2 thread(aa);
    thread.start();
    if (!waitForRun(thread) || storedCount(db) != WarmUpMessages) {
        std::printf("receive_bench: the first run did not store its %d messages\n", WarmUpMessages);
        return 1;
    }

    qint64 totalBytes = 0;
    qint64 largest = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray raw = makeMessage(corpus.at(i % corpus.size()), i);
        totalBytes += raw.size();
        largest = std::max<qint64>(largest, raw.size());
        if (!dovecot.deliver(raw)) {
            std::printf("receive_bench: cannot deliver message %d\n", i);
            return 1;
        }
    }
    // Dovecot indexes new mail at the next session: done before either side is timed.
    {
        Pop3Client warm;
        QList<QByteArray> lines;
        if (warm.login({QStringLiteral("localhost"), dovecot.pop3sPort(), true, dovecot.user(), dovecot.password()}) !=
                Pop3Client::Login::LoggedIn ||
            warm.uidl(&lines) != Pop3Client::Result::Ok || lines.size() != count + WarmUpMessages) {
            std::printf("receive_bench: the mailbox is not as delivered\n");
            return 1;
        }
        (void)warm.quit();
    }

    const qint64 rssBefore = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    thread.resumeRun();
    const bool ran = waitForRun(thread);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = statusKb("VmHWM:");
    thread.Terminate();
    thread.wait();
    const int stored = storedCount(db) - WarmUpMessages;
    const double rate = stored / seconds;
    const qint64 growthKb = peak - rssBefore;
    const qint64 limitKb = 2 * largest / 1024;

    std::printf("receive_bench: %d messages, %.1f MB, largest %.0f kB\n", count, totalBytes / 1e6, largest / 1024.0);
    std::printf("  Melvaro (CheckAccount, POP3S, into the database): %d stored in %.2f s = %.0f messages/s "
                "(target >= %.0f); peak resident %.1f MB, %.1f MB above the start (limit < %.1f MB, twice the "
                "largest message)\n",
                stored, seconds, rate, TargetRate, peak / 1024.0, growthKb / 1024.0, limitKb / 1024.0);

    const QString fetchmail = QStandardPaths::findExecutable(QStringLiteral("fetchmail"));
    if (fetchmail.isEmpty()) {
        std::printf("  fetchmail is not installed (Debian package fetchmail): no anchor measured\n");
    } else {
        QTemporaryDir dir;
        const QString rc = dir.filePath(QStringLiteral("fetchmailrc"));
        const QString out = dir.filePath(QStringLiteral("mail.bsmtp"));
        QFile rcFile(rc);
        if (rcFile.open(QIODevice::WriteOnly)) {
            rcFile.write(QStringLiteral("poll localhost proto pop3 port %1 user \"%2\" password \"%3\" ssl sslcertck "
                                        "sslcertfile \"%4\" keep fetchall\n")
                             .arg(dovecot.pop3sPort())
                             .arg(dovecot.user(), dovecot.password(), dovecot.caFile())
                             .toLocal8Bit());
            rcFile.close();
            rcFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        const ChildRun run = runChild({fetchmail, QStringLiteral("-f"), rc, QStringLiteral("--nodetach"),
                                       QStringLiteral("--silent"), QStringLiteral("--bsmtp"), out,
                                       QStringLiteral("--pidfile"), dir.filePath(QStringLiteral("fetchmail.pid"))});
        if (!run.ok) {
            std::printf("  fetchmail failed; no anchor measured\n");
        } else {
            const double anchor = (count + WarmUpMessages) / run.seconds;
            std::printf("  fetchmail (POP3S, kept, into one file): %.2f s = %.0f messages/s; peak resident %.1f MB\n",
                        run.seconds, anchor, run.peakKb / 1024.0);
            std::printf("  ratio Melvaro / fetchmail: %.2f\n", rate / anchor);
        }
    }
    const bool ok = ran && stored == count && rate >= TargetRate && growthKb < limitKb;
    if (!ok)
        std::printf("  TARGET MISSED\n");
    return ok ? 0 : 1;
}
