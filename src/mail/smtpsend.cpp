/*
 * Sends one message over SMTP in a single blocking call. SmtpSendMessage first checks the server
 * text and every address, and refuses before connecting if any check fails. login then connects
 * and reads the greeting, sends EHLO or HELO, upgrades with STARTTLS when offered and
 * authenticates; transfer sends MAIL, RCPT and the dot-stuffed DATA, and quit closes the line.
 * SmtpSession wraps the MailSocket and writes each failure into the caller's SmtpReport, so each
 * helper only returns false and the report holds the reason. The progress hook sees a running byte
 * total for the whole session.
 */
#include "mail/smtpsend.h"

#include "mail/mailsocket.h"

#include <QSysInfo>

#include <algorithm>

namespace {

// Keeps only ASCII letters and digits, '-' and '.' from the wanted name, or from the host name
// when none is wanted, so the EHLO line holds no blank or control character. For example "my pc_1"
// becomes "mypc1", and a name with nothing left becomes "localhost".
QString ehloName(const QString &wanted) {
    QString name;
    for (QChar c : wanted.isEmpty() ? QSysInfo::machineHostName() : wanted)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'.')
            name += c;
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

bool hasControl(const QString &text) {
    // Checked on the whole entry, display name included, not only on its address part: a character
    // below 0x20 or DEL (0x7f) counts.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// An address as the error log may show it: control characters as \xNN.
QString visible(const QString &text) {
    QString out;
    for (QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() == 0x7f ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                                                         : QString(c);
    return out;
}

// One dialogue on one connection.
class SmtpSession {
public:
    SmtpSession(const SmtpHooks &hooks, SmtpReport *report) : m_hooks(hooks), m_report(report) {
        // The time-out and the stop check are given to the socket before it is used, so they apply
        // to every wait of the session.
        m_socket.setTimeout(hooks.timeoutMs);
        if (hooks.stop)
            m_socket.setStopCheck(hooks.stop);
    }

    bool refuse(const QString &why) {
        // A failure decided by the client or reported by the socket. It clears refusedByServer and
        // returns false, so callers can write "return s.refuse(...)".
        m_report->error = why;
        m_report->refusedByServer = false;
        return false;
    }
    // A failure whose reason is the reply just read.
    bool refusedByServer(const QString &why) {
        // refuse runs first because it clears refusedByServer; the flag is set only afterwards.
        refuse(why);
        m_report->refusedByServer = true;
        return false;
    }
    // The reply just read refused the user name and password (535 of RFC 4954).
    void passwordRefused() {
        // Sets only the failure kind and its detail. The call is expected after refusedByServer,
        // so lastReply already holds the 535 reply.
        m_report->failure.kind = MailFailure::Kind::PasswordRefused;
        m_report->failure.detail = QString::fromUtf8(m_report->lastReply);
    }

    bool connect(const SmtpServerAddress &address, bool tls) {
        if (!m_socket.connectToHost(address.host, address.port, tls))
            return socketFailed();
        // Reports 0 once connected, as the progress hook's contract says; m_written still starts
        // at zero.
        report(0);
        return true;
    }

    // Sends a command (nothing when empty) and reads the whole reply; false when the connection failed.
    bool exchange(const QByteArray &command, int *code) {
        // An empty command only reads, which is how the server's greeting is taken after
        // connecting.
        if (!command.isEmpty() && !send(command + "\r\n"))
            return false;
        return readReply(code);
    }

    bool readReply(int *code) {
        QByteArray all;
        // Reads until the reply's last line: one with a blank after the code, or exactly three
        // digits. For example "250-host", "250-SIZE 1000", "250 STARTTLS" yields code 250 on the
        // third line, with all three lines kept in lastReply.
        for (;;) {
            QByteArray line;
            if (!m_socket.readLine(&line, 4096))
                return socketFailed();
            all += all.isEmpty() ? line : "\r\n" + line;
            bool number = line.size() >= 3;
            for (int i = 0; i < 3 && number; ++i)
                number = line.at(i) >= '0' && line.at(i) <= '9';
            // A line without three leading digits, or with anything other than ' ' or '-' after
            // them, ends the call as a protocol failure; lastReply keeps what did arrive, for the
            // log.
            if (!number || (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')) {
                m_report->lastReply = all;
                m_socket.failProtocol(QStringLiteral("The server's reply is not SMTP"));
                return socketFailed();
            }
            if (line.size() == 3 || line.at(3) == ' ') {
                m_report->lastReply = all;
                *code = line.left(3).toInt();
                return true;
            }
        }
    }

    bool send(const QByteArray &bytes) {
        if (!m_socket.write(bytes))
            return socketFailed();
        // m_written counts every byte of the session (commands and data), so the hook gets the
        // running total, not the size of this write.
        report(m_written += bytes.size());
        return true;
    }

    // A failed handshake becomes socketFailed's false through the ||.
    bool startTls() { return m_socket.startTls() || socketFailed(); }

    bool encrypted() const { return m_socket.isEncrypted(); }
    QByteArray lastReply() const { return m_report->lastReply; }

    void quit() {
        // The reply to QUIT decides nothing: keep the one that did.
        const SmtpReport kept = *m_report;
        int code = 0;
        if (m_socket.writeLine("QUIT"))
            (void)readReply(&code);
        *m_report = kept;
        m_socket.abort();
    }

private:
    // The log's text is the user's, with the system's words beside it.
    bool socketFailed() {
        // The error text comes from the socket's failure details when they name a failure, else
        // from its errorString.
        m_report->connectionFailed = true;
        m_report->failure = m_socket.failureDetails();
        return refuse(m_report->failure.isFailure() ? m_report->failure.logText() : m_socket.errorString());
    }
    void report(qint64 written) {
        if (m_hooks.progress)
            m_hooks.progress(written);
    }

    const SmtpHooks &m_hooks;
    SmtpReport *m_report;
    MailSocket m_socket;
    qint64 m_written = 0;
};

// The EHLO reply's keywords ("SIZE", "STARTTLS", "AUTH PLAIN LOGIN" as "AUTH" with its words), upper case.
QList<QByteArrayList> extensions(const QByteArray &reply) {
    QList<QByteArrayList> out;
    const QByteArrayList lines = reply.split('\n');
    for (int i = 1; i < lines.size(); ++i)
        out << lines.at(i).trimmed().mid(4).toUpper().simplified().split(' ');
    return out;
}

const QByteArrayList *extension(const QList<QByteArrayList> &list, const QByteArray &keyword) {
    // Returns the first entry with that keyword. The pointer points into the list, so it is valid
    // only while that list lives unchanged.
    for (const QByteArrayList &e : list)
        if (e.value(0) == keyword)
            return &e;
    return nullptr;
}

// The message as DATA carries it: CR LF lines, a leading "." doubled, ended by the lone ".".
QByteArray dataOf(const QByteArray &message) {
    QByteArray out;
    // Reserves about one extra byte per 50 for the added CRs and doubled dots, plus the
    // terminator.
    out.reserve(message.size() + message.size() / 50 + 8);
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype lf = message.indexOf('\n', start);
        const qsizetype next = lf < 0 ? message.size() : lf + 1;
        qsizetype end = lf < 0 ? message.size() : lf;
        // Dropping a CR before the LF makes both LF and CR LF endings come out as one CR LF. For
        // example "a\n.b" becomes "a\r\n..b\r\n.\r\n". A last line without LF still gets CR LF,
        // and a trailing LF adds no empty line. An empty message gives only ".\r\n".
        if (end > start && message.at(end - 1) == '\r')
            --end;
        if (message.at(start) == '.')
            out += '.';
        out.append(message.constData() + start, end - start);
        out += "\r\n";
        start = next;
    }
    return out + ".\r\n";
}

bool authenticate(SmtpSession &s, const QList<QByteArrayList> &ext, const QString &user, const QString &password) {
    const QByteArrayList *auth = extension(ext, "AUTH");
    const QByteArray u = user.toUtf8(), p = password.toUtf8();
    int code = 0;
    // PLAIN is preferred over LOGIN. Its token is NUL, user, NUL, password in base64, with no
    // authorization identity before the first NUL.
    if (auth && auth->contains("PLAIN")) {
        const QByteArray token = (QByteArray() + '\0' + u + '\0' + p).toBase64();
        if (!s.exchange("AUTH PLAIN " + token, &code))
            return false;
    } else if (auth && auth->contains("LOGIN")) {
        if (!s.exchange("AUTH LOGIN", &code))
            return false;
        // The user name, and then the password, are sent only while the server answers 334. Any
        // other code falls through to the 235 check below.
        if (code == 334 && !s.exchange(u.toBase64(), &code))
            return false;
        if (code == 334 && !s.exchange(p.toBase64(), &code))
            return false;
    } else {
        // With no AUTH line, or neither mechanism in it, the password is never sent and the
        // failure is the client's, not the server's.
        return s.refuse(QStringLiteral("The server offers no AUTH PLAIN or LOGIN"));
    }
    if (code == 235)
        return true;
    s.refusedByServer(QStringLiteral("The server refused the user name or password"));
    // Only 535 marks the password as refused; any other code stays a plain server refusal with no
    // failure kind.
    if (code == 535)
        s.passwordRefused();
    return false;
}

// EHLO, or HELO when EHLO is refused; the extensions the server listed come back in ext.
bool greet(SmtpSession &s, const QByteArray &name, QList<QByteArrayList> *ext) {
    int code = 0;
    if (!s.exchange("EHLO " + name, &code))
        return false;
    if (code == 250) {
        *ext = extensions(s.lastReply());
        return true;
    }
    // After HELO no extension is assumed, so STARTTLS, SIZE and AUTH are all absent. With a
    // non-empty user, authenticate then refuses because no AUTH is offered.
    ext->clear();
    if (!s.exchange("HELO " + name, &code))
        return false;
    return code == 250 || s.refusedByServer(QStringLiteral("The server refused EHLO and HELO"));
}

// Connects and logs in: the greeting, EHLO, STARTTLS when offered on a plain line (EHLO again), AUTH.
bool login(SmtpSession &s, const SmtpServerAddress &address, bool fullSsl, const QByteArray &name, const QString &user,
           const QString &password, QList<QByteArrayList> *ext) {
    int code = 0;
    // The greeting is read with an empty command right after connecting; only 220 lets the
    // dialogue go on.
    if (!s.connect(address, fullSsl) || !s.exchange({}, &code))
        return false;
    if (code != 220)
        return s.refusedByServer(QStringLiteral("The server refused the connection"));
    if (!greet(s, name, ext))
        return false;
    // With fullSsl the line is already encrypted, so STARTTLS is skipped. When the server does not
    // list STARTTLS, login goes on over the plain line.
    if (!s.encrypted() && extension(*ext, "STARTTLS")) {
        if (!s.exchange("STARTTLS", &code))
            return false;
        // A server that offers TLS and then refuses it is not given the password in the clear.
        if (code != 220)
            return s.refusedByServer(QStringLiteral("The server refused STARTTLS"));
        // EHLO is sent again after the handshake, and ext is replaced by the list given over TLS,
        // which is the one authenticate reads.
        if (!s.startTls() || !greet(s, name, ext))
            return false;
    }
    // An empty user skips AUTH altogether and counts as logged in.
    return user.isEmpty() || authenticate(s, *ext, user, password);
}

// The dialogue after login: MAIL FROM, RCPT for each address (the first refusal ends it), DATA.
bool transfer(SmtpSession &s, const QList<QByteArrayList> &ext, const QByteArray &from, const QList<QByteArray> &to,
              const QByteArray &message) {
    int code = 0;
    QByteArray mail = "MAIL FROM:<" + from + '>';
    if (extension(ext, "SIZE"))
        mail += " SIZE=" + QByteArray::number(message.size());
    if (!s.exchange(mail, &code))
        return false;
    if (code != 250)
        return s.refusedByServer(QStringLiteral("The server refused the sender"));
    for (const QByteArray &address : to) {
        if (!s.exchange("RCPT TO:<" + address + '>', &code))
            return false;
        // 251 (the recipient will be forwarded) is accepted like 250.
        if (code != 250 && code != 251)
            return s.refusedByServer(QStringLiteral("The server refused the recipient ") + QString::fromUtf8(address));
    }
    if (!s.exchange("DATA", &code))
        return false;
    if (code != 354)
        return s.refusedByServer(QStringLiteral("The server refused DATA"));
    const QByteArray data = dataOf(message);
    constexpr qsizetype Block = 64 * 1024;
    // Writes in 64 KiB blocks, so the progress hook fires after each one. A 150000-byte DATA text
    // goes as 65536, 65536 and 18928 bytes.
    for (qsizetype at = 0; at < data.size(); at += Block)
        if (!s.send(data.mid(at, Block)))
            return false;
    // The reply to the final "." decides whether the server took the message.
    if (!s.readReply(&code))
        return false;
    return code == 250 || s.refusedByServer(QStringLiteral("The server refused the message"));
}

} // namespace

SmtpServerAddress parseSmtpServer(const QString &server) {
    SmtpServerAddress out;
    // Splits at the first colon. "host:587" gives port 587 and "host" keeps 25; "host:0" or
    // "host:x" returns with valid still false, and so does an empty host.
    const qsizetype colon = server.indexOf(u':');
    out.host = server.left(colon < 0 ? server.size() : colon).trimmed();
    const QString portText = colon < 0 ? QString() : server.mid(colon + 1).trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return out;
        out.port = quint16(port);
    }
    out.valid = !out.host.isEmpty();
    return out;
}

QStringList splitRecipientText(const QString &text) {
    QStringList out;
    QString entry;
    bool quoted = false;
    const auto flush = [&] {
        if (!entry.trimmed().isEmpty())
            out << entry.trimmed();
        entry.clear();
    };
    for (QChar c : text) {
        // Quote characters stay in the entry; they only switch whether a comma cuts. For example
        // "\"Doe, J\" <j@x>, k@y" gives two entries.
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted)
            flush();
        else
            entry += c;
    }
    flush();
    return out;
}

QString smtpAddressPart(const QString &entry) {
    // Uses the last '<' and the first '>' after it, so "A <b@c>" gives "b@c". "<b@c" without a '>'
    // gives the whole trimmed entry.
    const qsizetype open = entry.lastIndexOf(u'<');
    const qsizetype close = entry.indexOf(u'>', open + 1);
    if (open >= 0 && close > open)
        return entry.mid(open + 1, close - open - 1).trimmed();
    return entry.trimmed();
}

bool isSafeSmtpAddress(const QString &address) {
    if (address.isEmpty())
        return false;
    bool quoted = false;
    for (QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>')
            return false;
        if (c == u'"')
            quoted = !quoted;
        else if (c.isSpace() && !quoted)
            return false;
    }
    return !quoted;
}

bool SmtpSendMessage(const QString &sender, const QStringList &recipients, const QString &server, bool fullSsl,
                     const QByteArray &message, const QString &user, const QString &password, const SmtpHooks &hooks,
                     SmtpReport *report) {
    SmtpReport own;
    // A local report stands in when the caller passes none, so the session always writes
    // somewhere; it is reset before every call.
    SmtpReport *out = report ? report : &own;
    *out = {};
    SmtpSession s(hooks, out);
    const SmtpServerAddress address = parseSmtpServer(server);
    if (!address.valid)
        return s.refuse(QStringLiteral("The server text names no host and port: ") + server);
    // Addresses come from typing and from received mail: one that could end a command early or carry a
    // second one is not sent at all.
    const QString from = smtpAddressPart(sender);
    // Control characters are looked for in the whole sender text; the address part must also pass
    // isSafeSmtpAddress.
    if (hasControl(sender) || !isSafeSmtpAddress(from))
        return s.refuse(QStringLiteral("The sender's address can not be sent: ") + visible(sender));
    QList<QByteArray> to;
    for (const QString &entry : recipients) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString address = smtpAddressPart(entry);
        // One bad entry refuses the whole call before any connection is made; blank entries are
        // skipped, and if none is left the call fails with "No recipient".
        if (hasControl(entry) || !isSafeSmtpAddress(address))
            return s.refuse(QStringLiteral("A recipient's address can not be sent: ") + visible(entry));
        to << address.toUtf8();
    }
    if (to.isEmpty())
        return s.refuse(QStringLiteral("No recipient"));
    QList<QByteArrayList> ext;
    // When login fails, the report already holds its reason and the call returns at once.
    if (!login(s, address, fullSsl, ehloName(hooks.clientName).toLatin1(), user, password, &ext))
        return false;
    const bool sent = transfer(s, ext, from.toUtf8(), to, message);
    // QUIT follows both a taken and a refused transfer, and the report keeps the transfer's
    // outcome.
    s.quit();
    return sent;
}
