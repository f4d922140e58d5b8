#pragma once
// The search controls over one contact list, shared by the contacts page and the contact chooser: the search box,
// the five field boxes with "All", where the text must occur, whether a search stays within the chosen category,
// and the category filter. Every handler reacts to the user only: a box, radio button, combo or text set by the
// program runs no search of its own.

#include "contacts/contactsearch.h"

#include <QWidget>

#include <array>
#include <functional>

class ContactList;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class RollPanel;

class ContactSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit ContactSearchPanel(ContactList *list, QWidget *parent = nullptr);

    // Search group with the controls of the same names on both windows.
    QGroupBox *GroupBox1;
    QLineEdit *Edit1;
    QToolButton *SpeedButton1; // "Clear"
    QLabel *Label3;            // "Filter by category:"
    QComboBox *ComboBox2;      // "All" and the category names
    RollPanel *SpkRollPanel3;  // the search options
    std::array<QCheckBox *, SearchFields::BoxCount> CheckBox; // CheckBox1 .. CheckBox5
    QRadioButton *RadioButton1;  // "All"
    QRadioButton *RadioButton8;  // "beginning"
    QRadioButton *RadioButton9;  // "anywhere"
    QRadioButton *RadioButton10; // "all contacts"
    QRadioButton *RadioButton11; // "selected category"
    // Row of the search group for what a window adds beside the category filter (the page's count label).
    QWidget *extraRow() const { return m_extra; }

    // Shows a database error of a search (the page and the chooser show it in a message box).
    std::function<void(const QString &)> showError;

    // Handlers.
    void Edit1Change();
    void ComboBox2Change();
    void CheckBoxChange(SearchFields::Box box); // CheckBox1Change .. CheckBox5Change
    void RadioButton1Change();
    void RadioButton9Change();
    void SpeedButton1Click();

    const SearchOptions &options() const { return m_options; }
    // The category items after "All", and their replacement ("All" chosen, no search runs).
    QStringList categories() const;
    void setCategories(const QStringList &names);
    bool allCategoriesChosen() const;

    // Takes the option state from the controls after they were set from outside (a restored layout).
    void syncFromControls();
    // Captions from the string table; the "Search by" caption is rebuilt in box order.
    void applyTranslation();

private:
    void run(const ContactQuery &query);
    void rerunTrimmed();
    void updateCaption();
    void setAllChosen(bool chosen);

    ContactList *m_list;
    SearchOptions m_options;
    QWidget *m_extra;
};
