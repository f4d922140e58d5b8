#include "platform/threads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <memory>

std::atomic<int> AppExitState{0};

namespace {

QMutex registryLock;
QSet<TThreadBase *> &registry()
{
    static QSet<TThreadBase *> threads;
    return threads;
}

} // namespace

TThreadBase::TThreadBase(QObject *parent) : QThread(parent)
{
    QMutexLocker lock(&registryLock);
    registry().insert(this);
}

TThreadBase::~TThreadBase()
{
    {
        QMutexLocker lock(&registryLock);
        registry().remove(this);
    }
    // The derived part is gone by now; a thread still running would go on using it.
    if (isRunning())
        qFatal("A worker thread was destroyed while running: its class must stopAndWait() in its destructor");
}

void TThreadBase::stopAndWait()
{
    if (!isRunning())
        return;
    Terminate();
    wait();
}

void TThreadBase::setAutoDelete(bool on)
{
    if (on)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThreadBase::run() { Execute(); }

void TThreadBase::Terminate()
{
    m_terminated = true;
    requestInterruption();
    QMutexLocker lock(&m_lock);
    m_wake.wakeAll();
}

void TThreadBase::Suspend()
{
    QMutexLocker lock(&m_lock);
    m_suspended = true;
    while (!m_resumeRequested && !m_terminated)
        m_wake.wait(&m_lock);
    m_resumeRequested = false;
    m_suspended = false;
}

void TThreadBase::Resume()
{
    QMutexLocker lock(&m_lock);
    if (m_suspended) {
        m_resumeRequested = true;
        m_wake.wakeAll();
    }
}

bool TThreadBase::sleepUnlessTerminated(int ms)
{
    QMutexLocker lock(&m_lock);
    if (!m_terminated)
        m_wake.wait(&m_lock, QDeadlineTimer(ms));
    return !m_terminated && AppExitState.load() != 2;
}

namespace {

// One call handed to the main thread. Its state changes under the lock: the exit drops a queued call, and
// a call that has started is always waited for.
struct QueuedCall {
    enum class State { Queued, Running, Done, Dropped };
    QMutex lock;
    QWaitCondition changed;
    State state = State::Queued;

    // On the main thread, as the call comes up: false when it is dropped.
    bool begin()
    {
        QMutexLocker guard(&lock);
        if (state == State::Queued && AppExitState.load() != 2) {
            state = State::Running;
            return true;
        }
        state = State::Dropped;
        changed.wakeAll();
        return false;
    }
    void finish()
    {
        QMutexLocker guard(&lock);
        state = State::Done;
        changed.wakeAll();
    }
    // On the calling thread. A running call is given up only when it owns what it uses (ShowModal).
    bool wait(bool abandonRunning)
    {
        QMutexLocker guard(&lock);
        for (;;) {
            if (state == State::Done)
                return true;
            if (state == State::Dropped)
                return false;
            const bool stopping =
                AppExitState.load() == 2 || QThread::currentThread()->isInterruptionRequested();
            if (stopping && (state == State::Queued || abandonRunning)) {
                if (state == State::Queued)
                    state = State::Dropped;
                return false;
            }
            // The exit state is a plain flag set without a wake-up of its own: looked at every 50 ms.
            changed.wait(&lock, QDeadlineTimer(50));
        }
    }
};

// Main thread only.
int synchronizedDepth = 0;

bool refusedNow(QCoreApplication *app)
{
    return !app || AppExitState.load() == 2 ||
           (QThread::currentThread() != app->thread() && QThread::currentThread()->isInterruptionRequested());
}

// Hands fn to the main thread and waits for it. A call that owns what it uses may be left running at an exit;
// one that uses the caller's locals never is.
bool runOnMain(std::function<void()> fn, bool ownsItsValues)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (refusedNow(app))
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<QueuedCall>();
    QMetaObject::invokeMethod(
        app,
        [call, fn = std::move(fn), ownsItsValues] {
            if (!call->begin())
                return;
            const int depthStep = ownsItsValues ? 0 : 1;
            struct Finish {
                QueuedCall &call;
                int depthStep;
                ~Finish()
                {
                    synchronizedDepth -= depthStep;
                    call.finish();
                }
            } finish{*call, depthStep};
            synchronizedDepth += depthStep;
            fn();
        },
        Qt::QueuedConnection);
    return call->wait(ownsItsValues);
}

} // namespace

// fn is taken by reference: the calling thread waits for as long as the call may use it.
bool TThreadBase::Synchronize(const std::function<void()> &fn) { return runOnMain([&fn] { fn(); }, false); }

bool TThreadBase::ShowModal(std::function<void()> fn) { return runOnMain(std::move(fn), true); }

bool TThreadBase::InsideSynchronizedCall() { return synchronizedDepth > 0; }

void RunPerResumeThread::adopt(QPointer<QThread> &reference, RunPerResumeThread *thread, QObject *context)
{
    thread->setAutoDelete(true);
    reference = thread;
    QObject::connect(thread, &QThread::finished, context, [&reference, thread] {
        if (reference == thread)
            reference = nullptr;
    });
    thread->start();
}

void RunPerResumeThread::resumeRun()
{
    if (!isSuspended())
        return;
    m_running = true;
    Resume();
}

void RunPerResumeThread::runEachRequest(const std::function<void()> &run)
{
    while (!stopNow()) {
        m_running = true;
        run();
        m_running = false;
        if (stopNow())
            break;
        Suspend();
    }
}

namespace Threads {


bool joinServingEvents(QThread *thread, int timeoutMs)
{
    QPointer<QThread> guard(thread);
    QElapsedTimer clock;
    clock.start();
    while (guard && !guard->wait(QDeadlineTimer(20))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (clock.elapsed() > timeoutMs)
            return false;
    }
    return true;
}

bool stopAndJoinAll(int timeoutMs)
{
    AppExitState = 2;
    QList<QPointer<TThreadBase>> threads;
    {
        QMutexLocker lock(&registryLock);
        for (TThreadBase *t : registry())
            threads << QPointer<TThreadBase>(t);
    }
    for (auto &t : threads)
        if (t)
            t->Terminate();
    bool allEnded = true;
    for (auto &t : threads)
        if (t && !joinServingEvents(t, timeoutMs))
            allEnded = false;
    return allEnded;
}

int runningCount()
{
    QMutexLocker lock(&registryLock);
    int n = 0;
    for (TThreadBase *t : registry())
        n += t->isRunning() ? 1 : 0;
    return n;
}

} // namespace Threads
