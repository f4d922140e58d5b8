#pragma once
// A folder served over HTTP on loopback by Python's http.server, for as long as the object lives (the server
// dies with the test process), and the update files a test puts there: a PAD file, a package and its
// Ed25519 signature made with a key pair of the test's own.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class HttpFolder {
public:
    HttpFolder();
    ~HttpFolder();
    HttpFolder(const HttpFolder &) = delete;
    HttpFolder &operator=(const HttpFolder &) = delete;

    // Starts the server on a free loopback port; false with error() when it does not come up.
    bool start();
    QString error() const { return m_error; }
    QUrl url() const; // http://127.0.0.1:<port>
    QString path() const { return m_dir.path(); }

    // Writes a file under the served folder (folders made as needed).
    void put(const QString &relativePath, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// An Ed25519 key pair made with `openssl genpkey`, and detached signatures made with it.
class TestSigningKey {
public:
    TestSigningKey();
    bool isValid() const { return !m_public.isEmpty(); }
    QByteArray publicKeyPem() const { return m_public; }
    QByteArray sign(const QByteArray &data) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_public;
};

// A PAD file as makers publish them, with a version and a size line (either may be left out).
QByteArray padFile(const QString &version, const QString &size, bool sizeFirst = false);
