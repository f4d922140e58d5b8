// The main window's check commands against Dovecot and scripted POP3 servers on loopback: "Check/Send mail"
// fetching into the Inbox, the progress panel's texts, the account entries of its menu checking one account only by its
// key, a command during a run changing nothing, "Stop receiving", the mail timer's Tag, and the notice without an
// account.
#include "accountsamples.h"
#include "dovecotpeer.h"
#include "fakepop3server.h"
#include "loopbackserver.h"
#include "testca.h"

#include "app/addr.h"
#include "app/gradbutton.h"
#include "app/localization.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "mail/mailpage.h"
#include "mail/mailpageprogress.h"
#include "platform/prompts.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a minimal message with CRLF line ends, a fixed sender and date, and the body "body". Only
// the Subject varies, so tests can tell stored messages apart by subject.
QByteArray message(const QByteArray &subject) {
    return "From: a@example.org\r\nSubject: " + subject + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
}

qint64 addAccount(const QString &c, const QString &name, const FakePop3Server &server) {
    MailAccount account = peerAccount(name);
    account.pop3Server = QStringLiteral("127.0.0.1");
    account.pop3Port = QString::number(server.port());
    return storeAccount(c, account);
}

// Returns true only when the receive thread exists as a TMyThread2, is suspended and has no run
// under way, which is the state once a run has ended. qobject_cast yields null for a null or other
// thread, so the result is then false. Tests poll this with QTRY to wait for a run's end.
bool waitsForNextRun() {
    auto *thread = qobject_cast<TMyThread2 *>(Form2->ReceiveMailThread);
    return thread && thread->isSuspended() && !thread->runUnderWay();
}

// Reads the first column of the query's result as an int; a null result reads as 0.
int countOf(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

} // namespace

// Each slot builds its own TestDb and startup windows and destroys the windows before it returns,
// so slots share no state through the global Form2.
class TestMailCheckWindow : public QObject {
    Q_OBJECT

private slots:
    // Over an empty database, each of the three commands gives the same notice, and no thread is
    // created. Timer4Tag stays 0, which timerTagKeepsTheOtherThread compares with the 1 or 2 a run
    // sets.
    void noAccountGivesTheNotice() {
        TestDb db;
        createStartupWindows();
        Prompts::Script prompts;
        // The button is enabled first because QAbstractButton::click does nothing on a disabled
        // button, and then no notice would be counted.
        Form2->mailPage->GradButton21->setEnabled(true);
        Form2->mailPage->GradButton21->click();
        Form2->MenuItem92Click();
        Form2->MenuItem93Click();
        QCOMPARE(prompts.texts(),
                 QStringList(
                     3, QStringLiteral("There are no mail accounts! Create one first: Settings-->E-mail accounts.")));
        QVERIFY(!Form2->ReceiveMailThread);
        QVERIFY(!Form2->SendMailThread);
        QCOMPARE(Form2->Timer4Tag, 0);
        destroyStartupWindows();
    }

    void checkFetchesWithTheProgressShown() {
        FakePop3Server server;
        QVERIFY(server.start({}));
        server.setMessages({{message("one"), "u1"}, {message("two"), "u2"}});
        // The semaphore starts at zero, so the callback for the first RETR 2 blocks until the test
        // releases it. The run stays halfway, with one message received and one pending.
        QSemaphore held;
        // The second message waits until the test has looked at the panel.
        server.addRule(
            {.command = "RETR 2", .action = FakePop3Server::Rule::Notify, .occurrence = 1, .notify = [&held] {
                 held.acquire();
             }});
        TestDb db;
        addAccount(db.connectionName(), QStringLiteral("Home"), server);
        createStartupWindows();

        Form2->mailPage->GradButton21->click();
        QVERIFY(Form2->ReceiveMailThread);
        // With only a receiving thread started, the tag is 1; with a sending thread already
        // present it becomes 2.
        QCOMPARE(Form2->Timer4Tag, 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1, 10000);
        // While the run is held the panel shows the receiving progress, sending's part hidden.
        MailProgressPanel *panel = Form2->Panel6;
        // Either message may be the one in progress when the label is read, so both 1 and 2 are
        // accepted, with a percentage of one to three digits, e.g. "Receiving 2 from 2: 50%".
        const QRegularExpression progress(QStringLiteral("^Receiving [12] from 2: \\d{1,3}%$"));
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(panel->Label35->text()).hasMatch(), 10000);
        QVERIFY(!panel->isHidden());
        QVERIFY(!panel->ProgressBar2->isHidden());
        QVERIFY(panel->Label34->isHidden());
        // A command while the run goes on changes nothing.
        const int connections = server.connectionCount();
        Form2->MenuItem91Click();
        Form2->mailPage->GradButton21->click();
        // Release must come before the wait; otherwise RETR 2 never completes and waitsForNextRun
        // times out.
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 30000);
        QCOMPARE(server.connectionCount(), connections);
        QCOMPARE(countOf(db.connectionName(), "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Inbox'"), 2);
        // QTRY because the panel is hidden once the thread reports the end of the run, not at the
        // moment the wait above succeeds.
        QTRY_VERIFY(panel->isHidden());
        QVERIFY(panel->Label35->isHidden());
        destroyStartupWindows();
    }

    // Skipped when no Dovecot peer can start. Its CA is trusted so the TLS session on the POP3S
    // port is accepted, and the timeout is longer than for the fake servers.
    void checkAgainstDovecot() {
        DovecotPeer dovecot;
        if (!dovecot.start())
            QSKIP(qPrintable(dovecot.error()));
        TestCa::trust(dovecot.caFile());
        QVERIFY(dovecot.deliver(message("from dovecot 1")));
        QVERIFY(dovecot.deliver(message("from dovecot 2")));
        TestDb db;
        const QString c = db.connectionName();
        MailAccount account = peerAccount(QStringLiteral("Dovecot"));
        account.pop3Port = QString::number(dovecot.pop3sPort());
        account.pop3Ssl = true;
        storeAccount(c, account);
        createStartupWindows();
        Form2->mailPage->GradButton21->click();
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QCOMPARE(countOf(c, "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Inbox'"), 2);
        destroyStartupWindows();
    }

    // A check whose server cannot be reached: the status bar says so in the language of the moment and keeps
    // saying it after the run has ended, until the next run.
    void failedCheckStaysInTheStatus_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("el") << "el";
        QTest::newRow("ru") << "ru";
    }
    void failedCheckStaysInTheStatus() {
        QFETCH(QString, language);
        TestDb db;
        MailAccount account = peerAccount(QStringLiteral("Home"));
        // A free loopback port has nothing listening, so the connection is refused and the
        // localized "refused" text is expected.
        const quint16 port = freeLoopbackPort();
        account.pop3Port = QString::number(port);
        storeAccount(db.connectionName(), account);
        createStartupWindows();
        // The language is loaded after the windows exist, so the status text follows the language
        // at the time of the run. The scope guard restores English even when a check fails and the
        // slot returns early.
        QVERIFY(L10n::loadLanguage(language));
        const auto english = qScopeGuard([] { L10n::resetToEnglish(); });
        QLabel *status = Form2->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
        QVERIFY(Form2->CheckMail(0));
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        // Only the failure part is localized; the "Checking the" prefix stays English. For port
        // 40000 in "en" the text is that prefix followed by mailfailurerefused, filled with
        // localhost and 40000.
        const QString expected = QStringLiteral("Checking the \"Home\": ") +
                                 L10n::str(L10n::Key::mailfailurerefused).arg(QStringLiteral("localhost")).arg(port);
        QTRY_COMPARE(status->text(), expected);
        QTest::qWait(300); // nothing empties it after the run
        QCOMPARE(status->text(), expected);
        // At the window's smallest size the status label must still be wide enough for its whole
        // text in each language.
        Form2->resize(Form2->minimumSize());
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY(status->contentsRect().width() >= status->fontMetrics().horizontalAdvance(status->text()));
        // A screenshot of the status bar is saved only when MELVARO_SHOTS names a folder.
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            Form2->statusBar()->grab().save(dir + QStringLiteral("/check_status_") + language + QStringLiteral(".png"));
        destroyStartupWindows();
    }

    // Uses a panel on its own, without the main window, to check its texts directly.
    void progressPanelTexts() {
        MailProgressPanel panel;
        panel.showReceive();
        panel.showSend();
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.Label35->text(), QStringLiteral("Receiving:"));
        QCOMPARE(panel.Label34->text(), QStringLiteral("Sending:"));
        // updateReceive(2, 5, 40) gives "Receiving 2 from 5: 40%" and sets the bar to 40.
        panel.updateReceive(2, 5, 40);
        QCOMPARE(panel.Label35->text(), QStringLiteral("Receiving 2 from 5: 40%"));
        QCOMPARE(panel.ProgressBar2->value(), 40);
        panel.updateSend(1, 3, 100);
        QCOMPARE(panel.Label34->text(), QStringLiteral("Sending 1 from 3: 100%"));
        // Hiding either hides the whole panel, the other run's part included; the next show brings it back.
        panel.hideReceive();
        QVERIFY(panel.isHidden());
        QVERIFY(panel.Label35->isHidden());
        // isHidden reads the widget's own flag: Label34 is not hidden itself, only invisible
        // through its hidden parent.
        QVERIFY(!panel.Label34->isHidden());
        panel.showReceive();
        QVERIFY(!panel.isHidden());
        // A new showReceive starts the bar again at 0 rather than at the earlier 40.
        QCOMPARE(panel.ProgressBar2->value(), 0);
    }

    void accountEntryChecksThatAccountOnly() {
        FakePop3Server first, second;
        QVERIFY(first.start({}));
        QVERIFY(second.start({}));
        first.setMessages({{message("first's"), "f1"}});
        second.setMessages({{message("second's"), "s1"}});
        TestDb db;
        // Two accounts of one name: the entry's key tells them apart.
        addAccount(db.connectionName(), QStringLiteral("Same & name"), first);
        addAccount(db.connectionName(), QStringLiteral("Same & name"), second);
        createStartupWindows();
        MailPage *page = Form2->mailPage;
        // The account entries are built when the menu is about to show, so the signal is emitted
        // directly without opening the menu.
        emit page->PopupMenu14->aboutToShow();
        QCOMPARE(page->MenuItem94->actions().size(), 2);
        QCOMPARE(page->MenuItem95->actions().size(), 2);
        // This entry checks the second account only: the first server gets no connection, and the
        // one stored message is the second server's.
        QAction *entry = page->MenuItem94->findChild<QAction *>(QStringLiteral("account1_check"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Same && name"));
        QVERIFY(page->MenuItem95->findChild<QAction *>(QStringLiteral("account0_send")));
        entry->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 30000);
        QCOMPARE(first.connectionCount(), 0);
        QCOMPARE(second.connectionCount(), 1);
        QCOMPARE(Db::scalar(db.connectionName(), "SELECT SUBJECT FROM EMAILS").toString(), QStringLiteral("second's"));
        // Opening again lists the accounts again, not twice.
        emit page->PopupMenu14->aboutToShow();
        QCOMPARE(page->MenuItem94->actions().size(), 2);
        destroyStartupWindows();
    }

    void stopReceivingEndsAfterTheAccountAtHand() {
        FakePop3Server first, second;
        QVERIFY(first.start({}));
        QVERIFY(second.start({}));
        first.setMessages({{message("one"), "f1"}});
        second.setMessages({{message("two"), "s1"}});
        QSemaphore held;
        // Holding RETR 1 on the first server keeps the run inside the first account while the stop
        // is requested.
        first.addRule({.command = "RETR 1", .action = FakePop3Server::Rule::Notify, .occurrence = 1, .notify = [&held] {
                           held.acquire();
                       }});
        TestDb db;
        addAccount(db.connectionName(), QStringLiteral("First"), first);
        addAccount(db.connectionName(), QStringLiteral("Second"), second);
        createStartupWindows();
        Form2->MenuItem91Click();
        QTRY_COMPARE_WITH_TIMEOUT(first.connectionCount(), 1, 10000);
        Form2->Panel6->SpeedButton14->click();
        // The stop flag is set at once by the click, while the first account's transfer is still
        // held.
        QVERIFY(qobject_cast<TMyThread2 *>(Form2->ReceiveMailThread)->stopRequested());
        held.release();
        // After release the first account finishes and the run ends; the second server never sees
        // a connection.
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 30000);
        QCOMPARE(second.connectionCount(), 0);
        destroyStartupWindows();
    }

    void timerTagKeepsTheOtherThread() {
        FakePop3Server server;
        QVERIFY(server.start({}));
        TestDb db;
        addAccount(db.connectionName(), QStringLiteral("Home"), server);
        createStartupWindows();
        // A sending thread exists already: a new receiving thread leaves both resumed.
        QThread sending;
        // Putting a local QThread into SendMailThread makes a sending thread exist, so starting
        // reception sets the tag to 2 instead of 1.
        Form2->SendMailThread = &sending;
        Form2->MenuItem91Click();
        QCOMPARE(Form2->Timer4Tag, 2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 30000);
        // Cleared before the local QThread is destroyed at the end of the slot, so Form2 holds no
        // pointer to it.
        Form2->SendMailThread = nullptr;
        destroyStartupWindows();
    }
};

// QTEST_MAIN creates the application and runs the slots in declaration order, each _data slot
// feeding rows to the slot of the same name.
QTEST_MAIN(TestMailCheckWindow)
#include "tst_mailcheckwindow.moc"
