#pragma once
// The appointments list as the report's data set RANDEV: the rows as the list holds them, in its order of the
// moment, with the columns of RANDEVU that the list reads.

#include "report/reportrows.h"

class AppointmentList;

class AppointmentReportRows final : public ReportRows {
public:
    static inline const QString dataSetName = QStringLiteral("RANDEV");

    // The list must stay unchanged while the report is in use.
    explicit AppointmentReportRows(const AppointmentList &list) : m_list(list) {}

    QStringList fields() const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;

private:
    const AppointmentList &m_list;
};
