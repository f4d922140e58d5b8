#pragma once
// Starts tests/peers/dovecot.sh, a Dovecot POP3 server of the test's own (STLS and POP3S with the test CA's
// certificate, on free loopback ports, in a temporary folder), fills its users' Maildirs and stops it by PID.
// Two users: alice (the one most tests use) and bob, for work that spans two accounts (and a third that only
// start() uses, to see that logins work).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DovecotPeer {
public:
    DovecotPeer();
    ~DovecotPeer();
    DovecotPeer(const DovecotPeer &) = delete;
    DovecotPeer &operator=(const DovecotPeer &) = delete;

    // Starts the server and waits until a login works on both ports (up to two minutes: a busy machine's Dovecot
    // is slow to come up, an idle one's takes a moment); false with error() when it cannot.
    bool start();
    void stop();
    QString error() const { return m_error; }

    QString user() const { return QStringLiteral("alice"); }
    QString password() const { return QStringLiteral("secret"); }
    QString secondUser() const { return QStringLiteral("bob"); }
    QString secondPassword() const { return QStringLiteral("secret2"); }
    quint16 pop3Port() const { return m_pop3Port; }   // plain, offering STLS
    quint16 pop3sPort() const { return m_pop3sPort; } // TLS from the first byte
    QString caFile() const;
    QString otherCaFile() const;
    QString folder() const { return m_dir.path(); }

    // Puts a message into the user's Maildir's new/ (owned by nobody), after every message delivered before
    // it (user(), unless another is named).
    bool deliver(const QByteArray &raw, const QString &user = QString());
    // Deliveries so far, to every user: the next delivery's number.
    int delivered() const { return m_delivered; }
    // Messages in the user's mailbox now (new/ and cur/).
    int messageCount(const QString &user = QString()) const;
    // Removes the message of that delivery (0 the first) from the user's mailbox, as another client would.
    bool remove(int delivery, const QString &user = QString());
    QString log() const;

private:
    QStringList mailFiles(const QString &user) const;
    QString maildir(const QString &user) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_pop3Port = 0;
    quint16 m_pop3sPort = 0;
    int m_delivered = 0;
    QString m_error;
};
