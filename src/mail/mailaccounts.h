#pragma once
// The e-mail accounts dialog: the accounts grid over the main window's MAILACCOUNTS, the current account's
// details, the account commands and the program-wide "empty the Trash at exit" box. Its logic is the
// window-free AccountsController; this window binds its controls to it.

#include "app/formbase.h"
#include "mail/accountscontroller.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class DatasetModel;

class TForm17 : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);

    // Links the main window's details to its accounts through this dialog and sets the captions.
    void FormCreate() override;
    void applyTranslation() override;

    AccountsController *controller() const { return m_controller; }

    // The question of "New account": the name typed, nothing when cancelled. Replaceable (tests answer it).
    std::function<std::optional<QString>()> askAccountName;

    QTableView *DBGrid1;
    QPushButton *BitBtn4, *BitBtn3, *BitBtn5; // New account, Delete account, Make default
    QGroupBox *GroupBox1;                     // Account details
    QLabel *Label8, *Label1, *Label14, *Label11, *Label2, *Label7;
    QLineEdit *DBEdit12, *DBEdit1, *DBEdit2; // account name, your name, organization
    QComboBox *ComboBox1;                    // use as Sender field
    QLineEdit *DBEdit3, *DBEdit4;            // e-mail address, address for replies
    QLabel *Label3, *Label4, *Label5, *Label6;
    QLineEdit *DBEdit5, *DBEdit9, *DBEdit7, *DBEdit8; // POP3 server, port, user name, password
    QCheckBox *DBCheckBox5;                           // POP3 SSL
    QLabel *Label9, *smtpPortLabel, *smtpUserLabel, *smtpPasswordLabel;
    QLineEdit *DBEdit6, *DBEdit10;  // SMTP server, port
    QCheckBox *CheckBox2;           // use the settings of the incoming mail server
    QLabel *Label15;                // the SMTP authentication hint
    QLineEdit *DBEdit13, *DBEdit14; // SMTP user name, password
    QCheckBox *DBCheckBox7;         // SMTP SSL
    QCheckBox *DBCheckBox1, *DBCheckBox2, *DBCheckBox3, *DBCheckBox4;
    QCheckBox *CheckBox1;                               // delete downloaded messages after days
    QLineEdit *DBEdit11;                                // the days
    QCheckBox *CheckBox3;                               // empty the Trash when the application closes
    QPushButton *BitBtn6, *BitBtn7, *Button1, *BitBtn1; // Edit/Save, Cancel, Set default ports, OK

    // Handlers
    void FormShow();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void Button1Click();
    void CheckBox1Change();
    void CheckBox2Change();
    void CheckBox3Change();
    void ComboBox1Change(int item);

public slots:
    // The close box and Escape: the edits are dropped (a new account in progress is removed) first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void bindText(QLineEdit *edit, AccountsController::Text field);
    void bindOption(QCheckBox *box, AccountsController::Option option);
    void showState();
    void showNotice(AccountsController::Notice notice, const QString &detail);

    AccountsController *m_controller = nullptr;
    DatasetModel *m_gridModel = nullptr;
    QList<QPair<QLineEdit *, AccountsController::Text>> m_texts;
    QList<QPair<QCheckBox *, AccountsController::Option>> m_options;
};

extern TForm17 *Form17;
