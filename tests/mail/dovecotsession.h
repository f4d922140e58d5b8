#pragma once
// The tests' own POP3S sessions with the test Dovecot (tests/peers/dovecotpeer.h), through the program's POP3
// client: what a mailbox lists, its keys, its last message, emptying it. The process must trust the peer's CA
// first (TestCa::trust(peer.caFile())).

#include "dovecotpeer.h"

#include "mail/pop3client.h"
#include "mail/uidlkeys.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace DovecotSession {

// Logs in as `user`, runs `work(client)` and quits; false when the login failed or the QUIT was refused, with
// the reason as a warning (the server's reply, the connection's failure).
template <typename Work>
bool run(const DovecotPeer &peer, const QString &user, const QString &password, Work work) {
    Pop3Client client;
    const Pop3Client::Login login = client.login({QStringLiteral("localhost"), peer.pop3sPort(), true, user, password});
    if (login != Pop3Client::Login::LoggedIn) {
        qWarning("The test session of %s could not log in (%d): %s %s", qPrintable(user), int(login),
                 client.lastReply().constData(), qPrintable(client.socket().errorString()));
        return false;
    }
    work(client);
    if (client.quit())
        return true;
    qWarning("The test session of %s ended without its QUIT: %s %s", qPrintable(user), client.lastReply().constData(),
             qPrintable(client.socket().errorString()));
    return false;
}

// The UIDL lines of the mailbox as the server sends them; empty when the login failed.
inline QList<QByteArray> listing(const DovecotPeer &peer, const QString &user, const QString &password) {
    QList<QByteArray> lines;
    (void)run(peer, user, password, [&](Pop3Client &client) { (void)client.uidl(&lines); });
    return lines;
}

// The keys the program would store for the listed messages.
inline QStringList keysOf(const QList<QByteArray> &lines) {
    QStringList keys;
    for (const QByteArray &line : lines)
        keys << UidlKeys::keyOf(QString::fromLatin1(line));
    return keys;
}

// Deletes every message of the mailbox; true when the listing and the closing QUIT were accepted.
inline bool empty(const DovecotPeer &peer, const QString &user, const QString &password) {
    bool listed = false;
    return run(peer, user, password,
               [&](Pop3Client &client) {
                   QList<QByteArray> lines;
                   listed = client.list(&lines) == Pop3Client::Result::Ok;
                   for (int i = 1; listed && i <= lines.size(); ++i)
                       (void)client.dele(i);
               }) &&
           listed;
}

// The mailbox's last message as RETR gives it; empty when there is none or the session failed.
inline QByteArray lastMessage(const DovecotPeer &peer, const QString &user, const QString &password) {
    QByteArray message;
    (void)run(peer, user, password, [&](Pop3Client &client) {
        QList<QByteArray> lines;
        if (client.list(&lines) != Pop3Client::Result::Ok || lines.isEmpty())
            return;
        QBuffer out(&message);
        out.open(QIODevice::WriteOnly);
        if (client.retr(int(lines.size()), &out) != Pop3Client::Result::Ok)
            message.clear();
    });
    return message;
}

} // namespace DovecotSession
