// The main window's side of deleting messages on their server, against Dovecot: the e-mail page's delete inside
// the Trash and its "Empty Trash" reach the server-deletion thread, which deletes the messages in the mailbox and
// then the blanked rows; a message outside the Trash stays on the server and in its folder.
#include "accountsamples.h"
#include "dovecotpeer.h"
#include "dovecotsession.h"
#include "mailsamples.h"
#include "testca.h"

#include "app/addr.h"
#include "data/database.h"
#include "mail/delemails.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/pop3client.h"
#include "mail/uidlkeys.h"
#include "platform/prompts.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

QByteArray message(int i) {
    return "From: Ann <ann@example.org>\r\nTo: alice@example.org\r\nSubject: message " + QByteArray::number(i) +
           "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
}

int countOf(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

} // namespace

class tst_DeleteWindow : public QObject {
    Q_OBJECT

    DovecotPeer m_dovecot;

    // The mailbox's keys as the server lists them now.
    QStringList keysOnTheServer() {
        QList<QByteArray> lines;
        if (!DovecotSession::run(m_dovecot, m_dovecot.user(), m_dovecot.password(),
                                 [&](Pop3Client &client) { (void)client.uidl(&lines); }))
            return {QStringLiteral("no login")};
        return DovecotSession::keysOf(lines);
    }
    QStringList uniqueIdsOnTheServer() {
        QStringList ids;
        for (const QString &key : keysOnTheServer())
            ids << UidlKeys::uniqueIdOfKey(key);
        return ids;
    }

    static void focus(int row) {
        QItemSelectionModel *selection = Form2->mailPage->VirtualStringTree1->selectionModel();
        selection->setCurrentIndex(Form2->mailPage->messages->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.error()));
        TestCa::trust(m_dovecot.caFile());
        TMyThread4::setLoginWaitMs(0);
    }

    // Two received messages in the Trash and one in the Inbox of an account that deletes on its server after the
    // Trash: a delete of the first Trash message, then "Empty Trash", leave the server with the Inbox's message only.
    void trashDeletesReachTheServer() {
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_dovecot.deliver(message(i)));
        const QStringList keys = keysOnTheServer();
        QCOMPARE(keys.size(), 3);
        const QStringList onServer = uniqueIdsOnTheServer();

        TestDb db;
        const QString c = db.connectionName();
        MailAccount account = peerAccount(QStringLiteral("Dovecot"));
        account.pop3Port = QString::number(m_dovecot.pop3sPort());
        account.pop3Ssl = true;
        account.delAfterTrashDel = true;
        const qint64 aa = storeAccount(c, account);
        QList<qint64> rows;
        for (int i = 0; i < 3; ++i)
            rows << MailSamples::addMessage(c, {.folder = i < 2 ? QStringLiteral("Trash") : QStringLiteral("Inbox"),
                                                .subject = QStringLiteral("message %1").arg(i),
                                                .uidl = keys[i],
                                                .date = QDateTime(QDate(2024, 1, 1), QTime(10, i))});
        // As the receiving thread stores them.
        Db::exec(c, "UPDATE EMAILS SET ACC_AA = :A, DELETED_FROM_SRVR = 0", {{"A", aa}});

        createStartupWindows();
        MailPage *page = Form2->mailPage;
        page->TreeView1->setCurrentItem(FolderTree::findNode(page->TreeView1, QStringLiteral("Trash")));
        QTRY_COMPARE(page->messages->rowCount(), 2);
        const int first = page->messages->entry(0).MsgKey == rows[0] ? 0 : 1;
        focus(first);
        page->SpeedButton9->click();
        QCOMPARE(page->messages->rowCount(), 1);
        QVERIFY(Form2->DeleteThread);
        QTRY_VERIFY_WITH_TIMEOUT(!Form2->DeleteThread, 30000);
        QCOMPARE(uniqueIdsOnTheServer(), onServer.mid(1));
        QCOMPARE(countOf(c, "SELECT COUNT(*) FROM EMAILS"), 2); // the blanked row went once the server had deleted
        QCOMPARE(Form2->StatusPanel0->text(), QStringLiteral("Logged out"));

        // The second message's number went down by one meanwhile: it is found by its unique id.
        Prompts::Script prompts;
        prompts.answer(true);
        page->MenuItem37->trigger();
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(page->messages->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Form2->EmptyTrashThread && !Form2->DeleteThread, 30000);
        QCOMPARE(uniqueIdsOnTheServer(), onServer.mid(2));
        QCOMPARE(countOf(c, "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Trash'"), 0);
        QCOMPARE(Db::scalar(c, "SELECT SUBJECT FROM EMAILS WHERE FOLDER = 'Inbox'").toString(),
                 QStringLiteral("message 2"));
        QVERIFY(!Form2->DelemailsList);
        destroyStartupWindows();
    }
};

QTEST_MAIN(tst_DeleteWindow)
#include "tst_deletewindow.moc"
