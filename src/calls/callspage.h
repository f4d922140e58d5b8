#pragma once
// The calls page of the main window: the calls log with its date filter.

#include <QDateEdit>
#include <QTableView>
#include <QWidget>

class CallsPage : public QWidget {
    Q_OBJECT
public:
    explicit CallsPage(QWidget *parent = nullptr);

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    QTableView *DBGrid1;
};
