// The single-instance protocol between real program processes.
#include "testenv.h"

#include "programprocess.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

using ProgramProcess::lockText;
using ProgramProcess::running;

std::unique_ptr<QProcess> start(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return ProgramProcess::start(QStringLiteral(MELVARO_BINARY), environment);
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOverAndEnds_data();
    void secondStartHandsOverAndEnds();
    void liveStarterMakesLaterStartsEnd();
    void staleStartLockIsTakenOver();
    void simultaneousStartsLeaveOneInstance();
};

void TestInstance::secondStartHandsOverAndEnds_data()
{
    QTest::addColumn<bool>("windowSystem");
    QTest::newRow("same-desktop") << true;
    // A second start only asks the first to show itself: it needs no window system (one from a terminal
    // without a display still reaches the running program).
    QTest::newRow("no-display") << false;
}

void TestInstance::secondStartHandsOverAndEnds()
{
    QFETCH(bool, windowSystem);
    TestDataDirs dirs;
    auto first = start();
    QTRY_VERIFY_WITH_TIMEOUT(running(dirs), 20000);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!windowSystem) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    auto second = start(environment);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockText(dirs), QByteArray("0"));
    QCOMPARE(ProgramProcess::terminate(*first), QString());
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
    QCOMPARE(ProgramProcess::terminate(*p), QString());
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
        QCOMPARE(ProgramProcess::terminate(*p), QString());
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
