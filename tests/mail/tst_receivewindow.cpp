// The main window's side of receiving: the thread made at start-up when the first account asks for it, the
// mail timer's tick that resumes it, the status panel, and the new-mail sound.
#include "accountsamples.h"
#include "fakepop3server.h"
#include "testca.h"

#include "app/addr.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "platform/paths.h"
#include "platform/soundplayer.h"

#include "startupwindows.h"
#include "testdb.h"

#include <QLabel>
#include <QTest>

namespace {

// Records each path it is asked to play instead of making a sound, so the test can check which
// file the new-mail notice chose and how many times it was played.
struct RecordingPlayer : SoundPlayer {
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// The header block ends at the blank CR LF line and the body is one line, so only the subject
// differs between messages.
QByteArray message(const QByteArray &subject) {
    return "From: a@example.org\r\nSubject: " + subject + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
}

} // namespace

class tst_ReceiveWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // This is the state in which a tick or a check command should resume the thread. qobject_cast
    // yields null both when no thread exists and when the pointer holds another type.
    static bool waitsForNextRun() {
        auto *thread = qobject_cast<TMyThread2 *>(Form2->ReceiveMailThread);
        return thread && thread->isSuspended() && !thread->runUnderWay();
    }

private slots:
    void startupCheckAndTimer() {
        TestCa ca(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(ca.ok(), qPrintable(ca.error()));
        // The fake POP3 server uses implicit TLS, so its CA must be trusted before the receiving
        // thread connects.
        TestCa::trust(ca.caFile());
        FakePop3Server server;
        QVERIFY(server.start(ca.peerOptions<FakePop3Server>(FakePop3Server::Tls::Implicit)));
        server.setMessages({{message("at start-up"), "u1"}});

        TestDb db;
        MailAccount account = peerAccount(QStringLiteral("Home"));
        account.pop3Port = QString::number(server.port());
        account.pop3Ssl = true;
        // startupCheck makes createStartupWindows create the receiving thread for this account.
        account.startupCheck = true;
        const qint64 aa = storeAccount(db.connectionName(), account);

        RecordingPlayer player;
        Sound::setPlayer(&player);
        createStartupWindows();
        // Right after start-up the mail timer is already running with tag 1, and the thread exists
        // before any tick.
        QCOMPARE(Form2->Timer4Tag, 1);
        QVERIFY(Form2->Timer4->isActive());
        QVERIFY(Form2->ReceiveMailThread);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        // The sound played once the message is stored is notify.wav, looked up in the program's
        // directory.
        QTRY_COMPARE(player.played, QStringList{Paths::programFile(QStringLiteral("notify.wav"))});
        QCOMPARE(Db::scalar(db.connectionName(), QStringLiteral("SELECT SUBJECT FROM EMAILS")).toString(),
                 QStringLiteral("at start-up"));
        // When the run has finished, the status panel is empty again.
        QTRY_COMPARE(Form2->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(), QString());

        // The tick resumes the waiting thread: the same request (every account) again.
        server.setMessages({{message("at start-up"), "u1"}, {message("a minute later"), "u2"}});
        // The timer's handler is called directly instead of waiting for the timer to fire.
        Form2->Timer4StartTimer();
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);
        // Two rows, not three: the message with UID u1, already stored, is not added a second
        // time.
        QCOMPARE(Db::scalar(db.connectionName(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")).toInt(), 2);
        // A check command resumes it too.
        QVERIFY(Form2->CheckMail(aa));
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 3, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForNextRun(), 60000);

        // The windows are destroyed before the player is unset, because the player is local and
        // ends with the test.
        destroyStartupWindows();
        Sound::setPlayer(nullptr);
    }
};

QTEST_MAIN(tst_ReceiveWindow)
#include "tst_receivewindow.moc"
