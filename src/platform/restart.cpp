/*
 * Runs each registered release hook, starts a detached copy of this program with this process's id
 * in MELVARO_WAIT_PID, then asks the event loop to end; the new copy reads and clears that id and
 * polls until the old process is gone.
 */
#include "platform/restart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <QElapsedTimer>
#include <QList>

#include <csignal>
#include <unistd.h>

namespace {
QList<std::function<void()>> &hooks()
{
    static QList<std::function<void()>> list;
    return list;
}
const char *waitVariable = "MELVARO_WAIT_PID";
} // namespace

namespace Restart {

void addReleaseHook(std::function<void()> hook) { hooks().append(std::move(hook)); }

bool restartApplication()
{
    for (const auto &hook : hooks())
        hook();
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(waitVariable), QString::number(getpid()));
    process.setProcessEnvironment(env);
    if (!process.startDetached())
        return false;
    QCoreApplication::quit();
    return true;
}

void waitForPreviousInstance(int timeoutMs)
{
    bool ok = false;
    const pid_t pid = qEnvironmentVariableIntValue(waitVariable, &ok);
    qunsetenv(waitVariable);
    if (!ok || pid <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    // Signal 0 sends nothing and succeeds while the process exists; checks come every 50 ms, about
    // 300 of them for the default 15000 ms.
    while (::kill(pid, 0) == 0 && clock.elapsed() < timeoutMs)
        QThread::msleep(50);
}

} // namespace Restart
