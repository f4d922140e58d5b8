/*
 * Keeps one process-wide count of pauses and of busy stretches under a mutex. Work waits on the
 * condition while any Pause is held, then counts itself busy until it is destroyed. Pause raises
 * the pause count and wakes every waiter when the last one goes. settle polls busyCount until it
 * reaches zero.
 */
#include "platform/workpause.h"

#include "platform/threads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace WorkPause {

namespace {

struct State {
    QMutex lock;
    QWaitCondition resumed;
    int pauses = 0;
    int busy = 0;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

Work::Work()
{
    State &s = state();
    QMutexLocker lock(&s.lock);
    // Woken by the end of the pause; the slice lets an exit through without a wake-up of its own.
    while (s.pauses > 0 && AppExitState.load() != 2)
        s.resumed.wait(&s.lock, 100);
    ++s.busy;
}

Work::~Work()
{
    State &s = state();
    QMutexLocker lock(&s.lock);
    --s.busy;
}

Pause::Pause()
{
    State &s = state();
    QMutexLocker lock(&s.lock);
    ++s.pauses;
}

Pause::~Pause()
{
    State &s = state();
    QMutexLocker lock(&s.lock);
    // With nested pauses, only the last one let go wakes the workers.
    if (--s.pauses == 0)
        s.resumed.wakeAll();
}

bool Pause::settle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (busyCount() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        // The short sleep keeps the loop from spinning when no events are queued; the count is
        // read afresh under the lock on each turn.
        QThread::msleep(2);
    }
}

int busyCount()
{
    State &s = state();
    QMutexLocker lock(&s.lock);
    return s.busy;
}

} // namespace WorkPause
