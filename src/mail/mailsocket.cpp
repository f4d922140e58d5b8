/*
 * Implements MailSocket's blocking operations over a QSslSocket that each connectToHost creates
 * anew. Every wait runs through waitUntil, which checks a condition in slices of at most 50 ms,
 * tests the stop callback and the time-out between slices, and turns a socket that dropped to
 * unconnected into a Connect, Tls or Closed failure. fail() records the kind, the text, the socket
 * error and the handshake errors, then aborts the socket; failureDetails() maps that record onto
 * MailFailure. Incoming bytes collect in m_buffer through fillBuffer, and readLinePart and
 * readLine cut lines from it. Until connectToHost has run, writes, reads and startTls fail as
 * Closed.
 */
#include "mail/mailsocket.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace {

// Waits are cut into slices this long, so that a stop request is seen at once.
constexpr int SliceMs = 50;

// Runs the thread's event loop for up to ms, or until the socket's state changes; true once it is connected.
// QAbstractSocket::waitForConnected() gives the attempt up when its own time runs out, so a slice of it would end
// every connection that takes longer than a slice (a slow host lookup, a busy server, a distant one).
bool waitForConnection(QAbstractSocket *socket, int ms) {
    // Returns as soon as the socket's state changes (for example from host lookup to connecting)
    // or after ms. waitUntil then checks for the connected state again and starts another slice.
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    slice.start(ms);
    loop.exec();
    return socket->state() == QAbstractSocket::ConnectedState;
}

// Joins the handshake errors' texts with "; " for the error text of a TLS failure.
QString describe(const QList<QSslError> &errors) {
    QStringList texts;
    for (const QSslError &e : errors)
        texts << e.errorString();
    return texts.join(QStringLiteral("; "));
}

} // namespace

QSslConfiguration MailSocket::sslConfiguration() {
    // Reading the system's CAs and parsing them with the file's costs about a millisecond: done once for each
    // file as it reads now, not for every connection.
    struct Made {
        QString caFile;
        QByteArray pem;
        QSslConfiguration config;
    };
    // One cache shared by every thread under the lock. The file is read again on each call,
    // outside the lock, so a changed variable or changed file content is noticed.
    static QMutex lock;
    static std::optional<Made> made;
    const QString caFile = qEnvironmentVariable(CaFileVariable);
    QByteArray pem;
    if (QFile file(caFile); !caFile.isEmpty() && file.open(QIODevice::ReadOnly))
        pem = file.readAll();
    const QMutexLocker locked(&lock);
    // The cache is reused only when both the path and the file's bytes match; otherwise the
    // configuration is rebuilt and replaces it.
    if (made && made->caFile == caFile && made->pem == pem)
        return made->config;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Peer verification is set explicitly instead of relying on the defaults.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Without the variable the defaults' CA list is kept. With it, the file's PEM certificates are
    // added to the system's, and an unreadable or empty file adds none.
    if (!caFile.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                 QSslCertificate::fromData(pem, QSsl::Pem));
    made = Made{caFile, pem, config};
    return config;
}

MailSocket::MailSocket() = default;
MailSocket::~MailSocket() = default;

// Always returns false, so callers can write "return fail(...)". The socket's error and handshake
// errors are taken before the socket is aborted.
bool MailSocket::fail(Failure failure, const QString &text) {
    m_failure = failure;
    m_error = text;
    if (m_socket) {
        m_socketError = m_socket->error();
        m_certificateErrors = m_socket->sslHandshakeErrors();
        m_socket->abort();
    }
    return false;
}

// The result is dropped: it only serves the "return fail" form.
void MailSocket::failProtocol(const QString &why) {
    (void)fail(Failure::Protocol, why);
}

// Only a Connect failure looks at the socket error. Tls becomes CertificateNotTrusted when
// handshake errors were recorded, else SecureConnectionFailed. TooLong and Protocol both count as
// NotAMailServer.
MailFailure MailSocket::failureDetails() const {
    using Kind = MailFailure::Kind;
    MailFailure out;
    out.host = m_host;
    out.port = m_port;
    out.timeoutMs = m_timeoutMs;
    out.detail = m_error;
    switch (m_failure) {
    case Failure::None:
        out.kind = Kind::None;
        break;
    case Failure::Connect:
        switch (m_socketError) {
        case QAbstractSocket::HostNotFoundError:
            out.kind = Kind::HostNotFound;
            break;
        case QAbstractSocket::ConnectionRefusedError:
            out.kind = Kind::ConnectionRefused;
            break;
        case QAbstractSocket::SocketTimeoutError:
            out.kind = Kind::TimedOut;
            break;
        default:
            out.kind = Kind::Unreachable;
            break;
        }
        break;
    case Failure::Tls:
        out.certificateErrors = m_certificateErrors;
        out.kind = m_certificateErrors.isEmpty() ? Kind::SecureConnectionFailed : Kind::CertificateNotTrusted;
        break;
    case Failure::Timeout:
        out.kind = Kind::TimedOut;
        break;
    case Failure::Closed:
        out.kind = Kind::ConnectionLost;
        break;
    case Failure::Stopped:
        out.kind = Kind::Stopped;
        break;
    case Failure::TooLong:
    case Failure::Protocol:
        out.kind = Kind::NotAMailServer;
        break;
    }
    return out;
}

// The condition is checked first, so a wait that is already done returns true without waiting. The
// time-out covers the whole call, not one slice. Each slice is min(50, time left): with 60000 ms
// and 59980 elapsed, the last slice is 20 ms.
bool MailSocket::waitUntil(const std::function<bool()> &done, const std::function<bool(int)> &wait) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (m_stop && m_stop())
            return fail(Failure::Stopped, QStringLiteral("Stopped"));
        if (clock.elapsed() >= m_timeoutMs)
            return fail(Failure::Timeout, QStringLiteral("The server did not answer in time"));
        // A wait that returns false is not a failure by itself, since a slice that merely ran out
        // returns false too. Only a socket that is now unconnected, with the condition still
        // unmet, fails: as Tls on a handshake or certificate error, as Closed when the server
        // closed, else as Connect.
        if (!wait(int(std::min<qint64>(SliceMs, m_timeoutMs - clock.elapsed()))) &&
            m_socket->state() == QAbstractSocket::UnconnectedState && !done()) {
            const bool tls = m_socket->error() == QAbstractSocket::SslHandshakeFailedError ||
                             !m_socket->sslHandshakeErrors().isEmpty();
            QString text = m_socket->errorString();
            if (!m_socket->sslHandshakeErrors().isEmpty())
                text += QStringLiteral(": ") + describe(m_socket->sslHandshakeErrors());
            return fail(tls                                                           ? Failure::Tls
                        : m_socket->error() == QAbstractSocket::RemoteHostClosedError ? Failure::Closed
                                                                                      : Failure::Connect,
                        text);
        }
    }
    return true;
}

// Every field left from an earlier connection is reset, and the old socket is destroyed when
// m_socket is replaced, so one MailSocket can connect again.
bool MailSocket::connectToHost(const QString &host, quint16 port, bool tls) {
    m_failure = Failure::None;
    m_error.clear();
    m_host = host;
    m_port = port;
    m_socketError = QAbstractSocket::UnknownSocketError;
    m_certificateErrors.clear();
    m_buffer.clear();
    m_bytesRead = 0;
    m_socket = std::make_unique<QSslSocket>();
    // The configuration is set before connecting, so the handshake verifies against these CAs.
    m_socket->setSslConfiguration(sslConfiguration());
    if (tls)
        m_socket->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
    QSslSocket *s = m_socket.get();
    if (!waitUntil([s] { return s->state() == QAbstractSocket::ConnectedState; },
                   [s](int ms) { return waitForConnection(s, ms); })) {
        // A server that closes while the connection is still being made counts as unreachable, not
        // as a lost connection.
        if (m_failure == Failure::Closed)
            m_failure = Failure::Connect;
        return false;
    }
    // A plain connection is done once connected; with TLS it also waits for the handshake
    // connectToHostEncrypted started.
    return !tls || waitForEncrypted();
}

bool MailSocket::waitForEncrypted() {
    QSslSocket *s = m_socket.get();
    if (!waitUntil([s] { return s->isEncrypted(); }, [s](int ms) { return s->waitForEncrypted(ms); })) {
        // A server that drops the line during the handshake refused it.
        if (m_failure == Failure::Closed || m_failure == Failure::Connect)
            m_failure = Failure::Tls;
        return false;
    }
    return true;
}

bool MailSocket::startTls() {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(Failure::Closed, QStringLiteral("Not connected"));
    // Bytes the server sent before the handshake would be taken as protected ones: refuse them.
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        return fail(Failure::Tls, QStringLiteral("The server sent data before the TLS handshake"));
    // Starts the client handshake on the open connection, then waits for it exactly as
    // connectToHost does.
    m_socket->startClientEncryption();
    return waitForEncrypted();
}

bool MailSocket::isEncrypted() const {
    return m_socket && m_socket->isEncrypted();
}

// A short write fails as Closed. The wait then lasts until both the plain and the encrypted
// outgoing buffers are empty.
bool MailSocket::write(const QByteArray &bytes) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(Failure::Closed, QStringLiteral("The connection is closed"));
    if (m_socket->write(bytes) != bytes.size())
        return fail(Failure::Closed, m_socket->errorString());
    QSslSocket *s = m_socket.get();
    return waitUntil([s] { return s->bytesToWrite() == 0 && s->encryptedBytesToWrite() == 0; },
                     [s](int ms) { return s->waitForBytesWritten(ms); });
}

bool MailSocket::writeLine(const QByteArray &line) {
    return write(line + "\r\n");
}

// Returns true only after appending bytes. It fails as Closed when the connection ended with
// nothing left to read.
bool MailSocket::fillBuffer() {
    if (!m_socket)
        return fail(Failure::Closed, QStringLiteral("Not connected"));
    QSslSocket *s = m_socket.get();
    // Bytes may still be waiting after the server closed: read them before calling the connection gone.
    if (s->bytesAvailable() == 0) {
        const bool got =
            waitUntil([s] { return s->bytesAvailable() > 0 || s->state() != QAbstractSocket::ConnectedState; },
                      [s](int ms) { return s->waitForReadyRead(ms); });
        if (!got)
            return false;
        if (s->bytesAvailable() == 0)
            return fail(Failure::Closed, QStringLiteral("The server closed the connection"));
    }
    // m_bytesRead counts every byte since the last connectToHost. The observer is told each
    // block's size, greeting and listings included.
    const QByteArray block = s->readAll();
    m_bytesRead += block.size();
    m_buffer += block;
    if (m_observer && !block.isEmpty())
        m_observer(block.size());
    return true;
}

// The line end must fall within maxLength: with maxLength 4, "abc\r\nX" yields "abc" as a whole
// line. A CR that is not directly before the LF stays in the text.
bool MailSocket::readLinePart(QByteArray *part, bool *lineEnded, int maxLength) {
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0 && lf <= maxLength) {
            qsizetype end = lf;
            if (end > 0 && m_buffer.at(end - 1) == '\r')
                --end;
            *part = m_buffer.left(end);
            *lineEnded = true;
            m_buffer.remove(0, lf + 1);
            return true;
        }
        // With maxLength 4 and only "abc\r" buffered, the CR is held back: the part is "abc", not
        // ended, and the CR is matched against the next bytes. A shorter buffer with no LF reads
        // more.
        if (m_buffer.size() >= maxLength) {
            // Keep a CR at the cut with the next part: it may be the first half of the line end.
            qsizetype cut = maxLength;
            if (cut > 1 && m_buffer.at(cut - 1) == '\r')
                --cut;
            *part = m_buffer.left(cut);
            *lineEnded = false;
            m_buffer.remove(0, cut);
            return true;
        }
        if (!fillBuffer())
            return false;
    }
}

// Asking for maxLength + 1 lets a line of exactly maxLength bytes pass with a bare LF. With
// maxLength 3, "abc\r\n" passes, while "abcd\n" comes back ended but 4 bytes long and fails as
// TooLong.
bool MailSocket::readLine(QByteArray *line, int maxLength) {
    bool ended = false;
    if (!readLinePart(line, &ended, maxLength + 1))
        return false;
    if (!ended || line->size() > maxLength)
        return fail(Failure::TooLong, QStringLiteral("The server sent a line longer than %1 bytes").arg(maxLength));
    return true;
}

// Records no failure. The buffer is cleared so that stale bytes are never returned, and the socket
// object is kept, so later writes fail as Closed.
void MailSocket::abort() {
    if (m_socket)
        m_socket->abort();
    m_buffer.clear();
}
