#pragma once
// Why a connection to a mail server failed, and what the user is told of it: the receiving thread, the sending
// thread and the incoming-call notice say the same thing of the same failure, in the language of the moment.

#include <QList>
#include <QSslError>
#include <QString>

struct MailFailure {
    enum class Kind {
        None,
        HostNotFound,           // the server's name resolves to nothing
        ConnectionRefused,      // nothing listens on the port
        Unreachable,            // the connection could not be made for another reason (no route, no network)
        TimedOut,               // nothing came within the time-out
        ConnectionLost,         // the connection was closed in the middle of the dialogue
        SecureConnectionFailed, // the TLS handshake failed, not on the certificate
        CertificateNotTrusted,  // the server's certificate did not verify
        NotAMailServer,         // what came is not the protocol's
        PasswordRefused,        // the server refused the user name and password
        Stopped,                // the owner asked to stop: nothing to tell
    };

    Kind kind = Kind::None;
    QString host;
    quint16 port = 0;
    int timeoutMs = 0;
    QList<QSslError> certificateErrors;
    QString detail; // the system's or the server's own words, for the log

    // A failure the user is told of (not a stop).
    bool isFailure() const { return kind != Kind::None && kind != Kind::Stopped; }
    // The user's text.
    QString text() const;
    // The error log's: the text, and the detail where it adds to it.
    QString logText() const;
};
