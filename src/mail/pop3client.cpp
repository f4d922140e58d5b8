/*
 * A POP3 client over MailSocket. Each command writes one line and reads one status line, whose
 * text stays in m_lastReply for callers and for login()'s decisions. A multi-line answer is then
 * read up to the lone dot, with dot-stuffing undone. login() connects, reads the greeting,
 * upgrades a plain connection with STLS when CAPA offers it, and then uses APOP when the greeting
 * carries a timestamp and USER and PASS otherwise. Results tell a refusal (-ERR) from a broken
 * connection. RETR streams the message to a device, and the batch DELE sends commands ahead when
 * CAPA lists PIPELINING.
 */
#include "mail/pop3client.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Message lines are handed on in parts of this size, so a line without end never fills the memory.
constexpr int DataPartBytes = 64 * 1024;

// A NUL is treated like CR and LF, since any of them would split or end the command line sent to
// the server.
bool holdsLineBreak(const QString &text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

} // namespace

Pop3Client::Pop3Client() = default;

// The [IN-USE] and [SYS/...] response codes say that the refusal comes from the server's state,
// not the password. Case is ignored: "-err [in-use] locked" matches.
bool Pop3Client::namesServerCause(const QByteArray &reply) {
    const QByteArray upper = reply.toUpper();
    return upper.startsWith("-ERR [IN-USE]") || upper.startsWith("-ERR [SYS/");
}

// Any line that does not start with "+OK" is a refusal, an empty line included.
Pop3Client::Result Pop3Client::readStatus() {
    QByteArray line;
    if (!m_socket.readLine(&line))
        return Result::Broken;
    m_lastReply = line;
    return line.startsWith("+OK") ? Result::Ok : Result::Refused;
}

Pop3Client::Result Pop3Client::command(const QByteArray &line) {
    if (!m_socket.writeLine(line))
        return Result::Broken;
    return readStatus();
}

// A line holding only "." ends the answer; one leading dot is removed, so "..x" gives ".x". With
// null lines the answer is read and discarded.
Pop3Client::Result Pop3Client::readMultiLine(QList<QByteArray> *lines) {
    for (;;) {
        QByteArray line;
        if (!m_socket.readLine(&line))
            return Result::Broken;
        if (line == ".")
            return Result::Ok;
        if (line.startsWith('.'))
            line.remove(0, 1);
        if (lines)
            lines->append(line);
    }
}

Pop3Client::Login Pop3Client::login(const Server &server) {
    m_lastReply.clear();
    if (!m_socket.connectToHost(server.host, server.port, server.tls))
        return m_socket.failure() == MailSocket::Failure::Tls ? Login::TlsFailed : Login::Unreachable;
    switch (readStatus()) {
    case Result::Ok:
        break;
    case Result::Refused:
        return Login::Refused;
    default:
        return Login::Unreachable;
    }
    // Copied because every later command overwrites m_lastReply.
    const QByteArray greeting = m_lastReply;

    if (!server.tls) {
        QList<QByteArray> capabilities;
        const Result capa = command("CAPA");
        if (capa == Result::Broken)
            return Login::Unreachable;
        // A refused CAPA leaves the list empty, so STLS is not tried and the login goes on in
        // plain text.
        if (capa == Result::Ok && readMultiLine(&capabilities) != Result::Ok)
            return Login::Unreachable;
        const bool offersTls = std::any_of(capabilities.cbegin(), capabilities.cend(),
                                           [](const QByteArray &c) { return c.trimmed().toUpper() == "STLS"; });
        // What the server offers may change with TLS and the login (RFC 2449): asked again when needed.
        if (offersTls) {
            const Result stls = command("STLS");
            if (stls == Result::Broken)
                return Login::Unreachable;
            // A refused STLS also lets the login go on in plain text; only a failed handshake
            // after +OK stops it.
            if (stls == Result::Ok && !m_socket.startTls())
                return Login::TlsFailed;
        }
    }

    // Checked before the user name or the password is sent.
    if (holdsLineBreak(server.user) || holdsLineBreak(server.password)) {
        m_lastReply = "-ERR The user name or the password holds a line break";
        return Login::Refused;
    }
    // The timestamp of RFC 1939's APOP: "<" process-id "." clock "@" host ">".
    static const QRegularExpression timestamp(QStringLiteral("<[^<>\\s]+@[^<>\\s]+>"));
    const QRegularExpressionMatch stamp = timestamp.match(QString::fromLatin1(greeting));
    Result result;
    if (stamp.hasMatch()) {
        // APOP's digest is the hex MD5 of the greeting's timestamp, brackets included, followed by
        // the UTF-8 password.
        const QByteArray digest =
            QCryptographicHash::hash(stamp.captured(0).toLatin1() + server.password.toUtf8(), QCryptographicHash::Md5)
                .toHex();
        result = command("APOP " + server.user.toUtf8() + ' ' + digest);
    } else {
        result = command("USER " + server.user.toUtf8());
        // A refused USER counts as a plain refusal, never as a refused password.
        if (result == Result::Refused)
            return Login::Refused;
        if (result == Result::Ok)
            result = command("PASS " + server.password.toUtf8());
    }
    switch (result) {
    case Result::Ok:
        return Login::LoggedIn;
    case Result::Refused:
        // Any other refusal of PASS or APOP is one of the password, in the server's own words.
        return namesServerCause(m_lastReply) ? Login::Refused : Login::PasswordRefused;
    default:
        return Login::Unreachable;
    }
}

Pop3Client::Result Pop3Client::list(QList<QByteArray> *lines) {
    const Result r = command("LIST");
    return r == Result::Ok ? readMultiLine(lines) : r;
}

Pop3Client::Result Pop3Client::list(int number, qint64 *size) {
    const Result r = command("LIST " + QByteArray::number(number));
    if (r != Result::Ok)
        return r;
    // "+OK <number> <size>"
    const QList<QByteArray> fields = m_lastReply.simplified().split(' ');
    // "+OK 2 320" gives 320; a missing, unreadable or negative size gives 0, while the result is
    // still Ok.
    bool ok = false;
    *size = fields.size() >= 3 ? fields.at(2).toLongLong(&ok) : 0;
    if (!ok || *size < 0)
        *size = 0;
    return Result::Ok;
}

Pop3Client::Result Pop3Client::uidl(QList<QByteArray> *lines) {
    const Result r = command("UIDL");
    return r == Result::Ok ? readMultiLine(lines) : r;
}

Pop3Client::Result Pop3Client::retr(int number, QIODevice *out) {
    const Result r = command("RETR " + QByteArray::number(number));
    if (r != Result::Ok)
        return r;
    bool writable = true;
    // True while the next part starts a line, so the end marker and dot-stuffing are checked only
    // there, and never in the middle of a line handed on in 64 KiB parts.
    bool lineStart = true;
    for (;;) {
        QByteArray part;
        bool ended = false;
        if (!m_socket.readLinePart(&part, &ended, DataPartBytes))
            return Result::Broken;
        if (lineStart && ended && part == ".")
            return writable ? Result::Ok : Result::OutputFailed;
        if (lineStart && part.startsWith('.'))
            part.remove(0, 1);
        if (ended)
            part += "\r\n";
        // A failed write still reads the message to its end, so the dialogue stays in step.
        if (writable && out->write(part) != part.size())
            writable = false;
        lineStart = ended;
    }
}

Pop3Client::Result Pop3Client::dele(int number) {
    return command("DELE " + QByteArray::number(number));
}

bool Pop3Client::offersPipelining() {
    // CAPA is asked only once per client; a failed multi-line read leaves the list empty, which
    // means no pipelining.
    if (!m_capabilitiesRead) {
        m_capabilitiesRead = true;
        m_capabilities.clear();
        if (command("CAPA") == Result::Ok && readMultiLine(&m_capabilities) != Result::Ok)
            m_capabilities.clear();
    }
    return std::any_of(m_capabilities.cbegin(), m_capabilities.cend(),
                       [](const QByteArray &c) { return c.trimmed().toUpper() == "PIPELINING"; });
}

QList<Pop3Client::Result> Pop3Client::dele(const QList<int> &numbers) {
    // Commands sent ahead of their answers, at most this many at a time.
    constexpr qsizetype PipelineDepth = 64;
    QList<Result> results;
    // With pipelining, 150 numbers go out in batches of 64, 64 and 22; without it, each DELE waits
    // for its answer.
    const qsizetype step = offersPipelining() ? PipelineDepth : 1;
    for (qsizetype from = 0; from < numbers.size(); from += step) {
        const qsizetype to = std::min(from + step, numbers.size());
        QByteArray batch;
        for (qsizetype i = from; i < to; ++i)
            batch += "DELE " + QByteArray::number(numbers.at(i)) + "\r\n";
        const bool sent = m_socket.write(batch);
        for (qsizetype i = from; i < to; ++i)
            results << (sent ? readStatus() : Result::Broken);
        if (results.last() == Result::Broken)
            break;
    }
    // After the first Broken the rest are not sent but marked Broken, so there is one result for
    // each number, in the same order.
    while (results.size() < numbers.size())
        results << Result::Broken;
    return results;
}

bool Pop3Client::quit() {
    // The socket is closed whatever the answer; the return value tells whether the server accepted
    // QUIT, the point at which POP3 carries out the deletions.
    const bool accepted = command("QUIT") == Result::Ok;
    m_socket.abort();
    return accepted;
}
