#include "platform/threads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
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
    if (isRunning()) {
        Terminate();
        wait();
    }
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

bool TThreadBase::Synchronize(const std::function<void()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || AppExitState.load() == 2)
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    // The call may still be queued when the exit starts: the flag decides, under the lock, whether it runs.
    struct Call {
        QMutex lock;
        bool cancelled = false;
        QSemaphore done;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(app, [call, fn] {
        {
            QMutexLocker lock(&call->lock);
            if (call->cancelled)
                return;
        }
        fn();
        call->done.release();
    }, Qt::QueuedConnection);
    while (!call->done.tryAcquire(1, 50)) {
        if (AppExitState.load() == 2) {
            QMutexLocker lock(&call->lock);
            if (call->done.tryAcquire())
                return true;
            call->cancelled = true;
            return false;
        }
    }
    return true;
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
