/*
 * Drives the Python modem simulator as a child process. start writes the options as JSON into a
 * temporary folder, launches the script with that file and a log path, and waits for its "READY"
 * line on standard output. Commands then go in as single lines on its standard input. Events come
 * back from a JSON-lines log, read incrementally and cached.
 */
#include "modemsimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// Python's start and the simulator's answers on a machine loaded to twice its cores; every wait ends as soon as
// what it waits for has come.
constexpr int ReadyMs = 60000;

} // namespace

ModemSimulator::~ModemSimulator() {
    stop();
}

// The environment variable overrides the source folder compiled in.
QString ModemSimulator::scriptPath() {
    QString source = qEnvironmentVariable("MELVARO_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(MELVARO_SOURCE_DIR_FALLBACK);
    return source + QStringLiteral("/tests/peers/modemsim.py");
}

bool ModemSimulator::start(const Options &options) {
    stop();
    QJsonObject config{{"echo", options.echo}, {"delay_ms", options.replyDelayMs}};
    // Only options that are set are written, so the simulator's own defaults apply to the rest.
    if (!options.replies.isEmpty())
        config["replies"] = options.replies;
    if (!options.defaultReply.isEmpty())
        config["default_reply"] = options.defaultReply;
    if (!options.calls.isEmpty())
        config["calls"] = options.calls;
    if (!options.autoplay.isEmpty())
        config["autoplay"] = options.autoplay;
    const QString scriptFile = m_dir.filePath(QStringLiteral("modem.json"));
    QFile file(scriptFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        m_error = QStringLiteral("cannot write ") + scriptFile;
        return false;
    }
    file.close();
    // The old log is removed and the cache reset, so that events of an earlier run are not read
    // again.
    QFile::remove(m_dir.filePath(QStringLiteral("modem.log")));
    m_events.clear();
    m_logOffset = 0;

    // Standard error goes to the test's own, which leaves standard output carrying only the READY
    // line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {scriptPath(), QStringLiteral("--script"), scriptFile, QStringLiteral("--log"),
                     m_dir.filePath(QStringLiteral("modem.log"))});
    if (!m_process.waitForStarted(ReadyMs)) {
        m_error = QStringLiteral("the simulator did not start: ") + m_process.errorString();
        return false;
    }
    // The terminal is usable only once the simulator has made it raw; bytes sent before are dropped.
    const QDeadlineTimer deadline(ReadyMs);
    // Waits until a whole line has come, the deadline passes, or the process can deliver no more.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("READY ")) {
        m_error = QStringLiteral("the simulator did not get ready: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    // What follows the six characters of "READY " is the terminal's path.
    m_port = QString::fromUtf8(line.mid(6));
    return true;
}

void ModemSimulator::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The simulator is asked to quit first; closing its input follows, and it is killed if it has
    // not ended after 3 s.
    control("quit");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void ModemSimulator::control(const QByteArray &line) {
    if (m_process.state() != QProcess::Running)
        return;
    // Waiting for the bytes to be written ensures the command has reached the simulator before the
    // caller goes on.
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(3000);
}

QJsonArray ModemSimulator::callSteps(const QStringList &lines, int pauseAfterRingMs) {
    return QJsonArray{QJsonObject{{"lines", QJsonArray{"RING"}}}, QJsonObject{{"pause_ms", pauseAfterRingMs}},
                      QJsonObject{{"lines", QJsonArray::fromStringList(lines)}}};
}

void ModemSimulator::play(const QJsonArray &steps) {
    // Compact JSON keeps the steps on one line, which the line-based control channel needs.
    control("play-json " + QJsonDocument(steps).toJson(QJsonDocument::Compact));
}

void ModemSimulator::playIndex(int index) {
    control("play " + QByteArray::number(index));
}

void ModemSimulator::setReply(const QString &command, const QString &result) {
    control("reply " + command.toLatin1() + ' ' + result.toLatin1());
}

void ModemSimulator::setEcho(bool on) {
    control(on ? "echo on" : "echo off");
}

void ModemSimulator::hangUp() {
    control("hangup");
    // The simulator ends after a hang-up, so this waits for the process to finish.
    m_process.waitForFinished(ReadyMs);
}

QList<ModemSimulator::Event> ModemSimulator::events() const {
    // The log grows by a line per poll: only what came since the last look is read.
    QFile file(m_dir.filePath(QStringLiteral("modem.log")));
    // If the log is missing or unreadable, the cached events are returned unchanged.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logOffset))
        return m_events;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A partial last line leaves m_logOffset before it, so the next call reads it again once
        // it is complete.
        if (!line.endsWith('\n'))
            break; // still being written
        m_logOffset += line.size();
        // A line that is not a JSON object still yields an event, with an empty kind and call -1.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        m_events << Event{o.value("kind").toString(), o.value("text").toString(), o.value("line").toString(),
                          o.value("call").toInt(-1), o.value("mono_ns").toInteger()};
    }
    return m_events;
}

QStringList ModemSimulator::commands() const {
    QStringList list;
    for (const Event &e : events())
        if (e.kind == QLatin1String("cmd"))
            list << e.text;
    return list;
}

bool ModemSimulator::waitFor(const std::function<bool(const QList<Event> &)> &pred, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The predicate is checked before the deadline, so a zero timeout still checks once.
        if (pred(events()))
            return true;
        if (deadline.hasExpired())
            return false;
        // The main thread keeps serving events: a listener thread may be waiting for a synchronized call.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool ModemSimulator::waitForCommandCount(const QString &command, int count, int timeoutMs) const {
    return waitFor(
        [&](const QList<Event> &list) {
            // Counts exact matches only; "AT" does not count for "ATZ". More matches than count
            // also satisfy the wait.
            return std::count_if(list.begin(), list.end(), [&](const Event &e) {
                       return e.kind == QLatin1String("cmd") && e.text == command;
                   }) >= count;
        },
        timeoutMs);
}

qint64 ModemSimulator::nowNs() {
    // libstdc++'s steady clock is CLOCK_MONOTONIC, the simulator's time.monotonic_ns().
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
