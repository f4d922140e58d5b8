#include "calendar/calendarpage.h"

#include <QHBoxLayout>

CalendarPage::CalendarPage(QWidget *parent) : QWidget(parent), Calendar1(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("TabSheet_Appointments"));
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Calendar1, 0, Qt::AlignTop);
    layout->addStretch();
}
