#pragma once
// A modem on a serial port, spoken to with AT commands, used blocking from the thread that owns it.

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class AtModem {
public:
    explicit AtModem(int atTimeoutMs = 1000);
    ~AtModem();
    AtModem(const AtModem &) = delete;
    AtModem &operator=(const AtModem &) = delete;

    // A port name ("ttyS0", looked up under /dev/) or a device path ("/dev/ttyUSB0", a pseudo-terminal).
    [[nodiscard]] bool open(const QString &port);
    // 115200 baud, 8 data bits, no parity, one stop bit, no software or hardware flow control.
    [[nodiscard]] bool configure();
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    // Sends the command and a CR, then reads the reply lines (each read waiting up to the AT time-out),
    // drops the echo of the command and keeps every other line, each followed by CR LF, up to and
    // including "OK" or "ERROR", or up to a failed read. True only when "OK" came.
    [[nodiscard]] bool atCommand(const QByteArray &command, QByteArray *reply = nullptr);
    // Sleeps until the modem sends something or ms milliseconds have passed: true at once when bytes are
    // waiting already, false when none came (a port that fails meanwhile counts as hasFailed()).
    bool waitForData(int ms);

    void setAtTimeout(int ms) { m_atTimeoutMs = ms; }
    int atTimeout() const { return m_atTimeoutMs; }

    // The error of the last operation: NoError after a good one, TimeoutError after a silent modem.
    QSerialPort::SerialPortError lastError() const { return m_lastError; }
    QString lastErrorString() const { return m_lastErrorString; }
    // The port itself has failed (unplugged, gone, unreadable): every further command fails at once.
    bool hasFailed() const { return m_failed; }

    // Longest reply kept from one command; a device that never says "OK" cannot make a command endless.
    static constexpr qsizetype MaxReplyBytes = 16 * 1024;

private:
    bool readLine(QByteArray *line);
    void takePortError();
    void setError(QSerialPort::SerialPortError error, const QString &text);

    QSerialPort m_port;
    int m_atTimeoutMs;
    QSerialPort::SerialPortError m_lastError = QSerialPort::NoError;
    QString m_lastErrorString;
    bool m_failed = false;
};

// The listener's opening dialogue with the modem, with the pauses a modem needs between its steps.
namespace ModemStart {

// Waits ms milliseconds; false when the caller is to give up instead (the program is ending).
using Pause = std::function<bool(int ms)>;

struct Timings {
    int afterOpenMs = 1500;
    int afterFirstAtMs = 1500;
    int afterEachInitLineMs = 500;
    // Listening: polls of a quiet modem start at least this far apart; what the modem sends meanwhile (a ring,
    // the caller data) wakes the listener for the next poll at once, so a call is taken as soon as it comes and
    // a quiet line costs one poll a second.
    int pollIntervalMs = 1000;
};

// Opens and configures the port and sends "AT": true when the port works and the modem answered "OK".
// On false the port is closed.
[[nodiscard]] bool greet(AtModem &modem, const QString &port, const Pause &pause, const Timings &timings = {});

// Sends each line of the caller-ID commands, first to last, whatever the modem answers, pausing after each.
// False only when a pause gave up.
bool enableCallerId(AtModem &modem, const QString &commands, const Pause &pause, const Timings &timings = {});

// The caller-ID commands as the settings file keeps them (MODEM_CID_AT), one line of text: commands are
// separated by the two characters "\n", and "\\" stands for one backslash ("AT\N3" stays as it is).
QString storedCommandLines(const QStringList &commands);
// The commands of a stored value, first to last; real line breaks separate them too, blanks around a
// command and empty commands are dropped.
QStringList commandLines(const QString &stored);

} // namespace ModemStart
