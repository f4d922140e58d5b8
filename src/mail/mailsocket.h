#pragma once
// A blocking connection to a mail server, used inside the mail threads (POP3 and SMTP alike): TLS from the
// first byte or upgraded once the server agrees, the server's certificate and host name verified, lines read
// with a time-out in short slices that give up at once when the owner asks to stop, every byte read counted.

#include "mail/mailfailure.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <functional>
#include <memory>

class QSslSocket;

class MailSocket {
public:
    // The environment variable naming a PEM file of certificate authorities trusted on top of the system's:
    // how the tests make their own test CA trusted. Verification itself is never switched off.
    static constexpr const char *CaFileVariable = "MELVARO_MAIL_CA_FILE";
    // The TLS settings of every mail connection: Qt's defaults with the system's CAs and those of that file.
    static QSslConfiguration sslConfiguration();

    static constexpr int DefaultTimeoutMs = 60000;

    enum class Failure {
        None,
        Connect,  // the server could not be reached
        Tls,      // the handshake failed or the certificate did not verify
        Timeout,  // nothing came within the time-out
        Closed,   // the server closed the connection
        Stopped,  // the owner asked to stop
        TooLong,  // a reply line longer than allowed
        Protocol, // the owner found the server's words not those of its protocol
    };

    MailSocket();
    ~MailSocket();
    MailSocket(const MailSocket &) = delete;
    MailSocket &operator=(const MailSocket &) = delete;

    // Time-out of one wait (connecting, a handshake, the next bytes of a line).
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Asked between short waits; true makes the operation under way fail at once with Failure::Stopped.
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Told the size of every block read from the server, the greeting and listings included.
    void setReadObserver(std::function<void(qint64 bytes)> observer) { m_observer = std::move(observer); }

    // Connects; with tls the handshake runs at once. The certificate must verify for host. The connection is
    // awaited in the calling thread's event loop (every QThread and the main thread have one), as long as the
    // time-out allows.
    [[nodiscard]] bool connectToHost(const QString &host, quint16 port, bool tls);
    // Upgrades a plain connection to TLS (after STLS or STARTTLS was accepted).
    [[nodiscard]] bool startTls();

    // Sends the bytes and CR LF.
    [[nodiscard]] bool writeLine(const QByteArray &line);
    // Sends the bytes as they are.
    [[nodiscard]] bool write(const QByteArray &bytes);
    // The next line without its line end (CR LF or a bare LF); a line longer than maxLength fails.
    [[nodiscard]] bool readLine(QByteArray *line, int maxLength = 64 * 1024);
    // At most maxLength bytes of the next line; *lineEnded tells whether they end it (its line end dropped)
    // or the line goes on in the next part. For message data, whose lines may be of any length.
    [[nodiscard]] bool readLinePart(QByteArray *part, bool *lineEnded, int maxLength);

    // Ends the connection at once.
    void abort();
    // Ends it as one whose server does not speak the protocol (Failure::Protocol), for that reason.
    void failProtocol(const QString &why);

    Failure failure() const { return m_failure; }
    // What went wrong, for the error log: the socket's error, with the certificate's problems on a TLS failure.
    QString errorString() const { return m_error; }
    // The failure as the user is told it: its kind, the server, and the certificate's problems.
    MailFailure failureDetails() const;
    bool isEncrypted() const;
    qint64 bytesRead() const { return m_bytesRead; }

private:
    bool fail(Failure failure, const QString &text);
    bool waitUntil(const std::function<bool()> &done, const std::function<bool(int)> &wait);
    bool fillBuffer();
    bool waitForEncrypted();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    int m_timeoutMs = DefaultTimeoutMs;
    std::function<bool()> m_stop;
    std::function<void(qint64)> m_observer;
    Failure m_failure = Failure::None;
    QString m_error;
    QString m_host;
    quint16 m_port = 0;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    QList<QSslError> m_certificateErrors;
    qint64 m_bytesRead = 0;
};
