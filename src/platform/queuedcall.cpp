#include "platform/queuedcall.h"

#include "platform/threads.h"

#include <QCoreApplication>

namespace Threads {

void post(const QPointer<QObject> &context, std::function<void()> fn) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || AppExitState.load() == 2)
        return;
    // Posted to the application, which outlives every window: the context is looked at on the main thread.
    const bool bound = !context.isNull();
    QMetaObject::invokeMethod(
        app,
        [context, bound, fn = std::move(fn)] {
            if (bound && context.isNull())
                return;
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace Threads
