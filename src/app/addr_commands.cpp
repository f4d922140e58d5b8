// The main window's operations that other windows run by its name: the contact editor's openers with their
// request, the contacts list after a save, and the start and end of the server-deletion thread.
#include "app/addr.h"

#include "app/gradbutton.h"
#include "app/localization.h"
#include "calls/callspage.h"
#include "calls/melvaro_main.h"
#include "contacts/contactlist.h"
#include "contacts/contactspage.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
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

void TForm2::StartEmptyTrash() {}

bool TForm2::StartDeleteThread() {
    if (DeleteThread)
        return true;
    TThreadBase *thread = newDeleteThread ? newDeleteThread() : nullptr;
    if (!thread)
        return false;
    thread->setAutoDelete(true);
    connect(thread, &QThread::finished, this, &TForm2::DeleteThreadTerminated);
    DeleteThread = thread;
    thread->start();
    return true;
}

void TForm2::DeleteThreadTerminated() {
    if (!EmptyTrashThread && DelemailsLock) {
        QMutexLocker lock(DelemailsLock.get());
        DelemailsList.reset();
    }
    DeleteThread = nullptr;
    if (Form1 && Form1->Tag == 1 && !EmptyTrashThread)
        close();
}
