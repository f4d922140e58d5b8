/*
 * Turns the three termination signals into a call on the main thread through a socket pair. The
 * handler writes one byte into one end. A QSocketNotifier on the other end, owned by the
 * application object, drains the bytes and runs the request. block() holds the signals from the
 * start, and takeOver() installs the handler and lets them in, so a signal that arrives in between
 * stays pending until then.
 */
#include "platform/termsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

void onSignal(int)
{
    const char c = 1;
    // Only write() is used here, as it may be called from a signal handler; the socket is
    // non-blocking, so a full buffer loses the byte instead of stalling the handler.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[0], &c, 1);
}

} // namespace

namespace TermSignal {

void block()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void prepare(std::function<void()> onRequest)
{
    // The pair is made once; if it cannot be made, no notifier is connected and nothing reaches
    // onRequest.
    if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        // One read drains up to 16 bytes, so signals that came together give one call.
        char c[16];
        [[maybe_unused]] const ssize_t n = ::read(pipeFds[1], c, sizeof c);
        onRequest();
    });
}

void takeOver()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    // Threads made while the signals were held keep them held, so a request reaches the main thread.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        const sigset_t set = terminationSignals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace TermSignal
