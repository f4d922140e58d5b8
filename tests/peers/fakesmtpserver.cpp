/*
 * Serves SMTP on a LoopbackServer. Each accepted socket gets a Session that reads CR LF lines,
 * asks the shared rules for a scripted answer, and otherwise answers the line itself. Sessions run
 * on the server's thread while the test calls addRule, commands and data on its own, so every
 * access to State takes its mutex. start must store the options before listening, because each
 * Session copies them once when it is created.
 */
#include "fakesmtpserver.h"

#include "loopbackserver.h"

#include <QSslSocket>

#include <optional>

// Shared by the test thread and every session; lock guards the other members and is mutable so
// that const readers can take it.
struct FakeSmtpServer::State {
    mutable QMutex lock;
    Options options;
    QList<Rule> rules;
    QByteArrayList commands;
    QByteArray data;
};

namespace {

using Rule = FakeSmtpServer::Rule;

class Session : public QObject {
public:
    // The session is the socket's child, so it is deleted along with the socket after
    // disconnection.
    Session(QSslSocket *socket, std::shared_ptr<FakeSmtpServer::State> state)
        : QObject(socket), m_socket(socket), m_state(std::move(state)) {
        {
            QMutexLocker lock(&m_state->lock);
            m_options = m_state->options;
        }
        connect(socket, &QSslSocket::readyRead, this, &Session::readLines);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // TLS starts before the greeting is written, so with Implicit the greeting goes into the
        // encrypted connection rather than ahead of it.
        if (m_options.tls == FakeSmtpServer::Tls::Implicit)
            startTls();
        m_socket->write(m_options.greeting + "\r\n");
    }

private:
    void startTls() { startServerTls(m_socket, m_options.certFile, m_options.keyFile); }

    void readLines() {
        // m_closed keeps lines already buffered from being answered after QUIT or a Close rule.
        while (!m_closed && m_socket->canReadLine()) {
            QByteArray line = m_socket->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            // Inside DATA, only a line of exactly "." is handled as a command; every other line is
            // stored with CR LF, dot-stuffing kept.
            if (m_inData && line != ".") {
                m_data += line + "\r\n";
                continue;
            }
            handle(line);
        }
    }

    // Records the line, then returns the first rule in the order added whose command is a
    // case-insensitive prefix of it. The "." that ends the data stores the collected data instead
    // of being recorded as a command.
    std::optional<Rule> ruleFor(const QByteArray &line) {
        QMutexLocker lock(&m_state->lock);
        if (m_inData)
            m_state->data = m_data;
        else
            m_state->commands << line;
        for (const Rule &rule : m_state->rules)
            if (line.toUpper().startsWith(rule.command.toUpper()))
                return rule;
        return std::nullopt;
    }

    void handle(const QByteArray &line) {
        const std::optional<Rule> rule = ruleFor(line);
        const bool wasData = m_inData;
        m_inData = false;
        // A Close rule drops the connection without any reply.
        if (rule && rule->action == Rule::Close) {
            m_closed = true;
            m_socket->disconnectFromHost();
            return;
        }
        const QByteArray verb = line.split(' ').value(0).toUpper();
        if (rule)
            m_socket->write(rule->reply);
        else
            m_socket->write(ownAnswer(line, verb, wasData));
        // A command counts as accepted when no rule answered it or the rule's reply starts with 2
        // or 3. For example, a rule answering DATA with "554 ..." keeps the session out of data
        // mode.
        const bool accepted = !rule || rule->reply.startsWith('2') || rule->reply.startsWith('3');
        if (!wasData && verb == "DATA" && accepted)
            m_inData = true, m_data.clear();
        // The 220 reply is written in plain text first; the handshake follows, and only in
        // StartTls mode.
        if (verb == "STARTTLS" && accepted && m_options.tls == FakeSmtpServer::Tls::StartTls)
            startTls();
        if (verb == "QUIT") {
            m_closed = true;
            m_socket->disconnectFromHost();
        }
    }

    QByteArray ownAnswer(const QByteArray &line, const QByteArray &verb, bool wasData) {
        if (wasData)
            return "250 2.0.0 Ok: queued\r\n";
        // Every line but the last starts with "250-". With the default extensions in StartTls mode
        // before encryption, the reply is "250-fake.test", "250-SIZE 10000000", "250-AUTH PLAIN
        // LOGIN", "250 STARTTLS".
        if (verb == "EHLO") {
            QByteArrayList lines = {"fake.test"};
            lines += m_options.extensions;
            if (m_options.tls == FakeSmtpServer::Tls::StartTls && !m_socket->isEncrypted())
                lines << "STARTTLS";
            QByteArray out;
            for (int i = 0; i < lines.size(); ++i)
                out += "250" + QByteArray(i + 1 < lines.size() ? "-" : " ") + lines.at(i) + "\r\n";
            return out;
        }
        if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP")
            return "250 Ok\r\n";
        if (verb == "DATA")
            return "354 End data with <CR><LF>.<CR><LF>\r\n";
        if (verb == "STARTTLS")
            return "220 Ready to start TLS\r\n";
        if (verb == "QUIT")
            return "221 Bye\r\n";
        if (verb == "AUTH") {
            // mid(5) skips "AUTH " and mid(11) skips "AUTH PLAIN ". A bare "AUTH PLAIN" with no
            // initial response falls through to 502.
            const QByteArray plain = (QByteArray() + '\0' + m_options.user + '\0' + m_options.password).toBase64();
            if (line.mid(5).toUpper().startsWith("PLAIN "))
                return line.mid(11) == plain ? "235 Authentication successful\r\n" : "535 Authentication failed\r\n";
            if (line.mid(5).toUpper() == "LOGIN") {
                m_login = 1;
                return "334 VXNlcm5hbWU6\r\n";
            }
        }
        // AUTH LOGIN takes two further bare base64 lines: m_login 1 waits for the user name, 2 for
        // the password, then it returns to 0.
        if (m_login == 1) {
            m_login = 2;
            m_loginUser = QByteArray::fromBase64(line);
            return "334 UGFzc3dvcmQ6\r\n";
        }
        if (m_login == 2) {
            m_login = 0;
            return m_loginUser == m_options.user && QByteArray::fromBase64(line) == m_options.password
                       ? "235 Authentication successful\r\n"
                       : "535 Authentication failed\r\n";
        }
        return "502 Command not implemented\r\n";
    }

    QSslSocket *m_socket;
    std::shared_ptr<FakeSmtpServer::State> m_state;
    FakeSmtpServer::Options m_options;
    bool m_inData = false;
    bool m_closed = false;
    int m_login = 0;
    QByteArray m_loginUser;
    QByteArray m_data;
};

} // namespace

FakeSmtpServer::FakeSmtpServer() : m_state(std::make_shared<State>()) {}

FakeSmtpServer::~FakeSmtpServer() = default;

bool FakeSmtpServer::start(const Options &options) {
    {
        QMutexLocker lock(&m_state->lock);
        m_state->options = options;
    }
    // The handler captures the shared_ptr, not this, so every session holds State itself.
    return m_server.start([state = m_state](QSslSocket *socket) { new Session(socket, state); });
}

void FakeSmtpServer::addRule(const Rule &rule) {
    QMutexLocker lock(&m_state->lock);
    m_state->rules << rule;
}

QByteArrayList FakeSmtpServer::commands() const {
    QMutexLocker lock(&m_state->lock);
    return m_state->commands;
}

QByteArray FakeSmtpServer::data() const {
    QMutexLocker lock(&m_state->lock);
    return m_state->data;
}
