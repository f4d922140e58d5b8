/*
 * Works out the dates of periodic entries on wall-clock time. Lengths and shifts in seconds are
 * taken after relabelling a date and clock reading as UTC, so a day is always 86400 seconds
 * whatever daylight saving does; the result gets the original time spec back. Unit steps instead
 * keep the clock time and move only the date. Durations, reminders and step checks build on these
 * helpers, and weekly series are expanded week by week from the Monday of the first start's week.
 */
#include "calendar/seriesexpansion.h"

#include <algorithm>

namespace Series {

namespace {

constexpr qint64 kDay = 24 * 60 * 60;

// The same date and clock reading on a clock without daylight-saving steps, and back.
QDateTime wallClock(const QDateTime &value) { return QDateTime(value.date(), value.time(), Qt::UTC); }
// The wall reading is relabelled, not converted: 09:00 on the UTC wall comes back as 09:00 in the
// time spec of `like`.
QDateTime backFrom(const QDateTime &wall, const QDateTime &like)
{
    return QDateTime(wall.date(), wall.time(), like.timeSpec());
}

QDateTime atDay(const QDateTime &like, const QDate &day) { return QDateTime(day, like.time(), like.timeSpec()); }

} // namespace

QDateTime moved(const QDateTime &from, RecurrenceUnit unit, int n)
{
    switch (unit) {
    case RecurrenceUnit::Day:
        return atDay(from, from.date().addDays(n));
    case RecurrenceUnit::Week:
        // The product is taken in qint64, so a large week count cannot overflow int.
        return atDay(from, from.date().addDays(7 * qint64(n)));
    case RecurrenceUnit::Month:
        return atDay(from, from.date().addMonths(n));
    case RecurrenceUnit::Year:
        return atDay(from, from.date().addYears(n));
    }
    return from;
}

QDateTime before(const QDateTime &start, int amount, ReminderUnit unit)
{
    qint64 seconds = 0;
    switch (unit) {
    case ReminderUnit::Minutes:
        seconds = 60;
        break;
    case ReminderUnit::Hours:
        seconds = 60 * 60;
        break;
    case ReminderUnit::Days:
        seconds = kDay;
        break;
    case ReminderUnit::Weeks:
        seconds = 7 * kDay;
        break;
    }
    // Example: 2 Hours gives -7200 seconds on the wall clock, so a 10:00 start reminds at 08:00
    // even on a day the clock changes.
    return plusSeconds(start, -seconds * amount);
}

qint64 secondsBetween(const QDateTime &from, const QDateTime &to) { return wallClock(from).secsTo(wallClock(to)); }

QDateTime plusSeconds(const QDateTime &from, qint64 seconds)
{
    return backFrom(wallClock(from).addSecs(seconds), from);
}

qint64 listedDuration(int item, const QDateTime &start, const QTime &startHour, const QTime &endHour)
{
    // The absolute gap between the two hours, whichever is later.
    const qint64 hours = qAbs(qint64(startHour.secsTo(endHour)));
    if (item == OneMonth)
        return secondsBetween(start, QDateTime(start.date().addMonths(1), endHour, start.timeSpec()));
    // Items 0 to 7 equal their day counts, so only the two week items need mapping. Example: item
    // 3 from 09:00 to 17:00 gives 3*86400 + 28800 = 288000.
    qint64 days = item;
    if (item == TwoWeeks)
        days = 14;
    else if (item == ThreeWeeks)
        days = 21;
    return days * kDay + hours;
}

std::optional<int> durationItem(const QDateTime &start, const QDateTime &end)
{
    const qint64 seconds = secondsBetween(start, end);
    if (seconds < 0)
        return std::nullopt;
    // Whole days are truncated: 3 days 8 hours picks item 3, 14 days 5 hours picks "2 weeks".
    const qint64 days = seconds / kDay;
    if (days <= 7)
        return int(days);
    if (days == 14)
        return int(TwoWeeks);
    if (days == 21)
        return int(ThreeWeeks);
    // Reached only for lengths of 8 to 13 days or over 21 days except 14 and 21, so a 30-day
    // January-to-February span picks "1 month" by its date.
    if (end.date() == start.date().addMonths(1))
        return int(OneMonth);
    return std::nullopt;
}

bool fitsOneStep(qint64 seconds, const QDateTime &start, RecurrenceUnit unit, int step)
{
    // The step is measured from this very start, so one month from 31 January spans 28 or 29 days.
    return seconds <= secondsBetween(start, moved(start, unit, step));
}

QList<QDateTime> furtherStarts(const QDateTime &first, const Pattern &pattern)
{
    QList<QDateTime> starts;
    if (pattern.unit != RecurrenceUnit::Week) {
        QDateTime s = first;
        for (int k = 1; k <= pattern.times; ++k) {
            // Each start steps from the previous one, not from `first`. For example, a monthly
            // series from 31 January gives 28 February, then 28 March.
            s = moved(s, pattern.unit, pattern.step);
            starts << s;
        }
        return starts;
    }
    QList<int> days = pattern.weekdays;
    std::sort(days.begin(), days.end());
    // Sorted and without repeats, each weekday yields one start per week, in date order.
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.isEmpty())
        return starts;
    // The Monday of each week by date arithmetic: week numbers would break on the week that spans New Year.
    QDate monday = first.date().addDays(1 - first.date().dayOfWeek());
    // Runs `times` + 1 weeks. Example: a first start on a Wednesday, days {1,3,5}, step 2, times
    // 1: the first week gives Friday only, and the week two weeks later gives Monday, Wednesday
    // and Friday.
    for (int k = 0; k <= pattern.times; ++k) {
        for (int day : days) {
            const QDate date = monday.addDays(day - 1);
            if (date > first.date())
                starts << atDay(first, date);
        }
        monday = monday.addDays(7 * qint64(pattern.step));
    }
    return starts;
}

QList<int> weekdaysOf(const QList<QDateTime> &starts)
{
    QList<int> days;
    for (const QDateTime &s : starts) {
        if (!days.contains(s.date().dayOfWeek()))
            days << s.date().dayOfWeek();
    }
    std::sort(days.begin(), days.end());
    return days;
}

} // namespace Series
