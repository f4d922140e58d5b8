/*
 * Runs a private PulseAudio server whose only sink discards sound, and points this process's sound
 * clients at it through PULSE_SERVER. start() writes a start-up script into a temporary folder and
 * launches the server on it, with that folder as HOME and runtime folder. It then waits for the
 * server's socket to appear. stop() ends the process, and the destructor calls stop().
 */
#include "nullsoundsink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

NullSoundSink::~NullSoundSink() { stop(); }

bool NullSoundSink::start()
{
    // A missing program is reported as its own error text, separate from a failed launch.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    const QString socket = m_dir.path() + QStringLiteral("/native");
    QFile config(m_dir.path() + QStringLiteral("/default.pa"));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    // The script makes the null sink the default and opens a socket at a known path inside the
    // temporary folder. Anonymous access means clients need no cookie.
    config.write("load-module module-null-sink sink_name=nullsink sink_properties=device.description=NullSink\n"
                 "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                 QFile::encodeName(socket) + "\nset-default-sink nullsink\n");
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing HOME and XDG_RUNTIME_DIR at the temporary folder keeps the server's own files
    // there.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.start(program, {QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
                             QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                             QStringLiteral("--log-target=file:") + m_dir.path() + QStringLiteral("/pulse.log")});
    if (!m_server.waitForStarted(5000)) {
        m_error = m_server.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Waits up to 10 s in 50 ms steps for the socket file, giving up early if the server exits.
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_server.state() == QProcess::Running)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket)) {
        m_error = QStringLiteral("the sound server did not come up");
        stop();
        return false;
    }
    // Set only once the socket exists, so a failed start leaves PULSE_SERVER untouched.
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
    return true;
}

void NullSoundSink::stop()
{
    // Returns at once when the server was never started or has already ended, so a second call
    // does nothing.
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Sends SIGTERM first and kills the server if it has not ended after 5 s.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}
