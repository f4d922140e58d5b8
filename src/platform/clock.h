#pragma once
// The program's idea of "now", which tests can fix or move.

#include <QDateTime>

namespace Clock {

QDateTime now();
QDate today();

// Test support: a fixed time (invalid = the system clock again) and moving it.
void setFixed(const QDateTime &when);
void advance(qint64 seconds);

} // namespace Clock
