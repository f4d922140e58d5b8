#pragma once
// "Save and close" of the appointment editor without its window: the values read from the editor's controls,
// their checks, the recurrence columns, the rows of an entry or a periodic series, and their storing in one
// transaction. Contact notes, the editor's other kind of document, are stored here too.

#include "calendar/randevustore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace EntrySave {

// The editor's modes (the window's Tag).
enum Mode { NewAppointment = 0, NewTask = 1, StoredEntry = 2, NewNote = 3, NewNoteFromTemplate = 4, StoredNote = 5 };
enum class Reminder { None, Before, At };

// What the editor's controls hold at the save. Hours are the texts of the hour boxes ("HH:mm"; empty when a
// box has no selection); a date box that shows no date gives an invalid date; -1 is a list without a choice.
struct Form {
    int mode = NewAppointment;
    bool wholeSeries = false; // a stored series opened whole
    bool occurrence = false;  // one occurrence of a stored series, opened alone: its recurrence stays as stored

    bool withContact = false; // "Appointment with" shown: an appointment, else a task
    std::optional<qint64> contCode;
    QString contName; // the contact's ONOMA
    QString subject;
    QByteArray notes;

    QDate startDate, endDate; // one entry
    QString startHour, endHour;

    QDate seriesDate; // a whole series
    QString seriesStartHour, seriesEndHour;
    int durationItem = -1;
    // The stored length of the first occurrence, kept while the user changes neither the duration nor the
    // series' hours (the list cannot show every length).
    std::optional<qint64> keptDuration;

    Reminder reminder = Reminder::None;
    int reminderAmount = 0;
    int reminderUnit = -1; // Randevu::ReminderUnit
    QDate reminderDate;    // "Remind at:"
    QString reminderTime;  // typed or chosen

    bool repeat = false; // "Repeat every:" ticked
    int step = 1;
    int times = 1;
    int recurrenceUnit = -1; // Randevu::RecurrenceUnit
    QList<int> weekdays;     // 1 = Monday ... 7 = Sunday

    QString sound;
    QString program;
};

// The quarter hours that the hour boxes offer, "08:00" to "20:45" ("HH:mm"); the end lists go on to "21:00",
// the end of a quarter hour that starts at 20:45.
QStringList quarterHours(bool endList = false);
// A time as the hour boxes write it ("H:mm" or "HH:mm", 00:00 to 23:59); invalid otherwise.
QTime readHour(const QString &text);
// The message of a value that cannot be read, as the conversion reports it.
QString notATime(const QString &text);
QString notADate(const QString &text);
QString notADateTime(const QString &text);

// The rows a save writes.
struct Plan {
    Randevu::Row first;                 // inserted (new entries) or written over `loaded`
    std::optional<Randevu::Row> loaded; // the stored row the first one updates
    bool replaceSeries = false;         // the series' other rows are deleted before `further` is inserted
    QList<Randevu::Row> further;        // the occurrences after the first, numbered on from it
};

struct Checked {
    std::optional<Plan> plan;
    QString error; // the message shown when there is no plan
};

// Reads and checks the form of an entry (modes 0 to 2). `loaded` is the opened row (a whole series: its
// first row); `now` the time of the save, the creation time of a new entry.
Checked plan(const Form &form, const std::optional<Randevu::Row> &loaded, const QDateTime &now);

// Writes the plan on the connection in one transaction: the first row, the delete of the series' other rows,
// every further occurrence. Throws DbError (then nothing is stored), also when the row to update is gone.
// Returns the key of the first row.
qint64 store(const QString &connectionName, const Plan &plan);

// The end of an entry may not lie before its start (date and time).
bool endBeforeStart(const QDate &startDate, const QString &startHour, const QDate &endDate, const QString &endHour);

// Contact notes (FILES kind NOTE with its FILESCONT row), each save in one transaction; DbError on failure,
// also when the note or its contact is gone.
qint64 insertNote(const QString &connectionName, qint64 contCode, const QString &comments,
                  const QByteArray &document, const QDateTime &now);
void updateNote(const QString &connectionName, qint64 fileAa, const QString &comments, const QByteArray &document);

} // namespace EntrySave
