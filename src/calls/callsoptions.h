#pragma once
// The calls options: which modem the caller-ID listener opens and how it switches caller identification on,
// whether it starts with the program, and the account of the e-mail notice sent for each incoming call.
// Created once; MenuItem57 loads the fields afresh (loadSettings()) and shows it modally.

#include "app/formbase.h"
#include "calls/modemlist.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// A combo box that says when its list is about to open, so the list can be filled just then. Return in its
// text ends the typing there (the text is checked) instead of pressing the dialog's default button.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TForm19 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm19(QWidget *parent = nullptr);

    void FormCreate() override;
    void applyTranslation() override;

    // The fields from the settings file, the enabled states to match.
    void loadSettings();

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2; // "General", "Call notifications"
    QCheckBox *CheckBox4;           // start the listener with the program (CID_STARTUP)
    QGroupBox *GroupBox2;           // "Select modem"
    QLabel *Label11;
    DropDownComboBox *ComboBox1; // the modem
    QCheckBox *CheckBox9;        // directory lookup at a call (OPEN_OUTLOOK_CONTACT)
    QLabel *Label13;
    QPlainTextEdit *Memo1; // caller-ID commands, one a line (MODEM_CID_AT)
    QListWidget *ListBox1; // presets
    QCheckBox *CheckBox3;  // notices on (DOCALLSNOTIF)
    QGroupBox *GroupBox1;  // the notice's account
    QCheckBox *CheckBox2;  // "Use existing account:"
    QComboBox *ComboBox2;  // the accounts by name
    QLabel *Label1, *Label4, *Label7, *Label2, *Label3, *Label5, *Label6;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7; // From, server, port, user, password, To, Subject
    QCheckBox *CheckBox1;                                             // "Connect with SSL"
    QLabel *Label8;                                                   // the note on authentication
    QPushButton *BitBtn1, *BitBtn2;                                   // OK, Cancel

    // The modem box's lines, one per modem the system lists (description + " on " + port); the modems behind
    // them are kept for ComboBox1Change.
    QStringList ModemList();
    void ComboBox1DropDown();
    void ComboBox1Change(int index);
    void ComboBox1Typed();
    void ListBox1Click(QListWidgetItem *item);
    void CheckBox4Change();
    void CheckBox3Change();
    void TabSheet2Show();
    void CheckBox2Change();
    void ComboBox2Change(int index);
    void BitBtn1Click();

    // Tests hand in their own modems and their own restart. The restart runs once the chosen modem is stored,
    // the dialog closed and every worker stopped and joined (AppExitState 2).
    void setModemEnumerator(ModemEnumerator *modems) { m_modems = modems; }
    std::function<void()> restartProgram;

private:
    void build();
    bool noticeFieldsValid();
    bool save();

    ModemEnumerator *m_modems;
    QList<ModemPort> m_listed; // the modems behind ComboBox1's lines, as they were when the list was filled
    QString m_shownModem;      // the modem box's text as loaded
};

extern TForm19 *Form19;
