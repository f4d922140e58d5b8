#pragma once
// One run-per-request worker for a test: each run() starts or resumes it and waits, serving events, until the
// run has ended and the thread waits for the next one; the thread is stopped and freed with the object.
//
//     ThreadRuns<TMyThread3> sender(aa);
//     QVERIFY(sender.run());

#include "platform/threads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

template <class T> class ThreadRuns {
public:
    template <class... Args> explicit ThreadRuns(Args... args) : m_thread(new T(args...)) {}
    ~ThreadRuns() {
        m_thread->Terminate();
        m_thread->wait();
        delete m_thread;
    }
    ThreadRuns(const ThreadRuns &) = delete;
    ThreadRuns &operator=(const ThreadRuns &) = delete;

    T *thread() const { return m_thread; }

    bool run(int timeoutMs = 120000) {
        if (!m_started)
            m_thread->start();
        else
            m_thread->resumeRun();
        m_started = true;
        const QDeadlineTimer deadline(timeoutMs);
        while (!(m_thread->isSuspended() && !m_thread->runUnderWay())) {
            if (deadline.hasExpired())
                return false;
            // Sleeps until an event comes or a few milliseconds passed: a bare processEvents() loop would keep
            // a core busy beside the thread it waits for.
            QEventLoop wait;
            QTimer::singleShot(2, &wait, &QEventLoop::quit);
            wait.exec();
        }
        QCoreApplication::sendPostedEvents();
        return true;
    }

private:
    T *m_thread;
    bool m_started = false;
};
