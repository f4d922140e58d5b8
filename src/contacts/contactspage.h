#pragma once
// The contacts page of the main window: the contacts grid with its search and category filter, and the
// details of the current contact.

#include <QTabWidget>
#include <QTableView>
#include <QWidget>

class QGroupBox;

class ContactsPage : public QWidget {
    Q_OBJECT
public:
    explicit ContactsPage(QWidget *parent = nullptr);

    QTableView *dbGrid2;
    QGroupBox *SpkRollPanel3; // search options
    QTabWidget *PageControl2; // details of the current contact
};
