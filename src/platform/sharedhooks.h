#pragma once
// The hooks the main window sets for one kind of worker thread: set from the main thread, copied by each run
// (or each new thread) as it begins, under a lock of their own.

#include <QMutex>
#include <QMutexLocker>

#include <utility>

template <class Hooks>
class SharedHooks {
public:
    void set(Hooks hooks) {
        QMutexLocker lock(&m_lock);
        m_hooks = std::move(hooks);
    }
    Hooks current() const {
        QMutexLocker lock(&m_lock);
        return m_hooks;
    }

private:
    mutable QMutex m_lock;
    Hooks m_hooks;
};
