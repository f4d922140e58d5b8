/*
 * Keeps an optional fixed time under a mutex; now() returns it while it is valid, and the system
 * clock otherwise.
 */
#include "platform/clock.h"

#include <QMutex>

namespace {
QMutex clockLock;
QDateTime fixedTime;
} // namespace

namespace Clock {

QDateTime now()
{
    QMutexLocker lock(&clockLock);
    return fixedTime.isValid() ? fixedTime : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setFixed(const QDateTime &when)
{
    QMutexLocker lock(&clockLock);
    fixedTime = when;
}

void advance(qint64 seconds)
{
    QMutexLocker lock(&clockLock);
    // Without a fixed time there is nothing to move; the system clock is never touched.
    if (fixedTime.isValid())
        fixedTime = fixedTime.addSecs(seconds);
}

} // namespace Clock
