#pragma once
// Starts tests/peers/smtpsink.py, an SMTP server of the test's own (STARTTLS and SMTPS with the test CA's
// certificate, AUTH, on free loopback ports, in a temporary folder), reads back what it accepted and stops
// it by PID; it also ends when the test process dies.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SmtpSinkPeer {
public:
    struct Delivery {
        QString from;
        QStringList to; // the envelope's recipients
        bool authenticated = false;
        bool tls = false;
        QByteArray message; // as the server received it
    };

    SmtpSinkPeer();
    ~SmtpSinkPeer();
    SmtpSinkPeer(const SmtpSinkPeer &) = delete;
    SmtpSinkPeer &operator=(const SmtpSinkPeer &) = delete;

    // Starts the server with that certificate and key (TestCa); false with error() when it cannot.
    bool start(const QString &certFile, const QString &keyFile);
    void stop();
    QString error() const { return m_error; }

    QString user() const { return QStringLiteral("alice"); }
    QString password() const { return QStringLiteral("secret"); }
    quint16 smtpPort() const { return m_smtpPort; }   // plain, offering STARTTLS
    quint16 smtpsPort() const { return m_smtpsPort; } // TLS from the first byte

    // Every message accepted so far, in order.
    QList<Delivery> deliveries() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_smtpPort = 0;
    quint16 m_smtpsPort = 0;
    QString m_error;
};
