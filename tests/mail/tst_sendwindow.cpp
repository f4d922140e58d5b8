// The main window's side of sending: the thread made at start-up when the first account asks for it, the mail
// timer's tick that resumes it through the default account, the send entry for another account, the status
// panel, the message list of Outgoing read again after each message sent, a refused message named in the status,
// and the send commands with the progress panel.
#include "accountsamples.h"
#include "fakepop3server.h"
#include "fakesmtpserver.h"
#include "loopbackserver.h"
#include "testca.h"
#include "trustedsink.h"

#include "app/addr.h"
#include "app/localization.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/mailpageprogress.h"
#include "mail/messagelistmodel.h"
#include "mail/sendmailmsg.h"
#include "platform/workpause.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>

class tst_SendWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool waitsForNextRun() {
        auto *thread = qobject_cast<TMyThread3 *>(Form2->SendMailThread);
        return thread && thread->isSuspended() && !thread->runUnderWay();
    }
    static bool receiverWaits() {
        auto *thread = qobject_cast<TMyThread2 *>(Form2->ReceiveMailThread);
        return thread && thread->isSuspended() && !thread->runUnderWay();
    }
    static qint64 account(const TestDb &db, const QString &name, quint16 port, bool startupSend,
                          quint16 pop3Port = 110) {
        MailAccount a = peerAccount(name);
        a.email = QStringLiteral("anna@x.test");
        a.pop3Port = QString::number(pop3Port);
        a.smtpPort = QString::number(port);
        a.startupSend = startupSend;
        return storeAccount(db.connectionName(), a);
    }
    static void queue(const TestDb &db, const QString &to) {
        Db::exec(
            db.connectionName(),
            QStringLiteral("INSERT INTO EMAILS (ACC_AA, MSGID, SENDER, TO_RCVRS, SUBJECT, IMEROM, MSGTEXTPART, "
                           "ISREAD, PRIORITY, FOLDER) VALUES (1, :ID, 'Anna <anna@x.test>', :TO, 'Hello', "
                           "CURRENT_TIMESTAMP, 'text', '1', 'MP_normal', :F)"),
            {{"ID", to + QStringLiteral(".id@pc")}, {"TO", to}, {"F", MailFolders::fixedName(MailFolders::Outgoing)}});
    }
    static int rcpts(const FakeSmtpServer &server) {
        int n = 0;
        for (const QByteArray &c : server.commands())
            n += c.startsWith("RCPT TO");
        return n;
    }

private slots:
    void startupSendTimerAndEntry() {
        TestCa ca(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(ca.ok(), qPrintable(ca.error()));
        FakeSmtpServer home, work;
        const FakeSmtpServer::Options options = ca.peerOptions<FakeSmtpServer>();
        QVERIFY(home.start(options));
        QVERIFY(work.start(options));

        TestDb db;
        const qint64 homeAa = account(db, QStringLiteral("Home"), home.port(), true);
        AccountStore::makeDefault(db.connectionName(), homeAa);
        const qint64 workAa = account(db, QStringLiteral("Work"), work.port(), false);
        queue(db, QStringLiteral("first@y.test"));

        createStartupWindows();
        QCOMPARE(Form2->Timer4Tag, 3);
        QVERIFY(Form2->SendMailThread);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QCOMPARE(rcpts(home), 1);
        QCOMPARE(Db::scalar(db.connectionName(), QStringLiteral("SELECT FOLDER FROM EMAILS")).toString(),
                 MailFolders::fixedName(MailFolders::Sent));
        QTRY_COMPARE(Form2->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(), QString());

        // With Outgoing shown, each message sent leaves the list.
        MailPage *page = Form2->mailPage;
        page->TreeView1->setCurrentItem(
            TForm2::FindFolderNode(page->TreeView1, MailFolders::fixedName(MailFolders::Outgoing)));
        queue(db, QStringLiteral("second@y.test"));
        queue(db, QStringLiteral("third@y.test"));
        Form2->ReloadMessageList();
        QCOMPARE(page->messages->rowCount(), 2);

        // The tick resumes the waiting thread through the default account, also after a run for another one.
        QCOMPARE(Form2->SendMail(workAa), MailRunStart::Resumed);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QCOMPARE(rcpts(work), 2);
        QCOMPARE(page->messages->rowCount(), 0);
        queue(db, QStringLiteral("fourth@y.test"));
        Form2->Timer4StartTimer();
        QTRY_COMPARE_WITH_TIMEOUT(rcpts(home), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QCOMPARE(rcpts(work), 2);

        destroyStartupWindows();
    }

    // A message the server refuses, or a server nothing answers at: the status bar names the message and the
    // server's reply, or says what happened to the connection, in the language of the moment, and keeps saying so
    // after the run has ended, until the next run.
    void failedSendStaysInTheStatus_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("refused"); // else nothing listens on the server's port
        for (const char *language : {"en", "el", "ru"}) {
            QTest::addRow("refused-%s", language) << language << true;
            QTest::addRow("unreachable-%s", language) << language << false;
        }
    }
    void failedSendStaysInTheStatus() {
        QFETCH(QString, language);
        QFETCH(bool, refused);
        TestCa ca(m_dir.filePath(QStringLiteral("ca-") + language));
        QVERIFY2(ca.ok(), qPrintable(ca.error()));
        FakeSmtpServer server;
        QVERIFY(server.start(ca.peerOptions<FakeSmtpServer>()));
        server.addRule({".", FakeSmtpServer::Rule::Reply, "552 5.3.4 Message size exceeds fixed limit\r\n"});
        const quint16 port = refused ? server.port() : freeLoopbackPort();
        TestDb db;
        const qint64 aa = account(db, QStringLiteral("Home"), port, false);
        AccountStore::makeDefault(db.connectionName(), aa);
        createStartupWindows();
        QVERIFY(L10n::loadLanguage(language));
        const auto english = qScopeGuard([] { L10n::resetToEnglish(); });
        queue(db, QStringLiteral("first@y.test")); // in Outgoing by the name of the moment
        QLabel *status = Form2->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
        QCOMPARE(Form2->SendMail(aa), MailRunStart::Created);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        const QString expected =
            QStringLiteral("Sending with \"Home\": ") +
            (refused ? L10n::str(L10n::Key::sendmailrefusedstatus)
                           .arg(QStringLiteral("Hello"), QStringLiteral("552 5.3.4 Message size exceeds fixed limit"))
                     : L10n::str(L10n::Key::mailfailurerefused).arg(QStringLiteral("localhost")).arg(port));
        QTRY_COMPARE(status->text(), expected);
        QTest::qWait(300); // nothing empties it after the run
        QCOMPARE(status->text(), expected);
        QCOMPARE(Db::scalar(db.connectionName(), QStringLiteral("SELECT FOLDER FROM EMAILS")).toString(),
                 MailFolders::fixedName(MailFolders::Outgoing));
        // Read whole in the window at its smallest.
        Form2->resize(Form2->minimumSize());
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY(status->contentsRect().width() >= status->fontMetrics().horizontalAdvance(status->text()));
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            Form2->statusBar()->grab().save(dir + QStringLiteral("/send_status_") +
                                            QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        destroyStartupWindows();
    }

    // The send commands through the real server: "Send all with default account" makes the thread, which the
    // timer then resumes, shows the run's progress (held by a backup's pause after the first message) and
    // hides it at the end, the rows moved to Sent; a command during the run changes nothing; an entry of "Send
    // all messages with:" sends through its account; "Check all accounts and Send all" has both resumed.
    void sendCommands() {
        TrustedSmtpSink sink;
        const QString failure = sink.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        FakeSmtpServer work;
        QVERIFY(work.start(sink.ca().peerOptions<FakeSmtpServer>()));
        FakePop3Server pop3;
        QVERIFY(pop3.start({}));

        TestDb db;
        const qint64 homeAa = account(db, QStringLiteral("Home"), sink.smtpPort(), false, pop3.port());
        account(db, QStringLiteral("Work"), work.port(), false, pop3.port());
        AccountStore::makeDefault(db.connectionName(), homeAa);
        queue(db, QStringLiteral("first@y.test"));
        queue(db, QStringLiteral("second@y.test"));
        createStartupWindows();
        QCOMPARE(Form2->Timer4Tag, 0);
        MailPage *page = Form2->mailPage;
        MailProgressPanel *panel = Form2->Panel6;
        const auto sendWithWork = [page] {
            emit page->PopupMenu14->aboutToShow();
            page->MenuItem95->findChild<QAction *>(QStringLiteral("account1_send"))->trigger();
        };
        {
            const WorkPause::Pause backup;
            Form2->MenuItem93Click();
            QCOMPARE(Form2->Timer4Tag, 3);
            QTRY_COMPARE_WITH_TIMEOUT(panel->Label34->text(), QStringLiteral("Sending 1 from 2: 100%"), 30000);
            QVERIFY(!panel->isHidden());
            QCOMPARE(panel->ProgressBar1->value(), 100);
            QVERIFY(panel->Label35->isHidden());
            Form2->MenuItem93Click();
            sendWithWork();
        }
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QTRY_VERIFY(panel->isHidden());
        QCOMPARE(sink.deliveries().size(), 2);
        QCOMPARE(rcpts(work), 0);
        QCOMPARE(Db::scalar(db.connectionName(), QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE FOLDER = :F"),
                            {{"F", MailFolders::fixedName(MailFolders::Sent)}})
                     .toInt(),
                 2);

        queue(db, QStringLiteral("third@y.test"));
        sendWithWork();
        QTRY_COMPARE_WITH_TIMEOUT(rcpts(work), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        QCOMPARE(sink.deliveries().size(), 2);
        QCOMPARE(Form2->Timer4Tag, 3);

        Form2->MenuItem92Click();
        QVERIFY(Form2->ReceiveMailThread);
        QCOMPARE(Form2->Timer4Tag, 2);
        QTRY_VERIFY_WITH_TIMEOUT(pop3.connectionCount() == 2 && receiverWaits(), 60000);
        destroyStartupWindows();
    }
};

QTEST_MAIN(tst_SendWindow)
#include "tst_sendwindow.moc"
