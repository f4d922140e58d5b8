// The main window's mail commands: "Check/Send mail" with its menu of runs and accounts, and the stop button of
// the progress panel. The runs are the receiving and sending threads' entries (CheckMail, SendMail); a command
// while a run is under way changes nothing.
#include "app/addr.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "mail/mailpage.h"
#include "mail/mailpagecommands.h"
#include "mail/mailpageprogress.h"
#include "platform/prompts.h"

#include <QLayout>
#include <QMenu>
#include <QToolButton>

namespace {

// What an account entry of the menu asks for, kept in its data beside the account's key.
enum class AccountRun { Check, Send };

} // namespace

// Creates the progress panel and connects the mail page's check/send button, its menu, both
// account sub-menus and the panel's stop button to this window's handlers. Panel6 exists only
// after this runs, and the progress methods and applyTranslation() use it.
void TForm2::wireMailCommands() {
    // The progress panel goes at the bottom of the window, below the pages.
    Panel6 = new MailProgressPanel(centralWidget());
    centralWidget()->layout()->addWidget(Panel6);
    MailPage *page = mailPage;
    connect(page->GradButton21, &QPushButton::clicked, this, &TForm2::GradButton21Click);
    connect(page->PopupMenu14, &QMenu::aboutToShow, this, &TForm2::PopupMenu14Popup);
    connect(page->MenuItem91, &QAction::triggered, this, &TForm2::MenuItem91Click);
    connect(page->MenuItem92, &QAction::triggered, this, &TForm2::MenuItem92Click);
    connect(page->MenuItem93, &QAction::triggered, this, &TForm2::MenuItem93Click);
    // QMenu::triggered passes the clicked action, so both account sub-menus share one slot, which
    // tells check from send by the action's data.
    connect(page->MenuItem94, &QMenu::triggered, this, &TForm2::SubMenuClick);
    connect(page->MenuItem95, &QMenu::triggered, this, &TForm2::SubMenuClick);
    connect(Panel6->SpeedButton14, &QToolButton::clicked, this, &TForm2::SpeedButton14Click);
}

// True only when the store holds at least one account. A failed count shows the error and counts
// as none, and an empty store shows the notice that there is no account.
bool TForm2::mailAccountsExist() {
    int accounts = 0;
    try {
        accounts = AccountStore::count(m_data->connectionName());
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    if (accounts == 0)
        Prompts::message(L10n::str(L10n::Key::form2popupmenu4menuitem24showmessage));
    return accounts > 0;
}

void TForm2::GradButton21Click() {
    MenuItem91Click();
}

// The sub-menus are rebuilt each time the menu opens, so they follow accounts added or removed
// since the last time. A failed read leaves both sub-menus empty after they are cleared.
void TForm2::PopupMenu14Popup() {
    QList<MailAccount> accounts;
    try {
        accounts = AccountStore::readAll(m_data->connectionName());
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    const QList<std::pair<QMenu *, AccountRun>> submenus{{mailPage->MenuItem94, AccountRun::Check},
                                                         {mailPage->MenuItem95, AccountRun::Send}};
    for (const auto &[menu, run] : submenus) {
        menu->clear();
        const QString suffix = run == AccountRun::Check ? QStringLiteral("_check") : QStringLiteral("_send");
        for (const MailPageCommands::AccountEntry &entry : MailPageCommands::accountEntries(accounts, suffix)) {
            QAction *item = menu->addAction(entry.caption);
            item->setObjectName(entry.objectName);
            // SubMenuClick() expects exactly this pair: the account key first, then the run kind
            // as an int.
            item->setData(QVariantList{entry.accountAa, int(run)});
        }
    }
}

// The timer tag changes only when this call created the receiving thread. A run that existed
// already, whether resumed or busy, keeps the tag it had.
void TForm2::startReceiving(qint64 oneAccount) {
    const bool existed = ReceiveMailThread != nullptr;
    if (CheckMail(oneAccount) && !existed)
        Timer4Tag = MailPageCommands::mailTimerTag(true, SendMailThread != nullptr);
}

void TForm2::startSending(qint64 accountAa) {
    if (SendMail(accountAa) == MailRunStart::Created)
        Timer4Tag = MailPageCommands::mailTimerTag(ReceiveMailThread != nullptr, true);
}

void TForm2::MenuItem91Click() {
    if (mailAccountsExist())
        startReceiving(0);
}

void TForm2::MenuItem92Click() {
    if (!mailAccountsExist())
        return;
    startReceiving(0);
    startSending(0);
    // The tag is recomputed from the threads that exist now. startReceiving() set it before any
    // sending thread was created, and startSending() sets none when its thread was only resumed or
    // was busy.
    Timer4Tag = MailPageCommands::mailTimerTag(ReceiveMailThread != nullptr, SendMailThread != nullptr);
}

void TForm2::MenuItem93Click() {
    if (mailAccountsExist())
        startSending(0);
}

void TForm2::SubMenuClick(QAction *entry) {
    const QVariantList request = entry ? entry->data().toList() : QVariantList();
    if (request.size() != 2 || !mailAccountsExist())
        return;
    // The second item converts back to the AccountRun that PopupMenu14Popup() stored as an int.
    const qint64 account = request.at(0).toLongLong();
    if (AccountRun(request.at(1).toInt()) == AccountRun::Check)
        startReceiving(account);
    else
        startSending(account);
}

// Only a receiving run can be stopped from the panel. With no thread, a thread of another type, or
// no run under way, the click does nothing.
void TForm2::SpeedButton14Click() {
    if (auto *receiving = qobject_cast<TMyThread2 *>(ReceiveMailThread); receiving && receiving->runUnderWay())
        receiving->requestStop();
}
