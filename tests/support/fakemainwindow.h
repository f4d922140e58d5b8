#pragma once
// A main window for window tests that need no start-up: the real data object on the test's database, and
// every other request written to a log, in the order made, answered as the test sets.
//
//     TestDb db;
//     FakeMainWindow main(db.path());     // published: mainWindow() is this one until it goes
//     ... drive the window ...
//     QCOMPARE(main.requests, QStringList{"openContactEditor 12"});

#include "app/mainwindowinterface.h"
#include "data/maindata.h"

#include <QPointer>
#include <QStringList>
#include <QThread>

class FakeMainWindow : public MainWindowInterface {
public:
    // Connects the data object to that file; an empty path leaves it unconnected.
    explicit FakeMainWindow(const QString &databasePath = QString());
    ~FakeMainWindow() override;

    // One line per request: the operation's name, then its arguments separated by spaces.
    QStringList requests;

    // Answers.
    QStringList categories;          // contactCategories()
    bool contactFound = true;        // locateContact()
    bool emptyTrashStarts = false;   // emptyTrashRunning() after StartEmptyTrash()
    bool deletionThreadRuns = false; // queueServerDeletions()
    QStringList queuedDeletions;     // every line handed to queueServerDeletions()
    MailRunStart sendMailAnswer = MailRunStart::Created; // SendMail()

    MainData &data() override { return m_data; }
    QStringList contactCategories() const override { return categories; }
    QString language = QStringLiteral("en"); // langCode()
    QString langCode() const override { return language; }
    QString label33 = QStringLiteral("       Today is a Name-day of:"); // nameDayLabel()
    QString nameDayLabel() const override { return label33; }
    QPointer<QThread> nameDaysThread; // set by setNameDaysThread()
    void setNameDaysThread(QThread *run) override { nameDaysThread = run; }
    void openNewContactEditor(const QString &callNumber = QString()) override;
    void openContactEditor(qint64 key) override;
    void editCurrentContact() override;
    void contactsChanged() override;
    bool locateContact(qint64 key) override;
    void newAppointmentForCurrentContact() override;
    void OpenAppointmentEditor(qint64 appAa, const QDateTime &creTime) override;
    void remindersChanged() override;
    void OpenMessageEditor(int mode, const QString &address = QString()) override;
    MailRunStart SendMail(qint64 accountAa = 0) override;
    void showFrame() override;
    void showFrameMaximized() override;
    void closeFrame() override;
    void showModemState(bool connected, const QString &hint) override;
    void setStatusText(const QString &text) override;
    void setCheckSendMailEnabled(bool enabled) override;
    void StartEmptyTrash() override;
    bool emptyTrashRunning() const override { return m_emptyTrashRunning; }
    bool serverDeletionRunning() const override { return deletionThreadRuns; }
    bool queueServerDeletions(const QStringList &lines) override;
    void RefreshFolderUnreadCounts() override;
    void ReloadMessageList() override;
    void SelectFirstMessage() override;
    QString chosenFolder; // chosenMailFolder()
    QString chosenMailFolder() const override { return chosenFolder; }
    void RefreshAppointmentList() override;
    void RefreshContactAppointments() override;
    void SelectFirstNote() override;
    void ListView5Click() override;
    void OpenNewAppointmentEditor(qint64 key, const QString &name, const QString &templatePath = QString()) override;

private:
    void log(const QString &operation, const QStringList &arguments = {});

    MainData m_data;
    bool m_emptyTrashRunning = false;
};
