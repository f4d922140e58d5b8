#pragma once
// Generated calendar rows for the appointments benchmark and screenshots: single appointments and tasks over
// several years, daily, weekly and monthly series, and the birthday, anniversary and name-day rows of
// generated contacts, with notes of a few hundred bytes to a few kilobytes; the same for the same seed.

#include <QString>

namespace CalendarGenerator {

struct Counts {
    int contacts = 0;     // EPAFES rows made for the appointments and celebrations
    int celebrations = 0; // "Birth.", "Anniv.", "ND" rows
    int seriesRows = 0;   // occurrences of daily, weekly and monthly series
    int singles = 0;      // single appointments and tasks
    int total() const { return celebrations + seriesRows + singles; }
};

// Inserts about `rows` RANDEVU rows (and the contacts they name) in one transaction on the connection, spread
// over the years around `centre`. Throws DbError.
Counts fill(const QString &connectionName, int rows, int centreYear, quint32 seed = 1);

} // namespace CalendarGenerator
