/*
 * Exposes an AppointmentList's rows, as it holds them, as report rows. fields() names the eight
 * RANDEVU columns, rowCount() follows the list, and value() reads one field of one record by its
 * position in that name list.
 */
#include "calendar/appointmentreport.h"

#include "calendar/appointmentlist.h"

namespace {

// These are positions in fields(), so both must keep the same order.
enum Field { FType, FName, FSubject, FCreTime, FStart, FEnd, FKey, FContCode };

} // namespace

QStringList AppointmentReportRows::fields() const {
    return {QStringLiteral("TYPE"),    QStringLiteral("CONTNAME"),  QStringLiteral("SUBJECT"),
            QStringLiteral("CRETIME"), QStringLiteral("STARTDATE"), QStringLiteral("ENDDATE"),
            QStringLiteral("APP_AA"),  QStringLiteral("CONTCODE")};
}

int AppointmentReportRows::rowCount() const {
    return m_list.rowCount();
}

QVariant AppointmentReportRows::value(int row, int field) const {
    const TCustRec2 &r = m_list.record(row);
    switch (field) {
    case FType:
        return r.type;
    case FName:
        return r.name;
    case FSubject:
        return r.subject;
    case FCreTime:
        return r.creTime;
    case FStart:
        return r.start;
    case FEnd:
        return r.end;
    case FKey:
        return r.key;
    case FContCode:
        // A missing contact key becomes a null variant rather than 0.
        return r.contCode ? QVariant(*r.contCode) : QVariant();
    default:
        return QVariant();
    }
}
