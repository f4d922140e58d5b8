#pragma once
// The contacts page of the main window: the contacts grid with its search, category filter, title-click sort and
// column menu, the count of listed contacts, the contact commands under the grid (new, edit, print, delete, the
// directory lookup) and in the grid's context menu, and the details of the current contact below.
//
// The grid shows list() (see contactlist.h); the main window's shared EPAFES dataset always holds the list's
// current contact, re-read at every move, so that the details and the contact commands read it as before.
// The commands are in contactcommands.cpp.

#include "contacts/contactdetails.h"
#include "contacts/rollpanel.h"

#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class ContactFilePages;
class ContactGridLink;
class ContactReportRows;
class GradButton;
class ContactList;
class ContactSearchPanel;
class MainData;
class QLabel;
class QMenu;
class QAction;
class RollPanel;

class ContactsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int GridColumns = 17;

    explicit ContactsPage(QWidget *parent = nullptr);
    ~ContactsPage() override;

    // The main window's creation step that opens the contacts: the list searches the data object's contact
    // index (read now when it is not yet), lists every contact by name and puts EPAFES on the first one.
    // Throws DbError.
    void openContacts(MainData &data);
    // After the main window's stored properties were put into the controls (with their signals blocked): the
    // search options follow the restored boxes and radio buttons, and a restored category is applied.
    void syncFromRestoredProperties();
    // The category filter refilled from KATLIST ("All" chosen, nothing re-run): the language switch and the
    // contact editor's category changes.
    void fillCategoryFilter();
    void applyTranslation();

    ContactList &list() const { return *m_list; }
    // The "Files", "Photos" and "Notes" pages of the details.
    ContactFilePages &filePages() const { return *m_filePages; }
    ContactSearchPanel *searchPanel() const { return m_search; }

    QTableView *dbGrid2;
    RollPanel *SpkRollPanel3; // search options
    ContactDetails *GroupBox5; // "Details" of the current contact
    QTabWidget *PageControl2;  // its pages from "Notes" to "Celebrations"
    QLabel *Label49;          // "Contacts: " and the count
    QMenu *PopupMenu10;       // contact commands (context menu of the rows)
    QMenu *PopupMenu13;       // column menu (context menu of the titles)
    std::array<QAction *, GridColumns> MenuItem; // MenuItem73 .. MenuItem89, one per grid field

    // Under the grid: "New Contact", "Edit" (the main window's handlers), "Print" and "Delete" with their
    // drop-down menus, "Look in MS-Outlook".
    GradButton *GradButton2, *GradButton3, *GradButton4, *GradButton5, *GradButton6;
    QMenu *PopupMenu1;              // Print: "Selected contact", "Whole list of contacts"
    QAction *MenuItem1, *MenuItem2;
    QMenu *PopupMenu2;              // Delete: "Delete selected", "Delete whole list"
    QAction *MenuItem3, *MenuItem6;
    // PopupMenu10, in this order: "New contact" and "Edit selected" (the main window's handlers), "Print",
    // "Delete", "Find in MS-Outlook", "Mail to!" with "Home e-mail" and "Work e-mail".
    QAction *MenuItem41, *MenuItem42, *MenuItem43, *MenuItem44, *MenuItem45, *MenuItem70, *MenuItem71, *MenuItem72;

    // Handlers.
    void dbGrid2TitleClick(int column);
    void PopupMenu13Popup();
    void PopupMenu13Close();
    void columnMenuClick(int column); // MenuItem73Click .. MenuItem89Click
    void EPAFESAfterOpen();
    // A double click on the grid at that point of the grid: on the title row nothing, else the contact editor.
    void dbGrid2DblClick(const QPoint &pos);
    void RefreshContactAppointments();

    // Commands (contactcommands.cpp).
    void MenuItem1Click(); // print the current contact
    void MenuItem2Click(); // print the list as filtered and sorted
    void MenuItem3Click(); // delete the current contact
    void MenuItem6Click(); // delete every listed contact
    void GradButton6Click();
    void PopupMenu10Popup();
    void MenuItem71Click();
    void MenuItem72Click();

    // The direction of the next title-click sort: 1 descending, 0 ascending (the grid's Tag).
    int sortTag() const { return m_sortTag; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCommands();
    void translateCommands();
    void showCurrentContact();
    QList<qint64> listedKeys() const;
    void print(const QString &base, const std::function<std::unique_ptr<ContactReportRows>()> &read);
    void deleteContacts(const QString &question, const QList<qint64> &keys);
    void mailTo(const QString &field);
    void setSortMark(int column, int image);

    MainData *m_data = nullptr;
    ContactList *m_list;
    ContactSearchPanel *m_search;
    QMenu *m_contextMenu = nullptr; // the grid's context menu of the moment
    int m_sortTag = 1;
    ContactGridLink *m_gridLink = nullptr;
    ContactFilePages *m_filePages = nullptr;
};
