#include "platform/singleinstance.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <unistd.h>

namespace SingleInstance {

Decision decide(const QString &lockText, bool otherAlive)
{
    if (!otherAlive)
        return Decision::Proceed; // nothing runs: "0", missing, or a stale "1" of a killed start
    return lockText.startsWith(QLatin1Char('1')) ? Decision::ExitSilently : Decision::AskRestore;
}

QString serverName()
{
    // The instance is the user's data folder (its lock file lives there), so the name carries the folder:
    // programs started on other data folders, as the tests do, neither meet nor steal each other's server.
    const QByteArray folder = QCryptographicHash::hash(Paths::userDataDir().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("melvaro-%1-%2").arg(getuid()).arg(QString::fromLatin1(folder.toHex().left(16)));
}

bool requestRestore(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("restore\n");
    socket.flush();
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readLine().trimmed() == "ok";
}

} // namespace SingleInstance

StartupLock::StartupLock(const QString &folder) : m_path(QDir(folder).filePath(QStringLiteral("apprunning.chk"))) {}

StartupLock::~StartupLock() = default;

SingleInstance::Decision StartupLock::acquire()
{
    if (!QFile::exists(m_path))
        writeState('0');
    QString text;
    {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromLatin1(f.readLine()).trimmed();
    }
    auto lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // stale only when its process is gone
    // No wait: a live holder is a running instance, and a second start should not keep its user waiting.
    const bool mine = lock->tryLock(0);
    const auto decision = SingleInstance::decide(text, !mine);
    if (decision == SingleInstance::Decision::Proceed) {
        m_runLock = std::move(lock);
        writeState('1');
    }
    return decision;
}

void StartupLock::writeState(char state)
{
    QFile f(m_path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(&state, 1);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

void StartupLock::remove()
{
    QFile::remove(m_path);
    release();
}

void StartupLock::release()
{
    if (m_runLock)
        m_runLock->unlock();
    m_runLock.reset();
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                while (s->canReadLine()) {
                    if (s->readLine().trimmed() == "restore") {
                        s->write("ok\n");
                        s->flush();
                        emit restoreRequested();
                    }
                }
            });
        }
    });
}

bool InstanceServer::listen()
{
    // Only the holder of the run lock gets here, so a socket left by a killed instance is stale.
    QLocalServer::removeServer(SingleInstance::serverName());
    return m_server.listen(SingleInstance::serverName());
}

void InstanceServer::close() { m_server.close(); }
