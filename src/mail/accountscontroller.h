#pragma once
// The accounts dialog without its window: the browse and editing states, the account shown and edited, the
// required-field check, the sender-field rule, the days box, the default mark and the commands, over the
// main window's MAILACCOUNTS and MAIL_ACC_DET datasets. The window binds its controls to it and shows its
// notices; tests drive it alone.
//
// The details follow the accounts (master link on AA, made here), so the account current in the dialog is
// the account whose details every other part reads. Each command is one transaction on the datasets'
// connection; a failed one reports the database's message and leaves rows and state as they were.

#include "mail/accountstore.h"

#include <QObject>
#include <QString>

class Dataset;

class AccountsController : public QObject {
    Q_OBJECT
public:
    // The text fields of the details group.
    enum class Text {
        AccountName,
        FullName,
        Org,
        Email,
        ReplyTo,
        Pop3Server,
        Pop3Port,
        Pop3User,
        Pop3Password,
        SmtpServer,
        SmtpPort,
        SmtpUser,
        SmtpPassword,
        Days,
    };
    // The data check boxes.
    enum class Option { Pop3Ssl, SmtpSsl, StartupCheck, StartupSend, DelAfterTrashDel, DelAfterRetrieve };
    // The items of the sender-field choice.
    enum Sender { SenderAccountName = 0, SenderFullName = 1, SenderOrganization = 2 };
    enum class Notice {
        RequiredFieldsEmpty, // a save refused: a rose field is empty (a port: not 1 to 65535)
        SenderFieldEmpty,    // the sender choice names an empty field
        Failure,             // a database or settings failure; the detail holds its message
    };

    // Characters a field takes (0: no limit); ports and days take digits only.
    static int maxLength(Text field);
    static bool isRequired(Text field);
    static bool takesDigitsOnly(Text field);

    AccountsController(Dataset &accounts, Dataset &details, QObject *parent = nullptr);

    // State, as the dialog's buttons kept it in their Tags.
    bool editing() const { return m_editing; }                 // BitBtn6: 0 browse, 1 editing
    bool newAccountInProgress() const { return m_newAccount; } // BitBtn4
    bool saveRefused() const { return m_saveRefused; }         // BitBtn1
    bool hasAccounts() const;

    // What the window enables.
    bool canCreate() const { return !m_editing; }                  // New account, the grid
    bool canDelete() const { return !m_editing && hasAccounts(); } // Delete account, Make default
    bool canEditOrSave() const { return m_editing || hasAccounts(); }
    bool editingControlsEnabled() const { return m_editing; } // Cancel, Set default ports, CheckBox1, CheckBox2
    bool fieldsReadOnly() const { return !m_editing; }        // the detail fields and data check boxes
    bool smtpLoginEnabled() const { return !m_useIncoming; }  // the SMTP user and password with their labels
    bool daysFieldEnabled() const { return m_daysTicked; }

    // The account shown: its values as loaded, with the edits made so far.
    const MailAccount &account() const { return m_draft; }
    QString text(Text field) const;
    bool option(Option option) const;
    int senderChoice() const { return m_sender; }
    bool useIncomingSettings() const { return m_useIncoming; } // CheckBox2
    bool daysTicked() const { return m_daysTicked; }           // CheckBox1
    bool emptyTrashOnExit() const { return m_emptyTrash; }     // CheckBox3

    // Edits: taken while editing, ignored while browsing (the fields are read-only then).
    void setText(Text field, const QString &value);
    void setOption(Option option, bool on);
    void chooseSender(int item);
    void setUseIncomingSettings(bool on);
    void setDaysTicked(bool on);
    // Written into the settings file at once, in either state.
    void setEmptyTrashOnExit(bool on);

    // Commands.
    void show(); // the dialog is shown: the current account and the settings' box
    void newAccount(const QString &name);
    void editOrSave();
    bool save(); // false when refused or failed (editing goes on)
    void cancel();
    bool ok(); // saves while editing; true when the dialog may close
    void deleteAccount();
    void makeDefault();
    void setDefaultPorts();

signals:
    // Anything shown may have changed: state, values, choices.
    void changed();
    void notice(AccountsController::Notice notice, const QString &detail = QString());
    // After a save (true: at least one account exists) or a deletion (false: none is left): the e-mail
    // page's "Check/Send mail" buttons follow.
    void mailCommandsAvailable(bool available);
    void focusRequested(AccountsController::Text field);

private:
    void loadCurrent();
    void currentMoved();
    bool requiredFilledIn() const;
    bool removeCurrent();
    void refreshAccounts();
    void fail(const QString &message);
    QString *textField(Text field);
    bool *optionField(Option option);
    QString connectionName() const;

    Dataset &m_accounts;
    Dataset &m_details;
    MailAccount m_draft;
    QString m_days;
    bool m_editing = false;
    bool m_newAccount = false;
    bool m_saveRefused = false;
    int m_sender = SenderAccountName;
    bool m_useIncoming = false;
    bool m_daysTicked = false;
    bool m_emptyTrash = false;
};
