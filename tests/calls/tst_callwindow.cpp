// The incoming-call window offscreen on a real database: its labels, its timer, the caller commands with their
// messages, the tray menu's Exit with its clean-up (the attachment copies, the expired messages queued for one
// server-deletion thread, no deadlock with a thread that synchronizes), a second start, the resume from sleep
// (a private message bus plays logind), and closing the main window where there is no tray; the Exit that
// waits for the Trash thread and the server-deletion thread, the later of them, against the scripted server.

#include "fakepop3server.h"
#include "startupwindows.h"
#include "testdb.h"

#include "app/addr.h"
#include "calls/callsoptions.h"
#include "calls/melvaro_main.h"
#include "calls/wcall.h"
#include "contacts/contactlist.h"
#include "contacts/contactsearch.h"
#include "contacts/contactspage.h"
#include "contacts/contactstore.h"
#include "contacts/epafi.h"
#include "data/maindata.h"
#include "mail/delemails.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/contactdirectory.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/singleinstance.h"
#include "platform/threads.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Each test gets its own TestDb and the startup windows built on it. AppExitState and CallState
// are zeroed on the way in and out, so one test's exit or call state never carries into the next.
// The optional prepare callback gets the connection name before the windows exist, so the rows it
// inserts are already there when the windows first load.
struct Fixture {
    explicit Fixture(const std::function<void(const QString &connection)> &prepare = {}) {
        AppExitState = 0;
        CallState = 0;
        if (prepare)
            prepare(db.connectionName());
        // Only the contact editor and the call window are asked for. The call window's
        // restartProgram is replaced by a counter that reports success, so a resume can be counted
        // without restarting the test program.
        StartupWindows windows;
        windows.contactEditor = true;
        windows.callWindowCreation = true;
        windows.configureCallWindow = [this](TForm1 *form) {
            form->restartProgram = [this] {
                ++restarts;
                return true;
            };
        };
        createStartupWindows(windows);
    }
    // The destructor body runs before any member is destroyed, so the windows are torn down while
    // the database and the prompt script still exist.
    ~Fixture() {
        destroyStartupWindows();
        AppExitState = 0;
        CallState = 0;
        // An invalid date-time is passed here to undo any Clock::setFixed a test made.
        Clock::setFixed(QDateTime());
    }
    QString c() const { return db.connectionName(); }

    // Declared first, so it is built before the constructor body reads its connection name and
    // destroyed after the other members.
    TestDb db;
    // Gives the answers set with answer() to the questions the windows ask, and records every text
    // shown; tests read those through texts() and asked().
    Prompts::Script prompts;
    int restarts = 0;
};

// Returns the new contact's key from insertContact, ready to be linked to a call.
qint64 addContact(const QString &connection, const QVariantMap &columns) {
    return ContactStore(connection).insertContact(columns);
}

// A contact of 0 leaves the call with no linked contact; the tests read such a call's key back as
// 0.
void addCall(const QString &connection, const QDateTime &at, const QString &number, qint64 contact = 0) {
    Db::exec(connection, "INSERT INTO INCOMING (IMEROM, NMBR, CONTCODE) VALUES (:T, :N, :C)",
             {{"T", at}, {"N", number}, {"C", contact}});
}

// Inserts a POP3 account and reads its key back with RETURNING. It then adds the detail row
// holding the age limit; the tests use 0 days for an account whose messages never expire.
qint64 addAccount(const QString &connection, int delAfterDays) {
    const qint64 aa =
        Db::insertReturning(
            connection, "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('acc', 'POP3', '0') RETURNING AA")
            .toLongLong();
    Db::exec(connection, "INSERT INTO MAIL_ACC_DET (AA, DEL_AFTER_DAYS) VALUES (:AA, :D)",
             {{"AA", aa}, {"D", delAfterDays}});
    return aa;
}

void addMessage(const QString &connection, qint64 account, const QString &uidl, const QDateTime &at, int deleted = 0,
                const QString &folder = "Inbox") {
    Db::exec(
        connection,
        "INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, IMEROM, DELETED_FROM_SRVR, FOLDER) VALUES (:A, :U, :M, :T, :D, :F)",
        {{"A", account}, {"U", uidl}, {"M", "<" + uidl + "@example.org>"}, {"T", at}, {"D", deleted}, {"F", folder}});
}

// The call carries a ready date text next to its time. The window shows that text as given: under
// the en_US locale it still reads "14/12/2026, 09:05". A name and key are set only when the caller
// is known; the defaults leave the caller unknown with key 0.
RecordedCall call(const QString &number, const QString &name = {}, qint64 key = 0) {
    RecordedCall c;
    c.number = number;
    c.at = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    c.dateText = "14/12/2026, 09:05";
    c.contactName = name;
    c.contactCode = key;
    return c;
}

// The trailing slash lets file names be appended directly.
QString copiesFolder() {
    return Paths::commonDataDir() + "temp/attachments/tmp/";
}

// The server-deletion thread's stand-in: it runs until released, as TMyThread4 runs until its list is empty.
class HeldThread : public TThreadBase {
public:
    // Released by the test to let Execute return.
    QSemaphore release;

protected:
    void Execute() override {
        // Polls every 20 ms, so the thread ends soon after a release or a termination request and
        // otherwise keeps running.
        while (!release.tryAcquire(1, 20) && !Terminated()) {
        }
    }
};

// A thread that keeps making calls synchronized with the main thread until they are refused.
class SynchronizingThread : public TThreadBase {
public:
    // Counts the calls the main thread has run for this thread; the test waits for it before Exit.
    std::atomic<int> served{0};

protected:
    void Execute() override {
        // The loop stops as soon as Synchronize returns false. The 1 ms pause keeps it from
        // flooding the main thread with calls.
        while (!Terminated() && Synchronize([this] { ++served; }))
            QThread::msleep(1);
    }
};

// A directory that is available and holds exactly one entry, whose name never matches a caller.
// lookups counts the fullName calls; it is mutable because fullName is const.
class NotFoundDirectory final : public ContactDirectory {
public:
    bool isAvailable() const override { return true; }
    int count() const override { return 1; }
    // Someone else by name: the caller's name is compared with this one and not found.
    QString fullName(int) const override {
        ++lookups;
        return QStringLiteral("Somebody Else");
    }
    void display(int) override {}
    mutable int lookups = 0;
};

} // namespace

// The test program's slots run in declaration order, each on a fresh Fixture. m_tmp, m_bus and
// m_busAddress are set once in initTestCase and shared by all of them.
class TestCallWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowAndTrayMenu();
    void labelsAfterFormShow_data();
    void labelsAfterFormShow();
    void zeroDateOnAnEmptyLog_data();
    void zeroDateOnAnEmptyLog();
    void listenersCallKeepsItsLabels();
    void noticeFailureShowsException();
    void menuOpensCallsOptions();
    void timerClosesOnlyForACall();
    void buttonMessages_data();
    void buttonMessages();
    void createContactUsesTheShownNumber();
    void viewContactAndAppointmentUseTheCallersKey();
    void trayExitEndsAtOnce_data();
    void trayExitEndsAtOnce();
    void undeletableCopyIsReportedAndTheRestGo();
    void exitQueuesExpiredMessagesForOneDeletionThread();
    void exitWaitsForASynchronizingThreadWithoutDeadlock();
    void exitEndsWithTheTrashThread();
    void exitEndsWithTheLaterCleanUpThread();
    void secondStartShowsTheMainWindow();
    void resumeFromSleepRestarts();
    void withoutATrayClosingTheMainWindowIsTheExit();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<QProcess> m_bus;
    // Empty when dbus-daemon could not be started; the resume test skips on that.
    QString m_busAddress;
};

void TestCallWindow::initTestCase() {
    // The locale that tests changing it switch back to.
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The local server's socket lives in the temporary folder: a private one keeps parallel test programs apart.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // Set before any Fixture starts the single-instance server, so that server's socket ends up
    // inside the private folder.
    qputenv("TMPDIR", m_tmp->path().toLocal8Bit());
    // A private message bus stands in for the system bus, so that the test can play logind.
    m_bus = std::make_unique<QProcess>();
    // The bus ends with this test program even when it crashes or is killed for a time-out: a bus left behind
    // keeps every descriptor the test was given.
    m_bus->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // --print-address=1 writes the bus address to standard output, which is read back as one line.
    m_bus->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // If the bus does not start within 3 s or print within 5 s, the address stays empty.
    if (m_bus->waitForStarted(3000) && m_bus->waitForReadyRead(5000))
        m_busAddress = QString::fromUtf8(m_bus->readLine()).trimmed();
    // With no private bus, the system bus address points at a path that does not exist, so the
    // program under test finds no bus at all rather than the machine's real one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            m_busAddress.isEmpty() ? QByteArray("unix:path=/nonexistent/melvaro-test-bus") : m_busAddress.toUtf8());
    if (!m_busAddress.isEmpty()) {
        // The connection is named so that resumeFromSleepRestarts can connect with the same name
        // and get this same connection, which owns the logind service name.
        QDBusConnection logind = QDBusConnection::connectToBus(m_busAddress, "fake-logind");
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService("org.freedesktop.login1"));
    }
}

// The named connection is dropped before the bus goes, then the bus gets SIGTERM and, if still
// alive after 3 s, SIGKILL.
void TestCallWindow::cleanupTestCase() {
    QDBusConnection::disconnectFromBus("fake-logind");
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        m_bus->terminate();
        if (!m_bus->waitForFinished(3000))
            m_bus->kill();
        m_bus->waitForFinished(3000);
    }
}

void TestCallWindow::windowAndTrayMenu() {
    Fixture f;
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Melvaro - call data"));
    QVERIFY(Form1->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form1->size(), QSize(251, 127));
    // Ten seconds, and idle until the window is shown for a call.
    QCOMPARE(Form1->Timer1->interval(), 10000);
    QVERIFY(!Form1->Timer1->isActive());
    QStringList items;
    // Comparing objectName=text pairs checks both the order of the menu and which item carries
    // which caption.
    for (QAction *a : Form1->PopupMenu1->actions())
        items << a->objectName() + "=" + a->text();
    QCOMPARE(items, (QStringList{"MenuItem3=Main window", "MenuItem1=Last incoming call",
                                 "MenuItem5=Show Widget on Desktop", "MenuItem4=About...", "MenuItem2=Exit"}));
    QCOMPARE(Form1->TrayIcon1->contextMenu(), Form1->PopupMenu1);
    QCOMPARE(Form1->TrayIcon1->toolTip(), QStringLiteral("Melvaro"));
    // No ContactDirectory is set by the Fixture, so the fourth button shows the no-directory text
    // as its hint.
    const QStringList hints{Form1->SpeedButton1->toolTip(), Form1->SpeedButton2->toolTip(),
                            Form1->SpeedButton3->toolTip(), Form1->SpeedButton4->toolTip()};
    // No directory to look in: the button says so and cannot be used.
    QCOMPARE(hints, (QStringList{"Create Contact", "View Contact", "Create Appointment",
                                 "There is no MS-Outlook address book on this computer."}));
    QVERIFY(!Form1->SpeedButton4->isEnabled());

    // "Main window" brings the hidden main window up.
    QVERIFY(!Form2->isVisible());
    Form1->MenuItem3->trigger();
    QVERIFY(Form2->isVisible());
}

// Each row's text is the 3 May 2026 09:05 call as the window writes it under that locale; the
// Finnish row differs in the separator inside the time as well.
void TestCallWindow::labelsAfterFormShow_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("when");
    QTest::newRow("en_US") << QLocale("en_US") << "3/5/2026, 09:05";
    QTest::newRow("de_DE") << QLocale("de_DE") << "3.5.2026, 09:05";
    QTest::newRow("fi_FI-dot-in-time") << QLocale("fi_FI") << "3.5.2026, 09.05";
}

void TestCallWindow::labelsAfterFormShow() {
    QFETCH(QLocale, locale);
    QFETCH(QString, when);
    // Set before the Fixture so the windows fill the labels under it, then switched back once the
    // labels are filled.
    Dates::setLocale(locale);
    qint64 maria = 0;
    // The markup characters check that the labels do not interpret the name.
    const QString name = "<i>Maria</i> & Co";
    // Two calls are logged, and the window shows the 3 May 09:05 one linked to Maria, not the
    // older 1 May call.
    Fixture f([&](const QString &c) {
        maria = addContact(c, {{"ONOMA", name}, {"KINITO1_WORK", "6912345678"}});
        addCall(c, QDateTime(QDate(2026, 5, 1), QTime(23, 0)), "2100000000");
        addCall(c, QDateTime(QDate(2026, 5, 3), QTime(9, 5)), "6912345678", maria);
    });
    Form1->MenuItem1->trigger();
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->Label2->text(), QStringLiteral("6912345678"));
    QCOMPARE(Form1->Label1->text(), when);
    QCOMPARE(Form1->Label3->text(), name);
    for (QLabel *l : {Form1->Label1, Form1->Label2, Form1->Label3})
        QCOMPARE(l->textFormat(), Qt::PlainText); // a name from an import is shown as it is, never as markup
    QCOMPARE(Form1->callContactKey(), maria);
    // The timer runs only while the window is shown; closing it stops the timer.
    QVERIFY(Form1->Timer1->isActive());
    Form1->close();
    QVERIFY(!Form1->Timer1->isActive());
}

// With nothing in the log the date label shows 30 December 1899, 00:00, written in each locale's
// order and separators.
void TestCallWindow::zeroDateOnAnEmptyLog_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("when");
    QTest::newRow("en_GB") << QLocale("en_GB") << "30/12/1899, 00:00";
    QTest::newRow("ru_RU") << QLocale("ru_RU") << "30.12.1899, 00:00";
}

void TestCallWindow::zeroDateOnAnEmptyLog() {
    QFETCH(QLocale, locale);
    QFETCH(QString, when);
    Dates::setLocale(locale);
    Fixture f;
    Form1->MenuItem1->trigger();
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(Form1->Label2->text(), QString());
    QCOMPARE(Form1->Label3->text(), QString());
    QCOMPARE(Form1->Label1->text(), when);
    // A key of 0 means no contact goes with the shown call.
    QCOMPARE(Form1->callContactKey(), 0);
}

void TestCallWindow::listenersCallKeepsItsLabels() {
    // The listener hands over the call it recorded; the calls page may list another call first.
    Fixture f([](const QString &c) { addCall(c, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), "2999999999"); });
    // A copy of the callbacks the listener uses to reach the call window.
    const CallerIdWindows windows = Form1->callerIdWindows();
    // The state a call sets, so the window behaves as when shown for a call.
    CallState = 4;
    // The 2030 call in the log is later than the one handed over, yet the labels show the
    // handed-over call.
    windows.showCall(call("6912345678", "Maria", 7));
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->Label2->text(), QStringLiteral("6912345678"));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("14/12/2026, 09:05"));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("Maria"));
    QCOMPARE(Form1->callContactKey(), 7);
    // A second call while the window is open: the labels follow it.
    windows.fillCallLabels(call("2101111111"));
    windows.showCall(call("2101111111"));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("2101111111"));
    QCOMPARE(Form1->Label3->text(), QString());
    QCOMPARE(Form1->callContactKey(), 0);
}

// The listener's notice goes to the main window's sender; one that cannot reach its server shows "EXCEPTION"
// in the first panel of the status bar.
void TestCallWindow::noticeFailureShowsException() {
    Fixture f;
    // Listening on any free port and closing it at once gives a port nothing listens on, so the
    // SMTP connection fails.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QVERIFY(AppSettings().setValues({{SettingsKeys::EMAIL, "calls@melvaro.test"},
                                     {SettingsKeys::NOTIF_TO, "owner@home.test"},
                                     {SettingsKeys::SMTP_SRVR, "127.0.0.1"},
                                     {SettingsKeys::SMTPPORT, QString::number(closedPort)}}));
    const CallerIdWindows windows = Form1->callerIdWindows();
    QVERIFY(windows.sendCallNotification);
    windows.sendCallNotification(call("2101111111"));
    // QTRY_COMPARE gives the failure time to arrive after sendCallNotification has returned.
    QTRY_COMPARE(Form2->StatusPanel0->text(), QStringLiteral("EXCEPTION"));
    // The failure shows only in the status bar: no message box is asked.
    QVERIFY(f.prompts.asked().isEmpty());
}

// "Calls options" shows the dialog modally, loaded from the settings file.
void TestCallWindow::menuOpensCallsOptions() {
    Fixture f;
    QVERIFY(AppSettings().setValues({{SettingsKeys::MODEMDESC, "USB Modem"}, {SettingsKeys::MODEMPORT, "ttyACM0"}}));
    // The Fixture does not build this dialog; FormCreate loads it from the settings written just
    // above.
    Form19 = new TForm19;
    Form19->FormCreate();
    bool shownModal = false;
    QString modem;
    // trigger blocks in the dialog's modal loop. This zero-delay timer runs inside that loop,
    // records what is shown, and rejects the dialog so trigger can return.
    QTimer::singleShot(0, Form19, [&] {
        shownModal = Form19->isVisible() && Form19->isModal();
        modem = Form19->ComboBox1->currentText();
        Form19->reject();
    });
    Form2->MenuItem57->trigger();
    // Deleting through std::exchange also leaves the global Form19 null rather than pointing at a
    // deleted dialog.
    delete std::exchange(Form19, nullptr);
    QVERIFY(shownModal);
    // The combo joins the description and the port: "USB Modem" and "ttyACM0" give "USB Modem on
    // ttyACM0".
    QCOMPARE(modem, QStringLiteral("USB Modem on ttyACM0"));
}

void TestCallWindow::timerClosesOnlyForACall() {
    Fixture f;
    // 20 ms ticks keep the test short; the 150 ms wait below covers about seven of them.
    Form1->Timer1->setInterval(20);
    CallState = 0;
    Form1->MenuItem1->trigger(); // shown by the user
    QTest::qWait(150);
    QVERIFY(Form1->isVisible());
    // Switching the state while the window is up is enough: the next tick closes it and puts the
    // state back to 0.
    CallState = 4; // shown for a call
    QTRY_VERIFY(!Form1->isVisible());
    QCOMPARE(CallState, 0);

    // Closed by hand before its time: the state stays 4 and the next showing closes at the first tick.
    CallState = 4;
    Form1->MenuItem1->trigger();
    Form1->close();
    // Closing by hand does not touch the state.
    QCOMPARE(CallState, 4);
    Form1->MenuItem1->trigger();
    QVERIFY(Form1->isVisible());
    QTRY_VERIFY(!Form1->isVisible());
    QCOMPARE(CallState, 0);
}

// button is 1 to 4 for SpeedButton1 to SpeedButton4. An empty name means an unknown caller with
// key 0; a name gives key 5.
void TestCallWindow::buttonMessages_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString noPhone = "There is no phone number to be added as new contact.";
    const QString noContact =
        "There is no contact with this phone number. Register first the phone number in the catalog.";
    // A withheld number and an empty one both count as no number.
    QTest::newRow("create-withheld") << 1 << "NO NUMBER"
                                     << "" << noPhone;
    QTest::newRow("create-empty") << 1 << ""
                                  << "" << noPhone;
    // Every prompt is answered No, so the known-caller question appears and no editor opens.
    QTest::newRow("create-known-caller-answered-no") << 1 << "2101234567"
                                                     << "Maria"
                                                     << "A contact with this number alredy exists.\r\nContinue anyway?";
    QTest::newRow("view-unknown-caller") << 2 << "2101234567"
                                         << ""
                                         << "There is no contact in database registered with this phone number.";
    QTest::newRow("appointment-unknown-caller") << 3 << "2101234567"
                                                << "" << noContact;
    QTest::newRow("lookup-unknown-caller") << 4 << "2101234567"
                                           << "" << noContact;
    // The caller's name is looked up in the one-entry directory and does not match it.
    QTest::newRow("lookup-not-in-directory") << 4 << "2101234567"
                                             << "Maria"
                                             << "Contact with that name not found in MS-Outllok.";
}

void TestCallWindow::buttonMessages() {
    QFETCH(int, button);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Fixture f;
    NotFoundDirectory directory;
    ContactDirectory::setCurrent(&directory);
    // Set before applyTranslation so the fourth button becomes usable, and removed afterwards so
    // the windows keep no pointer to this stack object.
    Form1->applyTranslation(); // availability comes with the captions
    Form1->fillCallLabels(call(number, name, name.isEmpty() ? 0 : 5));
    f.prompts.answer(false);
    QToolButton *const buttons[] = {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton4};
    QTest::mouseClick(buttons[button - 1], Qt::LeftButton);
    ContactDirectory::setCurrent(nullptr);
    Form1->applyTranslation();
    QCOMPARE(f.prompts.texts(), QStringList{expected});
    QCOMPARE(openContactEditors().size(), 0);
    // The directory is read only by the fourth button with a named caller: one lookup for its one
    // entry.
    QCOMPARE(directory.lookups, button == 4 && !name.isEmpty() ? 1 : 0);
}

void TestCallWindow::createContactUsesTheShownNumber() {
    const QDate day(2026, 3, 5);
    qint64 maria = 0;
    Fixture f([&](const QString &c) {
        maria = addContact(c, {{"ONOMA", "Maria"}, {"TIL1_WORK", "2101111111"}});
        addCall(c, QDateTime(day, QTime(8, 0)), "6922222222");
        addCall(c, QDateTime(day, QTime(9, 0)), "2101111111", maria); // the calls page's current row
    });
    // The calls page's first row is the Maria call, not the one about to be shown, so the editor
    // must take the number from the window's labels.
    QCOMPARE(Form2->data().INCOMING.textAt(0, "NMBR"), QStringLiteral("2101111111"));
    Form1->showCall(call("6922222222"));
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QCOMPARE(openContactEditors().size(), 1);
    TForm3 *e = openContactEditors().first();
    // The shown number goes into KINITO1_WORK; TIL1_WORK stays empty even though the current row's
    // number would go there.
    QCOMPARE(e->fieldEdit("KINITO1_WORK")->text(), QStringLiteral("6922222222"));
    QCOMPARE(e->fieldEdit("TIL1_WORK")->text(), QString());
    QCOMPARE(e->Label39->text(), QStringLiteral("6922222222"));
    e->fieldEdit("ONOMA")->setText("Nikos");
    // The guard turns null when the editor is destroyed after saving, which QTRY_VERIFY waits for.
    QPointer<TForm3> guard(e);
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    // Saving links the shown call to the new contact, while the other call keeps Maria's key.
    const qint64 nikos = Db::scalar(f.c(), "SELECT AA FROM EPAFES WHERE ONOMA = 'Nikos'").toLongLong();
    QCOMPARE(Db::scalar(f.c(), "SELECT CONTCODE FROM INCOMING WHERE NMBR = '6922222222'").toLongLong(), nikos);
    QCOMPARE(Db::scalar(f.c(), "SELECT CONTCODE FROM INCOMING WHERE NMBR = '2101111111'").toLongLong(), maria);

    // A known caller: the question first, and Yes opens the editor all the same.
    Form1->showCall(call("2101111111", "Maria", maria));
    f.prompts.answer(true);
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.prompts.texts(), QStringList{"A contact with this number alredy exists.\r\nContinue anyway?"});
    // One editor, since the first was destroyed on saving; this one shows the known caller's
    // number in TIL1_WORK.
    QCOMPARE(openContactEditors().size(), 1);
    QCOMPARE(openContactEditors().first()->fieldEdit("TIL1_WORK")->text(), QStringLiteral("2101111111"));
}

void TestCallWindow::viewContactAndAppointmentUseTheCallersKey() {
    qint64 first = 0;
    qint64 caller = 0;
    Fixture f([&](const QString &c) {
        // Two contacts share the name Maria, so only the call's key can pick the caller; first
        // exists only for that.
        first = addContact(c, {{"ONOMA", "Maria"}, {"COMPANY", "First"}, {"TIL1_HOME", "2100000001"}});
        caller = addContact(c, {{"ONOMA", "Maria"}, {"COMPANY", "Caller"}, {"KINITO1_WORK", "6912345678"}});
        addContact(c, {{"ONOMA", "Zoe"}});
        addCall(c, QDateTime(QDate(2026, 3, 5), QTime(9, 5)), "6912345678", caller);
    });
    Form1->MenuItem1->trigger(); // filled from the calls log
    QCOMPARE(Form1->Label3->text(), QStringLiteral("Maria"));
    QCOMPARE(Form1->callContactKey(), caller);

    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    QCOMPARE(openContactEditors().size(), 1);
    TForm3 *e = openContactEditors().first();
    QCOMPARE(e->contactKey(), caller);
    QCOMPARE(e->fieldEdit("COMPANY")->text(), QStringLiteral("Caller"));
    // Deleting the editor closes it, so the appointment check below starts with no editor open.
    delete e;

    // The contacts page lists someone else only; the appointment is still for the caller.
    ContactList &list = Form2->contactsPage->list();
    // The list now holds Zoe alone, yet the appointment button moves it to the caller's key and
    // the main data to the caller's record.
    list.open(ContactQuery::search("Zoe", {"ONOMA"}, true, QString()));
    QCOMPARE(list.recordCount(), 1);
    QTest::mouseClick(Form1->SpeedButton3, Qt::LeftButton);
    QCOMPARE(f.prompts.texts(), QStringList());
    QCOMPARE(list.currentKey(), caller);
    QCOMPARE(Form2->data().EPAFES.text("COMPANY"), QStringLiteral("Caller"));
    Q_UNUSED(first);
}

void TestCallWindow::trayExitEndsAtOnce_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("nothing-to-clean-up") << "none";
    QTest::newRow("accounts-without-an-age-limit") << "no-limit";
    QTest::newRow("trash-emptying-asked-for-an-empty-trash") << "empty-trash";
}

// None of the setups gives the Exit anything to wait for, so the program ends within trigger
// itself.
void TestCallWindow::trayExitEndsAtOnce() {
    QFETCH(QString, setup);
    Fixture f([&](const QString &c) {
        // An account with a limit of 0 days leaves even a message from the year 2000 unqueued.
        if (setup == "no-limit") {
            const qint64 account = addAccount(c, 0);
            addMessage(c, account, "old-1", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        }
    });
    if (setup == "empty-trash")
        QVERIFY(AppSettings().setValue(SettingsKeys::EMPTY_TRASH_ONEXIT, "1"));
    // The copies folder gets a subfolder, a hidden file, a non-ASCII name and a link to a file
    // outside it. After Exit only the subfolder is left.
    QVERIFY(QDir().mkpath(copiesFolder() + "kept-folder"));
    for (const QString &name : QStringList{"report.pdf", ".hidden", "Φωτογραφία.jpg"}) {
        QFile file(copiesFolder() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("copy");
    }
    QFile outside(Paths::commonDataDir() + "temp/attachments/keep.txt");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QVERIFY(QFile::link(outside.fileName(), copiesFolder() + "link-to-outside"));
    Form2->show();

    Form1->MenuItem2->trigger();
    // Tag 1 and an exit state of 2 are what the finished exit leaves behind, and the main window
    // is already hidden.
    QCOMPARE(Form1->Tag, 1);
    QCOMPARE(AppExitState.load(), 2);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(QDir(copiesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"kept-folder"});
    QVERIFY(outside.exists()); // a link goes, never what it points to
    // Either no queue was ever made or it stayed empty.
    QVERIFY(Form2->DelemailsList == nullptr || Form2->DelemailsList->isEmpty());
    QCOMPARE(f.prompts.texts(), QStringList());
}

void TestCallWindow::undeletableCopyIsReportedAndTheRestGo() {
    Fixture f;
    QVERIFY(QDir().mkpath(copiesFolder()));
    for (const QString &name : QStringList{"a.txt", "stuck.txt", "z.txt"}) {
        QFile file(copiesFolder() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString stuck = copiesFolder() + "stuck.txt";
    // As root only an immutable file resists deletion; as a user a read-only folder does.
    const bool root = geteuid() == 0;
    if (root && QProcess::execute("chattr", {"+i", stuck}) != 0)
        QSKIP("chattr is not permitted here: no file can be made undeletable");
    // Restores the file or folder on every way out of the test, failed checks included. Declared
    // after the Fixture, it runs before the Fixture tears the windows down.
    struct Undo {
        bool root;
        QString stuck;
        ~Undo() {
            if (root)
                QProcess::execute("chattr", {"-i", stuck});
            else
                QFile::setPermissions(QFileInfo(stuck).absolutePath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } undo{root, stuck};
    // A folder without write permission keeps all three files, so the exact count of messages and
    // files is checked only as root.
    if (!root)
        QVERIFY(QFile::setPermissions(copiesFolder(), QFile::ReadOwner | QFile::ExeOwner));

    Form1->MenuItem2->trigger();
    // The message names the file, and the Exit still goes on to hide the main window.
    QVERIFY(f.prompts.texts().contains("The file stuck.txt can't be deleted!"));
    if (root) {
        QCOMPARE(f.prompts.texts().size(), 1);
        QCOMPARE(QDir(copiesFolder()).entryList(QDir::Files), QStringList{"stuck.txt"});
    }
    QVERIFY(!Form2->isVisible());
}

void TestCallWindow::exitQueuesExpiredMessagesForOneDeletionThread() {
    // At 12:00:30, the 3-day account's message from 7 June 12:00 is old enough and the one from
    // 12:01 is not. The 1-day account's message from 9 June 23:59 is not old enough either.
    // Together with the deleted flag and the unlimited account, that leaves three keys under two
    // headers.
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0, 30));
    Clock::setFixed(now);
    qint64 limited = 0, unlimited = 0, daily = 0;
    Fixture f([&](const QString &c) {
        limited = addAccount(c, 3);
        unlimited = addAccount(c, 0);
        daily = addAccount(c, 1);
        const QDateTime minute(now.date(), QTime(12, 0));
        addMessage(c, daily, "d-old", minute.addDays(-2));
        addMessage(c, limited, "l-ten-days", minute.addDays(-10));
        addMessage(c, limited, "l-exactly-three", minute.addDays(-3));
        addMessage(c, limited, "l-one-minute-short", minute.addDays(-3).addSecs(60));
        addMessage(c, limited, "l-already-deleted", minute.addDays(-10), 1);
        addMessage(c, unlimited, "u-ancient", minute.addYears(-5));
        addMessage(c, daily, "d-just-before-midnight", QDateTime(now.date().addDays(-1), QTime(23, 59)));
    });
    int made = 0;
    QPointer<HeldThread> thread;
    // Every deletion thread the main window starts comes from this factory, so made counts the
    // starts. The QPointer turns null when the thread object is deleted.
    Form2->newDeleteThread = [&]() -> TThreadBase * {
        ++made;
        auto *t = new HeldThread;
        thread = t;
        return t;
    };
    Form2->show();
    Form1->MenuItem2->trigger();

    QVERIFY(Form2->DelemailsList);
    QStringList lines = *Form2->DelemailsList;
    const QString limitedHeader = "ACCOUNT_NUMBER:" + QString::number(limited);
    const QString dailyHeader = "ACCOUNT_NUMBER:" + QString::number(daily);
    QCOMPARE(lines.size(), 5);
    // The limited account was added first and so has the smaller key. Its two keys come as a set
    // because their order is not fixed.
    QCOMPARE(lines.first(), limitedHeader); // accounts in key order, a header at each change
    QCOMPARE(QSet<QString>(lines.begin() + 1, lines.begin() + 3), (QSet<QString>{"l-ten-days", "l-exactly-three"}));
    QCOMPARE(lines.mid(3), (QStringList{dailyHeader, "d-old"}));
    QCOMPARE(Form2->StatusPanel0->text(), QStringLiteral("Processing deleting old messages from the server"));
    QCOMPARE(made, 1);
    QVERIFY(thread);
    QCOMPARE(Form2->DeleteThread, static_cast<QThread *>(thread.data()));
    QVERIFY(Form2->isVisible()); // the exit ends with the clean-up

    // A second Exit meanwhile queues the keys again, for the same thread.
    Form1->MenuItem2->trigger();
    QCOMPARE(made, 1);
    QCOMPARE(Form2->DelemailsList->size(), 10);
    QVERIFY(Form2->isVisible());

    // The consumer takes every line before it ends (lines left would start another run).
    {
        QMutexLocker lock(Form2->DelemailsLock.get());
        Form2->DelemailsList->clear();
    }
    // Once the thread returns, the exit finishes: the window hides, DeleteThread is reset and the
    // thread object is deleted.
    thread->release.release();
    QTRY_VERIFY(!Form2->isVisible());
    QVERIFY(!Form2->DeleteThread);
    QTRY_VERIFY(thread.isNull());
}

void TestCallWindow::exitWaitsForASynchronizingThreadWithoutDeadlock() {
    Fixture f;
    QPointer<SynchronizingThread> thread;
    Form2->newDeleteThread = [&]() -> TThreadBase * {
        auto *t = new SynchronizingThread;
        thread = t;
        return t;
    };
    // A deletion thread started by the e-mail page, not by the Exit, is running and synchronizing.
    QVERIFY(Form2->StartDeleteThread());
    // More than ten served calls show the thread is in its synchronizing loop before Exit begins.
    QTRY_VERIFY(thread && thread->served > 10);
    Form2->show();
    QElapsedTimer clock;
    clock.start();
    Form1->MenuItem2->trigger(); // nothing to queue: the main window closes and waits for the thread
    // Well under 5 s: the exit refuses the thread's Synchronize calls, so the loop ends instead of
    // waiting on a main thread that is itself waiting.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!Form2->isVisible());
    QVERIFY(!thread || thread->isFinished());
}

// Emptying the Trash at Exit with nothing to delete on any server: the window stays until the Trash thread has
// blanked the Trash, and no deletion thread starts.
void TestCallWindow::exitEndsWithTheTrashThread() {
    Fixture f([&](const QString &c) {
        const qint64 account = addAccount(c, 0);
        addMessage(c, account, "in-trash", QDateTime(QDate(2026, 1, 1), QTime(8, 0)), 0, "Trash");
    });
    // Waiting here makes the thread seen after Exit the one Exit starts.
    QTRY_VERIFY(!Form2->EmptyTrashThread); // the start-up run
    QVERIFY(AppSettings().setValue(SettingsKeys::EMPTY_TRASH_ONEXIT, "1"));
    int deletionThreads = 0;
    // Returning nullptr starts nothing, while the count would show any attempt.
    Form2->newDeleteThread = [&]() -> TThreadBase * {
        ++deletionThreads;
        return nullptr;
    };
    Form2->show();
    Form1->MenuItem2->trigger();
    QVERIFY(Form2->EmptyTrashThread);
    QTRY_VERIFY(!Form2->isVisible());
    QVERIFY(!Form2->EmptyTrashThread);
    QCOMPARE(deletionThreads, 0);
    // The Trash row is kept with its MSGID blanked, not deleted.
    QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM EMAILS WHERE UIDL = 'in-trash' AND MSGID IS NULL").toInt(), 1);
}

// Both clean-up threads at Exit: the program ends when the later one ends. The Trash thread can no longer start
// a deletion thread itself (the exit refuses its call), so its end handler does: the Trash's key is deleted on
// the server too. An expired message deleted on its server keeps its local copy, flagged.
void TestCallWindow::exitEndsWithTheLaterCleanUpThread() {
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    Clock::setFixed(now);
    // The server holds three messages with the uids t, e and n.
    FakePop3Server server;
    QVERIFY(server.start({}));
    server.setMessages(
        {{"Subject: t\r\n\r\nt\r\n", "t"}, {"Subject: e\r\n\r\ne\r\n", "e"}, {"Subject: n\r\n\r\nn\r\n", "n"}});
    qint64 account = 0;
    Fixture f([&](const QString &c) {
        // A 3-day limit with the Trash also deleted on the server; the three rows are one in the
        // Trash, one expired and one recent.
        account = addAccount(c, 3);
        Db::exec(c,
                 "UPDATE MAIL_ACC_DET SET POP3_SRVR = 'localhost', POP3PORT = :P, POP3_USRNAME = 'alice', "
                 "POP3_PASSWRD = 'secret', DEL_AFTER_TRASH_DEL = '1' WHERE AA = :AA",
                 {{"P", QString::number(server.port())}, {"AA", account}});
        addMessage(c, account, "1 t", now.addDays(-1), 0, "Trash");
        addMessage(c, account, "2 e", now.addDays(-5));
        addMessage(c, account, "3 n", now.addDays(-1));
    });
    QTRY_VERIFY(!Form2->EmptyTrashThread); // the start-up run
    QVERIFY(AppSettings().setValue(SettingsKeys::EMPTY_TRASH_ONEXIT, "1"));
    // The deletion thread waits after its login: the Trash thread ends first, also on a busy machine.
    TMyThread4::setLoginWaitMs(3000);
    Form2->show();
    Form1->MenuItem2->trigger();
    QVERIFY(Form2->EmptyTrashThread);
    QVERIFY(Form2->DeleteThread);
    // Both threads run and the exit state is already 2 within trigger.
    QCOMPARE(AppExitState.load(), 2);
    QTRY_VERIFY(!Form2->EmptyTrashThread);
    // The window stays after the Trash thread ends because the deletion thread is still running.
    QVERIFY(Form2->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!Form2->isVisible(), 15000);
    QVERIFY(!Form2->DeleteThread);
    TMyThread4::setLoginWaitMs(TMyThread4::DefaultLoginWaitMs);
    // Only n is left on the server. The Trash row is gone locally, the expired message stays in
    // the Inbox flagged with its copy kept, and the recent one is untouched.
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages().at(0).uid, QByteArray("n"));
    QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM EMAILS WHERE UIDL = '1 t'").toInt(), 0);
    QCOMPARE(Db::scalar(f.c(), "SELECT DELETED_FROM_SRVR FROM EMAILS WHERE UIDL = '2 e' AND FOLDER = 'Inbox' AND "
                               "MSGID IS NOT NULL")
                 .toInt(),
             1);
    QCOMPARE(Db::scalar(f.c(), "SELECT DELETED_FROM_SRVR FROM EMAILS WHERE UIDL = '3 n'").toInt(), 0);
}

void TestCallWindow::secondStartShowsTheMainWindow() {
    Fixture f;
    QVERIFY(!Form2->isVisible());
    bool answered = false;
    // The request runs on a separate thread, as a second start would, leaving the main event loop
    // free to answer it within the 5 s it waits.
    std::unique_ptr<QThread> second(QThread::create([&answered] { answered = SingleInstance::requestRestore(5000); }));
    second->start();
    QTRY_VERIFY(second->isFinished());
    QVERIFY(answered);
    QTRY_VERIFY(Form2->isVisible());
    QVERIFY(Form2->isMaximized());
}

void TestCallWindow::resumeFromSleepRestarts() {
    if (m_busAddress.isEmpty())
        QSKIP("dbus-daemon is not installed: no bus to play logind on");
    Fixture f;
    // The same named connection that owns the logind service name, so the signal comes from that
    // name.
    QDBusConnection logind = QDBusConnection::connectToBus(m_busAddress, "fake-logind");
    auto send = [&](bool sleeping) {
        QDBusMessage m =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        m << sleeping;
        QVERIFY(logind.send(m));
    };
    send(true); // going to sleep: nothing yet
    QTest::qWait(300);
    QCOMPARE(f.restarts, 0);
    QCOMPARE(AppExitState.load(), 0);
    send(false);
    // Waking triggers one restart through the Fixture's counter, and the exit state becomes 2.
    QTRY_COMPARE(f.restarts, 1);
    QCOMPARE(AppExitState.load(), 2);
}

void TestCallWindow::withoutATrayClosingTheMainWindowIsTheExit() {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("a tray is available here");
    Fixture f;
    // With no tray the main window is shown maximized.
    Form1->startWithoutTray();
    QVERIFY(Form2->isVisible());
    QVERIFY(Form2->isMaximized());
    // close() is refused, and the exit runs in its place.
    QVERIFY(!Form2->close());
    QTRY_COMPARE(Form1->Tag, 1);
    QTRY_VERIFY(!Form2->isVisible());
    QCOMPARE(AppExitState.load(), 2);
}

// QTEST_MAIN supplies main() and runs every private slot of TestCallWindow.
QTEST_MAIN(TestCallWindow)
#include "tst_callwindow.moc"
