// The incoming-call window against a fake main window, without the start-up: what each caller command, the
// modem notices and the tray Exit ask of the main window, and that nothing is asked of a main window that is
// gone.

#include "fakemainwindow.h"
#include "testdb.h"

#include "app/localization.h"
#include "calls/melvaro_main.h"
#include "calls/wcall.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Builds a call at a fixed moment with its label text already set; callers pass key 0 with an
// empty name for a number that matches no contact, and 7 otherwise, which is the code the expected
// openContactEditor and locateContact requests carry.
RecordedCall call(const QString &number, const QString &name, qint64 key) {
    RecordedCall c;
    c.number = number;
    c.at = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    c.dateText = QStringLiteral("14/12/2026, 09:05");
    c.contactName = name;
    c.contactCode = key;
    return c;
}

// Gives the tray Exit one message to clean up: a POP3 account whose details delete messages after
// one day, and a message three days old that is still on the server, so trayExit expects its UIDL
// among the fake main window's queued deletions.
void addExpiredMessage(const QString &connection, const QString &uidl) {
    const qint64 account =
        Db::insertReturning(connection, "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE, DEFLT) VALUES ('acc', 'POP3', "
                                        "'0') RETURNING AA")
            .toLongLong();
    Db::exec(connection, "INSERT INTO MAIL_ACC_DET (AA, DEL_AFTER_DAYS) VALUES (:AA, 1)", {{"AA", account}});
    Db::exec(connection,
             "INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, IMEROM, DELETED_FROM_SRVR, FOLDER) VALUES (:A, :U, :M, :T, 0, "
             "'Inbox')",
             {{"A", account},
              {"U", uidl},
              {"M", "<" + uidl + "@example.org>"},
              {"T", QDateTime::currentDateTime().addDays(-3)}});
}

} // namespace

class TestCallCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callerCommands_data();
    void callerCommands();
    void modemNotices();
    void trayExit_data();
    void trayExit();
    void noMainWindowNoRequest();

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FakeMainWindow> m_main;
    std::unique_ptr<TForm1> m_window;
};

// Each test gets a fresh database, a fake main window opened on it that records what it is asked,
// and a new call window; AppExitState is global, so it is reset here and again in cleanup.
void TestCallCommands::init() {
    AppExitState = 0;
    m_db = std::make_unique<TestDb>();
    m_main = std::make_unique<FakeMainWindow>(m_db->path());
    m_window = std::make_unique<TForm1>();
}

// Teardown runs in reverse of init: the call window goes before the main window it asks things of,
// and the database goes last.
void TestCallCommands::cleanup() {
    m_window.reset();
    m_main.reset();
    m_db.reset();
    AppExitState = 0;
}

// One row per caller button: button is 1 to 3 for SpeedButton1 to SpeedButton3, found is whether
// the fake main window locates the contact, requests is what it must record in order, and prompts
// is how many questions the script must see.
void TestCallCommands::callerCommands_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("prompts");
    QTest::newRow("create-for-an-unknown-number")
        << 1 << "" << true << QStringList{"openNewContactEditor 6912345678"} << 0;
    // The question comes first; the script answers Yes.
    QTest::newRow("create-for-a-known-caller")
        << 1 << "Maria" << true << QStringList{"openNewContactEditor 6912345678"} << 1;
    QTest::newRow("view-the-caller") << 2 << "Maria" << true << QStringList{"openContactEditor 7"} << 0;
    QTest::newRow("appointment-for-the-caller")
        << 3 << "Maria" << true << QStringList{"locateContact 7", "newAppointmentForCurrentContact"} << 0;
    // When the contact is no longer found, locating it is the only request and one question is
    // shown instead of opening the appointment.
    QTest::newRow("appointment-for-a-caller-since-deleted")
        << 3 << "Maria" << false << QStringList{"locateContact 7"} << 1;
}

void TestCallCommands::callerCommands() {
    QFETCH(int, button);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QStringList, requests);
    QFETCH(int, prompts);
    // The script records every question asked while it lives, so asked() counts only the prompts
    // of this click.
    Prompts::Script script;
    m_main->contactFound = found;
    m_window->fillCallLabels(call("6912345678", name, name.isEmpty() ? 0 : 7));
    // Indexed with button - 1 because the data rows number the buttons from 1.
    QToolButton *const buttons[] = {m_window->SpeedButton1, m_window->SpeedButton2, m_window->SpeedButton3};
    QTest::mouseClick(buttons[button - 1], Qt::LeftButton);
    QCOMPARE(m_main->requests, requests);
    QCOMPARE(script.asked().size(), prompts);
}

void TestCallCommands::modemNotices() {
    using L10n::Key;
    // The description stored here is what each notice appends after the state word; every expected
    // request is the state, that description and the localized hint joined with no separator.
    QVERIFY(AppSettings().setValue(SettingsKeys::MODEMDESC, "USB Modem"));
    m_window->showModemConnected("USB Modem");
    m_window->ShowModemDisconnected();
    // The disconnection also brings the main window up, where the picture is seen.
    QCOMPARE(
        m_main->requests,
        (QStringList{"showModemState connected USB Modem" + L10n::str(Key::tmythread1_form2image6hint),
                     "showModemState disconnected USB Modem" + L10n::str(Key::form1_form2image6hint), "showFrame"}));
}

void TestCallCommands::trayExit_data() {
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("threadRuns");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("nothing-to-clean-up") << false << false << QStringList{"closeFrame"};
    // The deletion thread's end closes the main window.
    QTest::newRow("expired-messages") << true << true << QStringList{"queueServerDeletions 2"};
    QTest::newRow("expired-messages-no-thread") << true << false << QStringList{"queueServerDeletions 2", "closeFrame"};
}

void TestCallCommands::trayExit() {
    QFETCH(bool, expired);
    QFETCH(bool, threadRuns);
    QFETCH(QStringList, requests);
    if (expired)
        addExpiredMessage(m_db->connectionName(), "uidl-1");
    m_main->deletionThreadRuns = threadRuns;
    // Exit sets Tag to 1 and AppExitState to 2; with expired messages it queues their deletion,
    // and the main window is closed here only when no deletion thread runs to close it.
    m_window->MenuItem2Click();
    QCOMPARE(m_window->Tag, 1);
    QCOMPARE(AppExitState, 2);
    QCOMPARE(m_main->requests, requests);
    // last() holds the UIDL that addExpiredMessage stored.
    if (expired)
        QCOMPARE(m_main->queuedDeletions.last(), QStringLiteral("uidl-1"));
}

void TestCallCommands::noMainWindowNoRequest() {
    // The main window is destroyed first, so mainWindow() is null; every command below must then
    // run without asking anything of it, and Exit still sets Tag.
    Prompts::Script script;
    m_main.reset();
    QVERIFY(!mainWindow());
    m_window->fillCallLabels(call("6912345678", "Maria", 7));
    for (QToolButton *b : {m_window->SpeedButton2, m_window->SpeedButton3})
        QTest::mouseClick(b, Qt::LeftButton);
    m_window->ShowModemDisconnected();
    m_window->MenuItem3Click();
    m_window->MenuItem2Click();
    QCOMPARE(m_window->Tag, 1);
}

QTEST_MAIN(TestCallCommands)
#include "tst_callcommands.moc"
