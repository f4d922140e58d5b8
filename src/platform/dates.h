#pragma once
// Dates and times as the program writes and reads them: the system's short formats (always with a four-digit
// year), the fixed "m/d/yyyy[ hh:nn[:ss]]" forms used inside SQL text, and patterns with the system's
// separators. One place, so that every file and label written by one part is read back by another.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Dates {

// The locale whose formats are "the system's": QLocale::system() unless a test has set another one.
QLocale locale();
void setLocale(const QLocale &locale);
void resetLocale();

// The zero date-time, 30 December 1899 00:00: what a timestamp saved without a value holds.
QDateTime zeroDateTime();
bool isZeroDateTime(const QDateTime &value);

// The system's formats as Qt patterns. Any year field of the short date is widened to four digits, so that
// "d/M/yy" becomes "d/M/yyyy": a two-digit year would be read back in the wrong century.
QString shortDateFormat();
QString shortTimeFormat();
QString longTimeFormat(); // without the time-zone name Qt appends
// The first character of the format that is no field letter ('/' for "d/M/yyyy", '.' for "dd.MM.yyyy").
QChar dateSeparator();
QChar timeSeparator();

QString formatShortDate(const QDate &date);
QString formatShortTime(const QTime &time);
QString formatLongTime(const QTime &time);
// Short date, a blank, short time: how lists show a start or a creation time.
QString formatShortDateTime(const QDateTime &value);
// Short date, a blank, long time, the time left out at midnight exactly: how a quoted message's date reads.
QString formatShortDateLongTime(const QDateTime &value);

// Lenient reading of a short date as earlier runs, other programs or the user wrote it: the field order
// comes from the system's format, the separators may be any of those the format uses (and blanks), leading
// zeros are optional, and the year may have two digits (taken within 50 years of today) or four.
// Invalid when the text is no such date.
QDate readShortDate(const QString &text);
// The same reading, returning the fields without the calendar check on the day: 29 February is accepted
// for every year (months 1..12, days up to the month's length in a leap year). False when unreadable.
[[nodiscard]] bool readShortDateParts(const QString &text, int *year, int *month, int *day);
// A short date followed by a blank and a time in the short or long time format (or no time: midnight).
QDateTime readShortDateTime(const QString &text);
// A time in the short or long time format, the system's separator or ':', with an optional day-half marker.
QTime readTime(const QString &text);
// The message of a text that the readers above cannot read as a date.
QString notADateMessage(const QString &text);

// Patterns in the program's own notation: d dd m mm yy yyyy h hh n nn s ss (m is always the month, n the
// minute); "/" and ":" stand for the date and time separators, fixed or the system's; other characters are
// copied.
enum class Separators { Fixed, System };
QString formatPattern(const QDateTime &value, const QString &pattern, Separators separators);

// Dates and times inside SQL text, always with "/" and ":", read by the database as month/day/year.
QString sqlDate(const QDate &date);                 // "m/d/yyyy"
QString sqlDateTimeMinutes(const QDateTime &value); // "m/d/yyyy hh:nn"
QString sqlDateTimeSeconds(const QDateTime &value); // "m/d/yyyy hh:nn:ss"
QDateTime readSqlDateTime(const QString &text);     // any of the three forms; invalid otherwise
QDate readSqlDate(const QString &text);             // "m/d/yyyy" only

// "d/m/yyyy" with the system's date separator in place of "/" (the date of the last name-day run), and its
// reader: day, month and a four-digit year in that order, with any one non-digit character as separator
// (a change of the system's separator does not make an earlier value unreadable).
QString formatDayMonthYear(const QDate &date);
QDate readDayMonthYear(const QString &text);
// Day, month and year in that order whatever the system's order, as files in the program's own "d/m/yyyy"
// form hold them: the same non-digit separator twice (a list written with "." or with blanks by an earlier
// build in a C locale reads too), blanks around the fields, leading zeros optional, and a year of four digits or of two (taken within 50 years of today). No
// calendar check on the day: 29 February is accepted for every year. False when unreadable.
[[nodiscard]] bool readDayMonthYearParts(const QString &text, int *year, int *month, int *day);

} // namespace Dates
