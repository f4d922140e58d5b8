// The main window's side of the main-window interface: what the other windows ask of it, each a short
// forwarder to the handler, page or control that does the work.
#include "app/addr.h"

#include "app/gradbutton.h"
#include "app/pictures.h"
#include "calendar/calendarpage.h"
#include "calendar/randevu.h"
#include "calendar/reminderscheduler.h"
#include "contacts/contactfilepages.h"
#include "contacts/contactsearchpanel.h"
#include "contacts/contactspage.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
#include "mail/email.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "platform/dates.h"
#include "platform/prompts.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMutexLocker>
#include <QScreen>

QStringList TForm2::contactCategories() const {
    return contactsPage->searchPanel()->categories();
}

void TForm2::openNewContactEditor(const QString &callNumber) {
    PopupMenu10Tag = callNumber.isEmpty() ? TForm3::NewContact : TForm3::NewContactForCall;
    MenuItem41Click(callNumber);
}

void TForm2::openContactEditor(qint64 key) {
    if (key <= 0)
        return;
    PopupMenu10Tag = int(key);
    MenuItem41Click();
}

void TForm2::editCurrentContact() {
    GradButton3Click();
}

void TForm2::contactsChanged() {
    RefreshContactsKeepingRecNo();
    PagedList &calls = m_data->INCOMING;
    if (calls.isActive())
        calls.refresh();
}

void TForm2::newAppointmentForCurrentContact() {
    MenuItem13Click();
}

void TForm2::OpenMessageEditor(int mode, const QString &address) {
    if (messageEditorOpener) {
        messageEditorOpener(mode, address);
        return;
    }
    if (mode == 0) {
        TForm12::OpenMessageEditor(0, address, nullptr);
        return;
    }
    const int row = mailPage->focusedRow();
    if (row < 0)
        return; // no message to answer, forward or open
    const TCustRec entry = mailPage->messages->entry(row);
    // The focused message written into the scratch folder again, which the editor copies: a failed write (its
    // reason shown) leaves another message's files there.
    mailPage->ShowSelectedMessage();
    if (mailPage->Label36->text() != QString::number(entry.MsgKey))
        return;
    try {
        MessageSource source = MessageSource::read(m_data->connectionName(), entry.MsgKey,
                                                   Dates::formatShortDateLongTime(entry.Received),
                                                   mailPage->Label37->text().toLatin1());
        source.sender = entry.Sender;
        source.subject = entry.Subject;
        TForm12::OpenMessageEditor(mode, QString(), &source);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    // The list's focus back on its first selected entry.
    const QModelIndexList selected = mailPage->VirtualStringTree1->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        const QModelIndex first = *std::min_element(selected.cbegin(), selected.cend());
        mailPage->VirtualStringTree1->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    mailPage->VirtualStringTree1->setFocus();
}

void TForm2::showFrame() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm2::showFrameMaximized() {
    // A window manager maximises the window; without one, nothing would, and its first show would take the
    // smallest size in a corner. So the first show takes the screen's room itself as well.
    if (!m_framePlaced) {
        m_framePlaced = true;
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(s->availableGeometry());
    }
    showMaximized();
    raise();
    activateWindow();
}

void TForm2::closeFrame() {
    close();
}

void TForm2::showModemState(bool connected, const QString &hint) {
    Image6->setPixmap(
        Pictures::pixmap(connected ? QStringLiteral("modem_connected_16") : QStringLiteral("modem_disconnected_16")));
    Image6->setToolTip(hint);
}

QString TForm2::nameDayLabel() const { return Label33->text(); }
void TForm2::setNameDaysThread(QThread *run) { NameDaysThread = run; }

void TForm2::setStatusText(const QString &text) {
    StatusPanel0->setText(text);
}

void TForm2::setCheckSendMailEnabled(bool enabled) {
    mailPage->GradButton21->setEnabled(enabled);
    mailPage->GradButton20->setEnabled(enabled);
}

bool TForm2::queueServerDeletions(const QStringList &lines) {
    if (DelemailsLock) {
        QMutexLocker lock(DelemailsLock.get());
        delemailsList() << lines;
    }
    // At most one deletion thread: a running one, whoever started it, takes the new lines too.
    if (!DeleteThread) {
        setStatusText(QStringLiteral("Processing deleting old messages from the server"));
        (void)StartDeleteThread();
    }
    return DeleteThread != nullptr;
}

void TForm2::RefreshFolderUnreadCounts() {
    mailPage->RefreshFolderUnreadCounts();
}

void TForm2::ReloadMessageList() {
    mailPage->ReloadMessageList();
}

QString TForm2::chosenMailFolder() const {
    return mailPage->chosenFolder();
}

void TForm2::ShowSelectedMessage() {
    mailPage->ShowSelectedMessage();
}

QTreeWidgetItem *TForm2::FindFolderNode(QTreeWidget *tree, const QString &name) {
    return FolderTree::findNode(tree, name);
}
void TForm2::RefreshAppointmentList() {
    calendarPage->RefreshAppointmentList();
}
void TForm2::RefreshContactAppointments() {
    contactsPage->RefreshContactAppointments();
}
void TForm2::SelectFirstNote() {
    contactsPage->filePages().SelectFirstNote();
}
void TForm2::ListView5Click() {
    contactsPage->filePages().ListView5Click();
}

void TForm2::OpenNewAppointmentEditor(qint64 key, const QString &name, const QString &templatePath) {
    (void)TForm11::openNewEntry(key, name, templatePath);
}

void TForm2::OpenAppointmentEditor(qint64 appAa, const QDateTime &creTime) {
    (void)TForm11::openStoredEntry(appAa, creTime);
}

void TForm2::remindersChanged() {
    m_reminders->armNext();
}
