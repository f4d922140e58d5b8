#pragma once
// The test certificate authority of the mail peers (testca.sh): a CA, a server certificate for localhost and
// 127.0.0.1 signed by it, a second CA that signed nothing the peers serve, and certificates of the same key that
// no client may trust (expired, made out to another host, self-signed).

#include <QString>

class TestCa {
public:
    // Writes the certificates into folder unless they are there already; ok() tells whether that worked.
    explicit TestCa(const QString &folder);

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString caFile() const { return m_folder + QStringLiteral("/ca.pem"); }
    QString otherCaFile() const { return m_folder + QStringLiteral("/other-ca.pem"); }
    QString certFile() const { return m_folder + QStringLiteral("/server.pem"); }
    QString keyFile() const { return m_folder + QStringLiteral("/server.key"); }
    QString expiredCertFile() const { return m_folder + QStringLiteral("/expired.pem"); }
    QString otherHostCertFile() const { return m_folder + QStringLiteral("/other-host.pem"); }
    QString selfSignedCertFile() const { return m_folder + QStringLiteral("/self-signed.pem"); }

    // The start options of a scripted peer (FakePop3Server, FakeSmtpServer) that serves this CA's server
    // certificate, speaking TLS as `tls` says.
    template <class Peer> typename Peer::Options peerOptions(typename Peer::Tls tls = Peer::Tls::None) const {
        typename Peer::Options options;
        options.tls = tls;
        options.certFile = certFile();
        options.keyFile = keyFile();
        return options;
    }

    // Makes the mail connections of this process trust the CA (MELVARO_MAIL_CA_FILE), or another file.
    static void trust(const QString &caFile);

    // The folder of the peers' scripts.
    static QString peersDir();

private:
    QString m_folder;
    bool m_ok = false;
    QString m_error;
};
