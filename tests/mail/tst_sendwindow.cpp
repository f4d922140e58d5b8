// The main window's side of sending: the thread made at start-up when the first account asks for it, the mail
// timer's tick that resumes it through the default account, the send entry for another account, the status
// panel, and the message list of Outgoing read again after each message sent.
#include "accountsamples.h"
#include "fakesmtpserver.h"
#include "testca.h"

#include "app/addr.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/mailfolders.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/sendmailmsg.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QTest>

class tst_SendWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool waitsForNextRun() {
        auto *thread = qobject_cast<TMyThread3 *>(Form2->SendMailThread);
        return thread && thread->isSuspended() && !thread->runUnderWay();
    }
    static qint64 account(const TestDb &db, const QString &name, quint16 port, bool startupSend) {
        MailAccount a = peerAccount(name);
        a.email = QStringLiteral("anna@x.test");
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
};

QTEST_MAIN(tst_SendWindow)
#include "tst_sendwindow.moc"
