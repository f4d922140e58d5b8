/*
 * Drives a serial modem through blocking AT exchanges. open and configure set up the port;
 * atCommand writes a command and gathers reply lines through readLine until "OK" or "ERROR". Every
 * port error passes through takePortError, which records it as the last error and marks the port
 * failed when it cannot recover. open, configure and atCommand reset the last error first.
 * ModemStart builds the start-up dialogue on these calls and converts the caller-ID command list
 * to and from its one-line stored form.
 */
#include "calls/atmodem.h"

#include <QDeadlineTimer>

namespace {

// Errors after which the port cannot be used again: the device is gone or no longer answers the system.
bool isPortFailure(QSerialPort::SerialPortError error) {
    // TimeoutError and UnknownError fall to the default, so a silent or babbling modem never marks
    // the port failed.
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        return true;
    default:
        return false;
    }
}

} // namespace

AtModem::AtModem(int atTimeoutMs) : m_atTimeoutMs(atTimeoutMs) {}

AtModem::~AtModem() {
    close();
}

bool AtModem::open(const QString &port) {
    // Closing first lets open be called again on a used object. Clearing m_failed keeps an earlier
    // failure from outliving a good open.
    close();
    m_failed = false;
    setError(QSerialPort::NoError, {});
    if (port.isEmpty()) {
        // The port is not touched, and m_failed stays false.
        setError(QSerialPort::DeviceNotFoundError, QStringLiteral("No serial port given"));
        return false;
    }
    m_port.setPortName(port);
    if (!m_port.open(QIODevice::ReadWrite)) {
        takePortError();
        m_failed = true;
        return false;
    }
    return true;
}

bool AtModem::configure() {
    setError(QSerialPort::NoError, {});
    // The chain stops at the first setter that fails, so takePortError reports that setter's
    // error.
    const bool ok = m_port.setBaudRate(QSerialPort::Baud115200) && m_port.setDataBits(QSerialPort::Data8) &&
                    m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop) &&
                    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        takePortError();
    return ok;
}

void AtModem::close() {
    if (m_port.isOpen())
        m_port.close();
    // Clearing here keeps a stale error from being taken after the port is opened again.
    m_port.clearError();
}

bool AtModem::atCommand(const QByteArray &command, QByteArray *reply) {
    QByteArray text;
    // Every exit, failures included, hands the lines gathered so far to the caller.
    const auto done = [&](bool ok) {
        if (reply)
            *reply = text;
        return ok;
    };
    if (!m_port.isOpen()) {
        setError(QSerialPort::NotOpenError, QStringLiteral("The port is not open"));
        m_failed = true;
        return done(false);
    }
    setError(QSerialPort::NoError, {});
    // The CR ends the command for the modem.
    if (m_port.write(command + '\r') < 0 || !m_port.waitForBytesWritten(m_atTimeoutMs)) {
        takePortError();
        return done(false);
    }
    bool echoDropped = false;
    QByteArray line;
    while (readLine(&line)) {
        // Only the first line equal to the command counts as its echo. readLine has already
        // stripped the echo's CR, so "AT\r" matches "AT".
        if (!echoDropped && line == command) {
            echoDropped = true;
            continue;
        }
        text += line + "\r\n";
        if (line == "OK")
            return done(true);
        if (line == "ERROR")
            return done(false);
        // The cap is checked after appending, so the kept text can pass MaxReplyBytes by one line.
        if (text.size() > MaxReplyBytes) {
            setError(QSerialPort::UnknownError, QStringLiteral("The modem's reply does not end"));
            return done(false);
        }
    }
    // readLine failed: a time-out or a port error, both already recorded by takePortError.
    return done(false);
}

bool AtModem::waitForData(int ms) {
    if (!m_port.isOpen())
        return false;
    if (m_port.bytesAvailable() > 0)
        return true;
    if (ms > 0 && m_port.waitForReadyRead(ms))
        return true;
    // A quiet modem is no failure; a port that has gone is, and the next command reports it.
    if (isPortFailure(m_port.error()))
        takePortError();
    m_port.clearError();
    return false;
}

bool AtModem::readLine(QByteArray *line) {
    // A line ends at LF; its CRs go (an echo arrives as "AT\r" followed by the reply's own "\r\n").
    const QDeadlineTimer deadline(m_atTimeoutMs);
    // The deadline spans the whole line, not each wait. A line without LF is taken in pieces of at
    // most MaxReplyBytes.
    while (!m_port.canReadLine() && m_port.bytesAvailable() < MaxReplyBytes) {
        if (!m_port.waitForReadyRead(int(deadline.remainingTime()))) {
            takePortError();
            return false;
        }
    }
    *line = m_port.readLine(MaxReplyBytes);
    line->replace('\r', QByteArray()).replace('\n', QByteArray());
    return true;
}

void AtModem::takePortError() {
    QSerialPort::SerialPortError error = m_port.error();
    QString text = m_port.errorString();
    if (error == QSerialPort::NoError) {
        // A failed wait with no port error means the modem was silent. The failure becomes
        // TimeoutError, which leaves m_failed alone.
        error = QSerialPort::TimeoutError;
        text = QStringLiteral("The modem did not answer in time");
    }
    setError(error, text);
    if (isPortFailure(error))
        m_failed = true;
    m_port.clearError();
}

void AtModem::setError(QSerialPort::SerialPortError error, const QString &text) {
    m_lastError = error;
    m_lastErrorString = text;
}

namespace ModemStart {

bool greet(AtModem &modem, const QString &port, const Pause &pause, const Timings &timings) {
    if (!modem.open(port))
        return false;
    if (!pause(timings.afterOpenMs) || !modem.configure()) {
        modem.close();
        return false;
    }
    const bool answered = modem.atCommand("AT");
    // The command's answer and the port state are both needed; every failed step closes the port
    // again.
    const bool portOk = modem.lastError() == QSerialPort::NoError;
    if (!pause(timings.afterFirstAtMs) || !answered || !portOk) {
        modem.close();
        return false;
    }
    return true;
}

bool enableCallerId(AtModem &modem, const QString &commands, const Pause &pause, const Timings &timings) {
    for (const QString &line : commandLines(commands)) {
        (void)modem.atCommand(line.toLatin1());
        if (!pause(timings.afterEachInitLineMs))
            return false;
    }
    return true;
}

QString storedCommandLines(const QStringList &commands) {
    QStringList escaped;
    for (QString command : commands)
        escaped << command.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return escaped.join(QStringLiteral("\\n"));
}

QStringList commandLines(const QString &stored) {
    QStringList lines;
    QString line;
    const auto endLine = [&] {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
        line.clear();
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        const QChar next = i + 1 < stored.size() ? stored.at(i + 1) : QChar();
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endLine();
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            endLine();
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            line += c;
            ++i;
        } else {
            line += c;
        }
    }
    endLine();
    return lines;
}

} // namespace ModemStart
