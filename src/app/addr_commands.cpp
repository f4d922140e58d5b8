// The main window's operations that other windows run by its name: the contact editor's openers with their
// request, the contacts list after a save, and the starts and ends of the server-deletion and Trash threads.
#include "app/addr.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "calls/callspage.h"
#include "calls/melvaro_main.h"
#include "contacts/contactlist.h"
#include "contacts/contactspage.h"
#include "contacts/epafi.h"
#include "data/database.h"
#include "data/maindata.h"
#include "mail/delemails.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/prepare_empty_trash.h"
#include "platform/threads.h"

#include <QMenu>
#include <QMutexLocker>

void TForm2::wireContactOpeners() {
    MenuItem41 = contactsPage->MenuItem41;
    MenuItem42 = contactsPage->MenuItem42;
    connect(MenuItem41, &QAction::triggered, this, [this] { MenuItem41Click(); });
    connect(MenuItem42, &QAction::triggered, this, &TForm2::MenuItem42Click);
    connect(contactsPage->GradButton2, &QPushButton::clicked, this, &TForm2::GradButton2Click);
    connect(contactsPage->GradButton3, &QPushButton::clicked, this, &TForm2::GradButton3Click);
}

void TForm2::MenuItem41Click(const QString &callNumber) {
    const int request = PopupMenu10Tag;
    // Back to "new" whatever becomes of this opening, so that a failed one does not leak into the next.
    PopupMenu10Tag = 0;
    (void)TForm3::openEditor(request, callNumber);
}

void TForm2::GradButton2Click() {
    PopupMenu10Tag = TForm3::NewContact;
    MenuItem41Click();
}

void TForm2::GradButton3Click() {
    // No current contact: nothing to edit (the request would otherwise read 0 and open a new contact).
    const qint64 key = contactsPage->list().currentKey();
    if (key <= 0)
        return;
    PopupMenu10Tag = int(key);
    MenuItem41Click();
}

void TForm2::MenuItem42Click() {
    GradButton3Click();
}

void TForm2::GradButton9Click() {
    callsPage->GradButton9Click();
}

void TForm2::RefreshContactsKeepingRecNo() {
    ContactList &list = contactsPage->list();
    if (list.isOpen())
        list.requeryKeepingRecNo();
}

bool TForm2::locateContact(qint64 aa) {
    ContactList &list = contactsPage->list();
    if (list.isOpen() && list.locateKey(aa))
        return true;
    // A search or a category may hide the contact: list every contact and look again.
    list.open(ContactQuery::allContacts());
    return list.locateKey(aa);
}

namespace {

// The main window's work list as the threads reach it: the list is made when missing, always under the lock.
Delemails::WorkList workListOf(TForm2 *window) {
    return {window->DelemailsLock.get(), [window]() -> QStringList & { return window->delemailsList(); }};
}

// Whether the thread that ended was stopped (Data > Exit, or the window going): then nothing follows it.
bool wasStopped(QObject *ended) {
    const auto *thread = qobject_cast<TThreadBase *>(ended);
    return !thread || thread->Terminated();
}

} // namespace

void TForm2::wireDeletionThreads() {
    newDeleteThread = [this]() -> TThreadBase * { return new TMyThread4(workListOf(this)); };
    newEmptyTrashThread = [this](bool wipe) -> TThreadBase * { return new TMyThread5(wipe, workListOf(this)); };
    DeletionHooks deletion;
    deletion.context = this;
    deletion.setStatus = [this](const QString &text) { setStatusText(text); };
    deletion.refreshUnreadCounts = [this] { RefreshFolderUnreadCounts(); };
    TMyThread4::setHooks(std::move(deletion));
    TrashHooks trash;
    trash.context = this;
    trash.deletionsQueued = [this](const QString &status) {
        setStatusText(status);
        (void)StartDeleteThread(); // nothing when one runs: it takes the new lines too
    };
    TMyThread5::setHooks(std::move(trash));
}

void TForm2::ensureWorkList() {
    if (!DeleteThread && DelemailsLock) {
        QMutexLocker lock(DelemailsLock.get());
        (void)delemailsList();
    }
}

void TForm2::StartEmptyTrash() {
    mailPage->messages->clear();
    ensureWorkList();
    if (EmptyTrashThread)
        return;
    mailPage->MenuItem37->setData(1);
    (void)StartTrashThread();
}

void TForm2::startTrashRun() {
    ensureWorkList();
    if (EmptyTrashThread)
        return;
    // At start-up the run only queues what an earlier run left blanked in the Trash; a start with nothing
    // of the kind starts no thread (a look that fails leaves the looking to the thread).
    try {
        if (!TMyThread5::hasRowsToDelete(Db::mainConnectionName, MailFolders::fixedName(MailFolders::Trash)))
            return;
    } catch (const DbError &) {
    }
    mailPage->MenuItem37->setData(0);
    (void)StartTrashThread();
}

bool TForm2::StartTrashThread() {
    if (EmptyTrashThread)
        return false;
    const bool wipe = mailPage->MenuItem37->data().toInt() == 1;
    // The thread has taken the request: it is back to 0 for the next run.
    mailPage->MenuItem37->setData(0);
    return startCleanUpThread(newEmptyTrashThread ? newEmptyTrashThread(wipe) : nullptr, EmptyTrashThread,
                              &TForm2::EmptyTrashThreadTerminated);
}

bool TForm2::startCleanUpThread(TThreadBase *thread, QPointer<QThread> &reference, void (TForm2::*terminated)()) {
    if (!thread)
        return false;
    thread->setAutoDelete(true);
    connect(thread, &QThread::finished, this, terminated);
    reference = thread;
    thread->start();
    return true;
}

void TForm2::EmptyTrashThreadTerminated() {
    const bool stopped = wasStopped(sender());
    const auto *trash = qobject_cast<TMyThread5 *>(sender());
    EmptyTrashThread = nullptr;
    if (trash && trash->wipes())
        RefreshFolderUnreadCounts(); // the wiped Trash holds no unread message any more
    // Lines the thread queued while its call to start a deletion thread was refused (an exit under way).
    bool linesWait = false;
    if (DelemailsLock) {
        QMutexLocker lock(DelemailsLock.get());
        linesWait = DelemailsList && !DelemailsList->isEmpty();
    }
    if (linesWait && !stopped && !DeleteThread)
        (void)StartDeleteThread();
    closeWhenCleanedUp();
}

bool TForm2::StartDeleteThread() {
    if (DeleteThread)
        return true;
    return startCleanUpThread(newDeleteThread ? newDeleteThread() : nullptr, DeleteThread,
                              &TForm2::DeleteThreadTerminated);
}

void TForm2::DeleteThreadTerminated() {
    const bool stopped = wasStopped(sender());
    DeleteThread = nullptr;
    bool linesWait = false;
    if (DelemailsLock) {
        QMutexLocker lock(DelemailsLock.get());
        linesWait = !stopped && DelemailsList && !DelemailsList->isEmpty();
        if (!EmptyTrashThread && !linesWait)
            DelemailsList.reset();
    }
    // Lines appended after the thread had found the list empty: another run takes them.
    if (linesWait && StartDeleteThread())
        return;
    closeWhenCleanedUp();
}

void TForm2::stopCleanUpThreads() {
    // The threads work on this window's list: they end before it goes, and nothing follows them.
    for (const QPointer<QThread> &running : {EmptyTrashThread, DeleteThread}) {
        auto *thread = qobject_cast<TThreadBase *>(running.data());
        if (!thread)
            continue;
        disconnect(thread, &QThread::finished, this, nullptr);
        thread->Terminate();
        (void)Threads::joinServingEvents(thread, 10000);
    }
    EmptyTrashThread = nullptr;
    DeleteThread = nullptr;
}

void TForm2::closeWhenCleanedUp() {
    if (Form1 && Form1->Tag == 1 && !EmptyTrashThread && !DeleteThread)
        close();
}
