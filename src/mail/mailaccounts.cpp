/*
 * Builds the accounts dialog's widgets and keeps them in step with an AccountsController in both
 * directions. The constructor creates and lays out the controls, and records each edit and option
 * box with its controller field in m_texts and m_options. The controller itself exists only after
 * FormCreate, which builds it over the main window's MAILACCOUNTS and MAIL_ACC_DET tables and
 * attaches the grid model. User input reaches the controller through signals that fire only on
 * user action, and the controller's changed signal comes back through showState, which rewrites
 * every control from the controller's state. Until FormCreate has run, every handler does nothing,
 * except OK, which simply closes.
 */
#include "mail/mailaccounts.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "data/dataset.h"
#include "data/maindata.h"
#include "mail/mailtables.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

using L10n::Key;
using Text = AccountsController::Text;
using Option = AccountsController::Option;

// Starts null, and this file never assigns it.
TForm17 *Form17 = nullptr;

namespace {

// The background of the fields that must be filled in.
const QColor roseBackground(255, 232, 255);

// The accounts grid: DEFAULT is a read-only check column.
class AccountsGridModel : public DatasetModel {
public:
    using DatasetModel::DatasetModel;

    // For the DEFLT column the stored flag becomes a check mark. CheckStateRole answers Checked or
    // Unchecked from the edit-role value through MailTables::isFlagSet. DisplayRole answers
    // nothing, so the raw value is not printed beside the box. Every other role of this column,
    // and every role of every other column, goes to DatasetModel unchanged.
    QVariant data(const QModelIndex &index, int role) const override {
        if (fieldAt(index.column()) != QLatin1String("DEFLT"))
            return DatasetModel::data(index, role);
        if (role == Qt::CheckStateRole)
            return MailTables::isFlagSet(DatasetModel::data(index, Qt::EditRole)) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QVariant();
        return DatasetModel::data(index, role);
    }
};

// These helpers each create a child of parent whose object name is the given text, so a widget can
// be found again by name.
QLineEdit *lineEdit(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QCheckBox *checkBox(QWidget *parent, const char *name) {
    auto *b = new QCheckBox(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *label(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// With autoDefault off, a focused button does not take over Enter. Only BitBtn1, made the default
// in the constructor, answers Enter.
QPushButton *button(QWidget *parent, const char *name) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Skips setText when the text is already shown, because QLineEdit::setText moves the cursor to the
// end and clears the undo history. showState can run while the user is typing, when the controller
// emits changed, and writing back the same text would throw the cursor to the end.
void setTextKeepingCursor(QLineEdit *edit, const QString &text) {
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

// Everything is built while there is no controller yet. The closing showState therefore leaves the
// fields empty and read-only and most commands disabled until FormCreate connects the data.
TForm17::TForm17(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(QStringLiteral("Melvaro - Email accounts"));
    setModal(true);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setFixedWidth(14);
    // The row height follows the dialog's font: one text line plus 6 pixels, inside a grid whose
    // height is fixed at 120.
    DBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    DBGrid1->setFixedHeight(120);
    BitBtn4 = button(this, "BitBtn4");
    BitBtn3 = button(this, "BitBtn3");
    BitBtn5 = button(this, "BitBtn5");

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    QWidget *g = GroupBox1;
    Label8 = label(g, "Label8");
    DBEdit12 = lineEdit(g, "DBEdit12");
    Label1 = label(g, "Label1");
    DBEdit1 = lineEdit(g, "DBEdit1");
    Label14 = label(g, "Label14");
    DBEdit2 = lineEdit(g, "DBEdit2");
    Label11 = label(g, "Label11");
    ComboBox1 = new QComboBox(g);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Three empty items, so that applyTranslation has items 0 to 2 to caption and showState can
    // select any of them from senderChoice.
    ComboBox1->addItems({QString(), QString(), QString()});
    Label2 = label(g, "Label2");
    DBEdit3 = lineEdit(g, "DBEdit3");
    Label7 = label(g, "Label7");
    DBEdit4 = lineEdit(g, "DBEdit4");
    Label3 = label(g, "Label3");
    DBEdit5 = lineEdit(g, "DBEdit5");
    Label4 = label(g, "Label4");
    DBEdit9 = lineEdit(g, "DBEdit9");
    Label5 = label(g, "Label5");
    DBEdit7 = lineEdit(g, "DBEdit7");
    Label6 = label(g, "Label6");
    DBEdit8 = lineEdit(g, "DBEdit8");
    DBCheckBox5 = checkBox(g, "DBCheckBox5");
    Label9 = label(g, "Label9");
    DBEdit6 = lineEdit(g, "DBEdit6");
    smtpPortLabel = label(g, "smtpPortLabel");
    DBEdit10 = lineEdit(g, "DBEdit10");
    CheckBox2 = checkBox(g, "CheckBox2");
    Label15 = label(g, "Label15");
    Label15->setWordWrap(true);
    smtpUserLabel = label(g, "smtpUserLabel");
    DBEdit13 = lineEdit(g, "DBEdit13");
    smtpPasswordLabel = label(g, "smtpPasswordLabel");
    DBEdit14 = lineEdit(g, "DBEdit14");
    DBCheckBox7 = checkBox(g, "DBCheckBox7");
    DBCheckBox1 = checkBox(g, "DBCheckBox1");
    DBCheckBox2 = checkBox(g, "DBCheckBox2");
    DBCheckBox3 = checkBox(g, "DBCheckBox3");
    DBCheckBox4 = checkBox(g, "DBCheckBox4");
    CheckBox1 = checkBox(g, "CheckBox1");
    DBEdit11 = lineEdit(g, "DBEdit11");
    DBEdit11->setFixedWidth(60);
    CheckBox3 = checkBox(this, "CheckBox3");
    BitBtn6 = button(this, "BitBtn6");
    BitBtn7 = button(this, "BitBtn7");
    Button1 = button(this, "Button1");
    BitBtn1 = button(this, "BitBtn1");
    BitBtn1->setText(QStringLiteral("&OK"));
    BitBtn1->setDefault(true);
    DBCheckBox5->setText(QStringLiteral("Connect with SSL"));
    DBCheckBox7->setText(QStringLiteral("Connect with SSL"));

    for (QLineEdit *password : {DBEdit8, DBEdit14}) {
        password->setEchoMode(QLineEdit::Password);
        password->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // shown as "*"
    }
    for (QLineEdit *port : {DBEdit9, DBEdit10})
        port->setFixedWidth(80);
    // The rose Base colour marks the required edits. The SMTP login edits, the name, organization
    // and reply address edits and the days edit keep the normal background.
    for (QLineEdit *required : {DBEdit12, DBEdit3, DBEdit5, DBEdit9, DBEdit7, DBEdit8, DBEdit6, DBEdit10}) {
        QPalette p = required->palette();
        p.setColor(QPalette::Base, roseBackground);
        required->setPalette(p);
    }

    // Each binding takes the edit's length limit and digit filter from the controller's static
    // rules, and records the pair that showState and focusRequested look up.
    bindText(DBEdit12, Text::AccountName);
    bindText(DBEdit1, Text::FullName);
    bindText(DBEdit2, Text::Org);
    bindText(DBEdit3, Text::Email);
    bindText(DBEdit4, Text::ReplyTo);
    bindText(DBEdit5, Text::Pop3Server);
    bindText(DBEdit9, Text::Pop3Port);
    bindText(DBEdit7, Text::Pop3User);
    bindText(DBEdit8, Text::Pop3Password);
    bindText(DBEdit6, Text::SmtpServer);
    bindText(DBEdit10, Text::SmtpPort);
    bindText(DBEdit13, Text::SmtpUser);
    bindText(DBEdit14, Text::SmtpPassword);
    bindText(DBEdit11, Text::Days);
    bindOption(DBCheckBox5, Option::Pop3Ssl);
    bindOption(DBCheckBox7, Option::SmtpSsl);
    bindOption(DBCheckBox1, Option::StartupCheck);
    bindOption(DBCheckBox2, Option::StartupSend);
    bindOption(DBCheckBox3, Option::DelAfterTrashDel);
    bindOption(DBCheckBox4, Option::DelAfterRetrieve);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm17::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm17::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm17::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm17::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm17::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm17::BitBtn7Click);
    connect(Button1, &QPushButton::clicked, this, &TForm17::Button1Click);
    // Boxes use clicked and the combo uses activated, so they fire only on user action. showState
    // setting them from the controller therefore sends nothing back to it.
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm17::CheckBox1Change);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm17::CheckBox2Change);
    connect(CheckBox3, &QCheckBox::clicked, this, &TForm17::CheckBox3Change);
    connect(ComboBox1, &QComboBox::activated, this, &TForm17::ComboBox1Change);

    // Asks for the new account's name in a modal text input. Cancelling gives nullopt, and
    // BitBtn4Click then creates nothing.
    askAccountName = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(this, L10n::str(Key::form17bitbtn1clickinputquerycaption),
                                                   L10n::str(Key::form17bitbtn1clickinputquerymessage),
                                                   QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };

    // applyTranslation captions everything here except the grid columns, which wait for the model
    // that FormCreate makes.
    buildLayout();
    applyTranslation();
    showState();
}

void TForm17::buildLayout() {
    auto *accountButtons = new QVBoxLayout;
    for (QPushButton *b : {BitBtn4, BitBtn3, BitBtn5})
        accountButtons->addWidget(b);
    accountButtons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid1, 1);
    top->addLayout(accountButtons);

    auto *details = new QGridLayout(GroupBox1);
    int row = 0;
    // pair puts a label and its control side by side on the current row. row is captured by
    // reference, so each ++row moves the later pairs down. Column 0 or 2 picks the left or right
    // half, and the two fixed-width port edits are kept at the left edge of their cell.
    const auto pair = [&](QLabel *l, QWidget *w, int column) {
        details->addWidget(l, row, column);
        details->addWidget(w, row, column + 1, w == DBEdit9 || w == DBEdit10 ? Qt::AlignLeft : Qt::Alignment());
    };
    pair(Label8, DBEdit12, 0);
    pair(Label1, DBEdit1, 2);
    ++row;
    pair(Label14, DBEdit2, 0);
    pair(Label11, ComboBox1, 2);
    ++row;
    pair(Label2, DBEdit3, 0);
    pair(Label7, DBEdit4, 2);
    ++row;
    pair(Label3, DBEdit5, 0);
    pair(Label4, DBEdit9, 2);
    ++row;
    pair(Label5, DBEdit7, 0);
    pair(Label6, DBEdit8, 2);
    // The POP3 SSL box sits in column 4, at the end of the POP3 user and password row.
    details->addWidget(DBCheckBox5, row, 4);
    ++row;
    pair(Label9, DBEdit6, 0);
    pair(smtpPortLabel, DBEdit10, 2);
    ++row;
    // Full-width rows span all five columns, 0 to 4. The row++ inside the call moves on to the
    // next row once the widget is placed.
    details->addWidget(CheckBox2, row++, 0, 1, 5);
    details->addWidget(Label15, row++, 0, 1, 5);
    pair(smtpUserLabel, DBEdit13, 0);
    pair(smtpPasswordLabel, DBEdit14, 2);
    // The SMTP SSL box goes at the end of the SMTP login row, matching the POP3 one above.
    details->addWidget(DBCheckBox7, row, 4);
    ++row;
    for (QCheckBox *option : {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4})
        details->addWidget(option, row++, 0, 1, 5);
    auto *days = new QHBoxLayout;
    days->addWidget(CheckBox1);
    days->addWidget(DBEdit11);
    days->addStretch();
    details->addLayout(days, row, 0, 1, 5);
    // Minimum widths are set only on control columns 1 and 3, so the left and right halves of the
    // details line up.
    details->setColumnMinimumWidth(1, 220);
    details->setColumnMinimumWidth(3, 220);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn6, BitBtn7, Button1})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox1);
    layout->addWidget(CheckBox3);
    layout->addLayout(buttons);
    // A fixed dialog border: the size the layout asks for, not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Digit-only fields accept nothing but 0 to 9, and the "*" still allows an empty field. textEdited
// is emitted for typing but not for setText, so showState's writes never reach the controller.
// Before FormCreate the typed text is dropped.
void TForm17::bindText(QLineEdit *edit, Text field) {
    edit->setMaxLength(AccountsController::maxLength(field));
    if (AccountsController::takesDigitsOnly(field))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        if (m_controller)
            m_controller->setText(field, text);
    });
    m_texts.append({edit, field});
}

// clicked passes the new checked state, which goes to the controller as the option's value. A
// click before FormCreate changes nothing in the data.
void TForm17::bindOption(QCheckBox *box, Option option) {
    connect(box, &QCheckBox::clicked, this, [this, option](bool on) {
        if (m_controller)
            m_controller->setOption(option, on);
    });
    m_options.append({box, option});
}

// Throws std::runtime_error when there is no main window, leaving the dialog without a controller.
// The controller and its signals come first, then the grid model over the same MAILACCOUNTS.
// applyTranslation runs again so the grid's column titles get set now that the model exists, and
// showState fills the controls.
void TForm17::FormCreate() {
    MainWindowInterface *main = mainWindow();
    if (!main)
        throw std::runtime_error("The accounts window needs the main window");
    MainData &data = main->data();
    m_controller = new AccountsController(data.MAILACCOUNTS, data.MAIL_ACC_DET, this);
    connect(m_controller, &AccountsController::changed, this, &TForm17::showState);
    connect(m_controller, &AccountsController::notice, this, &TForm17::showNotice);
    // The main window is looked up each time availability changes, and nothing happens if there is
    // none.
    connect(m_controller, &AccountsController::mailCommandsAvailable, this, [](bool available) {
        if (MainWindowInterface *main = mainWindow())
            main->setCheckSendMailEnabled(available);
    });
    // The controller names a field, not a widget. The edit recorded for that field in m_texts
    // receives the focus.
    connect(m_controller, &AccountsController::focusRequested, this, [this](Text field) {
        for (const auto &[edit, f] : std::as_const(m_texts))
            if (f == field)
                edit->setFocus();
    });

    // The grid shows three columns: account name, type and the DEFLT check.
    m_gridModel = new AccountsGridModel(&data.MAILACCOUNTS, this);
    m_gridModel->setColumns({QStringLiteral("ACCOUNT_NAME"), QStringLiteral("TYPE"), QStringLiteral("DEFLT")});
    DBGrid1->setModel(m_gridModel);
    m_gridModel->followSelection(DBGrid1->selectionModel());
    // The name column takes the spare width, while the type and default columns are 70 pixels
    // each.
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid1->horizontalHeader()->resizeSection(1, 70);
    DBGrid1->horizontalHeader()->resizeSection(2, 70);
    applyTranslation();
    showState();
}

// Can run before FormCreate. The grid titles are then skipped because there is no model yet, and
// the Edit/Save caption reads "edit" because there is no controller.
void TForm17::applyTranslation() {
    BitBtn4->setText(L10n::str(Key::form17bitbtn4caption));
    BitBtn3->setText(L10n::str(Key::form17bitbtn3caption));
    BitBtn5->setText(L10n::str(Key::form17bitbtn5caption));
    BitBtn7->setText(L10n::str(Key::form17bitbtn7caption));
    Button1->setText(L10n::str(Key::form17button1caption));
    GroupBox1->setTitle(L10n::str(Key::form17groupbox1caption));
    // The SMTP port, user and password labels reuse the POP3 caption keys (label4, label5,
    // label6), so each pair always reads the same.
    const QList<QPair<QLabel *, Key>> labels{{Label8, Key::form17label8caption},
                                             {Label1, Key::form17label1caption},
                                             {Label14, Key::form17label14caption},
                                             {Label11, Key::form17label11caption},
                                             {Label2, Key::form17label2caption},
                                             {Label7, Key::form17label7caption},
                                             {Label3, Key::form17label3caption},
                                             {Label4, Key::form17label4caption},
                                             {smtpPortLabel, Key::form17label4caption},
                                             {Label5, Key::form17label5caption},
                                             {smtpUserLabel, Key::form17label5caption},
                                             {Label6, Key::form17label6caption},
                                             {smtpPasswordLabel, Key::form17label6caption},
                                             {Label9, Key::form17label9caption},
                                             {Label15, Key::form17label15caption}};
    for (const auto &[l, key] : labels)
        l->setText(L10n::str(key));
    ComboBox1->setItemText(0, L10n::str(Key::form17combobox1item0));
    ComboBox1->setItemText(1, L10n::str(Key::form17combobox1item1));
    ComboBox1->setItemText(2, L10n::str(Key::form17combobox1item2));
    CheckBox2->setText(L10n::str(Key::form17checkbox2caption));
    DBCheckBox1->setText(L10n::str(Key::form17dbcheckbox1caption));
    DBCheckBox2->setText(L10n::str(Key::form17dbcheckbox2caption));
    DBCheckBox3->setText(L10n::str(Key::form17dbcheckbox3caption));
    DBCheckBox4->setText(L10n::str(Key::form17dbcheckbox4caption));
    CheckBox1->setText(L10n::str(Key::form17checkbox1caption));
    CheckBox3->setText(L10n::str(Key::form17checkbox3caption));
    if (m_gridModel) {
        m_gridModel->setTitle(QStringLiteral("ACCOUNT_NAME"), L10n::str(Key::form17dbgrid1column0caption));
        m_gridModel->setTitle(QStringLiteral("TYPE"), L10n::str(Key::form17dbgrid1column1caption));
        m_gridModel->setTitle(QStringLiteral("DEFLT"), L10n::str(Key::form17dbgrid1column2caption));
    }
    const bool editing = m_controller && m_controller->editing();
    BitBtn6->setText(L10n::str(editing ? Key::form17bitbtn6captionsave : Key::form17bitbtn6captionedit));
}

// Every control from the controller: values, choices, read-only and enabled states.
void TForm17::showState() {
    // With no controller, every edit is empty and read-only and every option is unchecked and
    // disabled. The SMTP login controls stay enabled, since only a controller can switch them off.
    AccountsController *c = m_controller;
    const bool editing = c && c->editing();
    for (const auto &[edit, field] : std::as_const(m_texts)) {
        setTextKeepingCursor(edit, c ? c->text(field) : QString());
        edit->setReadOnly(!editing);
    }
    for (const auto &[box, option] : std::as_const(m_options)) {
        box->setChecked(c && c->option(option));
        box->setEnabled(editing);
    }
    ComboBox1->setCurrentIndex(c ? c->senderChoice() : 0);
    CheckBox1->setChecked(c && c->daysTicked());
    CheckBox2->setChecked(c && c->useIncomingSettings());
    CheckBox3->setChecked(c && c->emptyTrashOnExit());

    // The grid and New account follow canCreate. Delete and Make default both follow canDelete.
    DBGrid1->setEnabled(c && c->canCreate());
    BitBtn4->setEnabled(c && c->canCreate());
    BitBtn3->setEnabled(c && c->canDelete());
    BitBtn5->setEnabled(c && c->canDelete());
    BitBtn6->setEnabled(c && c->canEditOrSave());
    BitBtn6->setText(L10n::str(editing ? Key::form17bitbtn6captionsave : Key::form17bitbtn6captionedit));
    // Cancel, Set default ports, the days box and "use incoming settings" are usable only while
    // editing.
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn7, Button1, CheckBox1, CheckBox2})
        w->setEnabled(editing);
    const bool smtpLogin = !c || c->smtpLoginEnabled();
    for (QWidget *w : std::initializer_list<QWidget *>{DBEdit13, DBEdit14, smtpUserLabel, smtpPasswordLabel})
        w->setEnabled(smtpLogin);
    DBEdit11->setEnabled(c && c->daysFieldEnabled());
}

// The two field notices show fixed localized messages and ignore detail. Failure shows detail
// itself as an error.
void TForm17::showNotice(AccountsController::Notice notice, const QString &detail) {
    switch (notice) {
    case AccountsController::Notice::RequiredFieldsEmpty:
        Prompts::message(L10n::str(Key::form17bitbtn2clickshowmessage));
        break;
    case AccountsController::Notice::SenderFieldEmpty:
        Prompts::message(L10n::str(Key::form17combobox1changeshowmessage));
        break;
    case AccountsController::Notice::Failure:
        Prompts::error(detail);
        break;
    }
}

// Only non-spontaneous show events, from show() or exec() and not from window-system re-shows such
// as restoring a minimised window, reach FormShow and so the controller's show.
void TForm17::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm17::FormShow() {
    if (m_controller)
        m_controller->show();
}

// With a controller, the dialog closes only when ok() returns true; otherwise it stays open.
// Without one, OK just closes.
void TForm17::BitBtn1Click() {
    if (!m_controller || m_controller->ok())
        accept();
}

void TForm17::BitBtn3Click() {
    if (m_controller)
        m_controller->deleteAccount();
}

// canCreate is checked again because the handler can be called while the button is disabled. The
// name question is asked only when creation is allowed.
void TForm17::BitBtn4Click() {
    if (!m_controller || !m_controller->canCreate())
        return;
    if (const std::optional<QString> name = askAccountName())
        m_controller->newAccount(*name);
}

void TForm17::BitBtn5Click() {
    if (m_controller)
        m_controller->makeDefault();
}

void TForm17::BitBtn6Click() {
    if (m_controller)
        m_controller->editOrSave();
}

void TForm17::BitBtn7Click() {
    if (m_controller)
        m_controller->cancel();
}

void TForm17::Button1Click() {
    if (m_controller)
        m_controller->setDefaultPorts();
}

// Each box handler reads the box's state after the click and passes it on to the matching
// controller setter.
void TForm17::CheckBox1Change() {
    if (m_controller)
        m_controller->setDaysTicked(CheckBox1->isChecked());
}

void TForm17::CheckBox2Change() {
    if (m_controller)
        m_controller->setUseIncomingSettings(CheckBox2->isChecked());
}

void TForm17::CheckBox3Change() {
    if (m_controller)
        m_controller->setEmptyTrashOnExit(CheckBox3->isChecked());
}

// item is the index the user chose, 0 to 2, among the three sender choices.
void TForm17::ComboBox1Change(int item) {
    if (m_controller)
        m_controller->chooseSender(item);
}

// When not editing, or before FormCreate, the dialog closes at once. Otherwise the edits are
// cancelled first, and it closes only if that ended editing.
void TForm17::reject() {
    if (m_controller && m_controller->editing()) {
        m_controller->cancel();
        // A cancel that failed (its message shown) keeps the dialog open as it was.
        if (m_controller->editing())
            return;
    }
    QDialog::reject();
}
