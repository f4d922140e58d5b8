#pragma once
// The database file made ready before any window works on it: what a crash left cleared, an older file
// brought up to date, and the file opened and read once, so that a damaged or newer file is told to the user
// instead of pages shown over a failed connection.

#include <QString>

namespace DatabaseStart {

enum class Problem { None, Unusable, Newer };

struct Outcome {
    Problem problem = Problem::None;
    QString reason; // the engine's or the system's text when Unusable
};

// Ends a backup mode that a killed backup left (with its unfinished copy), brings an older schema up to
// date, and reads the file once. Leaves no connection open.
[[nodiscard]] Outcome prepare(const QString &path);

} // namespace DatabaseStart
