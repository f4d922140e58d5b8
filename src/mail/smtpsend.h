#pragma once
// The program's one SMTP client (RFC 5321): a single call that connects, logs in, hands over one message and
// says whether the server took it. Blocking; for the sending thread and the incoming-call notice alike, and
// holds no state between calls.

#include "mail/mailfailure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Host and port of a server text ("host", "host:port"); a port that is no number in 1..65535 is refused.
struct SmtpServerAddress {
    QString host;
    quint16 port = 25;
    bool valid = false;
};
SmtpServerAddress parseSmtpServer(const QString &server);

// A recipient text cut at every "," outside double quotes, each entry trimmed, empty entries dropped.
QStringList splitRecipientText(const QString &text);

// The address of an entry: the text inside its "<...>" when it has one, else the whole entry, trimmed.
QString smtpAddressPart(const QString &entry);

// True when an address may go into MAIL FROM or RCPT TO: not empty, no control character, no angle bracket
// and no blank outside double quotes.
bool isSafeSmtpAddress(const QString &address);

// What a call may be given beside the message; all optional.
struct SmtpHooks {
    // Bytes written since the connection was made: 0 once connected, then the running total after each write.
    std::function<void(qint64 written)> progress;
    // Asked during every wait; true ends the call at once, as a failure.
    std::function<bool()> stop;
    int timeoutMs = 60000;
    // The name given in EHLO/HELO; empty: this machine's host name.
    QString clientName;
};

// What became of a call, for the error log.
struct SmtpReport {
    // What ended a failed call: the server's refusing reply, else the error.
    QString reason() const { return refusedByServer ? QString::fromUtf8(lastReply) : error; }
    bool refusedByServer = false; // the last reply is the refusal that ended the call
    QByteArray lastReply; // the server's last reply before QUIT, every line of it (CR LF between lines)
    QString error;        // why it failed: the connection's error or what the client refused to send
    // The call failed on the way (no connection, TLS, a time-out, the line closed, a reply that is no SMTP),
    // rather than by the server refusing a step or the client refusing to send an address.
    bool connectionFailed = false;
    // What the user is told: the connection's failure, or the server's refusal of the user name and password
    // (535); none for other refusals.
    MailFailure failure;
};

// Sends message (its lines ended by CR LF or LF; dot-stuffed here) from sender to every recipient entry (one
// address each, "name <address>" or bare; empty entries skipped). server is "host[:port]"; fullSsl asks for
// TLS from the first byte, else STARTTLS is used whenever offered. An empty user logs in without AUTH. True
// when the server accepted the sender, every recipient (at least one) and the data.
bool SmtpSendMessage(const QString &sender, const QStringList &recipients, const QString &server, bool fullSsl,
                     const QByteArray &message, const QString &user, const QString &password,
                     const SmtpHooks &hooks = {}, SmtpReport *report = nullptr);
