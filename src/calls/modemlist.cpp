/*
 * Wraps QSerialPortInfo::availablePorts() in the ModemEnumerator interface, turning each port into
 * a ModemPort with trimmed text and its port name. system() returns one function-local instance,
 * built on first use and shared by every caller.
 */
#include "calls/modemlist.h"

#include <QSerialPortInfo>

namespace {

class SerialPorts : public ModemEnumerator {
public:
    QList<ModemPort> ports() const override {
        QList<ModemPort> out;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
            QString description = info.description().trimmed();
            if (description.isEmpty())
                description = info.manufacturer().trimmed();
            if (description.isEmpty())
                description = QStringLiteral("Serial port");
            out.append({description, info.portName()});
        }
        return out;
    }
};

} // namespace

ModemEnumerator &ModemEnumerator::system() {
    static SerialPorts ports;
    return ports;
}
