#include "platform/queuedcall.h"

#include "platform/threads.h"

#include <QCoreApplication>

namespace Threads {

void post(const QPointer<QObject> &context, std::function<void()> fn) {
    QCoreApplication *app = QCoreApplication::instance();
    // A null context is a window already gone: its hooks capture it, so they must not run.
    if (!app || AppExitState.load() == 2 || context.isNull())
        return;
    // Posted to the application, which outlives every window: the context is looked at again on the main thread.
    QMetaObject::invokeMethod(
        app,
        [context, fn = std::move(fn)] {
            if (!context.isNull())
                fn();
        },
        Qt::QueuedConnection);
}

} // namespace Threads
