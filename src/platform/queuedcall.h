#pragma once
// A call handed from a worker thread to the main thread without waiting for it: what a thread shows in a window
// (a status text, a count) while it goes on with its work.

#include <QObject>
#include <QPointer>

#include <functional>

namespace Threads {

// Runs fn on the main thread later, unless an exit is under way (AppExitState 2) or context is null or gone by
// the time fn comes up. Hooks that belong to no window give the application as their context.
void post(const QPointer<QObject> &context, std::function<void()> fn);

} // namespace Threads
