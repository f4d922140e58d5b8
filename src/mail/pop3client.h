#pragma once
// The POP3 dialogue (RFC 1939, STLS of RFC 2595) of one connection, blocking, for the receiving thread and the
// server-deletion thread: log in once, LIST, LIST n, UIDL with its raw lines, RETR into a device, DELE, QUIT.

#include "mail/mailsocket.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

class Pop3Client {
public:
    struct Server {
        QString host;
        quint16 port = 110;
        bool tls = false; // TLS from the first byte; otherwise STLS whenever the server offers it
        QString user;
        QString password;
    };

    enum class Login {
        LoggedIn,
        Unreachable,     // no connection, or it broke before the greeting's end
        TlsFailed,       // the handshake or the certificate failed: nothing was sent
        Refused,         // the server refused the greeting or the user, or gave another cause (see lastReply)
        PasswordRefused, // the server refused the password (PASS or APOP), in whatever words
    };

    enum class Result {
        Ok,
        Refused,     // -ERR; the connection goes on
        Broken,      // the connection failed (closed, silent, stopped): nothing more can be asked
        OutputFailed // RETR only: the message was read to its end but could not be written out
    };

    Pop3Client();

    // The connection, to set its time-out, its stop check and its byte observer before login().
    MailSocket &socket() { return m_socket; }

    // Connects, reads the greeting, upgrades with STLS when offered, then logs in with APOP when the greeting
    // carries a timestamp, else with USER and PASS: one attempt. A name or password holding a line break is
    // refused before anything is sent.
    [[nodiscard]] Login login(const Server &server);

    // LIST: every "number size" line.
    [[nodiscard]] Result list(QList<QByteArray> *lines);
    // LIST n: the size the server gives for message n.
    [[nodiscard]] Result list(int number, qint64 *size);
    // UIDL: the listing's lines exactly as the server sent them (line ends dropped).
    [[nodiscard]] Result uidl(QList<QByteArray> *lines);
    // RETR n: the message, dot-unstuffed, its lines ended by CR LF, written to out as it arrives.
    [[nodiscard]] Result retr(int number, QIODevice *out);
    [[nodiscard]] Result dele(int number);
    // DELE for each number in order, one result each (Broken for those after a break). Where the server offers
    // PIPELINING (RFC 2449), the commands go out in groups without waiting for each answer.
    [[nodiscard]] QList<Result> dele(const QList<int> &numbers);
    // QUIT; true when the server accepted it (and so removed the messages marked by DELE).
    [[nodiscard]] bool quit();

    // The server's last status line ("+OK ..." or "-ERR ..."), as it came.
    QByteArray lastReply() const { return m_lastReply; }
    // Whether a refusal names a cause on the server's side (RFC 3206: [IN-USE], [SYS/TEMP], [SYS/PERM]), not
    // the user's name or password.
    [[nodiscard]] static bool namesServerCause(const QByteArray &reply);

private:
    Result command(const QByteArray &line);
    Result readStatus();
    Result readMultiLine(QList<QByteArray> *lines);
    bool offersPipelining();

    MailSocket m_socket;
    QByteArray m_lastReply;
    QList<QByteArray> m_capabilities;
    bool m_capabilitiesRead = false;
};
