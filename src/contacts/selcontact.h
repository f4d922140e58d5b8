#pragma once
// The contact chooser: a modal dialog in which the user picks one contact from a searchable list of its own
// (its own connection, its own list, the search of the contacts page), optionally with one of the contact's
// two e-mail addresses.
//
// Callers: optionally show GroupBox2, call openContacts() (the contacts as stored now, under the last search of
// the run), exec(); a result of 1 (OK) leaves the chosen contact as the current row of EPAFES (ONOMA, AA, ...),
// and chosenEmail() gives the address beside the chosen radio button ("" when none). Afterwards a caller may
// hide GroupBox2 and closeContacts().

#include "app/formbase.h"
#include "data/database.h"
#include "data/dataset.h"

#include <QDialog>

#include <memory>

class ContactGridLink;
class ContactIndex;
class ContactList;
class ContactSearchPanel;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

class TForm9 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    // Connects Connection1 to the per-user database, opens the list and copies the main window's categories.
    void FormCreate() override;
    void applyTranslation() override;

    // Opens the list with its last statement, or runs it again when it is open: the contacts as now stored,
    // the search and the current contact kept.
    void openContacts();
    void closeContacts();
    bool isContactsOpen() const;
    ContactList *list() const { return m_list; }
    // The address beside the chosen radio button of GroupBox2; empty when none is chosen.
    QString chosenEmail() const;

    // The chooser's current contact, every column, on the chooser's own connection.
    Dataset EPAFES;

    ContactSearchPanel *searchPanel = nullptr;
    QTableView *dbGrid2;
    QGroupBox *GroupBox2; // "Choose email"
    QRadioButton *RadioButton2, *RadioButton3; // "Home Email:", "Work Email:"
    QLabel *DBText1, *DBText2;                 // EMAIL_HOME, EMAIL_WORK
    QPushButton *BitBtn1, *BitBtn2;            // "&OK" (result 1), "Cancel" (result 2)

    void EPAFESAfterScroll();

public slots:
    void reject() override;

private:
    void showCurrentContact();

    QString m_connectionName;
    DbConnection m_connection;
    std::unique_ptr<ContactIndex> m_ownIndex;
    ContactList *m_list = nullptr;
    ContactGridLink *m_gridLink = nullptr;
};

extern TForm9 *Form9;
