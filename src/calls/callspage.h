#pragma once
// The calls page of the main window (TabSheet2): the calls log newest first with the caller's contact name,
// a search by the number's beginning, a period filter, title-click sort, "Delete all", "Print list" and
// "Create contact" for the number of the selected call.
//
// The grid shows the main window's calls list MainData::INCOMING, read in pages as the grid scrolls; the page
// sets its statement from the filter it applied last (kept for the run) and the grid's order.

#include "calls/callsfilter.h"

#include <QWidget>

class MainData;
class PagedList;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

class CallsPage : public QWidget {
    Q_OBJECT
public:
    explicit CallsPage(QWidget *parent = nullptr);

    // The main window's creation step that opens the calls list: every call, newest first, its first page.
    // Throws DbError.
    void openCalls(MainData &data);
    void applyTranslation();

    // The filter applied last and the grid's order, which the list's statement is made of.
    const CallsFilter &filter() const { return m_filter; }
    const CallsSort &sort() const { return m_sort; }

    QGroupBox *GroupBox3; // "Search by"
    QLabel *Label1;
    QLineEdit *Edit3;
    QPushButton *GradButton10; // "Show all"
    QGroupBox *GroupBox6;      // "Filter"
    QLabel *Label20, *Label22, *Label23;
    QDateEdit *DateEdit1, *DateEdit2;
    QComboBox *ComboBox4, *ComboBox5; // hours of the two bounds
    QRadioButton *RadioButton4, *RadioButton7;
    QPushButton *GradButton11, *GradButton12;             // "OK", "Undo filter"
    QPushButton *GradButton7, *GradButton8, *GradButton9; // "Delete all", "Print list", "Create contact"
    QTableView *dbGrid1;

    // Handlers.
    void Edit3Change();
    void GradButton10Click();
    void GradButton11Click();
    void GradButton12Click();
    void dbGrid1TitleClick(int column);
    void GradButton7Click();
    void GradButton8Click();
    void GradButton9Click();

private:
    // Makes `filter` the applied one and opens the list on it; a database error is shown and leaves the
    // list empty until the next search or filter.
    void apply(const CallsFilter &filter);
    void reopen();
    void selectCurrentRow();
    bool listIsEmpty() const;

    MainData *m_data = nullptr;
    PagedList *m_list = nullptr;
    CallsFilter m_filter;
    CallsSort m_sort;
    bool m_syncing = false;
};
