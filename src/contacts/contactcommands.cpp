// The contacts page's commands: the buttons under the grid and the grid's context menu; printing the current
// contact or the list, deleting the current contact or the list with all their data, the directory lookup
// and the mail commands.
#include "contacts/contactspage.h"

#include "app/directoryavailability.h"
#include "app/gradbutton.h"
#include "app/headerdropdown.h"
#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "contacts/contactlist.h"
#include "contacts/contactreport.h"
#include "contacts/contactstore.h"
#include "data/maindata.h"
#include "platform/contactdirectory.h"
#include "platform/prompts.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

using L10n::Key;

namespace {

// mainWindow() may return null; the report template is then loaded for "en".
QString languageCode()
{
    const MainWindowInterface *main = mainWindow();
    return main ? main->langCode() : QStringLiteral("en");
}

} // namespace

// Creates the five buttons, the two drop-down menus and PopupMenu10's entries, then wires them up.
// PopupMenu10 and GroupBox5 must exist before this runs, and every text is left empty for
// translateCommands, which needs these pointers and so must run after it.
void ContactsPage::buildCommands()
{
    auto button = [this](const QString &name) {
        auto *b = new GradButton(QString(), this);
        b->setObjectName(name);
        b->setBaseColor(QColor(0xf2, 0xf2, 0xf2));
        return b;
    };
    GradButton2 = button(QStringLiteral("GradButton2"));
    GradButton3 = button(QStringLiteral("GradButton3"));
    GradButton4 = button(QStringLiteral("GradButton4"));
    GradButton5 = button(QStringLiteral("GradButton5"));
    GradButton6 = button(QStringLiteral("GradButton6"));
    // Only the two buttons that open menus get the drop-down mark.
    GradButton4->setDropDownMark(true);
    GradButton5->setDropDownMark(true);

    auto action = [](QMenu *menu, const QString &name) {
        QAction *a = menu->addAction(QString());
        a->setObjectName(name);
        return a;
    };
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1 = action(PopupMenu1, QStringLiteral("MenuItem1"));
    MenuItem2 = action(PopupMenu1, QStringLiteral("MenuItem2"));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem3 = action(PopupMenu2, QStringLiteral("MenuItem3"));
    MenuItem6 = action(PopupMenu2, QStringLiteral("MenuItem6"));
    // "Print" and "Delete" open their menus as the header's drop-down buttons do (left button only).
    HeaderDropDown::attach(GradButton4, PopupMenu1, true);
    HeaderDropDown::attach(GradButton5, PopupMenu2, true);

    PopupMenu10->setToolTipsVisible(true); // the reason a directory entry is disabled
    MenuItem41 = action(PopupMenu10, QStringLiteral("MenuItem41"));
    MenuItem42 = action(PopupMenu10, QStringLiteral("MenuItem42"));
    MenuItem43 = action(PopupMenu10, QStringLiteral("MenuItem43"));
    MenuItem44 = action(PopupMenu10, QStringLiteral("MenuItem44"));
    MenuItem45 = action(PopupMenu10, QStringLiteral("MenuItem45"));
    // The mail submenu is parented to PopupMenu10, so it is deleted with it; MenuItem70 is the
    // action addMenu returns, and the two mail entries sit in the submenu.
    auto *mail = new QMenu(PopupMenu10);
    mail->setObjectName(QStringLiteral("MenuItem70Menu"));
    MenuItem70 = PopupMenu10->addMenu(mail);
    MenuItem70->setObjectName(QStringLiteral("MenuItem70"));
    MenuItem71 = action(mail, QStringLiteral("MenuItem71"));
    MenuItem72 = action(mail, QStringLiteral("MenuItem72"));

    // Grid menu entries share the button handlers: MenuItem43 prints like MenuItem1, MenuItem44
    // deletes like MenuItem3, and MenuItem45 does what GradButton6 does.
    connect(MenuItem1, &QAction::triggered, this, &ContactsPage::MenuItem1Click);
    connect(MenuItem43, &QAction::triggered, this, &ContactsPage::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &ContactsPage::MenuItem2Click);
    connect(MenuItem3, &QAction::triggered, this, &ContactsPage::MenuItem3Click);
    connect(MenuItem44, &QAction::triggered, this, &ContactsPage::MenuItem3Click);
    connect(MenuItem6, &QAction::triggered, this, &ContactsPage::MenuItem6Click);
    connect(MenuItem45, &QAction::triggered, this, &ContactsPage::GradButton6Click);
    connect(GradButton6, &QPushButton::clicked, this, &ContactsPage::GradButton6Click);
    connect(MenuItem71, &QAction::triggered, this, &ContactsPage::MenuItem71Click);
    connect(MenuItem72, &QAction::triggered, this, &ContactsPage::MenuItem72Click);
    // The mail entries' enabled state is computed each time the menu opens, from the current
    // contact's two addresses.
    connect(PopupMenu10, &QMenu::aboutToShow, this, &ContactsPage::PopupMenu10Popup);
    // The details box's choice of an appointment is forwarded to the main window; without one it
    // is dropped.
    connect(GroupBox5, &ContactDetails::appointmentChosen, this, [](qint64 appAa, const QDateTime &creTime) {
        if (MainWindowInterface *main = mainWindow())
            main->OpenAppointmentEditor(appAa, creTime);
    });
}

void ContactsPage::translateCommands()
{
    GradButton2->setText(L10n::str(Key::pagecontrol1tabsheet1bitbtn4caption));
    GradButton3->setText(L10n::str(Key::pagecontrol1tabsheet1bitbtn7caption));
    GradButton4->setText(L10n::str(Key::pagecontrol1tabsheet1menubutton1caption));
    GradButton5->setText(L10n::str(Key::pagecontrol1tabsheet1menubutton2caption));
    GradButton6->setText(L10n::str(Key::pagecontrol1tabsheet1bitbtn19caption));
    // Each button is at least 110 pixels wide, or its text's width plus 36, e.g. a text 90 pixels
    // wide gives 126.
    for (GradButton *b : {GradButton2, GradButton3, GradButton4, GradButton5, GradButton6})
        b->setMinimumWidth(std::max(110, b->fontMetrics().horizontalAdvance(b->text()) + 36));
    MenuItem1->setText(L10n::str(Key::pagecontrol1popupmenu1menuitem1caption));
    MenuItem2->setText(L10n::str(Key::pagecontrol1popupmenu1menuitem2caption));
    MenuItem3->setText(L10n::str(Key::pagecontrol1popupmenu2menuitem3caption));
    MenuItem6->setText(L10n::str(Key::pagecontrol1popupmenu2menuitem6caption));
    MenuItem41->setText(L10n::str(Key::form2popupmenu10menuitem41caption));
    MenuItem42->setText(L10n::str(Key::form2popupmenu10menuitem42caption));
    MenuItem43->setText(L10n::str(Key::form2popupmenu10menuitem43caption));
    MenuItem44->setText(L10n::str(Key::form2popupmenu10menuitem44caption));
    MenuItem45->setText(L10n::str(Key::form2popupmenu10menuitem45caption));
    showDirectoryAvailability(GradButton6);
    showDirectoryAvailability(MenuItem45);
    MenuItem70->setText(L10n::str(Key::form2popupmenu10menuitem70caption));
    MenuItem71->setText(L10n::str(Key::form2popupmenu10menuitem71caption));
    MenuItem72->setText(L10n::str(Key::form2popupmenu10menuitem72caption));
}

// ---- printing ----

void ContactsPage::MenuItem1Click()
{
    // An empty list gives a message instead of a report, and currentKey is never read.
    if (m_list->recordCount() == 0) {
        Prompts::message(L10n::str(Key::form2menuitem1clickshowmessage));
        return;
    }
    // The rows are read lazily inside print, so a DbError while reading them is caught there.
    print(QStringLiteral("contact"), [this] {
        return std::make_unique<ContactReportRows>(m_data->connectionName(), QList<qint64>{m_list->currentKey()});
    });
}

void ContactsPage::MenuItem2Click()
{
    if (m_list->recordCount() == 0) {
        Prompts::message(L10n::str(Key::form2menuitem2clickshowmessage));
        return;
    }
    print(QStringLiteral("contacts"), [this] {
        // The list's own statement, its rows in the list's order (as searched, filtered and sorted).
        return std::make_unique<ContactReportRows>(m_data->connectionName(), listedKeys(), m_list->query().sql(),
                                                   m_list->query().params());
    });
}

// Every key is read by row before anything changes, e.g. 3 rows give their 3 keys in the list's
// order; reserve sizes the list once.
QList<qint64> ContactsPage::listedKeys() const
{
    QList<qint64> keys;
    keys.reserve(m_list->recordCount());
    for (int row = 0; row < m_list->recordCount(); ++row)
        keys << m_list->keyAt(row);
    return keys;
}

// Does nothing without m_data. read runs inside the try, so a database failure while gathering
// rows or previewing shows an error box. report is given rows.get(), and rows is kept until exec
// returns.
void ContactsPage::print(const QString &base, const std::function<std::unique_ptr<ContactReportRows>()> &read)
{
    if (!m_data)
        return;
    try {
        const std::unique_ptr<ContactReportRows> rows = read();
        Report report;
        report.setRows(ContactReportRows::dataSetName, rows.get());
        // Report1EnterRect: each printed contact's own picture.
        report.setPictureSource(rows->pictures());
        // A template missing for the language shows the report's own error text and no preview.
        if (!report.loadTemplate(base, languageCode())) {
            Prompts::error(report.errorString());
            return;
        }
        ReportPreview::exec(report, window());
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- deleting ----

void ContactsPage::MenuItem3Click()
{
    // Asked also for an empty list; then nothing is deleted.
    deleteContacts(L10n::str(Key::form2menuitem3clickdanet),
                   m_list->recordCount() > 0 ? QList<qint64>{m_list->currentKey()} : QList<qint64>{});
}

void ContactsPage::MenuItem6Click()
{
    // The keys first: the list itself changes as contacts go.
    deleteContacts(L10n::str(Key::form2menuitem6clickdanet), listedKeys());
}

// The user is asked before keys and m_data are checked. A failed delete shows the error and skips
// the refresh; a failed refresh is reported separately, after the contacts are already gone.
void ContactsPage::deleteContacts(const QString &question, const QList<qint64> &keys)
{
    if (!Prompts::question(question) || keys.isEmpty() || !m_data)
        return;
    try {
        // Every contact with all its data, or, on a failure, none of them.
        ContactStore(m_data->connectionName()).deleteContacts(keys);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    try {
        if (MainWindowInterface *main = mainWindow()) {
            // The contacts list with its statement, the calls list's names and the appointments page.
            main->contactsChanged();
            main->RefreshAppointmentList();
        } else {
            // Without a main window only this page's list is read again.
            m_list->requery();
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
}

// ---- directory, mail ----

void ContactsPage::GradButton6Click()
{
    // The current contact's ONOMA is looked up in the directory, or an empty name when EPAFES is
    // closed or empty.
    const QString name = m_data && m_data->EPAFES.isActive() && !m_data->EPAFES.isEmpty()
                             ? m_data->EPAFES.text(QStringLiteral("ONOMA"))
                             : QString();
    // Each of the three results maps to one reaction: nothing, a not-found message, or an error
    // box.
    switch (ContactDirectory::ShowOutlookContact(name)) {
    case ContactDirectory::Result::Shown:
        break;
    case ContactDirectory::Result::NotFound:
        Prompts::message(L10n::str(Key::pagecontrol1tabsheet1bitbtn19clicknotfound));
        break;
    case ContactDirectory::Result::Unavailable:
        Prompts::error(L10n::str(Key::contactdirectoryunavailable));
        break;
    }
}

void ContactsPage::PopupMenu10Popup()
{
    // Short-circuiting keeps EPAFES.text from being read when there is no current contact.
    const bool contact = m_data && m_data->EPAFES.isActive() && !m_data->EPAFES.isEmpty();
    MenuItem71->setEnabled(contact && !m_data->EPAFES.text(QStringLiteral("EMAIL_HOME")).isEmpty());
    MenuItem72->setEnabled(contact && !m_data->EPAFES.text(QStringLiteral("EMAIL_WORK")).isEmpty());
}

void ContactsPage::MenuItem71Click()
{
    mailTo(QStringLiteral("EMAIL_HOME"));
}

void ContactsPage::MenuItem72Click()
{
    mailTo(QStringLiteral("EMAIL_WORK"));
}

void ContactsPage::mailTo(const QString &field)
{
    // Checked again here, since the entries run from a menu whose state was set when it opened.
    if (!m_data || !m_data->EPAFES.isActive() || m_data->EPAFES.isEmpty())
        return;
    const QString address = m_data->EPAFES.text(field);
    if (address.isEmpty())
        return;
    Dataset &accounts = m_data->MAILACCOUNTS;
    // MAILACCOUNTS is opened on first use and kept open for later mails.
    try {
        if (!accounts.isActive())
            accounts.open();
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    // With no mail account a message is shown instead of the editor.
    if (accounts.isEmpty()) {
        Prompts::message(L10n::str(Key::form2popupmenu4menuitem24showmessage));
        return;
    }
    if (MainWindowInterface *main = mainWindow())
        main->OpenMessageEditor(0, address);
}
