#pragma once
// The arithmetic of periodic entries: steps by day, week, month and year, the length of one entry, whether it
// fits into one step, the starts of the occurrences that follow the first, and what the editor shows for a
// stored series. Times are wall-clock times as the table stores them: a day is always 24 hours, whatever
// the clock does in between.

#include "calendar/randevustore.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace Series {

using Randevu::RecurrenceUnit;
using Randevu::ReminderUnit;

// `from` moved by n units; a month or year step onto a day the target month lacks lands on its last day.
QDateTime moved(const QDateTime &from, RecurrenceUnit unit, int n);
// The reminder of an entry starting at `start`, `amount` units before it.
QDateTime before(const QDateTime &start, int amount, ReminderUnit unit);
// Wall-clock seconds from `from` to `to` (negative when `to` is earlier); `from` plus such seconds.
qint64 secondsBetween(const QDateTime &from, const QDateTime &to);
QDateTime plusSeconds(const QDateTime &from, qint64 seconds);

// The items of the duration list, in list order: "<1 day", "1 day" ... "6 days", "1 week", "2 weeks",
// "3 weeks", "1 month".
enum DurationItem { LessThanADay = 0, OneWeek = 7, TwoWeeks = 8, ThreeWeeks = 9, OneMonth = 10 };
constexpr int durationItemCount = 11;
// The length an item gives a series starting at `start` whose hours run from `startHour` to `endHour`: the
// item's whole days plus the hours between the two (whichever is later), or for "1 month" up to the same day
// a month later at the end hour.
qint64 listedDuration(int item, const QDateTime &start, const QTime &startHour, const QTime &endHour);
// The item that shows a stored occurrence from `start` to `end`: 0 to 7, 14 and 21 whole days pick their
// item, an end on the same day a month later "1 month"; any other length picks none.
std::optional<int> durationItem(const QDateTime &start, const QDateTime &end);

// How a series repeats: every `step` units, `times` occurrences after the first; for weeks the ticked
// weekdays (1 = Monday ... 7 = Sunday).
struct Pattern {
    RecurrenceUnit unit = RecurrenceUnit::Day;
    int step = 1;
    int times = 1;
    QList<int> weekdays;
};

// Whether an entry of `seconds` fits into one step from `start` (a length equal to the step fits).
bool fitsOneStep(qint64 seconds, const QDateTime &start, RecurrenceUnit unit, int step);

// The starts of the occurrences after the first one at `first`, in the order they are numbered. Days,
// months and years: `times` starts, each one step after the previous one. Weeks: through `times` + 1 weeks
// of `step` weeks each, the ticked weekdays of each week (Monday first) at the first start's time, those
// after the first day only; with no weekday ticked, none.
QList<QDateTime> furtherStarts(const QDateTime &first, const Pattern &pattern);

// The weekdays (Monday first, no repeats) on which the given occurrences fall.
QList<int> weekdaysOf(const QList<QDateTime> &starts);

} // namespace Series
