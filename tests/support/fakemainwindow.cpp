/*
 * Records the main-window requests defined here as lines in `requests`, in the order they come,
 * and returns the answers the test has set in public fields. The data object alone is real, and
 * the constructor connects it only when a database path is given. Each method turns its arguments
 * into text and hands them to log, which joins the operation name and the arguments with single
 * spaces. Two requests also change state that the test reads back: StartEmptyTrash fixes what
 * emptyTrashRunning reports, and queueServerDeletions keeps every line it was given.
 */
#include "fakemainwindow.h"

// With an empty path, connectDatabase is never called and the data object stays unconnected.
FakeMainWindow::FakeMainWindow(const QString &databasePath) {
    if (!databasePath.isEmpty())
        m_data.connectDatabase(databasePath);
}

FakeMainWindow::~FakeMainWindow() = default;

// Joining with spaces means an empty argument still adds a space. For example,
// showModemState(true, "") logs "showModemState connected " with a trailing space.
void FakeMainWindow::log(const QString &operation, const QStringList &arguments) {
    requests << (QStringList{operation} + arguments).join(QLatin1Char(' '));
}

void FakeMainWindow::openNewContactEditor(const QString &callNumber) {
    // An empty call number adds no argument, so the line is just "openNewContactEditor".
    log(QStringLiteral("openNewContactEditor"), callNumber.isEmpty() ? QStringList() : QStringList{callNumber});
}

void FakeMainWindow::openContactEditor(qint64 key) {
    log(QStringLiteral("openContactEditor"), {QString::number(key)});
}

void FakeMainWindow::editCurrentContact() {
    log(QStringLiteral("editCurrentContact"));
}

void FakeMainWindow::contactsChanged() {
    log(QStringLiteral("contactsChanged"));
}

bool FakeMainWindow::locateContact(qint64 key) {
    log(QStringLiteral("locateContact"), {QString::number(key)});
    return contactFound;
}

void FakeMainWindow::newAppointmentForCurrentContact() {
    log(QStringLiteral("newAppointmentForCurrentContact"));
}

// The time is written to the second, without zone or milliseconds, e.g. "OpenAppointmentEditor 7
// 2026-04-23T09:05:00".
void FakeMainWindow::OpenAppointmentEditor(qint64 appAa, const QDateTime &creTime) {
    log(QStringLiteral("OpenAppointmentEditor"),
        {QString::number(appAa), creTime.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss"))});
}

void FakeMainWindow::remindersChanged() {
    log(QStringLiteral("remindersChanged"));
}

void FakeMainWindow::OpenMessageEditor(int mode, const QString &address) {
    log(QStringLiteral("OpenMessageEditor"), {QString::number(mode), address});
}

// Returns sendMailAnswer, Created unless the test set another value.
MailRunStart FakeMainWindow::SendMail(qint64 accountAa) {
    log(QStringLiteral("SendMail"), {QString::number(accountAa)});
    return sendMailAnswer;
}

void FakeMainWindow::showFrame() {
    log(QStringLiteral("showFrame"));
}

void FakeMainWindow::showFrameMaximized() {
    log(QStringLiteral("showFrameMaximized"));
}

void FakeMainWindow::closeFrame() {
    log(QStringLiteral("closeFrame"));
}

void FakeMainWindow::showModemState(bool connected, const QString &hint) {
    log(QStringLiteral("showModemState"),
        {connected ? QStringLiteral("connected") : QStringLiteral("disconnected"), hint});
}

void FakeMainWindow::setStatusText(const QString &text) {
    log(QStringLiteral("setStatusText"), {text});
}

void FakeMainWindow::setCheckSendMailEnabled(bool enabled) {
    // The flag is logged as 0 or 1.
    log(QStringLiteral("setCheckSendMailEnabled"), {QString::number(int(enabled))});
}

void FakeMainWindow::StartEmptyTrash() {
    log(QStringLiteral("StartEmptyTrash"));
    // The answer is copied at the time of the call. Changing emptyTrashStarts later does not
    // change what emptyTrashRunning reports until StartEmptyTrash is called again.
    m_emptyTrashRunning = emptyTrashStarts;
}

// The log gets only the number of lines. The lines themselves are appended to queuedDeletions, and
// the return value is deletionThreadRuns.
bool FakeMainWindow::queueServerDeletions(const QStringList &lines) {
    log(QStringLiteral("queueServerDeletions"), {QString::number(lines.size())});
    queuedDeletions << lines;
    return deletionThreadRuns;
}

void FakeMainWindow::RefreshFolderUnreadCounts() {
    log(QStringLiteral("RefreshFolderUnreadCounts"));
}

void FakeMainWindow::ReloadMessageList() {
    log(QStringLiteral("ReloadMessageList"));
}

void FakeMainWindow::SelectFirstMessage() {
    log(QStringLiteral("SelectFirstMessage"));
}

void FakeMainWindow::RefreshAppointmentList() {
    log(QStringLiteral("RefreshAppointmentList"));
}

void FakeMainWindow::RefreshContactAppointments() {
    log(QStringLiteral("RefreshContactAppointments"));
}

void FakeMainWindow::SelectFirstNote() {
    log(QStringLiteral("SelectFirstNote"));
}

void FakeMainWindow::ListView5Click() {
    log(QStringLiteral("ListView5Click"));
}

// The template path is logged only when it is given, so "OpenNewAppointmentEditor 5 Ann" means
// there was no template.
void FakeMainWindow::OpenNewAppointmentEditor(qint64 key, const QString &name, const QString &templatePath) {
    QStringList arguments{QString::number(key), name};
    if (!templatePath.isEmpty())
        arguments << templatePath;
    log(QStringLiteral("OpenNewAppointmentEditor"), arguments);
}

