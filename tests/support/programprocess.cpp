/*
 * Starts the real program as a child process, tells whether it has got past start-up, and ends it
 * with SIGTERM, as a session does. How the process ended is turned into a message for the test.
 * running() needs both the single-instance local server to answer and the lock file to read "0".
 * terminate() hands over to waitForCleanEnd(), which returns an empty string only for a normal
 * exit with code 0.
 */
#include "programprocess.h"

#include "platform/singleinstance.h"
#include "testenv.h"

#include <QFile>
#include <QLocalSocket>

#include <csignal>
#include <sys/prctl.h>

namespace ProgramProcess {

QByteArray lockText(const TestDataDirs &dirs)
{
    // The lock file lives in the per-user data folder. The placeholder for a missing file never
    // equals "0", so running() then reports false.
    QFile f(dirs.userDir() + "apprunning.chk");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool running(const TestDataDirs &dirs)
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::serverName());
    // A program still busy starting accepts late on a loaded machine: the wait is long, it only ends sooner.
    return probe.waitForConnected(2000) && lockText(dirs) == "0";
}

std::unique_ptr<QProcess> start(const QString &binary, const QProcessEnvironment &environment)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Ends with the test, also when the test itself is killed.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    p->start(binary, {});
    // A failed start is not reported here; the caller sees it in the returned process's state.
    p->waitForStarted(10000);
    return p;
}

QString waitForCleanEnd(QProcess &process, int timeoutMs)
{
    // On timeout the process is killed and reaped before the message is returned. Otherwise the
    // exit status is checked before the exit code, because the code has no meaning after a crash.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("still running %1 ms after it was asked to end").arg(timeoutMs);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended by a signal");
    if (process.exitCode() != 0)
        return QStringLiteral("ended with exit code %1").arg(process.exitCode());
    return {};
}

QString terminate(QProcess &process, int timeoutMs)
{
    // A process that has already ended gets no signal; only its ending is judged.
    if (process.state() == QProcess::NotRunning)
        return waitForCleanEnd(process, timeoutMs);
    ::kill(pid_t(process.processId()), SIGTERM);
    return waitForCleanEnd(process, timeoutMs);
}

} // namespace ProgramProcess
