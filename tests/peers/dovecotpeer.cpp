#include "dovecotpeer.h"

#include "loopbackserver.h"
#include "testca.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUuid>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Dovecot's start on a machine loaded to twice its cores (the test CA made first, the master, the
// authentication and login processes) can take long; the waits end as soon as it serves.
constexpr int ReadyMs = 120000;
// One probe's bound: a port that another test's silent server took must not hold the wait until the end.
constexpr int ProbeMs = 10000;

// The user start() logs in as: one of its own, so every login of the tests' users in the log is the tests' own.
const QString probeUser = QStringLiteral("ready");

// Whether the user logs in on the port before the deadline, in the clear or, with a CA file, over TLS from the
// first byte trusting that CA. A listener that answers is no sign of readiness: the authentication process may
// not be up yet, and the port may even be another test's server, taken between the choice of the port and
// Dovecot's bind. Only this peer's server knows the probe's password.
bool logsIn(quint16 port, const QString &caFile, const QString &user, const QString &password,
            const QDeadlineTimer &deadline) {
    const auto left = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    QSslSocket socket;
    if (caFile.isEmpty()) {
        socket.connectToHost(QHostAddress::LocalHost, port);
    } else {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!tls.addCaCertificates(caFile))
            return false; // not written yet
        socket.setSslConfiguration(tls);
        socket.setPeerVerifyName(QStringLiteral("localhost"));
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    if (!socket.waitForConnected(left()) || (!caFile.isEmpty() && !socket.waitForEncrypted(left())))
        return false;
    const auto reply = [&]() -> QByteArray {
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(left()))
                return {};
        return socket.readLine();
    };
    if (!reply().startsWith("+OK"))
        return false;
    socket.write("USER " + user.toUtf8() + "\r\n");
    if (!reply().startsWith("+OK"))
        return false;
    socket.write("PASS " + password.toUtf8() + "\r\n");
    const bool ok = reply().startsWith("+OK");
    socket.write("QUIT\r\n");
    (void)reply();
    return ok;
}

} // namespace

DovecotPeer::DovecotPeer() {
    // Dovecot's own processes (auth, pop3 as nobody) must reach the folder.
    QFile::setPermissions(m_dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

DovecotPeer::~DovecotPeer() {
    stop();
}

QString DovecotPeer::caFile() const {
    return m_dir.filePath(QStringLiteral("server/certs/ca.pem"));
}

QString DovecotPeer::otherCaFile() const {
    return m_dir.filePath(QStringLiteral("server/certs/other-ca.pem"));
}

QString DovecotPeer::maildir(const QString &name) const {
    return m_dir.filePath(QStringLiteral("server/home/%1/Maildir").arg(name.isEmpty() ? user() : name));
}

bool DovecotPeer::start() {
    stop();
    const QString probePassword = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Two free ports, taken by Dovecot a moment later; another program may win one in between: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_pop3Port = freeLoopbackPort();
        m_pop3sPort = freeLoopbackPort();
        if (!m_pop3Port || !m_pop3sPort || m_pop3Port == m_pop3sPort)
            continue;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/bin/bash"),
                        {TestCa::peersDir() + QStringLiteral("/dovecot.sh"), m_dir.filePath(QStringLiteral("server")),
                         QString::number(m_pop3Port), QString::number(m_pop3sPort), user(), password(), secondUser(),
                         secondPassword(), probeUser, probePassword});
        if (!m_process.waitForStarted(ReadyMs)) {
            m_error = QStringLiteral("dovecot.sh did not start: ") + m_process.errorString();
            return false;
        }
        // Ready once the probe logs in on both ports; Dovecot ending meanwhile (a port lost) means other ports.
        const QDeadlineTimer deadline(ReadyMs);
        while (!deadline.hasExpired()) {
            const QDeadlineTimer probe(std::min<qint64>(ProbeMs, deadline.remainingTime()));
            if (logsIn(m_pop3Port, {}, probeUser, probePassword, probe) &&
                logsIn(m_pop3sPort, caFile(), probeUser, probePassword, probe))
                return true;
            if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(50))
                break;
        }
        m_error = QStringLiteral("Dovecot did not come up: ") + QString::fromLocal8Bit(m_process.readAll()) + log();
        stop();
    }
    return false;
}

void DovecotPeer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM to Dovecot's master, which ends its own processes
    if (!m_process.waitForFinished(ReadyMs / 4)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString DovecotPeer::log() const {
    QFile file(m_dir.filePath(QStringLiteral("server/dovecot.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool DovecotPeer::deliver(const QByteArray &raw, const QString &user) {
    // Dovecot numbers new messages in the order of their names: a growing time field keeps delivery order.
    const QString name = QStringLiteral("%1.M%2P%3.melvaro-test")
                             .arg(1000000000 + m_delivered)
                             .arg(m_delivered)
                             .arg(QCoreApplication::applicationPid());
    const QString tmp = maildir(user) + QStringLiteral("/tmp/") + name;
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
        return false;
    file.close();
    const passwd *nobody = getpwnam("nobody");
    const group *nogroup = getgrnam("nogroup");
    if (!nobody || !nogroup || ::chown(QFile::encodeName(tmp).constData(), nobody->pw_uid, nogroup->gr_gid) != 0)
        return false;
    ++m_delivered;
    return QFile::rename(tmp, maildir(user) + QStringLiteral("/new/") + name);
}

QStringList DovecotPeer::mailFiles(const QString &user) const {
    QStringList files;
    for (const char *sub : {"/new", "/cur"})
        for (const QString &name : QDir(maildir(user) + QLatin1String(sub)).entryList(QDir::Files))
            files << maildir(user) + QLatin1String(sub) + QLatin1Char('/') + name;
    return files;
}

int DovecotPeer::messageCount(const QString &user) const {
    return int(mailFiles(user).size());
}

bool DovecotPeer::remove(int delivery, const QString &user) {
    const QString prefix = QStringLiteral("%1.M%2P").arg(1000000000 + delivery).arg(delivery);
    for (const QString &path : mailFiles(user))
        if (QFileInfo(path).fileName().startsWith(prefix))
            return QFile::remove(path);
    return false;
}
