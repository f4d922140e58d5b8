#pragma once
// The serial ports that the calls options offer as modems, behind an interface that tests replace: a
// pseudo-terminal, the tests' modem, is never listed by the system.

#include <QList>
#include <QString>

struct ModemPort {
    QString description; // what MODEMDESC keeps
    QString port;        // what MODEMPORT keeps: a port name the listener opens ("ttyACM0")
    // The line of the modem box: description + " on " + port.
    QString line() const { return description + QStringLiteral(" on ") + port; }
};

class ModemEnumerator {
public:
    virtual ~ModemEnumerator() = default;
    // The ports in the order the system lists them.
    virtual QList<ModemPort> ports() const = 0;

    // The system's serial ports. Linux gives most of them no description: the manufacturer stands in for
    // it, else "Serial port", so that a port is never left out of the list for want of a name.
    static ModemEnumerator &system();
};
