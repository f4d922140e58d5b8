// A process that receives the mail of every account into the database of its data folders and stops for good
// once the first messages are committed, before they are deleted on their server, for a test to kill it there.
// It prints "stored" then.
#include "mail/checkmail.h"
#include "mail/mimewalk.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Mime::init();
    ReceiveHooks hooks;
    hooks.context = &app;
    // Called on the main thread while the receive waits, after the commit and before its deletions.
    hooks.messageStored = [] {
        std::printf("stored\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    };
    TMyThread2::setHooks(hooks);
    TMyThread2 receive;
    receive.start();
    return app.exec();
}
