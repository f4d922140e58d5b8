/*
 * Drives the accounts dialog over two linked datasets. loadCurrent copies the current account row
 * and its details row into a draft MailAccount, and derives the sender choice, the shared-login
 * box and the days box from it. While editing, the setters change only that draft; save, cancel
 * and the other commands hand it to AccountStore, refresh the datasets and reload. Moves of the
 * details dataset reach currentMoved, which reloads unless editing. Each visible change is
 * announced with changed(), and failures go out as a Failure notice.
 */
#include "mail/accountscontroller.h"

#include "app/localization.h"
#include "data/dataset.h"
#include "platform/appsettings.h"

#include <algorithm>

namespace {

const QString senderAccountName = QStringLiteral("ACCOUNT_NAME");
const QString senderFullName = QStringLiteral("FULLNAME");
const QString senderOrg = QStringLiteral("ORG");

// Any SENDER_FIELD text other than the two named, empty included, maps to the account-name item.
int senderItem(const QString &senderField) {
    if (senderField == senderOrg)
        return AccountsController::SenderOrganization;
    if (senderField == senderFullName)
        return AccountsController::SenderFullName;
    return AccountsController::SenderAccountName;
}

bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}

bool allDigits(const QString &text) {
    // Only ASCII 0 to 9 pass, and an empty text passes too, so an emptied port or days field is
    // accepted while typing.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The days field as a number; anything but digits counts as 0 (never).
int daysNumber(const QString &text) {
    return allDigits(text) ? std::max(0, text.toInt()) : 0;
}

void appendRow(QVariantMap &columns, const Dataset &dataset) {
    // An inactive or empty dataset adds nothing; a field present in both, such as AA, takes the
    // details' value because they are appended second.
    if (!dataset.isActive() || dataset.isEmpty())
        return;
    for (const QString &field : dataset.fieldNames())
        columns.insert(field, dataset.value(field));
}

} // namespace

// setText cuts input to these lengths, and newAccount cuts the name; a field not listed takes 100
// characters.
int AccountsController::maxLength(Text field) {
    switch (field) {
    case Text::Org:
        return 200;
    case Text::Pop3Port:
    case Text::SmtpPort:
    case Text::Days:
        return 5;
    default:
        return 100;
    }
}

bool AccountsController::isRequired(Text field) {
    switch (field) {
    case Text::AccountName:
    case Text::Email:
    case Text::Pop3Server:
    case Text::Pop3Port:
    case Text::Pop3User:
    case Text::Pop3Password:
    case Text::SmtpServer:
    case Text::SmtpPort:
        return true;
    default:
        return false;
    }
}

bool AccountsController::takesDigitsOnly(Text field) {
    return field == Text::Pop3Port || field == Text::SmtpPort || field == Text::Days;
}

AccountsController::AccountsController(Dataset &accounts, Dataset &details, QObject *parent)
    : QObject(parent), m_accounts(accounts), m_details(details) {
    // The link is set before the first loadCurrent, so that load already reads the details row of
    // the current account.
    m_details.setMaster(&m_accounts, QStringLiteral("AA"), QStringLiteral("AA"));
    // Every move of the accounts re-queries the details, which then tell this controller.
    connect(&m_details, &Dataset::afterScroll, this, &AccountsController::currentMoved);
    connect(&m_details, &Dataset::errorOccurred, this, &AccountsController::fail);
    // Fills the draft once at construction, so the getters have values before show() is called.
    loadCurrent();
}

bool AccountsController::hasAccounts() const {
    return m_accounts.isActive() && !m_accounts.isEmpty();
}

QString AccountsController::connectionName() const {
    return m_accounts.connectionName();
}

// One mapping serves both text() and setText; Days maps to m_days, kept as text apart from the
// draft's numeric delAfterDays.
QString *AccountsController::textField(Text field) {
    switch (field) {
    case Text::AccountName:
        return &m_draft.accountName;
    case Text::FullName:
        return &m_draft.fullName;
    case Text::Org:
        return &m_draft.org;
    case Text::Email:
        return &m_draft.email;
    case Text::ReplyTo:
        return &m_draft.replyTo;
    case Text::Pop3Server:
        return &m_draft.pop3Server;
    case Text::Pop3Port:
        return &m_draft.pop3Port;
    case Text::Pop3User:
        return &m_draft.pop3User;
    case Text::Pop3Password:
        return &m_draft.pop3Password;
    case Text::SmtpServer:
        return &m_draft.smtpServer;
    case Text::SmtpPort:
        return &m_draft.smtpPort;
    case Text::SmtpUser:
        return &m_draft.smtpUser;
    case Text::SmtpPassword:
        return &m_draft.smtpPassword;
    case Text::Days:
        return &m_days;
    }
    return nullptr;
}

bool *AccountsController::optionField(Option option) {
    switch (option) {
    case Option::Pop3Ssl:
        return &m_draft.pop3Ssl;
    case Option::SmtpSsl:
        return &m_draft.smtpSsl;
    case Option::StartupCheck:
        return &m_draft.startupCheck;
    case Option::StartupSend:
        return &m_draft.startupSend;
    case Option::DelAfterTrashDel:
        return &m_draft.delAfterTrashDel;
    case Option::DelAfterRetrieve:
        return &m_draft.delAfterRetrieve;
    }
    return nullptr;
}

QString AccountsController::text(Text field) const {
    // The const_cast only reuses textField's mapping; the pointer is read, never written through.
    return *const_cast<AccountsController *>(this)->textField(field);
}

bool AccountsController::option(Option option) const {
    return *const_cast<AccountsController *>(this)->optionField(option);
}

// The account current in the datasets, shown as the dialog's show steps show it: the sender choice from
// SENDER_FIELD, "use the incoming settings" when the SMTP login equals the POP3 one, the days box ticked
// when DEL_AFTER_DAYS is above 0. Nothing is written.
void AccountsController::loadCurrent() {
    // Reset first, so that with no accounts the dialog shows an empty account rather than the
    // previous one.
    m_draft = MailAccount();
    if (hasAccounts()) {
        QVariantMap columns;
        appendRow(columns, m_accounts);
        appendRow(columns, m_details);
        m_draft = AccountStore::fromColumns(connectionName(), columns);
    }
    // Kept as text so the field can hold what is typed; save turns it back into a number.
    m_days = QString::number(m_draft.delAfterDays);
    m_sender = senderItem(m_draft.senderField);
    // Example: POP3 and SMTP both "bob" with the same password tick the box; an empty POP3 user
    // never ticks it, even when both logins are empty.
    m_useIncoming = !m_draft.pop3User.isEmpty() && m_draft.smtpUser == m_draft.pop3User &&
                    m_draft.smtpPassword == m_draft.pop3Password;
    m_daysTicked = m_draft.delAfterDays > 0;
}

void AccountsController::currentMoved() {
    // While editing the grid is disabled; the rows move only under the commands, which load themselves.
    if (m_editing)
        return;
    loadCurrent();
    emit changed();
}

void AccountsController::fail(const QString &message) {
    // changed() goes out first, so the window shows the current state before the message.
    emit changed();
    emit notice(Notice::Failure, message);
}

void AccountsController::setText(Text field, const QString &value) {
    if (!m_editing)
        return;
    // Overlong input is cut, not refused: "123456" typed into a port keeps "12345".
    QString taken = value.left(maxLength(field));
    // Example: "80a" in a port is refused and the field keeps its old value.
    if (takesDigitsOnly(field) && !allDigits(taken)) {
        emit changed(); // refused: the field shows the value it had
        return;
    }
    *textField(field) = taken;
    // A days number typed in ticks the days box when it is above 0, else unticks it (which sets 0).
    if (field == Text::Days && !taken.isEmpty())
        setDaysTicked(taken.toInt() > 0);
    emit changed();
}

void AccountsController::setOption(Option option, bool on) {
    // While browsing the value is dropped, yet changed() still fires so the check box returns to
    // the loaded value.
    if (m_editing)
        *optionField(option) = on;
    emit changed();
}

void AccountsController::chooseSender(int item) {
    if (!m_editing) {
        // While browsing, the choice returns to the one loaded, so the combo box snaps back.
        m_sender = senderItem(m_draft.senderField);
        emit changed();
        return;
    }
    // Used when the chosen field is blank: the choice falls back to the account name and the
    // window is told why.
    const auto emptyField = [this] {
        m_sender = SenderAccountName;
        m_draft.senderField = senderAccountName;
        emit changed();
        emit notice(Notice::SenderFieldEmpty);
    };
    switch (item) {
    case SenderFullName:
        if (isBlank(m_draft.fullName))
            return emptyField();
        m_draft.senderField = senderFullName;
        break;
    case SenderOrganization:
        if (isBlank(m_draft.org))
            return emptyField();
        m_draft.senderField = senderOrg;
        break;
    default:
        // Any other item number is treated as the account name, so the stored choice and m_sender
        // agree.
        item = SenderAccountName;
        m_draft.senderField = senderAccountName;
        break;
    }
    m_sender = item;
    emit changed();
}

// The POP3 login is copied once, when ticked; later changes of the POP3 fields do not follow.
void AccountsController::setUseIncomingSettings(bool on) {
    if (m_editing) {
        m_useIncoming = on;
        if (on) {
            m_draft.smtpUser = m_draft.pop3User;
            m_draft.smtpPassword = m_draft.pop3Password;
        }
    }
    emit changed();
}

void AccountsController::setDaysTicked(bool on) {
    if (m_editing) {
        m_daysTicked = on;
        // Unticking writes "0" into the field; ticking keeps what the field holds, and save then
        // reads it through daysNumber.
        if (!on)
            m_days = QStringLiteral("0");
    }
    emit changed();
}

void AccountsController::setEmptyTrashOnExit(bool on) {
    AppSettings settings;
    if (!settings.setFlag(SettingsKeys::EMPTY_TRASH_ONEXIT, on)) {
        // After a failed write the box shows what the settings file still holds, read through a
        // fresh AppSettings.
        m_emptyTrash = AppSettings().flag(SettingsKeys::EMPTY_TRASH_ONEXIT);
        fail(L10n::fileNotSaved(settings.writeFailure()));
        return;
    }
    m_emptyTrash = on;
    emit changed();
}

void AccountsController::show() {
    // While editing, the draft is kept, so showing the dialog again does not drop unsaved edits.
    if (!m_editing)
        loadCurrent();
    m_emptyTrash = AppSettings().flag(SettingsKeys::EMPTY_TRASH_ONEXIT);
    emit changed();
}

void AccountsController::refreshAccounts() {
    // The details follow through their link.
    if (m_accounts.isActive())
        m_accounts.refresh();
    else
        m_accounts.open();
    if (!m_details.isActive())
        m_details.open();
}

void AccountsController::newAccount(const QString &name) {
    if (m_editing)
        return;
    qint64 aa = 0;
    try {
        // The name is cut to the account-name limit before AccountStore::create stores the account
        // with its details row.
        aa = AccountStore::create(connectionName(), name.left(maxLength(Text::AccountName)));
        refreshAccounts();
        // The new row must become current, so that the details link and loadCurrent read it; not
        // finding it is reported like a database failure.
        if (!m_accounts.locate(QStringLiteral("AA"), aa))
            throw DbError(QStringLiteral("The new account was not found"));
    } catch (const DbError &e) {
        return fail(e.message());
    }
    loadCurrent();
    m_editing = true;
    // The mark makes cancel remove this account again instead of leaving an unfinished one.
    m_newAccount = true;
    emit changed();
    emit focusRequested(Text::Email);
}

void AccountsController::editOrSave() {
    if (m_editing) {
        (void)save();
        return;
    }
    if (!hasAccounts())
        return;
    m_editing = true;
    emit changed();
}

bool AccountsController::requiredFilledIn() const {
    for (const Text field : {Text::AccountName, Text::Email, Text::Pop3Server, Text::SmtpServer, Text::Pop3User})
        if (isBlank(text(field)))
            return false;
    // Ports count only when portNumber accepts them (1 to 65535), so "0" or "70000" blocks the
    // save like an empty field; the password need only be non-empty.
    return !m_draft.pop3Password.isEmpty() && m_draft.pop3PortNumber() != 0 && m_draft.smtpPortNumber() != 0;
}

bool AccountsController::save() {
    if (!m_editing)
        return true;
    if (!requiredFilledIn()) {
        // Stays set until a save succeeds or cancel clears it.
        m_saveRefused = true;
        emit changed();
        emit notice(Notice::RequiredFieldsEmpty);
        return false;
    }
    MailAccount account = m_draft;
    // Example: box ticked with "30" saves 30; box unticked saves 0 whatever the field holds.
    account.delAfterDays = m_daysTicked ? daysNumber(m_days) : 0;
    try {
        AccountStore::save(connectionName(), account);
    } catch (const DbError &e) {
        m_saveRefused = true;
        fail(e.message());
        return false;
    }
    // The state leaves editing only after the store has committed; a refresh failure after that is
    // reported, but the save stands.
    m_editing = false;
    m_saveRefused = false;
    m_newAccount = false;
    try {
        refreshAccounts();
    } catch (const DbError &e) {
        fail(e.message());
    }
    // Reloads from the refreshed datasets, so the draft shows what was stored, not what was typed.
    loadCurrent();
    emit changed();
    if (hasAccounts())
        emit mailCommandsAvailable(true);
    return true;
}

void AccountsController::cancel() {
    if (!m_editing)
        return;
    // Cancelling a new account deletes its row; if that fails, editing goes on so the row is not
    // left behind unnoticed.
    if (m_newAccount && !removeCurrent())
        return;
    m_editing = false;
    m_saveRefused = false;
    m_newAccount = false;
    loadCurrent();
    emit changed();
}

bool AccountsController::ok() {
    return !m_editing || save();
}

// Deletes the current account with its details; the default passes on; the account's messages stay.
bool AccountsController::removeCurrent() {
    int left = 0;
    try {
        // Removes the account the draft holds, by its AA key; remove returns how many accounts are
        // left.
        left = AccountStore::remove(connectionName(), m_draft.aa);
        refreshAccounts();
    } catch (const DbError &e) {
        fail(e.message());
        return false;
    }
    // Only reaching zero accounts turns the mail commands off; a save turns them back on.
    if (left == 0)
        emit mailCommandsAvailable(false);
    return true;
}

void AccountsController::deleteAccount() {
    if (!canDelete())
        return;
    if (removeCurrent()) {
        loadCurrent();
        emit changed();
    }
}

void AccountsController::makeDefault() {
    // Guarded like deletion: only while browsing and with an account shown.
    if (!canDelete())
        return;
    try {
        AccountStore::makeDefault(connectionName(), m_draft.aa);
        refreshAccounts();
    } catch (const DbError &e) {
        return fail(e.message());
    }
}

void AccountsController::setDefaultPorts() {
    if (!m_editing)
        return;
    // Only the draft changes; the default ports reach the table with the next save.
    m_draft.pop3Port = QString::fromLatin1(AccountStore::DefaultPop3Port);
    m_draft.smtpPort = QString::fromLatin1(AccountStore::DefaultSmtpPort);
    emit changed();
}
