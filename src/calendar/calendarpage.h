#pragma once
// The appointments page of the main window: the calendar with the date filters, the kinds, the search box and
// the list of entries (AppointmentList, read as it is scrolled to), with the commands that open, delete and
// print them. The page owns its rows; the main window's RANDEV is not used here.
//
// The list shows the rows of three pieces, which each filter control changes one of: the date range (today,
// the calendar's week or month, all, or a day), the kind, and the ordering (latest start first after every
// reading). A search shows the rows of a text and the kind instead, until it is cleared.
// The commands are in calendarcommands.cpp.

#include "calendar/randevustore.h"

#include <QDate>
#include <QWidget>

#include <functional>

class AppointmentList;
class GradButton;
class QAction;
class QCalendarWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTreeView;

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(QWidget *parent = nullptr);
    ~CalendarPage() override;

    // Captions, titles, the calendar's language and the search box's placeholder in the current language.
    void applyTranslation();
    // The window's stored properties check a kind without its handler: that kind becomes the list's, as if it
    // had just been chosen.
    void syncFromRestoredProperties();

    AppointmentList &list() const { return *m_list; }

    // The filter pieces of the moment.
    Randevu::ListRange dateRange() const { return m_range; }
    QDate filterDay() const { return m_day; }
    Randevu::ListKind kind() const { return m_kind; }
    bool searchShown() const { return EditButton2Tag == 1; }

    // Left: the calendar, the date buttons and "Quick go to date".
    QCalendarWidget *Calendar1;
    GradButton *GradButton13, *GradButton14, *GradButton15, *GradButton16; // Today, Current Week, Current Month, All
    QGroupBox *GroupBox7;
    QLineEdit *Edit2;
    GradButton *GradButton17; // "OK" of "Quick go to date"
    // Right: the title, the kinds, the search box, the commands and the list.
    QLabel *Label27;
    QRadioButton *RadioButton2, *RadioButton3, *RadioButton12, *RadioButton13; // Appointments .. All
    QLabel *Label50;                                                           // hidden: the caption of the chosen kind
    QLineEdit *EditButton2;
    QAction *EditButton2Button; // the box's button: search, or clear the search shown
    int EditButton2Tag = 0;     // 1 while a search result is shown
    GradButton *GradButton18;   // "Print the list"
    GradButton *GradButton19;   // "Delete", opens PopupMenu3
    QMenu *PopupMenu3;
    QAction *MenuItem10, *MenuItem12; // "selected only", "all the sequence (periodic)"
    QTreeView *VirtualStringTree2;
    QMenu *PopupMenu6; // the list's menu: "Open", "View contact's details", "Delete" with the two deletes
    QAction *MenuItem18, *MenuItem19, *PopupMenu6Delete;
    QAction *PopupMenu6DeleteSelected, *PopupMenu6DeleteSeries;

    // ---- handlers ----
    // Reads the list again: the search shown, else the three pieces. Database errors are shown.
    void RefreshAppointmentList();
    void Calendar1Change(); // a day picked
    void GradButton13Click();
    void GradButton14Click();
    void GradButton15Click();
    void GradButton16Click();
    void GradButton17Click(); // quick go to date
    void RadioButton2Change();
    void RadioButton3Change();
    void RadioButton12Change();
    void RadioButton13Change();
    void EditButton2ButtonClick();
    void EditButton2Enter();
    void EditButton2Exit();
    void VirtualStringTree2HeaderClick(int column);

    // Commands (calendarcommands.cpp).
    void MenuItem18Click(); // open the focused entry (also a double click)
    void MenuItem19Click(); // the focused entry's contact in the contact editor
    void MenuItem10Click(); // delete the selected entries
    void MenuItem12Click(); // delete the whole series of the selected entries
    void GradButton18Click();
    void PopupMenu3Popup();
    void PopupMenu6Popup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The wait cursor while a command reads (a search that finds few rows reads every row's notes).
    struct WaitCursor {
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor &) = delete;
        WaitCursor &operator=(const WaitCursor &) = delete;
    };

    void buildLeft(QWidget *panel);
    void buildRight(QWidget *panel);
    void buildCommands();
    void translateCommands();
    void chooseRange(Randevu::ListRange range, GradButton *button);
    void setChosenLook(GradButton *chosen);
    void kindChosen(Randevu::ListKind kind, QRadioButton *button);
    void showKindColumns();
    QString rangeTitle() const;
    void clearSearch();
    void setSearchBoxText(const QString &text, bool placeholder);
    QString placeholder() const;
    // Reads the list with a condition; the sort and the column widths start again. False after an error,
    // which is shown.
    bool readList(const Randevu::Statement &condition);
    void resetColumns();
    bool hasRoomForRows() const;
    // Reads pages as the view scrolls near the last row read, or while it has room below it.
    void readOnAsScrolled();
    // The rows selected in the list, in its order.
    QList<int> selectedRows() const;
    // Runs the deletes of one command in one transaction, re-reads the list and puts the focus on the row
    // after the last selected one that stays (else the first row); the contacts page's appointments follow.
    void deleteRows(const QList<int> &rows, const std::function<bool(int row)> &goes,
                    const std::function<void(const QString &connection)> &deletes);
    void focusRow(int row);

    AppointmentList *m_list;
    Randevu::ListRange m_range = Randevu::ListRange::Today;
    QDate m_day;
    Randevu::ListKind m_kind = Randevu::ListKind::Appointments;
    QString m_search; // the text of the search shown
    bool m_scrollReadFailed = false;
};
