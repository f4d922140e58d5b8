#pragma once
// The contacts page of the main window: the contacts grid with its search, category filter, title-click sort and
// column menu, the count of listed contacts, and the details of the current contact below.
//
// The grid shows list() (see contactlist.h); the main window's shared EPAFES dataset always holds the list's
// current contact, re-read at every move, so that the details and the contact commands read it as before.

#include "contacts/rollpanel.h"

#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <array>

class ContactGridLink;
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
    ContactSearchPanel *searchPanel() const { return m_search; }

    QTableView *dbGrid2;
    RollPanel *SpkRollPanel3; // search options
    QTabWidget *PageControl2; // details of the current contact
    QLabel *Label49;          // "Contacts: " and the count
    QMenu *PopupMenu10;       // contact commands (context menu of the rows)
    QMenu *PopupMenu13;       // column menu (context menu of the titles)
    std::array<QAction *, GridColumns> MenuItem; // MenuItem73 .. MenuItem89, one per grid field

    // Handlers.
    void dbGrid2TitleClick(int column);
    void PopupMenu13Popup();
    void PopupMenu13Close();
    void columnMenuClick(int column); // MenuItem73Click .. MenuItem89Click
    void EPAFESAfterOpen();

    // The direction of the next title-click sort: 1 descending, 0 ascending (the grid's Tag).
    int sortTag() const { return m_sortTag; }

private:
    void showCurrentContact();
    void setSortMark(int column, int image);

    MainData *m_data = nullptr;
    ContactList *m_list;
    ContactSearchPanel *m_search;
    QMenu *m_contextMenu = nullptr; // the grid's context menu of the moment
    int m_sortTag = 1;
    ContactGridLink *m_gridLink = nullptr;
};
