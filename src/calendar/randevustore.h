#pragma once
// The calendar table RANDEVU in one place: its row kinds and reminder states, the precision of its
// timestamps, the unit texts of its periodic and reminder columns, the rows of a periodic series, and the
// statements the program runs over it, every value bound.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class Dataset;

namespace Randevu {

// TYPE: the five row kinds (the dots belong to the values).
inline const QString TypeAppointment = QStringLiteral("App.");
inline const QString TypeTask = QStringLiteral("Task");
inline const QString TypeBirthday = QStringLiteral("Birth.");
inline const QString TypeAnniversary = QStringLiteral("Anniv.");
inline const QString TypeNameDay = QStringLiteral("ND");
bool isCelebration(const QString &type);

// RMDSTATE: armed, none, snoozed, cancelled.
inline const QString ReminderSet = QStringLiteral("ISSET");
inline const QString ReminderNotSet = QStringLiteral("ISNOTSET");
inline const QString ReminderRemitted = QStringLiteral("REMITTED");
inline const QString ReminderCancelled = QStringLiteral("CANCELLED");

// What RMDTIME holds for an entry saved without a reminder, and what a timestamp never written reads as:
// 30 December 1899, 00:00.
QDateTime zeroDateTime();
// CRETIME is kept to the second (it names a series, so every writer and every selector must agree on it);
// STARTDATE, ENDDATE and RMDTIME of appointments and tasks to the minute.
QDateTime toSecond(const QDateTime &value);
QDateTime toMinute(const QDateTime &value);

// The editor's unit choices, whose display texts RECURR and RMDTYPE store in the language of the moment.
enum class RecurrenceUnit { Day, Week, Month, Year };
enum class ReminderUnit { Minutes, Hours, Days, Weeks };
// The text written for a unit: the string table's text in the current language.
QString unitText(RecurrenceUnit unit);
QString unitText(ReminderUnit unit);
// The editor's lists, in unit order, in the current language.
QStringList recurrenceUnitTexts();
QStringList reminderUnitTexts();
// The unit a stored text names in any of the program's languages (the current one, English, Greek,
// Russian), so that an entry saved before a language switch keeps its unit. Nothing for an empty or
// unknown text.
std::optional<RecurrenceUnit> recurrenceUnit(const QString &stored);
std::optional<ReminderUnit> reminderUnit(const QString &stored);

// One row as the program reads it. NULL reads as empty text, 0 or the zero date-time, except where the
// difference matters: a task has no contact (CONTCODE NULL), a celebration row no occurrence number.
struct Row {
    qint64 appAa = 0;
    QString type;
    std::optional<qint64> contCode;
    QString contName;
    QString subject;
    QByteArray appNotes; // the saved editor document, UTF-8 HTML
    QDateTime startDate;
    QDateTime endDate;
    QDateTime creTime;
    std::optional<int> sn;
    QString recurr; // unit text; empty when the entry is not periodic
    int recurrNmbr = 0;
    int recurrTimes = 0;
    QString rmdState;
    QString rmdType; // unit text of "Remind before:"; empty otherwise
    int rmdNmbr = 0;
    QDateTime rmdTime; // zero date-time without a reminder, and after a cancel (stored NULL)
    QString rmdSnd;
    QString rmdApp;

    bool isPeriodic() const { return !recurr.isEmpty(); }
    bool isAppointment() const { return type == TypeAppointment; }
};

// The current row of a dataset over RANDEVU ("SELECT * ..." or any statement naming its columns).
Row readRow(const Dataset &dataset);

// A statement with its bound values.
struct Statement {
    QString sql;
    QVariantMap values;
};
// Points a dataset at a statement (closing it) without opening it.
void setStatement(Dataset &dataset, const Statement &statement);

// Date ranges and kinds of the appointments list.
enum class ListRange { Today, Week, Month, All, Day };
enum class ListKind { Appointments, Tasks, Celebrations, All };

// The rows of the series created at `creTime`: every row whose CRETIME falls in the same second, ordered by
// STARTDATE, so that the first is the series' first occurrence.
Statement seriesStatement(const QDateTime &creTime);
// The series of an opened row: the rows created in the same second that also share its TYPE and CONTCODE
// (NULL matching NULL), so that rows another writer made in that second stay out of it.
Statement seriesStatement(const Row &opened);
// The appointments list's condition (a WHERE part with its values): the rows of the range around `day`
// (Today takes the clock's date; Week the Monday to Sunday around `day`, Month its month, both testing the
// start; a day matches entries that start or end on it), of the kind.
Statement listCondition(ListRange range, const QDate &day, ListKind kind);
// The search's condition: rows of the kind whose contact name, subject or notes contain `text` (any letter
// case, no wildcards: "%" and "_" are plain characters).
Statement searchCondition(const QString &text, ListKind kind);
// The same as whole statements over every column: the list with the earliest start first, the search in
// the database's order.
Statement listStatement(ListRange range, const QDate &day, ListKind kind);
Statement searchStatement(const QString &text, ListKind kind);
// The reminder scan: the rows in state 'ISSET' or 'REMITTED' whose reminder is due at `now` (RMDTIME not
// later, or none at all), in the database's order.
Statement reminderScanStatement(const QDateTime &now);
// The earliest reminder among the rows in state 'ISSET' or 'REMITTED', a row without RMDTIME read as the zero
// date-time (due at once): one value, NULL for none.
Statement earliestReminderStatement();
// The earliest RMDTIME after `now` among the rows in state 'ISSET' or 'REMITTED': one value, NULL for none.
Statement nextReminderStatement(const QDateTime &now);
// A contact's appointments (not its tasks or celebration rows), in the database's order.
Statement contactAppointmentsStatement(qint64 contCode);

// The editor's insert, prepared once for every row of a save (a series of thousands of occurrences).
// Runs on the connection's running transaction, when there is one.
class EntryInserter {
public:
    explicit EntryInserter(const QString &connectionName);
    ~EntryInserter();
    EntryInserter(const EntryInserter &) = delete;
    EntryInserter &operator=(const EntryInserter &) = delete;
    // As RandevuStore::insertEntry; returns the key the database assigned.
    [[nodiscard]] qint64 insert(const Row &row);

private:
    struct Prepared;
    std::unique_ptr<Prepared> m_appointment, m_task;
    QString m_connection;
};

// A contact's celebration row as the contact editor writes it.
struct Celebration {
    qint64 contCode = 0;
    QString contName;
    QString type; // TypeBirthday, TypeAnniversary or TypeNameDay
    QDate date;   // in the current year
    bool remind = false;
    QString subject; // label of the kind in the language of the moment, a blank, the date text
};

// The statements that change RANDEVU, on one named connection. Failures throw DbError.
class RandevuStore {
public:
    explicit RandevuStore(QString connectionName);

    QString connectionName() const { return m_connection; }

    QList<Row> rows(const Statement &statement) const;
    std::optional<Row> row(qint64 appAa) const;
    QList<Row> series(const QDateTime &creTime) const { return rows(seriesStatement(creTime)); }
    QList<Row> series(const Row &opened) const { return rows(seriesStatement(opened)); }

    // An appointment (TYPE "App.", with its contact) or a task (any other type is written as "Task",
    // without contact columns), every column but the key; returns the key the database assigned.
    [[nodiscard]] qint64 insertEntry(const Row &row);
    // The editor's update of a stored row, found by the loaded row's APP_AA and SN and, for an appointment,
    // its CONTCODE, for a task its CRETIME (SN and CONTCODE NULL matching NULL, so that a celebration row
    // opened as a task is found too). Writes dates, reminder, recurrence, sound, program, notes and subject
    // (and for an appointment the contact); never CRETIME or TYPE. Returns the rows changed: none when the
    // row is gone or was changed meanwhile.
    int updateEntry(const Row &values, const Row &loaded);
    // The rows of the series of `first` (as seriesStatement(const Row &) selects them) other than `first`,
    // before the series is saved again as a whole.
    int deleteSeriesExcept(const Row &first);

    // Deletes rows by key (any number; the keys are bound in groups the database accepts).
    int deleteEntries(const QList<qint64> &appAas);
    int deleteSeries(const QDateTime &creTime);

    // Reminder outcomes: a snooze to `due` (to the minute; 'REMITTED', no unit) and a cancel ('CANCELLED',
    // no unit, no time).
    int snoozeReminder(qint64 appAa, const QDateTime &due);
    int cancelReminder(qint64 appAa);

    // Celebration rows: at most one of each kind per contact, found by CONTCODE and TYPE.
    int countCelebrations(qint64 contCode, const QString &type) const;
    int countArmedCelebrations(qint64 contCode, const QString &type) const; // 'ISSET' rows
    // Inserts one: created now (to the second), reminder at the date's midnight, the program's notify.wav.
    [[nodiscard]] qint64 insertCelebration(const Celebration &celebration);
    // Moves every row of the kind to the date, with the state and subject; the rest stays.
    int updateCelebrations(const Celebration &celebration);
    int deleteCelebrations(qint64 contCode, const QString &type);

private:
    QString m_connection;
};

} // namespace Randevu
