/*
 * Serves a scripted POP3 mailbox: each accepted socket gets a Session, a child of the socket and
 * so deleted with it, which reads whole lines, records them, checks the rules, then sends its own
 * RFC 1939 answer unless a rule replaces it. The server object and all sessions share one State
 * behind its mutex: options, mailbox, rules with their hit counts, the command log and the
 * connection count. A session copies the options when it connects and the mailbox when it logs in.
 * DELE marks numbers in that copy, and only QUIT removes the marked messages from the shared
 * mailbox, by uid.
 */
#include "fakepop3server.h"

#include "loopbackserver.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslSocket>

#include <optional>

// The mutex is mutable so the const getters can lock it. ruleHits runs parallel to rules: addRule
// appends to both, so index i counts rule i.
struct FakePop3Server::State {
    mutable QMutex lock;
    Options options;
    QList<Message> messages;
    QList<Rule> rules;
    QList<int> ruleHits;
    QList<QByteArray> commands;
    int connections = 0;
};

namespace {

using Rule = FakePop3Server::Rule;

class Session : public QObject {
public:
    Session(QSslSocket *socket, std::shared_ptr<FakePop3Server::State> state)
        : QObject(socket), m_socket(socket), m_state(std::move(state)) {
        {
            // Options are copied once, under the lock, so a later start() with other options
            // leaves a session that is already open unchanged.
            QMutexLocker lock(&m_state->lock);
            ++m_state->connections;
            m_options = m_state->options;
        }
        connect(socket, &QSslSocket::readyRead, this, &Session::readLines);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Implicit TLS begins before the greeting, so the greeting itself goes out encrypted.
        if (m_options.tls == FakePop3Server::Tls::Implicit)
            startTls();
        if (!m_options.silent)
            send(m_options.greeting + "\r\n");
    }

private:
    void startTls() { startServerTls(m_socket, m_options.certFile, m_options.keyFile); }

    void send(const QByteArray &bytes) { m_socket->write(bytes); }

    // Only complete lines are handled; a partial line waits for the next readyRead. Stopping after
    // close() leaves pipelined lines behind a closing command unanswered.
    void readLines() {
        while (m_socket->canReadLine()) {
            QByteArray line = m_socket->readLine();
            // Strips any mix of trailing CR and LF, so "RETR 2\r\n" becomes "RETR 2".
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            handle(line);
            if (m_closed)
                return;
        }
    }

    // The rule for this line, counted even when another occurrence is asked for; null when none applies.
    std::optional<Rule> ruleFor(const QByteArray &line) {
        QMutexLocker lock(&m_state->lock);
        m_state->commands << line;
        // Matching is a case-insensitive prefix, so a rule for "RETR 2" also takes "retr 20". A
        // rule with occurrence 2 for "PASS" counts the first PASS as hit 1 and lets it through,
        // then fires on the second. Rules after the one that fires are not counted for that line.
        for (int i = 0; i < m_state->rules.size(); ++i) {
            const Rule &rule = m_state->rules.at(i);
            if (!line.toUpper().startsWith(rule.command.toUpper()))
                continue;
            const int hit = ++m_state->ruleHits[i];
            if (rule.occurrence == 0 || rule.occurrence == hit)
                return rule;
        }
        return std::nullopt;
    }

    void handle(const QByteArray &line) {
        // The server's own answer is built even when a rule replaces it, so its side effects still
        // happen. A Reply rule on a correct PASS still logs the session in, and a Close rule on
        // QUIT still commits deletions.
        const std::optional<Rule> rule = ruleFor(line);
        const QByteArray answer = ownAnswer(line);
        if (!rule) {
            send(answer);
            afterAnswer(line);
            return;
        }
        switch (rule->action) {
        case Rule::Reply:
            send(rule->reply);
            break;
        case Rule::Close:
            close();
            break;
        case Rule::Silent:
            break;
        case Rule::CloseAfter:
            // Cuts the server's own answer: with bytes 10, a RETR sends only the first 10 bytes of
            // its status line.
            send(answer.left(rule->bytes));
            close();
            break;
        case Rule::Notify:
            if (rule->notify)
                rule->notify();
            send(answer);
            afterAnswer(line);
            break;
        }
    }

    void close() {
        m_closed = true;
        // Flushing before the disconnect lets an answer that is already queued reach the client;
        // m_closed ends the read loop.
        m_socket->flush();
        m_socket->disconnectFromHost();
    }

    void afterAnswer(const QByteArray &line) {
        const QByteArray verb = line.split(' ').value(0).toUpper();
        // The handshake starts only after "+OK Begin TLS" has been queued, and only under the same
        // test that chose that answer. A Reply rule on STLS skips afterAnswer, so no handshake
        // follows.
        if (verb == "STLS" && m_options.tls == FakePop3Server::Tls::Stls && !m_socket->isEncrypted())
            startTls();
        if (verb == "QUIT")
            close();
    }

    QByteArray ownAnswer(const QByteArray &line) {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray verb = words.value(0).toUpper();
        // The argument is everything after the first space.
        const QByteArray argument = words.size() > 1 ? line.mid(line.indexOf(' ') + 1) : QByteArray();
        if (verb == "CAPA") {
            QByteArray out = "+OK\r\nUSER\r\nUIDL\r\n";
            if (m_options.tls == FakePop3Server::Tls::Stls && !m_socket->isEncrypted())
                out += "STLS\r\n";
            if (m_options.pipelining)
                out += "PIPELINING\r\n";
            return out + ".\r\n";
        }
        if (verb == "STLS")
            return m_options.tls == FakePop3Server::Tls::Stls && !m_socket->isEncrypted() ? "+OK Begin TLS\r\n"
                                                                                          : "-ERR No TLS here\r\n";
        if (verb == "QUIT") {
            if (m_loggedIn)
                commitDeletions();
            return "+OK Bye\r\n";
        }
        if (verb == "NOOP")
            return "+OK\r\n";
        // Until login only USER, PASS and APOP are answered; CAPA, STLS, QUIT and NOOP work in any
        // state.
        if (!m_loggedIn)
            return loginAnswer(verb, words);
        if (verb == "STAT")
            return "+OK " + QByteArray::number(liveCount()) + " 0\r\n";
        if (verb == "LIST" || verb == "UIDL") {
            if (!argument.isEmpty()) {
                const int n = argument.toInt();
                if (!isLive(n))
                    return "-ERR No such message\r\n";
                return "+OK " + QByteArray::number(n) + ' ' + field(verb, n) + "\r\n";
            }
            QByteArray out = "+OK\r\n";
            for (int n = 1; n <= m_session.size(); ++n)
                if (isLive(n))
                    out += QByteArray::number(n) + ' ' + field(verb, n) + "\r\n";
            return out + ".\r\n";
        }
        if (verb == "RETR") {
            const int n = argument.toInt();
            if (!isLive(n))
                return "-ERR No such message\r\n";
            // The octet count is the stored size before CR LF conversion and dot-stuffing, so it
            // can differ from the bytes sent.
            QByteArray out = "+OK " + QByteArray::number(m_session.at(n - 1).raw.size()) + " octets\r\n";
            QByteArray raw = m_session.at(n - 1).raw;
            // Line endings become LF and one final newline is dropped, so no empty last line is
            // sent. Each line that starts with '.' gets a second one: "a\n.b\n" goes out as
            // "a\r\n..b\r\n.\r\n".
            raw.replace("\r\n", "\n");
            if (raw.endsWith('\n'))
                raw.chop(1);
            for (const QByteArray &l : raw.split('\n'))
                out += (l.startsWith('.') ? "." + l : l) + "\r\n";
            return out + ".\r\n";
        }
        if (verb == "DELE") {
            const int n = argument.toInt();
            if (!isLive(n))
                return "-ERR No such message\r\n";
            // A second DELE of the same number gets -ERR, because isLive already excludes it.
            m_deleted.insert(n);
            return "+OK Marked\r\n";
        }
        if (verb == "RSET") {
            m_deleted.clear();
            return "+OK\r\n";
        }
        return "-ERR Unknown command\r\n";
    }

    QByteArray loginAnswer(const QByteArray &verb, const QList<QByteArray> &words) {
        if (verb == "USER") {
            m_user = words.value(1);
            return "+OK\r\n";
        }
        if (verb == "PASS") {
            if (m_user == m_options.user && words.value(1) == m_options.password)
                return loggedIn();
            return "-ERR [AUTH] Authentication failed.\r\n";
        }
        if (verb == "APOP") {
            static const QRegularExpression stamp(QStringLiteral("<[^<>]+>"));
            // The digest is the hex MD5 of the greeting's first <...> stamp followed by the
            // password. With no stamp in the greeting, the timestamp is empty and the hash covers
            // the password alone.
            const QByteArray timestamp = stamp.match(QString::fromLatin1(m_options.greeting)).captured(0).toLatin1();
            const QByteArray digest =
                QCryptographicHash::hash(timestamp + m_options.password, QCryptographicHash::Md5).toHex();
            if (words.value(1) == m_options.user && words.value(2) == digest)
                return loggedIn();
            return "-ERR [AUTH] Authentication failed.\r\n";
        }
        return "-ERR Log in first\r\n";
    }

    QByteArray loggedIn() {
        m_loggedIn = true;
        QMutexLocker lock(&m_state->lock);
        // The session keeps this snapshot, so setMessages after login does not change what it
        // serves.
        m_session = m_state->messages;
        return "+OK Logged in.\r\n";
    }

    bool isLive(int n) const { return n >= 1 && n <= m_session.size() && !m_deleted.contains(n); }
    // Correct only because DELE inserts live numbers alone into m_deleted.
    int liveCount() const { return int(m_session.size() - m_deleted.size()); }
    QByteArray field(const QByteArray &verb, int n) const {
        return verb == "LIST" ? QByteArray::number(m_session.at(n - 1).raw.size()) : m_session.at(n - 1).uid;
    }

    void commitDeletions() {
        QMutexLocker lock(&m_state->lock);
        QSet<QByteArray> gone;
        for (int n : std::as_const(m_deleted))
            gone.insert(m_session.at(n - 1).uid);
        // Matching by uid removes every message that shares a deleted uid. A message already taken
        // out by another session's QUIT is simply not found.
        m_state->messages.removeIf([&](const FakePop3Server::Message &m) { return gone.contains(m.uid); });
    }

    QSslSocket *m_socket;
    std::shared_ptr<FakePop3Server::State> m_state;
    FakePop3Server::Options m_options;
    QList<FakePop3Server::Message> m_session;
    QSet<int> m_deleted;
    QByteArray m_user;
    bool m_loggedIn = false;
    bool m_closed = false;
};

} // namespace

FakePop3Server::FakePop3Server() : m_state(std::make_shared<State>()) {}

FakePop3Server::~FakePop3Server() = default;

bool FakePop3Server::start(const Options &options) {
    m_server.stop();
    {
        QMutexLocker lock(&m_state->lock);
        m_state->options = options;
    }
    // The lambda holds the shared State, so sessions keep it alive beyond this object.
    return m_server.start([state = m_state](QSslSocket *socket) { new Session(socket, state); });
}

void FakePop3Server::stop() {
    m_server.stop();
}

void FakePop3Server::setMessages(const QList<Message> &messages) {
    QMutexLocker lock(&m_state->lock);
    m_state->messages = messages;
}

void FakePop3Server::addRule(const Rule &rule) {
    QMutexLocker lock(&m_state->lock);
    m_state->rules << rule;
    m_state->ruleHits << 0;
}

QList<FakePop3Server::Message> FakePop3Server::messages() const {
    QMutexLocker lock(&m_state->lock);
    return m_state->messages;
}

QList<QByteArray> FakePop3Server::commands() const {
    QMutexLocker lock(&m_state->lock);
    return m_state->commands;
}

int FakePop3Server::connectionCount() const {
    QMutexLocker lock(&m_state->lock);
    return m_state->connections;
}
