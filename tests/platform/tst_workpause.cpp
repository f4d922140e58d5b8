// The backup's pause of the worker threads: a stretch under way is waited for, no new one begins while the
// pause holds, and an exit lets a waiting thread go.
#include "platform/threads.h"
#include "platform/workpause.h"

#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// A worker that writes in short stretches, counting them, until told to stop.
class Writer : public QThread {
public:
    std::atomic<int> stretches{0};
    std::atomic<bool> stop{false};
    int stretchMs = 5;

protected:
    void run() override
    {
        while (!stop.load() && AppExitState.load() != 2) {
            const WorkPause::Work work;
            QThread::msleep(stretchMs);
            ++stretches;
        }
    }
};

} // namespace

class TestWorkPause : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppExitState = 0; }

    void pauseHoldsNewStretchesBack()
    {
        Writer writer;
        writer.start();
        QTRY_VERIFY(writer.stretches.load() > 3);
        {
            WorkPause::Pause pause;
            QVERIFY(pause.settle(5000));
            QCOMPARE(WorkPause::busyCount(), 0);
            const int held = writer.stretches.load();
            QTest::qWait(100);
            // At most the stretch that was under way when the pause came ended meanwhile.
            QVERIFY(writer.stretches.load() <= held + 1);
        }
        const int released = writer.stretches.load();
        QTRY_VERIFY(writer.stretches.load() > released + 3);
        writer.stop = true;
        QVERIFY(writer.wait(5000));
    }

    void settleGivesUpOnALongStretch()
    {
        Writer writer;
        writer.stretchMs = 1500;
        writer.start();
        QTRY_COMPARE(WorkPause::busyCount(), 1);
        {
            WorkPause::Pause pause;
            QVERIFY(!pause.settle(100));
            QVERIFY(pause.settle(5000));
            writer.stop = true;
        }
        QVERIFY(writer.wait(5000));
    }

    void exitReleasesAWaitingThread()
    {
        Writer writer;
        WorkPause::Pause pause;
        writer.start();
        QTest::qWait(50);
        QCOMPARE(writer.stretches.load(), 0);
        AppExitState = 2;
        QVERIFY(writer.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestWorkPause)
#include "tst_workpause.moc"
