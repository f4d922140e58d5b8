// The exit's watchdog, in a process of its own that hangs after arming it: the process is ended with the
// status it was ending with, and the error log says so.
#include "testenv.h"

#include "platform/errorlog.h"
#include "platform/exitwatchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <thread>

namespace {
const char *hangArgument = "--arm-and-hang";
}

class TestExitWatchdog : public QObject {
    Q_OBJECT
private slots:
    void endsAHangingExitAndLogsIt();
};

void TestExitWatchdog::endsAHangingExitAndLogsIt()
{
    TestDataDirs dirs;
    QProcess hanging;
    hanging.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    hanging.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(hangArgument)});
    QVERIFY(hanging.waitForFinished(20000));
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(hanging.exitStatus(), QProcess::NormalExit);
    QCOMPARE(hanging.exitCode(), 7);
    QFile log(ErrorLog::filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("did not end within 1 s of its exit"));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], hangArgument) == 0) {
        QCoreApplication app(argc, argv); // the data folders come from the environment the test set
        ExitWatchdog::arm(7, 1);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    QCoreApplication app(argc, argv);
    TestExitWatchdog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitwatchdog.moc"
