#pragma once
// Starts tests/peers/modemsim.py, a modem on a pseudo-terminal, and talks to it from a test program.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class ModemSimulator {
public:
    struct Options {
        bool echo = true;
        int replyDelayMs = 2;
        QJsonObject replies;  // command -> "OK", "ERROR", "SILENT" or text
        QString defaultReply; // for other AT commands; empty: the simulator's own ("ERROR")
        QJsonArray calls;     // call sequences, each an array of steps
        QJsonObject autoplay; // {"after": command, "delay_ms": n, "gap_ms": n}
    };

    struct Event {
        QString kind; // "cmd", "sent", "hangup"
        QString text; // the command
        QString line; // the terminal's settings when it came, such as "115200 8N1 none"
        int call = -1;
        qint64 monoNs = 0; // CLOCK_MONOTONIC: compare with nowNs()
    };

    // The AT time-out to give the program's modem code when the simulator answers: its replies come within
    // milliseconds, on a machine loaded to twice its cores now and then much later. Only a test of a modem that
    // stays silent gives a short one.
    static constexpr int AnswerTimeoutMs = 10000;

    ModemSimulator() = default;
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator &) = delete;
    ModemSimulator &operator=(const ModemSimulator &) = delete;

    // Starts the simulator and waits until its terminal is ready; false with error() when it cannot start.
    bool start(const Options &options);
    bool start() { return start(Options{}); }
    void stop();
    QString error() const { return m_error; }

    // The terminal the program opens as its modem port.
    QString portPath() const { return m_port; }

    // A call as modems send it: a RING, a short pause, then the caller-data lines in one burst.
    static QJsonArray callSteps(const QStringList &lines, int pauseAfterRingMs = 50);
    void play(const QJsonArray &steps);
    void playIndex(int index);
    void setReply(const QString &command, const QString &result);
    void setEcho(bool on);
    // The modem pulled out: its side of the terminal is closed and the simulator ends.
    void hangUp();

    QList<Event> events() const;
    QStringList commands() const;
    // Waits until pred holds for the events so far; false on time-out (long enough for a busy machine: the
    // wait ends as soon as pred holds).
    bool waitFor(const std::function<bool(const QList<Event> &)> &pred, int timeoutMs = 30000) const;
    bool waitForCommandCount(const QString &command, int count, int timeoutMs = 30000) const;

    static QString scriptPath();
    // The clock of Event::monoNs.
    static qint64 nowNs();

private:
    void control(const QByteArray &line);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
    QString m_error;
    mutable QList<Event> m_events;
    mutable qint64 m_logOffset = 0;
};
