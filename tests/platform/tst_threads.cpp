#include "platform/queuedcall.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// One synchronized call that writes into the calling thread's own locals, as the listener and the name-day
// run do. The thread stays alive after the call, so that a write arriving after the locals' scope has ended
// lands on a live stack (an AddressSanitizer build reports it; the flags below report it in any build).
struct CallThatOutlivesTheWait {
    std::function<void()> duringCall; // runs on the main thread inside the call, before it writes
    std::atomic<bool> queued{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::atomic<bool> callFinishedBeforeReturn{false};
    std::atomic<bool> callFinished{false};

    QThread *start()
    {
        QThread *t = QThread::create([this] {
            {
                int written = 0;
                QString text;
                queued = true;
                result = TThreadBase::Synchronize([&] {
                    ran = true;
                    if (duringCall)
                        duringCall();
                    written = 42;
                    text = QStringLiteral("written by the main thread");
                    callFinished = true;
                });
                callFinishedBeforeReturn = callFinished.load();
                returned = true;
                (void)written;
            }
            QThread::msleep(400);
        });
        t->start();
        return t;
    }
};

} // namespace

class TestThreads : public QObject {
    Q_OBJECT
private slots:
    void init() { AppExitState = 0; }
    void synchronizeRunsOnMainThread();
    void exitWhileThreadWaitsForMainThreadDoesNotDeadlock();
    void exitWhileSynchronizedCallRuns();
    void exitWhileCallIsStillQueued();
    void suspendAndResume();
    void autoDeleteFreesThread();
    void postedCallRunsOnlyWhileItsContextLives();
};

void TestThreads::synchronizeRunsOnMainThread()
{
    QThread *seen = nullptr;
    QThread *t = QThread::create([&seen] { TThreadBase::Synchronize([&seen] { seen = QThread::currentThread(); }); });
    t->start();
    QTRY_VERIFY(t->isFinished());
    QCOMPARE(seen, QCoreApplication::instance()->thread());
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

void TestThreads::exitWhileSynchronizedCallRuns()
{
    // The exit starts while the call is under way on the main thread (here from an event loop inside the call,
    // as a tray Exit or a session's end reaches a program that is busy in a call).
    CallThatOutlivesTheWait call;
    call.duringCall = [] {
        AppExitState = 2;
        QTest::qWait(300);
    };
    std::unique_ptr<QThread> thread(call.start());
    QTRY_VERIFY_WITH_TIMEOUT(call.returned, 10000);
    QVERIFY(call.ran);
    QVERIFY2(call.callFinishedBeforeReturn, "the thread went on while its call was still running");
    QVERIFY(call.result);
    QVERIFY(thread->wait(5000));
}

void TestThreads::exitWhileCallIsStillQueued()
{
    CallThatOutlivesTheWait call;
    std::unique_ptr<QThread> thread(call.start());
    // The main thread is busy elsewhere while the call waits in its queue, and the exit starts meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (!call.queued && clock.elapsed() < 5000)
        QThread::msleep(1);
    QThread::msleep(100);
    AppExitState = 2;
    QVERIFY(Threads::stopAndJoinAll(5000));
    QTRY_VERIFY_WITH_TIMEOUT(call.returned, 5000);
    QCoreApplication::processEvents();
    QVERIFY2(!call.ran, "a call still queued at the exit ran");
    QVERIFY(!call.result);
    QVERIFY(thread->wait(5000));
    QCoreApplication::processEvents();
    QVERIFY(!call.ran);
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

// A worker posts what a window shows; the window may go before the post (hooks taken from a window already
// destroyed), or between the post and the call coming up.
void TestThreads::postedCallRunsOnlyWhileItsContextLives()
{
    auto *goneBefore = new QObject;
    const QPointer<QObject> before(goneBefore);
    delete goneBefore;
    auto *goneAfter = new QObject;
    const QPointer<QObject> after(goneAfter);
    QObject kept;

    QStringList ran;
    QThread *worker = QThread::create([&] {
        Threads::post(before, [&] { ran << "before"; });
        Threads::post(after, [&] { ran << "after"; });
        Threads::post(&kept, [&] { ran << "kept"; });
        Threads::post(QCoreApplication::instance(), [&] { ran << "application"; });
    });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    delete goneAfter;
    QTRY_COMPARE(ran, (QStringList{"kept", "application"}));
    QTest::qWait(20);
    QCOMPARE(ran, (QStringList{"kept", "application"}));
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
