// The single-instance protocol between real program processes.
#include "testenv.h"

#include "platform/singleinstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

QByteArray lockText(const TestDataDirs &dirs)
{
    QFile f(dirs.userDir() + "apprunning.chk");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A start writes "0" when it creates the lock file and again once it runs; its server listens only after
// it holds the run lock, so "0" with the server answering is the running state, not the creation.
bool running(const TestDataDirs &dirs)
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::serverName());
    return probe.waitForConnected(200) && lockText(dirs) == "0";
}

std::unique_ptr<QProcess> start()
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(MELVARO_BINARY), {});
    return p;
}

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOverAndEnds();
    void liveStarterMakesLaterStartsEnd();
    void staleStartLockIsTakenOver();
    void simultaneousStartsLeaveOneInstance();
};

void TestInstance::secondStartHandsOverAndEnds()
{
    TestDataDirs dirs;
    auto first = start();
    QTRY_VERIFY_WITH_TIMEOUT(running(dirs), 20000);
    auto second = start();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockText(dirs), QByteArray("0"));
    stop(*first);
}

void TestInstance::liveStarterMakesLaterStartsEnd()
{
    TestDataDirs dirs;
    // This test process plays an instance between its lock steps: it holds the run lock and says "1".
    QLockFile runLock(dirs.userDir() + "apprunning.chk.lock");
    QVERIFY(runLock.tryLock());
    {
        QFile f(dirs.userDir() + "apprunning.chk");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1");
    }
    auto p = start();
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(lockText(dirs), QByteArray("1"));
    QVERIFY(!QFile::exists(dirs.userDir() + "melvarodb.iad")); // it created no window, so no first-run copy
}

void TestInstance::staleStartLockIsTakenOver()
{
    TestDataDirs dirs;
    {
        QFile f(dirs.userDir() + "apprunning.chk");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1"); // left by a start that was killed
    }
    auto p = start();
    QTRY_VERIFY_WITH_TIMEOUT(running(dirs), 20000);
    QCOMPARE(p->state(), QProcess::Running);
    stop(*p);
}

void TestInstance::simultaneousStartsLeaveOneInstance()
{
    TestDataDirs dirs;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 5; ++i)
        starts.push_back(start());
    QTRY_VERIFY_WITH_TIMEOUT(running(dirs), 20000);
    QTest::qWait(3000);
    int running = 0;
    for (auto &p : starts) {
        if (p->state() == QProcess::Running)
            ++running;
        else
            QCOMPARE(p->exitCode(), 0);
    }
    QCOMPARE(running, 1);
    for (auto &p : starts)
        stop(*p);
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
