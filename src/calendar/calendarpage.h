#pragma once
// The appointments page of the main window: the calendar and the day's appointments and tasks.

#include <QCalendarWidget>
#include <QWidget>

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(QWidget *parent = nullptr);

    QCalendarWidget *Calendar1;
};
