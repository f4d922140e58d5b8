#pragma once
// Greek name days without a window or a database: the Orthodox Easter and the movable feasts, the lines of
// the name-day list (namedays.txt) and what a run does to them, today's names, the year decision taken from
// LASTDATE, and the dates a contact's name day and celebration rows take in a new year.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace NameDays {

// Orthodox Easter Sunday of a year, as a Gregorian date.
QDate orthodoxEaster(int year);

// A movable feast: the name texts it dates (each with its final "*") and its rule.
struct MovableFeast {
    enum class Rule {
        EasterOffset, // Easter + offset days
        George,       // 23 April; Easter + 1 when Easter falls after 23 April
        Mark,         // 25 April; Easter + 2 when Easter falls after 23 April
        Forefathers,  // 11 December when a Sunday, else the Sunday after it
    };
    Rule rule;
    int offset;
    QStringList names;
};
const QList<MovableFeast> &movableFeasts();
QDate feastDate(const MovableFeast &feast, int year);
// Exact match of a whole name text, final "*" included.
bool isMovableName(const QString &nameText);
// The date of a movable name text in a year; invalid for a text the table does not hold.
QDate movableDate(const QString &nameText, int year);

// The list file: UTF-8 lines; a byte-order mark is taken off once at loading and put back at saving.
struct ListFile {
    QStringList lines;
    bool hadBom = false;
};
enum class ListLoad {
    Loaded,
    Unreadable, // missing or not readable (the system's reason in the error)
    NotText,    // text neither in UTF-8 nor in the legacy code page: the file is to be left as it is
};
// Lines end at LF (a CR before it is dropped); a final line break gives no empty last line. Bytes that are not
// valid UTF-8 are read in legacyCodePage (TextDecoding::legacyCodePage of the program's language), as an older
// program or an editor saved them; such a list gets the mark, so that its next save writes it as the program
// does: UTF-8 with its byte-order mark.
[[nodiscard]] ListLoad loadList(const QString &path, const QByteArray &legacyCodePage, ListFile *list,
                                QString *error = nullptr);
// Every line followed by CR LF, written atomically; false with what the user is told (the file keeps what it
// held).
[[nodiscard]] bool saveList(const QString &path, const ListFile &list, QString *error = nullptr);

// A line is a name text, "=", a date text; the name text is everything before the first "=".
QString nameText(const QString &line);
QString dateText(const QString &line); // empty when the line has no "="
bool isBlank(const QString &line);     // no entry at all: skipped by every step

// Dates of the list: written in the list's own form d/M/yyyy whatever the system's language, so that a change
// of it leaves the list readable; read leniently in that order (see Dates::readDayMonthYearParts), and also in
// the form yyyy-MM-dd that the installed list uses. A fixed feast on 29 February keeps "29" and "2" in its
// line also in other years, and reads as 28 February there, so that the next leap year finds the day again.
[[nodiscard]] bool readListDateParts(const QString &text, int *year, int *month, int *day);
QDate readListDate(const QString &text); // invalid when unreadable
QString writeListDate(int year, int month, int day);
QString writeListDate(const QDate &date);

// Every line that holds no "=" and is a movable name text gets "=" and its date in year. True when a line
// changed.
bool fillInDates(QStringList &lines, int year);

// The move of the list to a new year. Movable lines of the table get their date in year; other movable lines
// keep theirs; every other line keeps its day and month and takes year (the name text is never touched).
// With Stop, a line whose date cannot be read leaves the lines unchanged and is reported; with Keep it stays
// as it is and the others move.
enum class Unreadable { Stop, Keep };
struct RollOver {
    bool ok = true;
    int unreadableLine = -1; // index of the first line that could not be read, with Stop
};
RollOver rollOverLines(QStringList &lines, int year, Unreadable onUnreadable);

// The names whose line is dated on day, in list order, and the indexes of the lines whose date cannot be read.
struct DayNames {
    QStringList names;
    QList<int> unreadableLines;
};
DayNames namesOn(const QStringList &lines, const QDate &day);
// caption, then " " + name + "," for each name, the last "," removed.
QString nameDayLabel(const QString &caption, const QStringList &names);

// What a run does, from the stored LASTDATE and today's date.
enum class RunKind {
    SameYear,   // list filled in, LASTDATE, today's names
    NewYear,    // and the yearly move of the list, the contacts' name days and their celebration rows
    NoLastDate, // LASTDATE missing or unreadable: a same-year run whose list is also moved to this year
};
struct RunDecision {
    RunKind kind = RunKind::NoLastDate;
    int lastYear = 0;
};
RunDecision decideRun(const QString &lastDate, const QDate &today);
// LASTDATE as written: "d/m/yyyy" with the system's date separator.
QString lastDateText(const QDate &date);

// A contact's name day in a new year; nothing when the contact keeps its date. A movable name day ("*") takes
// the date of the last line whose text contains it. A fixed one keeps the day and month of its present date;
// 29 February becomes 28 February in a year without it, and a date on 28 February comes back to the 29th in a
// leap year when the list keeps that name on 29 February (and not on the 28th).
std::optional<QDate> contactNameDay(const QString &nameDay, const QDate &nameDayDate, const QStringList &lines,
                                    int year);

// A birthday or anniversary row moved into year: rebuilt from the contact's own day and month (28 February for
// a 29 February outside leap years), or, without a contact date, moved by whole years from its own start.
// The time of day and the length of the row are kept.
struct CelebrationDates {
    QDateTime start;
    QDateTime end;
};
CelebrationDates movedCelebration(const QDateTime &start, const QDateTime &end, const QDate &contactDate, int year);

// The reminder of a celebration row that now starts at newStart: due at that date's midnight, and on again
// ("ISSET") when it was on last year (set, snoozed or cancelled); a row without a reminder stays without.
// Nothing changes for a row whose new start is not in year (its contact kept last year's date).
struct Reminder {
    QString state;
    QDateTime time;
};
std::optional<Reminder> movedReminder(const QString &state, const QDateTime &newStart, int year);

// Subject of a moved name-day row: caption, a blank, the date in the system's short date format.
QString nameDaySubject(const QString &caption, const QDate &date);

} // namespace NameDays
