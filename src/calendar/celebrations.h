#pragma once
// A contact's celebrations as the contact editor keeps and stores them: the birthday and anniversary rows
// planned from the dates as typed, the name day the editor holds (none, the list open, a row chosen, the one
// loaded) and what a save writes for it, the order of the name-day picker, and the colour of a listed
// appointment. No windows here; the writer runs on the caller's connection inside its transaction.

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Celebrations {

// The day and month of `date` in `year`; 29 February becomes 28 February in a year without it.
QDate inYear(const QDate &date, int year);

// What a save does with a contact's birthday or anniversary rows.
struct DatePlan {
    enum class Action { Remove, Insert, Update };
    Action action = Action::Remove;
    QDate date; // the day and month in today's year
    bool remind = false;
    QString subject; // the label, a blank, the date as typed
};
// The plan for the text of a date edit: an empty text removes the rows, else the rows present are updated or,
// with none, one is inserted. Throws DbError with the refusal's message for a text that is no date.
DatePlan planDate(const QString &text, bool remind, const QString &label, const QDate &today, int rowsPresent);

// The name day of one editor window.
class NameDayChoice {
public:
    enum class State {
        None,   // "Press to select"
        Open,   // the list is open and nothing was chosen: "Close the list"
        Chosen, // a row of the list chosen in this window: its name and date
        Stored, // the contact's stored name day as loaded (a stored name may lack its date)
    };

    // At loading: the stored name day, or none for an empty name.
    void load(const QString &name, const QDate &date);
    // The list is opened: without a name day the caption asks to close it; a name day stays.
    void open();
    // The list is closed: closed without a choice, there is no name day again.
    void close();
    void choose(const QString &name, const QDate &date);
    // The Clear button: no name day, and the save removes a stored one.
    void clear();

    State state() const { return m_state; }
    bool cleared() const { return m_cleared; }
    QString name() const { return m_name; }
    QDate date() const { return m_date; }

    // The button's caption: the two string-table texts for no name day and the open list, a chosen row as
    // name + " - " + its short date, a loaded one as name + " - " + "d MMMM, ddd.".
    QString caption(const QString &pressToSelect, const QString &closeTheList) const;

private:
    State m_state = State::None;
    bool m_cleared = false;
    QString m_name;
    QDate m_date;
};

// The name-day caption of a chosen row.
QString chosenCaption(const QString &name, const QDate &date);

// What a save writes for the name day.
struct NameDayPlan {
    enum class Action { Nothing, Store, Remove };
    Action action = Action::Nothing;
    QString name;
    QDate date;
};
// The lines of the name-day list, read only when a stored name lacks its date; throws DbError with the
// file's error.
using ListReader = std::function<QStringList()>;
// A chosen row stores its own name and date; a loaded name day its stored name and date, or, without a date,
// the date of the last line whose name text is exactly that name (DbError when none has a readable date); a
// cleared one with no name day chosen since is removed; nothing else is written.
NameDayPlan planNameDay(const NameDayChoice &choice, const ListReader &readList);
// The date of the last line whose name text equals `name` exactly; invalid when none has a readable date.
QDate lastDateOf(const QStringList &lines, const QString &name);

// Writes a contact's celebration rows and name day on one connection, inside the transaction the caller
// runs there. Throws DbError.
class Writer {
public:
    Writer(QString connectionName, qint64 contact, QString contactName);
    // TYPE 'Birth.' or 'Anniv.'.
    void apply(const QString &type, const DatePlan &plan) const;
    // The 'ND' row and NAMEDAY, NAMEDAYDATE of the contact; `label` heads the row's subject.
    void apply(const NameDayPlan &plan, bool remind, const QString &label) const;

private:
    QString m_connection;
    qint64 m_contact;
    QString m_contactName;
};

// ---- the name-day picker ----

struct NameDayEntry {
    QString name;
    QByteArray utf8; // the name's bytes, the order of the "Nameday" column
    QDate date;
};
// The entries of the list's lines in line order; blank lines skipped, lines whose date does not read left
// out and counted.
struct NameDayEntries {
    QList<NameDayEntry> entries;
    int unreadable = 0;
};
NameDayEntries readEntries(const QStringList &lines);
// Column 0 orders by the names' UTF-8 bytes (case-sensitive; a name that starts another comes first),
// column 1 by the dates.
bool lessThan(const NameDayEntry &a, const NameDayEntry &b, int column);

// The picker's sort: by name ascending on opening; every header click makes its column the sort column and
// reverses the direction, also when the column changes.
class HeaderOrder {
public:
    void reset();
    void click(int column);
    int column() const { return m_column; }
    Qt::SortOrder order() const { return m_order; }

private:
    int m_column = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

// ---- the contact's appointments ----

// Light green for an appointment that starts now or later, light yellow for one in the past.
QColor appointmentColour(const QDateTime &start, const QDateTime &now);

} // namespace Celebrations
