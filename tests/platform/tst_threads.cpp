#include "platform/threads.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// Makes synchronized calls in a loop until told to stop.
class ChattyThread : public TThreadBase {
public:
    std::atomic<int> calls{0};
    std::atomic<int> refused{0};

protected:
    void Execute() override
    {
        while (!Terminated()) {
            if (Synchronize([this] { ++calls; }))
                continue;
            ++refused;
            QThread::msleep(5);
        }
    }
};

class SuspendingThread : public TThreadBase {
public:
    std::atomic<int> runs{0};

protected:
    void Execute() override
    {
        while (!Terminated()) {
            ++runs;
            Suspend();
        }
    }
};

} // namespace

class TestThreads : public QObject {
    Q_OBJECT
private slots:
    void init() { AppExitState = 0; }
    void synchronizeRunsOnMainThread();
    void exitWhileThreadWaitsForMainThreadDoesNotDeadlock();
    void suspendAndResume();
    void autoDeleteFreesThread();
};

void TestThreads::synchronizeRunsOnMainThread()
{
    QThread *seen = nullptr;
    QThread *t = QThread::create([&seen] { TThreadBase::Synchronize([&seen] { seen = QThread::currentThread(); }); });
    t->start();
    QTRY_VERIFY(t->isFinished());
    QCOMPARE(seen, qApp->thread());
    delete t;
}

void TestThreads::exitWhileThreadWaitsForMainThreadDoesNotDeadlock()
{
    ChattyThread t;
    t.start();
    QTRY_VERIFY(t.calls > 10);
    // The main thread now blocks in the join; the thread's next synchronized call must not hang it.
    QVERIFY(Threads::stopAndJoinAll(5000));
    QVERIFY(t.isFinished());
    QCOMPARE(AppExitState.load(), 2);
    QVERIFY(!TThreadBase::Synchronize([] {}));
}

void TestThreads::suspendAndResume()
{
    SuspendingThread t;
    t.start();
    QTRY_VERIFY(t.isSuspended());
    QCOMPARE(t.runs.load(), 1);
    t.Resume();
    QTRY_COMPARE(t.runs.load(), 2);
    QTRY_VERIFY(t.isSuspended());
    QCOMPARE(Threads::runningCount(), 1);
    QVERIFY(Threads::stopAndJoinAll(5000));
    QCOMPARE(Threads::runningCount(), 0);
}

void TestThreads::autoDeleteFreesThread()
{
    auto *t = new SuspendingThread;
    QPointer<SuspendingThread> guard(t);
    t->setAutoDelete(true);
    t->start();
    QTRY_VERIFY(t->isSuspended());
    t->Terminate();
    QTRY_VERIFY(guard.isNull());
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
