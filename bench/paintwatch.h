#pragma once
// For the window benchmarks: waits until a widget has painted while a condition held, and the milliseconds since
// a timer's start.

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <functional>

inline double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Returns once `widget` has painted while `ready()` held.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *widget, std::function<bool()> ready) : m_ready(std::move(ready)) {
        widget->installEventFilter(this);
    }
    bool wait(int timeoutMs) {
        QTimer::singleShot(timeoutMs, &m_loop, [this] { m_loop.exit(1); });
        return m_loop.exec() == 0;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_ready())
            QTimer::singleShot(0, &m_loop, [this] { m_loop.exit(0); });
        return false;
    }

private:
    std::function<bool()> m_ready;
    QEventLoop m_loop;
};
