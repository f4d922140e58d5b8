/*
 * Tests the single-instance guard. SingleInstance::decide maps the lock file's text, and whether
 * another holder is alive, to Proceed, ExitSilently or AskRestore. StartupLock acquires, rewrites
 * and removes that file in the user folder that m_dirs gives. InstanceServer and requestRestore
 * carry a restore request from a client to a listening server.
 */
#include "platform/singleinstance.h"

#include "testenv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using SingleInstance::Decision;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
    void lockFileStates();
    void secondLockInSameProcessWaitsForTheFirst();
    void restoreRequestReachesServer();
    void restoreWithoutServerFails();

private:
    TestDataDirs m_dirs;
};

void TestSingleInstance::decision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("otherAlive");
    QTest::addColumn<Decision>("expected");
    // As the rows set it out, a live holder of "1" keeps a second start out, a live holder of "0"
    // is asked to restore, and with no live holder any text, even no file, proceeds.
    QTest::newRow("missing-file") << QString() << false << Decision::Proceed;
    QTest::newRow("zero-nobody") << QStringLiteral("0") << false << Decision::Proceed;
    QTest::newRow("one-live-start") << QStringLiteral("1") << true << Decision::ExitSilently;
    QTest::newRow("one-stale") << QStringLiteral("1") << false << Decision::Proceed;
    QTest::newRow("zero-instance-running") << QStringLiteral("0") << true << Decision::AskRestore;
}

void TestSingleInstance::decision()
{
    QFETCH(QString, text);
    QFETCH(bool, otherAlive);
    QFETCH(Decision, expected);
    QCOMPARE(SingleInstance::decide(text, otherAlive), expected);
}

void TestSingleInstance::lockFileStates()
{
    StartupLock lock(m_dirs.userDir());
    QFile::remove(lock.filePath());
    QCOMPARE(lock.acquire(), Decision::Proceed);
    QFile f(lock.filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Acquiring writes "1"; writeState then replaces the whole content, so the file holds one
    // character each time.
    QCOMPARE(f.readAll(), QByteArray("1"));
    f.close();
    lock.writeState('0');
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("0"));
    f.close();
    lock.remove();
    QVERIFY(!QFile::exists(lock.filePath()));
}

void TestSingleInstance::secondLockInSameProcessWaitsForTheFirst()
{
    // A stale "1" (no holder) is taken over; a live holder keeps a second start out.
    StartupLock first(m_dirs.userDir());
    {
        QFile f(first.filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("1");
    }
    QCOMPARE(first.acquire(), Decision::Proceed);
    StartupLock second(m_dirs.userDir());
    QCOMPARE(second.acquire(), Decision::ExitSilently);
    first.writeState('0');
    // The same second lock is asked again. Its answer follows the current text, so it changes from
    // ExitSilently to AskRestore once the holder writes "0".
    QCOMPARE(second.acquire(), Decision::AskRestore);
    first.release();
}

void TestSingleInstance::restoreRequestReachesServer()
{
    InstanceServer server;
    QVERIFY(server.listen());
    QSignalSpy spy(&server, &InstanceServer::restoreRequested);
    bool answered = false;
    // requestRestore blocks for up to its timeout in milliseconds, so it runs on its own thread.
    // Meanwhile QTRY_VERIFY turns the main event loop, which lets the server accept the request
    // and answer it.
    QThread *client = QThread::create([&answered] { answered = SingleInstance::requestRestore(3000); });
    client->start();
    QTRY_VERIFY(client->isFinished());
    delete client;
    QVERIFY(answered);
    QCOMPARE(spy.count(), 1);
    server.close();
}

// With no server listening, the request gets no answer and returns false.
void TestSingleInstance::restoreWithoutServerFails() { QVERIFY(!SingleInstance::requestRestore(300)); }

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
