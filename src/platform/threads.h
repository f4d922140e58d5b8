#pragma once
// Worker threads of the program: the exit state every thread watches, calls synchronized with the main
// thread, cooperative suspend/resume, and the one "stop and join every thread" used by every exit.

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// 0 while the program runs; 2 once an exit is under way (threads stop, synchronized calls are refused).
extern std::atomic<int> AppExitState;

// A worker whose work is Execute(). Created by the main thread; registered while it exists so that an exit
// can stop and join it. Self-freeing threads call setAutoDelete(true) before start().
//
// A derived class that can be destroyed while it runs stops and waits in its own destructor (stopAndWait()),
// before its members go: Execute() uses them until it returns. The base only checks that this was done.
class TThreadBase : public QThread {
    Q_OBJECT
public:
    explicit TThreadBase(QObject *parent = nullptr);
    ~TThreadBase() override;

    // Frees the object (deleteLater on the main thread) once it has finished.
    void setAutoDelete(bool on);

    // Asks the thread to end; Execute() checks Terminated() at its waits.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }

    // Called from inside Execute(): waits until Resume() or Terminate().
    void Suspend();
    // Called from any thread: lets a suspended thread go on; does nothing to a running one.
    void Resume();
    bool isSuspended() const { return m_suspended.load(); }

    // Runs fn on the main thread and waits until it has returned; fn may use the caller's locals. A call still
    // queued when an exit starts (or when the calling thread is asked to end) is dropped: false, fn not run.
    // A call already running is waited for, so fn never outlives the locals it uses. fn must not open a
    // modal box or otherwise wait for the user: use ShowModal() for that.
    static bool Synchronize(const std::function<void()> &fn);

    // Runs fn, which may open a modal box, on the main thread in a queued call and waits until it has
    // returned. fn owns everything it uses (captured by value): the wait ends without it once an exit is under
    // way or the calling thread is asked to end, and the box stays the main thread's business. True when fn
    // ran to its end.
    static bool ShowModal(std::function<void()> fn);

    // On the main thread: whether a call of Synchronize() is running (a modal box must not open now).
    static bool InsideSynchronizedCall();

    // Sleeps up to ms, waking early on Terminate(); true when the thread should go on.
    bool sleepUnlessTerminated(int ms);

protected:
    void run() final;
    virtual void Execute() = 0;

    // For derived destructors: asks the thread to end and waits until Execute() has returned.
    void stopAndWait();

private:
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_suspended{false};
    bool m_resumeRequested = false;
    QMutex m_lock;
    QWaitCondition m_wake;
};

// A worker that runs once per request: Execute() does a run, suspends itself and waits for the next request.
// The run counts as under way from the request on, so that a request made during a run is told apart from one
// that finds the thread waiting (the mail threads: a check or send command during a run changes nothing).
class RunPerResumeThread : public TThreadBase {
    Q_OBJECT
public:
    using TThreadBase::TThreadBase;

    enum class Start { Created, Resumed, Busy };
    // The one entry of a thread class T (made by T's default constructor): a new self-freeing thread in
    // reference when none exists (reference becomes null again once it has ended, unless context is gone), a
    // resume when it waits, nothing while a run is under way or an exit is. request(thread) gives the run its
    // request before it starts. Main thread only.
    template <class T, class Request>
    static Start startOrResume(QPointer<QThread> &reference, QObject *context, Request request) {
        if (auto *existing = qobject_cast<T *>(reference)) {
            if (!existing->isSuspended())
                return Start::Busy;
            request(existing);
            existing->resumeRun();
            return Start::Resumed;
        }
        if (AppExitState.load() == 2)
            return Start::Busy;
        auto *thread = new T();
        request(thread);
        adopt(reference, thread, context);
        return Start::Created;
    }

    // Resumes a thread that waits for its next run (nothing otherwise); the run counts as under way at once.
    void resumeRun();
    // From a start or resume until the run has ended.
    bool runUnderWay() const { return m_running; }

protected:
    // Runs run() at the start and at every resume until the thread is told to end or an exit starts.
    void runEachRequest(const std::function<void()> &run);
    // Told to end, or an exit is under way.
    bool stopNow() const { return Terminated() || AppExitState.load() == 2; }

private:
    static void adopt(QPointer<QThread> &reference, RunPerResumeThread *thread, QObject *context);
    std::atomic<bool> m_running{true};
};

namespace Threads {

// Sets AppExitState to 2, asks every running worker to end and waits for each, serving the main thread's
// events meanwhile. Returns false when a thread did not end within timeoutMs.
bool stopAndJoinAll(int timeoutMs = 10000);
// Waits for one thread, serving events meanwhile (used by the close that waits for a deletion thread).
bool joinServingEvents(QThread *thread, int timeoutMs);
int runningCount();

} // namespace Threads
