#pragma once
// Waits for a condition while the event loop runs as the program's own loop does: every event and timer is
// handled as it comes. QTest::qWaitFor sleeps 10 ms between its turns, and each of the hundreds of steps a web
// view's engine takes through the main thread while it loads a page waits out such a sleep.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

// Whether `done` held within `timeoutMs`; it is checked every millisecond.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Windows closed meanwhile are freed, as between the turns of QTest::qWaitFor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done();
}
