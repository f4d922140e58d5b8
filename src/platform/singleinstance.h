#pragma once
// One running instance per user: the start-up lock file "apprunning.chk" ("1" while an instance starts,
// "0" once it runs), a QLockFile held for the whole run so that a "1" left by a killed start is known to be
// stale, and a local server (per user and data folder) through which a second start asks the running one
// to show itself.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace SingleInstance {

enum class Decision { Proceed, ExitSilently, AskRestore };

// The start decision. lockText is the lock file's first line; otherAlive says whether another live
// process holds the run lock. A "1" from a process that is gone is stale and no longer stops starts.
Decision decide(const QString &lockText, bool otherAlive);

// Sends the restore request to the running instance; true when it answered.
bool requestRestore(int timeoutMs = 2000);

QString serverName(); // per user and data folder

} // namespace SingleInstance

// Start-up lock of this process (steps "create", "read", "write 1", ..., "write 0").
class StartupLock {
public:
    explicit StartupLock(const QString &folder);
    ~StartupLock();

    // Creates the lock file with "0" when missing, then decides; on Proceed this process holds the run
    // lock and the file says "1".
    SingleInstance::Decision acquire();
    void writeState(char state); // '0' or '1': truncate, write one character, no line end
    void remove();               // the failure path: the file goes away
    void release();              // a restart: let the next process take the run lock

    QString filePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_runLock;
};

// The running instance's end of the restore request (owned by the incoming-call window).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    bool listen();
    void close();

signals:
    void restoreRequested();

private:
    QLocalServer m_server;
};
