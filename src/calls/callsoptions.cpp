/*
 * The options dialog for caller-ID listening and call notices, laid out as two tabs. build creates
 * and wires the widgets, loadSettings fills them from the settings file, and OK runs
 * noticeFieldsValid and then save. The modem box lists ports only when it drops down; ModemList
 * also refills m_listed, so an item's index leads back to its ModemPort. Choosing a modem stores
 * it at once, closes the dialog, stops the worker threads and restarts the program. The account
 * box copies a stored mail account into the notice fields, and the check boxes enable the groups
 * that depend on them.
 */
#include "calls/callsoptions.h"

#include "app/dialogbuttons.h"
#include "app/directoryavailability.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "app/pictures.h"
#include "calls/atmodem.h"
#include "calls/callnotice.h"
#include "data/maindata.h"
#include "mail/accountstore.h"
#include "platform/appsettings.h"
#include "platform/errorlog.h"
#include "platform/prompts.h"
#include "platform/restart.h"
#include "platform/threads.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TForm19 *Form19 = nullptr;

namespace {

using L10n::Key;
using L10n::str;

// The "1" and "0" texts that the flags are stored as.
QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

QCheckBox *checkBox(QWidget *parent, const QString &name) {
    auto *box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QLineEdit *edit(QWidget *parent, const QString &name) {
    auto *line = new QLineEdit(parent);
    line->setObjectName(name);
    return line;
}

QLabel *label(QWidget *parent, const QString &name, QWidget *buddy = nullptr) {
    auto *text = new QLabel(parent);
    text->setObjectName(name);
    // Plain text, so a translated caption is never read as markup; the buddy gives the label's
    // shortcut key to its field.
    text->setTextFormat(Qt::PlainText);
    if (buddy)
        text->setBuddy(buddy);
    return text;
}

} // namespace

void DropDownComboBox::showPopup() {
    // The list is refreshed before the popup opens, so it shows the ports present now.
    if (onDropDown)
        onDropDown();
    QComboBox::showPopup();
}

void DropDownComboBox::keyPressEvent(QKeyEvent *event) {
    // Return and Enter in the editable box are accepted and dropped here, so the combo box never
    // handles them and they do not travel on to the dialog.
    if (isEditable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// restartProgram is a function member. By default it restarts the program and shows an error when
// that fails.
TForm19::TForm19(QWidget *parent) : QDialog(parent), m_modems(&ModemEnumerator::system()) {
    setObjectName(QStringLiteral("Form19"));
    setModal(true);
    setWindowIcon(Pictures::programIcon());
    build();
    restartProgram = [] {
        if (!Restart::restartApplication())
            Prompts::error(QStringLiteral("Melvaro could not be started again: start it yourself to use the new modem."));
    };
}

void TForm19::build() {
    // The tabs are created with empty captions; applyTranslation sets them.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());

    // General
    CheckBox4 = checkBox(TabSheet1, QStringLiteral("CheckBox4"));
    GroupBox2 = new QGroupBox(QStringLiteral("Select modem"), TabSheet1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    ComboBox1 = new DropDownComboBox(GroupBox2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed text never becomes an item; ComboBox1Typed puts back the shown modem when the text
    // matches no item.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(40);
    Label11 = label(GroupBox2, QStringLiteral("Label11"), ComboBox1);
    CheckBox9 = checkBox(GroupBox2, QStringLiteral("CheckBox9"));
    Label13 = label(GroupBox2, QStringLiteral("Label13"));
    Label13->setWordWrap(true);
    Memo1 = new QPlainTextEdit(GroupBox2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ListBox1 = new QListWidget(GroupBox2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Clicking one of these appends it to Memo1 as a new command line.
    ListBox1->addItems({QStringLiteral("AT#CID=1"), QStringLiteral("AT+VCID=1")});
    ListBox1->setMaximumWidth(140);

    auto *modemLayout = new QGridLayout(GroupBox2);
    modemLayout->addWidget(Label11, 0, 0, 1, 2);
    modemLayout->addWidget(ComboBox1, 1, 0, 1, 2);
    modemLayout->addWidget(CheckBox9, 2, 0, 1, 2);
    modemLayout->addWidget(Label13, 3, 0, 1, 2);
    modemLayout->addWidget(Memo1, 4, 0);
    modemLayout->addWidget(ListBox1, 4, 1);
    auto *general = new QVBoxLayout(TabSheet1);
    general->addWidget(CheckBox4);
    general->addWidget(GroupBox2, 1);

    // Call notifications
    CheckBox3 = checkBox(TabSheet2, QStringLiteral("CheckBox3"));
    GroupBox1 = new QGroupBox(TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckBox2 = checkBox(GroupBox1, QStringLiteral("CheckBox2"));
    ComboBox2 = new QComboBox(GroupBox1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Stays disabled until CheckBox2 is checked.
    ComboBox2->setEnabled(false);
    Edit1 = edit(GroupBox1, QStringLiteral("Edit1"));
    Edit2 = edit(GroupBox1, QStringLiteral("Edit2"));
    Edit3 = edit(GroupBox1, QStringLiteral("Edit3"));
    Edit4 = edit(GroupBox1, QStringLiteral("Edit4"));
    Edit5 = edit(GroupBox1, QStringLiteral("Edit5"));
    Edit5->setEchoMode(QLineEdit::Password);
    Edit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*" in place of the style's dot
    Edit6 = edit(GroupBox1, QStringLiteral("Edit6"));
    Edit7 = edit(GroupBox1, QStringLiteral("Edit7"));
    Label1 = label(GroupBox1, QStringLiteral("Label1"), Edit1);
    Label4 = label(GroupBox1, QStringLiteral("Label4"), Edit2);
    Label7 = label(GroupBox1, QStringLiteral("Label7"), Edit3);
    Label2 = label(GroupBox1, QStringLiteral("Label2"), Edit4);
    Label3 = label(GroupBox1, QStringLiteral("Label3"), Edit5);
    Label5 = label(GroupBox1, QStringLiteral("Label5"), Edit6);
    Label6 = label(GroupBox1, QStringLiteral("Label6"), Edit7);
    CheckBox1 = checkBox(GroupBox1, QStringLiteral("CheckBox1"));
    CheckBox1->setText(QStringLiteral("Connect with SSL"));
    Label8 = label(GroupBox1, QStringLiteral("Label8"));
    Label8->setWordWrap(true);
    Label8->setText(QStringLiteral(
        "If the SMTP server needs authentication, then fill in the username and password fields, else live it blank."));

    auto *account = new QHBoxLayout;
    account->addWidget(CheckBox2);
    account->addWidget(ComboBox2, 1);
    auto *fields = new QFormLayout;
    fields->addRow(Label1, Edit1);
    fields->addRow(Label4, Edit2);
    fields->addRow(Label7, Edit3);
    fields->addRow(QString(), CheckBox1);
    fields->addRow(Label2, Edit4);
    fields->addRow(Label3, Edit5);
    fields->addRow(Label5, Edit6);
    fields->addRow(Label6, Edit7);
    auto *accountLayout = new QVBoxLayout(GroupBox1);
    accountLayout->addLayout(account);
    accountLayout->addLayout(fields);
    accountLayout->addWidget(Label8);
    accountLayout->addStretch();
    auto *notices = new QVBoxLayout(TabSheet2);
    notices->addWidget(CheckBox3);
    notices->addWidget(GroupBox1, 1);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(closingButtonRow(BitBtn1, BitBtn2));
    resize(600, 500);

    ComboBox1->onDropDown = [this] { ComboBox1DropDown(); };
    // activated fires only on the user's choice, so the clear, addItems and setCurrentIndex calls
    // made while refreshing never store a modem.
    connect(ComboBox1, &QComboBox::activated, this, &TForm19::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, &TForm19::ComboBox1Typed);
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm19::ListBox1Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm19::CheckBox4Change);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm19::CheckBox3Change);
    // Only showing the notifications tab re-applies its enabled state.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet2)
            TabSheet2Show();
    });
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm19::CheckBox2Change);
    connect(ComboBox2, &QComboBox::activated, this, &TForm19::ComboBox2Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm19::BitBtn1Click);
    // Cancel closes the dialog without storing anything.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm19::FormCreate() { applyTranslation(); }

void TForm19::applyTranslation() {
    setWindowTitle(str(Key::form19caption));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), str(Key::form19tabsheet1caption));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet2), str(Key::form19tabsheet2caption));
    Label11->setText(str(Key::form19label11caption));
    Label13->setText(str(Key::form19label13caption));
    CheckBox4->setText(str(Key::form19checkbox4caption));
    CheckBox9->setText(str(Key::form19checkbox9caption));
    showDirectoryAvailability(CheckBox9);
    CheckBox3->setText(str(Key::form19checkbox3caption));
    GroupBox1->setTitle(str(Key::form19groupbox1caption));
    CheckBox2->setText(str(Key::form19checkbox2caption));
    Label1->setText(str(Key::form19label1caption));
    Label4->setText(str(Key::form19label4caption));
    Label7->setText(str(Key::form19label7caption));
    Label2->setText(str(Key::form19label2caption));
    Label3->setText(str(Key::form19label3caption));
    Label5->setText(str(Key::form19label5caption));
    Label6->setText(str(Key::form19label6caption));
}

void TForm19::loadSettings() {
    const AppSettings settings;
    using namespace SettingsKeys;
    CheckBox9->setChecked(settings.flag(OPEN_OUTLOOK_CONTACT));
    // Only the exact text "1" turns listening at startup on.
    CheckBox4->setChecked(settings.valueOther(CID_STARTUP) == QLatin1String("1"));
    // The stored commands become one per line in the memo.
    Memo1->setPlainText(ModemStart::commandLines(settings.valueOther(MODEM_CID_AT)).join(QLatin1Char('\n')));
    CheckBox3->setChecked(settings.flag(DOCALLSNOTIF));

    const QString description = settings.valueOther(MODEMDESC);
    // Empty when no modem description is stored; otherwise it is the same line text the list would
    // show for that port.
    m_shownModem = description.isEmpty() ? QString()
                                         : ModemPort{description, settings.valueOther(MODEMPORT)}.line();
    // The items and m_listed are both emptied; indexes mean a port only after a drop-down refills
    // them together.
    ComboBox1->clear();
    m_listed.clear();
    ComboBox1->setEditText(m_shownModem);

    Edit1->setText(settings.value(EMAIL));
    Edit2->setText(settings.value(SMTP_SRVR));
    Edit3->setText(settings.value(SMTPPORT));
    Edit4->setText(settings.value(SMTP_USRNAME));
    QString password;
    // An unreadable password is logged, and the box stays empty while the dialog still opens.
    if (!settings.secret(SMTP_PASSWRD, &password))
        (void)ErrorLog::append(QStringLiteral("Calls options: the stored SMTP password cannot be read: ") +
                               settings.lastError());
    Edit5->setText(password);
    Edit6->setText(settings.value(NOTIF_TO));
    Edit7->setText(settings.value(NOTIF_SUBJ));
    CheckBox1->setChecked(settings.flag(SMTP_SSL));

    // The account picker starts unchecked, empty and disabled at each load.
    CheckBox2->setChecked(false);
    ComboBox2->clear();
    ComboBox2->setEnabled(false);
    PageControl1->setCurrentWidget(TabSheet1);
    // A check box set to the value it has says nothing: the enabled states are set here as well.
    CheckBox4Change();
    CheckBox3Change();
}

QStringList TForm19::ModemList() {
    // m_listed and the returned lines are in the same order, so combo index i is m_listed[i].
    m_listed = m_modems->ports();
    QStringList lines;
    for (const ModemPort &modem : m_listed)
        lines << modem.line();
    return lines;
}

void TForm19::ComboBox1DropDown() {
    const QString shown = ComboBox1->currentText();
    const QStringList lines = ModemList();
    ComboBox1->clear();
    ComboBox1->addItems(lines);
    // With no current item, the text the user saw stays in the box after the refill.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(shown);
}

void TForm19::ComboBox1Change(int index) {
    // Guards against -1, or an index from before m_listed was last refilled.
    if (index < 0 || index >= m_listed.size())
        return;
    const ModemPort modem = m_listed.at(index);
    AppSettings settings;
    // Both keys go in one write; if it fails, the dialog stays open and nothing is restarted.
    if (!settings.setValues({{SettingsKeys::MODEMDESC, modem.description}, {SettingsKeys::MODEMPORT, modem.port}})) {
        Prompts::error(L10n::fileNotSaved(settings.writeFailure()));
        return;
    }
    // The listener reads its port only when the program starts. It lets go of the old port first, so that the
    // new instance finds the port free.
    reject();
    // A thread that does not end is only logged; the restart goes ahead anyway.
    if (!Threads::stopAndJoinAll())
        (void)ErrorLog::append(QStringLiteral("A worker thread did not end before the restart for a new modem"));
    if (restartProgram)
        restartProgram();
}

void TForm19::ComboBox1Typed() {
    const QString text = ComboBox1->currentText();
    // The text stands when it is the modem already shown or the item just chosen. Example: a typed
    // "COM9" that is not in the list puts m_shownModem back and shows the error.
    if (text == m_shownModem || (ComboBox1->currentIndex() >= 0 && text == ComboBox1->itemText(ComboBox1->currentIndex())))
        return;
    ComboBox1->setEditText(m_shownModem);
    Prompts::error(QStringLiteral("Choose the modem from the list: a name typed into the box selects no modem."));
}

void TForm19::ListBox1Click(QListWidgetItem *item) {
    // Each click appends the command as a new line, so the same command can be added twice.
    if (item)
        Memo1->appendPlainText(item->text());
}

void TForm19::CheckBox4Change() {
    // Listening at startup gates both the modem group and the whole notifications tab.
    const bool on = CheckBox4->isChecked();
    GroupBox2->setEnabled(on);
    TabSheet2->setEnabled(on);
}

void TForm19::CheckBox3Change() { GroupBox1->setEnabled(CheckBox3->isChecked()); }

// Re-applied on each visit, because CheckBox4Change may have disabled the whole tab.
void TForm19::TabSheet2Show() { CheckBox3Change(); }

void TForm19::CheckBox2Change() {
    // Each toggle empties the list; unchecking leaves it empty and disabled.
    ComboBox2->clear();
    ComboBox2->setEnabled(CheckBox2->isChecked());
    MainWindowInterface *main = mainWindow();
    // Without a main window there is no connection, so no account is listed.
    if (!CheckBox2->isChecked() || !main)
        return;
    try {
        // A statement of its own: the main window's accounts dataset keeps its current row for the sending.
        for (const MailAccount &account : AccountStore::readAll(main->data().connectionName()))
            ComboBox2->addItem(account.accountName, account.aa);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // No account is preselected, so the first choice of any account fires activated.
    ComboBox2->setCurrentIndex(-1);
}

void TForm19::ComboBox2Change(int index) {
    MainWindowInterface *main = mainWindow();
    if (index < 0 || !main)
        return;
    std::optional<MailAccount> account;
    try {
        // The item data is the account's aa, as CheckBox2Change stored it.
        account = AccountStore::read(main->data().connectionName(), ComboBox2->itemData(index).toLongLong());
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    // An account that no longer exists changes nothing.
    if (!account)
        return;
    Edit1->setText(account->email);
    Edit2->setText(account->smtpServer);
    // A port that is a number is shown as one; any other text as it stands, for OK to refuse.
    const int port = AccountStore::portNumber(account->smtpPort.trimmed());
    // Example: " 587 " is shown as "587"; "abc" is kept as it is and later fails firstBadField.
    Edit3->setText(port > 0 ? QString::number(port) : account->smtpPort);
    CheckBox1->setChecked(account->smtpSsl);
    Edit4->setText(account->smtpUser);
    // The account's password is copied into the masked box as plain text.
    Edit5->setText(account->smtpPassword);
}

bool TForm19::noticeFieldsValid() {
    using CallNotice::Field;
    // From is Edit1, To is Edit6, the server Edit2 and the port Edit3.
    const Field bad = CallNotice::firstBadField(Edit1->text(), Edit6->text(), Edit2->text(), Edit3->text());
    if (bad == Field::None)
        return true;
    // The message names the field by the label's current caption, which may be translated.
    const auto quoted = [](QLabel *l) { return QStringLiteral("\"") + l->text().trimmed() + QStringLiteral("\""); };
    QLineEdit *field = nullptr;
    QString text;
    switch (bad) {
    case Field::From:
        field = Edit1;
        text = quoted(Label1) + QStringLiteral(" must hold the e-mail address the notices are sent from.");
        break;
    case Field::To:
        field = Edit6;
        text = quoted(Label5) + QStringLiteral(" must hold at least one e-mail address (several separated by \",\").");
        break;
    case Field::Server:
        field = Edit2;
        text = quoted(Label4) + QStringLiteral(" must name the SMTP server (without a port).");
        break;
    case Field::Port:
        field = Edit3;
        text = quoted(Label7) + QStringLiteral(" must be empty (port 25) or a whole number from 1 to 65535.");
        break;
    case Field::None:
        break;
    }
    // bad is not None here, so field is set. The tab is switched and the field selected before the
    // error shows.
    PageControl1->setCurrentWidget(TabSheet2);
    field->setFocus();
    field->selectAll();
    Prompts::error(text);
    return false;
}

bool TForm19::save() {
    using namespace SettingsKeys;
    AppSettings settings;
    bool stored = false;
    // With listening off, only CID_STARTUP is written; the other keys keep their stored values.
    if (!CheckBox4->isChecked()) {
        stored = settings.setValues({{CID_STARTUP, QStringLiteral("0")}});
    } else {
        QStringList commands;
        // Blank lines are dropped and every command is trimmed.
        for (const QString &line : Memo1->toPlainText().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                commands << line.trimmed();
        // All keys go in one setValues call. The password entry carries a third member, true, and
        // loadSettings reads it back through secret().
        stored = settings.setValues({
            {CID_STARTUP, QStringLiteral("1")},
            {MODEM_CID_AT, ModemStart::storedCommandLines(commands)},
            {OPEN_OUTLOOK_CONTACT, flagText(CheckBox9->isChecked())},
            {DOCALLSNOTIF, flagText(CheckBox3->isChecked())},
            {EMAIL, Edit1->text()},
            {SMTP_SRVR, Edit2->text()},
            {SMTPPORT, Edit3->text()},
            {SMTP_SSL, flagText(CheckBox1->isChecked())},
            {SMTP_USRNAME, Edit4->text()},
            {SMTP_PASSWRD, Edit5->text(), true},
            {NOTIF_TO, Edit6->text()},
            {NOTIF_SUBJ, Edit7->text()},
        });
    }
    // On failure the error is shown and the dialog stays open.
    if (!stored)
        Prompts::error(L10n::fileNotSaved(settings.writeFailure()));
    return stored;
}

void TForm19::BitBtn1Click() {
    // The notice fields are checked only when both listening and notices are on; otherwise they
    // are saved whatever they hold.
    if (CheckBox4->isChecked() && CheckBox3->isChecked() && !noticeFieldsValid())
        return;
    if (save())
        accept();
}
