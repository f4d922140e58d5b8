/*
 * Builds and runs the statements over the calendar table RANDEVU. Anonymous helpers compose WHERE
 * fragments, bound-value maps and column sets, and the public functions assemble them into
 * Statement values that RandevuStore::rows, Db::exec, Db::scalar or Db::insertReturning run on the
 * store's named connection. Rows come back through readRow, which keeps NULL apart only for
 * CONTCODE and SN. Every timestamp is cut to the second (CRETIME) or the minute (the others)
 * before it is bound, so the same-second range that finds a series matches what the inserts wrote.
 * Unit texts map both ways between enum values and localized strings.
 */
#include "calendar/randevustore.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/sqltext.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/paths.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <array>

namespace Randevu {

namespace {

using L10n::Key;

// Array order is enum order: unitText and unitIndex use RecurrenceUnit(i) and ReminderUnit(i) as
// plain indexes, so reordering an array or its enum changes which unit a stored text reads as.
constexpr std::array<Key, 4> kRecurrenceKeys = {Key::form11groupbox1combobox4item0, Key::form11groupbox1combobox4item1,
                                                Key::form11groupbox1combobox4item2, Key::form11groupbox1combobox4item3};
constexpr std::array<Key, 4> kReminderKeys = {Key::form11groupbox1combobox3item0, Key::form11groupbox1combobox3item1,
                                              Key::form11groupbox1combobox3item2, Key::form11groupbox1combobox3item3};

// The languages whose unit texts may stand in stored rows. Their files are read once; the texts of a
// language loaded later still match through the current table.
const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("el"), QStringLiteral("ru")};

// Every known text of each unit key, across the program's languages.
const QHash<Key, QStringList> &knownTexts() {
    // Built on the first call, as a function-local static, and never rebuilt afterwards; a
    // language file that cannot be read simply adds no texts.
    static const QHash<Key, QStringList> texts = [] {
        QHash<Key, QStringList> out;
        QList<L10n::Translations> files;
        for (const QString &code : kLanguages) {
            // Files are read in kLanguages order, which fixes the order in which each key's texts
            // are appended after its English one.
            if (auto translations = L10n::readLanguageFile(L10n::languageFile(code)))
                files << *translations;
        }
        // Both arrays have the same type, so one loop over their addresses fills the lists of all
        // eight keys.
        for (const auto *keys : {&kRecurrenceKeys, &kReminderKeys}) {
            for (Key key : *keys) {
                QStringList &list = out[key];
                list << L10n::englishText(key);
                for (const L10n::Translations &file : files) {
                    const QString text = file.value(key);
                    // An empty translation is skipped, and a text that an earlier language already
                    // gave the same key is kept only once.
                    if (!text.isEmpty() && !list.contains(text))
                        list << text;
                }
            }
        }
        return out;
    }();
    return texts;
}

// Returns the array index of the key whose text equals `stored`, after trimming, compared
// case-insensitively; e.g. a text equal to the current table's text of kRecurrenceKeys[1] returns
// 1, which recurrenceUnit turns into RecurrenceUnit::Week.
template <std::size_t N> std::optional<int> unitIndex(const std::array<Key, N> &keys, const QString &stored) {
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (L10n::str(keys[i]).compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    // Runs only when no current-language text matched, so the current language wins whenever a
    // text appears under two keys; among the known texts, the first key in array order wins.
    for (std::size_t i = 0; i < N; ++i) {
        for (const QString &known : knownTexts().value(keys[i])) {
            if (known.compare(text, Qt::CaseInsensitive) == 0)
                return int(i);
        }
    }
    return std::nullopt;
}

// Texts in array order, so index i of an editor list built from them is unit i.
template <std::size_t N> QStringList texts(const std::array<Key, N> &keys) {
    QStringList out;
    for (Key key : keys)
        out << L10n::str(key);
    return out;
}

// Ends in "WHERE ", so each caller appends a bare condition, never a leading AND.
const QString kSelect = QStringLiteral("SELECT * FROM RANDEVU WHERE ");

// The rows created in the same second as `creTime`. A range rather than equality, so that a row whose time
// was stored with a fraction of a second by an older writer still belongs to its series.
QString sameSecond() {
    // Takes both of its parameters from sameSecondValues; binding only one of them leaves the
    // statement incomplete.
    return QStringLiteral("CRETIME >= :CREFROM AND CRETIME < :CREUNTIL");
}

// The TYPE and CONTCODE bound as TYPE and CONTCODE, NULL matching NULL.
QString sameKind() {
    // Starts with " AND ", so it can only follow another condition, such as sameSecond().
    return QStringLiteral(" AND TYPE IS NOT DISTINCT FROM :TYPE AND CONTCODE IS NOT DISTINCT FROM :CONTCODE");
}

// Example: a creTime of 10:15:42.700 binds CREFROM 10:15:42 and CREUNTIL 10:15:43, so rows stored
// at 10:15:42.000 and at 10:15:42.300 both match.
QVariantMap sameSecondValues(const QDateTime &creTime) {
    const QDateTime from = toSecond(creTime);
    return {{QStringLiteral("CREFROM"), from}, {QStringLiteral("CREUNTIL"), from.addSecs(1)}};
}

// Each fragment starts with " AND " for appending; the celebration alternatives are parenthesized
// so the AND covers all three. The TYPE literals are the values of the header's Type constants.
QString kindCondition(ListKind kind) {
    switch (kind) {
    case ListKind::Appointments:
        return QStringLiteral(" AND TYPE='App.'");
    case ListKind::Tasks:
        return QStringLiteral(" AND TYPE='Task'");
    case ListKind::Celebrations:
        return QStringLiteral(" AND (TYPE='Birth.' OR TYPE='Anniv.' OR TYPE='ND')");
    case ListKind::All:
        break;
    }
    // Reached for ListKind::All, which adds no filter.
    return QString();
}

// An empty optional binds as a null QVariant, which the statement receives as NULL.
QVariant nullable(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant();
}
QVariant nullable(const std::optional<int> &value) {
    return value ? QVariant(*value) : QVariant();
}

// Timestamps never written read as the zero date-time.
QDateTime timestamp(const Dataset &ds, const QString &field) {
    // Any invalid value becomes zeroDateTime, so callers compare against that one value instead of
    // testing validity.
    const QDateTime value = ds.asDateTime(field);
    return value.isValid() ? value : zeroDateTime();
}

// The columns that the editor's insert and update write from the window.
QVariantMap editorValues(const Row &row) {
    // CRETIME, SN, TYPE and the contact columns are absent here, so updateEntry cannot rewrite
    // CRETIME, SN or TYPE; insertValues adds them.
    return {
        {QStringLiteral("SUBJECT"), row.subject},
        {QStringLiteral("APPNOTES"), row.appNotes},
        {QStringLiteral("STARTDATE"), toMinute(row.startDate)},
        {QStringLiteral("ENDDATE"), toMinute(row.endDate)},
        {QStringLiteral("RECURR"), row.recurr},
        {QStringLiteral("RECURRNMBR"), row.recurrNmbr},
        {QStringLiteral("RECURRTIMES"), row.recurrTimes},
        {QStringLiteral("RMDSTATE"), row.rmdState},
        {QStringLiteral("RMDTYPE"), row.rmdType},
        {QStringLiteral("RMDNMBR"), row.rmdNmbr},
        {QStringLiteral("RMDTIME"), toMinute(row.rmdTime)},
        {QStringLiteral("RMDSND"), row.rmdSnd},
        {QStringLiteral("RMDAPP"), row.rmdApp},
    };
}

// Every column of an inserted row: an appointment with its contact, anything else as a task without one.
QVariantMap insertValues(const Row &row) {
    // Inserts add the series columns to the editor's set: CRETIME to the second, and SN as NULL
    // when the row has none.
    QVariantMap values = editorValues(row);
    values.insert(QStringLiteral("CRETIME"), toSecond(row.creTime));
    values.insert(QStringLiteral("SN"), nullable(row.sn));
    // Any type other than "App." is written as "Task", and then CONTCODE and CONTNAME are left out
    // of the insert.
    const bool appointment = row.isAppointment();
    values.insert(QStringLiteral("TYPE"), appointment ? TypeAppointment : TypeTask);
    if (appointment) {
        values.insert(QStringLiteral("CONTCODE"), nullable(row.contCode));
        values.insert(QStringLiteral("CONTNAME"), row.contName);
    }
    return values;
}

// QVariantMap keys come out sorted, and both lists use that one order with placeholders named
// after their columns; e.g. keys {A, B} give "INSERT INTO RANDEVU (A, B) VALUES (:A, :B) RETURNING
// APP_AA".
QString insertSql(const QVariantMap &values) {
    const QStringList columns = values.keys();
    return QStringLiteral("INSERT INTO RANDEVU (%1) VALUES (:%2) RETURNING APP_AA")
        .arg(columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :")));
}

// The IN list of one statement holds at most this many values.
constexpr int kKeysPerStatement = 1500;

} // namespace

// Exact, case-sensitive comparison against the three celebration types.
bool isCelebration(const QString &type) {
    return type == TypeBirthday || type == TypeAnniversary || type == TypeNameDay;
}

QDateTime zeroDateTime() {
    return Dates::zeroDateTime();
}

// Drops milliseconds and keeps the date and time spec; e.g. 10:15:42.700 becomes 10:15:42.000. An
// invalid value comes back unchanged.
QDateTime toSecond(const QDateTime &value) {
    if (!value.isValid())
        return value;
    const QTime t = value.time();
    return QDateTime(value.date(), QTime(t.hour(), t.minute(), t.second()), value.timeSpec());
}

// Also drops the seconds; e.g. 10:15:42.700 becomes 10:15:00.000.
QDateTime toMinute(const QDateTime &value) {
    if (!value.isValid())
        return value;
    const QTime t = value.time();
    return QDateTime(value.date(), QTime(t.hour(), t.minute()), value.timeSpec());
}

// The enum value is the index; four enumerators match the four array entries.
QString unitText(RecurrenceUnit unit) {
    return L10n::str(kRecurrenceKeys[std::size_t(unit)]);
}
QString unitText(ReminderUnit unit) {
    return L10n::str(kReminderKeys[std::size_t(unit)]);
}
QStringList recurrenceUnitTexts() {
    return texts(kRecurrenceKeys);
}
QStringList reminderUnitTexts() {
    return texts(kReminderKeys);
}

// Nothing when unitIndex finds no key, which includes an empty or blank text.
std::optional<RecurrenceUnit> recurrenceUnit(const QString &stored) {
    const auto i = unitIndex(kRecurrenceKeys, stored);
    return i ? std::optional<RecurrenceUnit>(RecurrenceUnit(*i)) : std::nullopt;
}

std::optional<ReminderUnit> reminderUnit(const QString &stored) {
    const auto i = unitIndex(kReminderKeys, stored);
    return i ? std::optional<ReminderUnit>(ReminderUnit(*i)) : std::nullopt;
}

// Only CONTCODE and SN test isNull and leave the optional empty; the other columns go through
// their accessors, and timestamps through timestamp().
Row readRow(const Dataset &ds) {
    Row r;
    r.appAa = ds.asInt(QStringLiteral("APP_AA"));
    r.type = ds.text(QStringLiteral("TYPE"));
    if (!ds.isNull(QStringLiteral("CONTCODE")))
        r.contCode = ds.asInt(QStringLiteral("CONTCODE"));
    r.contName = ds.text(QStringLiteral("CONTNAME"));
    r.subject = ds.text(QStringLiteral("SUBJECT"));
    r.appNotes = ds.bytes(QStringLiteral("APPNOTES"));
    r.startDate = timestamp(ds, QStringLiteral("STARTDATE"));
    r.endDate = timestamp(ds, QStringLiteral("ENDDATE"));
    r.creTime = timestamp(ds, QStringLiteral("CRETIME"));
    if (!ds.isNull(QStringLiteral("SN")))
        r.sn = int(ds.asInt(QStringLiteral("SN")));
    r.recurr = ds.text(QStringLiteral("RECURR"));
    r.recurrNmbr = int(ds.asInt(QStringLiteral("RECURRNMBR")));
    r.recurrTimes = int(ds.asInt(QStringLiteral("RECURRTIMES")));
    r.rmdState = ds.text(QStringLiteral("RMDSTATE"));
    r.rmdType = ds.text(QStringLiteral("RMDTYPE"));
    r.rmdNmbr = int(ds.asInt(QStringLiteral("RMDNMBR")));
    r.rmdTime = timestamp(ds, QStringLiteral("RMDTIME"));
    r.rmdSnd = ds.text(QStringLiteral("RMDSND"));
    r.rmdApp = ds.text(QStringLiteral("RMDAPP"));
    return r;
}

// Sets every value of the map by name and leaves opening to the caller, as rows() does.
void setStatement(Dataset &dataset, const Statement &statement) {
    dataset.setSql(statement.sql);
    for (auto it = statement.values.cbegin(); it != statement.values.cend(); ++it)
        dataset.setParam(it.key(), it.value());
}

// Has no TYPE or CONTCODE filter: every row created in that second belongs, whoever wrote it.
Statement seriesStatement(const QDateTime &creTime) {
    return {kSelect + sameSecond() + QStringLiteral(" ORDER BY STARTDATE"), sameSecondValues(creTime)};
}

// Extends the same-second values with the opened row's TYPE and CONTCODE, which sameKind binds.
Statement seriesStatement(const Row &opened) {
    QVariantMap values = sameSecondValues(opened.creTime);
    values.insert(QStringLiteral("TYPE"), opened.type);
    values.insert(QStringLiteral("CONTCODE"), nullable(opened.contCode));
    return {kSelect + sameSecond() + sameKind() + QStringLiteral(" ORDER BY STARTDATE"), values};
}

// Week example: dayOfWeek gives 1 for Monday up to 7 for Sunday, so for a Wednesday (3) `from` is
// two days back, the Monday, and `until` is the next Monday.
Statement listCondition(ListRange range, const QDate &day, ListKind kind) {
    // Bounds on the bare columns, which their indexes serve: a day runs from its midnight to the next one.
    Statement s;
    QDate from;
    QDate until;
    switch (range) {
    case ListRange::Today:
    case ListRange::Day:
        from = range == ListRange::Today ? Clock::today() : day;
        until = from.addDays(1);
        s.sql = QStringLiteral("((STARTDATE >= :FROM AND STARTDATE < :UNTIL) OR (ENDDATE >= :FROM AND ENDDATE < :UNTIL))");
        break;
    case ListRange::Week:
        from = day.addDays(1 - day.dayOfWeek());
        until = from.addDays(7);
        s.sql = QStringLiteral("(STARTDATE >= :FROM AND STARTDATE < :UNTIL)");
        break;
    case ListRange::Month:
        // The first of the month to the first of the next, so months of any length need no special
        // case.
        from = QDate(day.year(), day.month(), 1);
        until = from.addMonths(1);
        s.sql = QStringLiteral("(STARTDATE >= :FROM AND STARTDATE < :UNTIL)");
        break;
    case ListRange::All:
        // No bounds here, so `from` stays a null QDate and no FROM or UNTIL is bound.
        s.sql = QStringLiteral("(STARTDATE IS NOT NULL)");
        break;
    }
    if (from.isValid()) {
        // startOfDay gives midnight in local time, matching the bare timestamp columns compared
        // above.
        s.values.insert(QStringLiteral("FROM"), from.startOfDay());
        s.values.insert(QStringLiteral("UNTIL"), until.startOfDay());
    }
    s.sql += kindCondition(kind);
    return s;
}

Statement searchCondition(const QString &text, ListKind kind) {
    // CONTAINING compares as the database upper-cases (Greek too, on the UTF8 connection), takes the text as it
    // stands (no wildcards) and reads a text BLOB without making an upper-cased copy of it first. The
    // alternatives stand in parentheses before the kind, which binds them all.
    // The cast makes the text a string for every column: as the notes' type, it would be compared as a BLOB.
    return {QStringLiteral("(CONTNAME CONTAINING :TEXT OR SUBJECT CONTAINING :TEXT OR "
                           "APPNOTES CONTAINING CAST(:TEXT AS VARCHAR(8000)))") +
                kindCondition(kind),
            {{QStringLiteral("TEXT"), text}}};
}

// The list's condition wrapped into a full SELECT with the earliest start first.
Statement listStatement(ListRange range, const QDate &day, ListKind kind) {
    Statement s = listCondition(range, day, kind);
    s.sql = kSelect + s.sql + QStringLiteral(" ORDER BY STARTDATE");
    return s;
}

// Unlike the list, no ORDER BY is added.
Statement searchStatement(const QString &text, ListKind kind) {
    Statement s = searchCondition(text, kind);
    s.sql = kSelect + s.sql;
    return s;
}

// Each state spelled out with its own time condition: so the engine reads two short ranges of the index over
// RMDSTATE and RMDTIME; an IN list or an OR of the times makes it walk every armed row.
Statement reminderScanStatement(const QDateTime &now) {
    // The four disjuncts share one NOW value; rows with no RMDTIME count as due regardless of it.
    return {kSelect + QStringLiteral("(RMDSTATE = 'ISSET' AND RMDTIME <= :NOW) OR (RMDSTATE = 'REMITTED' AND "
                                     "RMDTIME <= :NOW) OR (RMDSTATE = 'ISSET' AND RMDTIME IS NULL) OR "
                                     "(RMDSTATE = 'REMITTED' AND RMDTIME IS NULL)"),
            {{QStringLiteral("NOW"), now}}};
}

// MIN over one state at a time walks the index from its start (or from `now`) and stops at its first entry.
Statement earliestReminderStatement() {
    // The third branch is MIN of a constant: it yields the zero date-time when any armed row lacks
    // RMDTIME and NULL when none does, since MIN over no rows is NULL and the outer MIN skips
    // NULLs.
    return {QStringLiteral("SELECT MIN(T) FROM (SELECT MIN(RMDTIME) AS T FROM RANDEVU WHERE RMDSTATE = 'ISSET' "
                           "UNION ALL SELECT MIN(RMDTIME) FROM RANDEVU WHERE RMDSTATE = 'REMITTED' UNION ALL SELECT "
                           "MIN(TIMESTAMP '1899-12-30 00:00:00') FROM RANDEVU WHERE (RMDSTATE = 'ISSET' AND RMDTIME IS "
                           "NULL) OR (RMDSTATE = 'REMITTED' AND RMDTIME IS NULL))"),
            {}};
}

Statement nextReminderStatement(const QDateTime &now) {
    // Strictly after `now`, and rows without RMDTIME cannot match here.
    return {QStringLiteral("SELECT MIN(T) FROM (SELECT MIN(RMDTIME) AS T FROM RANDEVU WHERE RMDSTATE = 'ISSET' AND "
                           "RMDTIME > :NOW UNION ALL SELECT MIN(RMDTIME) FROM RANDEVU WHERE RMDSTATE = 'REMITTED' "
                           "AND RMDTIME > :NOW)"),
            {{QStringLiteral("NOW"), now}}};
}

Statement contactAppointmentsStatement(qint64 contCode) {
    return {kSelect + QStringLiteral("CONTCODE = :CONTCODE AND TYPE='App.'"), {{QStringLiteral("CONTCODE"), contCode}}};
}

RandevuStore::RandevuStore(QString connectionName) : m_connection(std::move(connectionName)) {}

// Dataset named "RANDEV"; the isEmpty guard returns an empty list for no rows, and rows come out
// in the statement's order.
QList<Row> RandevuStore::rows(const Statement &statement) const {
    Dataset ds(QStringLiteral("RANDEV"), m_connection);
    setStatement(ds, statement);
    ds.open();
    QList<Row> out;
    for (ds.first(); !ds.isEmpty() && !ds.eof(); ds.next())
        out << readRow(ds);
    return out;
}

// Takes the first row if several match the key.
std::optional<Row> RandevuStore::row(qint64 appAa) const {
    const QList<Row> found = rows({kSelect + QStringLiteral("APP_AA = :APP_AA"), {{QStringLiteral("APP_AA"), appAa}}});
    return found.isEmpty() ? std::nullopt : std::optional<Row>(found.first());
}

qint64 RandevuStore::insertEntry(const Row &row) {
    const QVariantMap values = insertValues(row);
    return Db::insertReturning(m_connection, insertSql(values), values).toLongLong();
}

// One prepared statement of the insert: its text with positional placeholders and the names they stand for.
struct EntryInserter::Prepared {
    // Position i of the prepared text binds the value of the column names[i].
    QSqlQuery query;
    QStringList names;
};

EntryInserter::EntryInserter(const QString &connectionName) : m_connection(connectionName) {}
EntryInserter::~EntryInserter() = default;

// Appointment and task inserts differ by CONTCODE and CONTNAME, so each kind keeps its own
// prepared statement, made on its first row. insertValues branches only on isAppointment, so every
// later row of a kind has the same columns and is rebound by position.
qint64 EntryInserter::insert(const Row &row) {
    const QVariantMap values = insertValues(row);
    std::unique_ptr<Prepared> &prepared = row.isAppointment() ? m_appointment : m_task;
    if (!prepared) {
        const SqlText::Positional positional = SqlText::toPositional(insertSql(values), values);
        prepared = std::make_unique<Prepared>(Prepared{QSqlQuery(Db::database(m_connection)), positional.names});
        SqlText::prepare(prepared->query, positional.sql, positional.values);
    }
    QSqlQuery &q = prepared->query;
    for (int i = 0; i < prepared->names.size(); ++i)
        q.bindValue(i, values.value(prepared->names.at(i)));
    // A failed execution throws DbError with the driver's error; next() then reads the RETURNING
    // row that carries the new key.
    if (!q.exec())
        throw DbError(q.lastError());
    if (!q.next())
        throw DbError(QStringLiteral("The statement returned no key"));
    const qint64 key = q.value(0).toLongLong();
    // Releases the result so the same prepared query can run again for the next row.
    q.finish();
    return key;
}

// The contact columns are written only when the loaded row is an appointment. The KEY_ names keep
// the loaded values of the WHERE apart from the new values of the same columns in SET, such as
// CONTCODE.
int RandevuStore::updateEntry(const Row &values, const Row &loaded) {
    QVariantMap set = editorValues(values);
    const bool appointment = loaded.isAppointment();
    if (appointment) {
        set.insert(QStringLiteral("CONTCODE"), nullable(values.contCode));
        set.insert(QStringLiteral("CONTNAME"), values.contName);
    }
    QStringList assignments;
    for (const QString &column : set.keys())
        assignments << column + QStringLiteral(" = :") + column;
    QString sql = QStringLiteral("UPDATE RANDEVU SET ") + assignments.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE APP_AA = :KEY_APP_AA AND SN IS NOT DISTINCT FROM :KEY_SN");
    set.insert(QStringLiteral("KEY_APP_AA"), loaded.appAa);
    set.insert(QStringLiteral("KEY_SN"), nullable(loaded.sn));
    if (appointment) {
        sql += QStringLiteral(" AND CONTCODE IS NOT DISTINCT FROM :KEY_CONTCODE");
        set.insert(QStringLiteral("KEY_CONTCODE"), nullable(loaded.contCode));
    } else {
        // Tasks are matched by their loaded CRETIME second, bound through sameSecondValues.
        sql += QStringLiteral(" AND ") + sameSecond();
        set.insert(sameSecondValues(loaded.creTime));
    }
    return Db::exec(m_connection, sql, set);
}

int RandevuStore::deleteSeriesExcept(const Row &first) {
    // Reuses the series selector's text values and adds KEPT, so the rows deleted are exactly
    // series(first) minus first.
    Statement series = seriesStatement(first);
    series.values.insert(QStringLiteral("KEPT"), first.appAa);
    return Db::exec(m_connection,
                    QStringLiteral("DELETE FROM RANDEVU WHERE ") + sameSecond() + sameKind() +
                        QStringLiteral(" AND APP_AA <> :KEPT"),
                    series.values);
}

int RandevuStore::deleteEntries(const QList<qint64> &appAas) {
    int deleted = 0;
    // Example: 3200 keys run three statements of 1500, 1500 and 200 keys; an empty list runs none
    // and returns 0.
    for (qsizetype from = 0; from < appAas.size(); from += kKeysPerStatement) {
        const QList<qint64> group = appAas.mid(from, kKeysPerStatement);
        QStringList placeholders;
        QVariantMap values;
        for (qsizetype i = 0; i < group.size(); ++i) {
            // Names restart at K0 in each group, since every group is its own statement.
            const QString name = QStringLiteral("K") + QString::number(i);
            placeholders << QLatin1Char(':') + name;
            values.insert(name, group.at(i));
        }
        deleted +=
            Db::exec(m_connection,
                     QStringLiteral("DELETE FROM RANDEVU WHERE APP_AA IN (%1)").arg(placeholders.join(',')), values);
    }
    return deleted;
}

int RandevuStore::deleteSeries(const QDateTime &creTime) {
    // Matches on the creation second alone, with no TYPE or CONTCODE filter, unlike
    // deleteSeriesExcept.
    return Db::exec(m_connection, QStringLiteral("DELETE FROM RANDEVU WHERE ") + sameSecond(),
                    sameSecondValues(creTime));
}

// The due time is cut to the minute like the editor's RMDTIME, and state 'REMITTED' keeps the row
// in the scan and the earliest and next reminder statements.
int RandevuStore::snoozeReminder(qint64 appAa, const QDateTime &due) {
    return Db::exec(m_connection,
                    QStringLiteral("UPDATE RANDEVU SET RMDTYPE = NULL, RMDSTATE = :STATE, RMDTIME = :DUE "
                                   "WHERE APP_AA = :APP_AA"),
                    {{QStringLiteral("STATE"), ReminderRemitted},
                     {QStringLiteral("DUE"), toMinute(due)},
                     {QStringLiteral("APP_AA"), appAa}});
}

// 'CANCELLED' is neither 'ISSET' nor 'REMITTED', so the reminder statements no longer see the row.
int RandevuStore::cancelReminder(qint64 appAa) {
    return Db::exec(m_connection,
                    QStringLiteral("UPDATE RANDEVU SET RMDTYPE = NULL, RMDSTATE = :STATE, RMDTIME = NULL "
                                   "WHERE APP_AA = :APP_AA"),
                    {{QStringLiteral("STATE"), ReminderCancelled}, {QStringLiteral("APP_AA"), appAa}});
}

int RandevuStore::countCelebrations(qint64 contCode, const QString &type) const {
    return Db::scalar(m_connection, QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE CONTCODE = :K AND TYPE = :T"),
                      {{QStringLiteral("K"), contCode}, {QStringLiteral("T"), type}})
        .toInt();
}

// With RMDSTATE fixed to 'ISSET' by the WHERE, COUNT(RMDSTATE) equals the number of matching rows.
int RandevuStore::countArmedCelebrations(qint64 contCode, const QString &type) const {
    return Db::scalar(
               m_connection,
               QStringLiteral("SELECT COUNT(RMDSTATE) FROM RANDEVU "
                              "WHERE CONTCODE = :K AND TYPE = :T AND RMDSTATE = :S"),
               {{QStringLiteral("K"), contCode}, {QStringLiteral("T"), type}, {QStringLiteral("S"), ReminderSet}})
        .toInt();
}

// STARTDATE, ENDDATE and RMDTIME all take the one :DAY value, the date's midnight, even when no
// reminder is set. CRETIME is the current second, so the row's series is whatever else was created
// in that second.
qint64 RandevuStore::insertCelebration(const Celebration &c) {
    const QDateTime midnight = c.date.startOfDay();
    return Db::insertReturning(
               m_connection,
               QStringLiteral(
                   "INSERT INTO RANDEVU (CONTCODE, CONTNAME, CRETIME, STARTDATE, ENDDATE, RMDSTATE, RMDTIME, "
                   "RMDSND, SUBJECT, TYPE) VALUES (:CONTCODE, :CONTNAME, :CRETIME, :DAY, :DAY, :STATE, :DAY, "
                   ":RMDSND, :SUBJECT, :TYPE) RETURNING APP_AA"),
               {{QStringLiteral("CONTCODE"), c.contCode},
                {QStringLiteral("CONTNAME"), c.contName},
                {QStringLiteral("CRETIME"), toSecond(Clock::now())},
                {QStringLiteral("DAY"), midnight},
                {QStringLiteral("STATE"), c.remind ? ReminderSet : ReminderNotSet},
                {QStringLiteral("RMDSND"), Paths::programFile(QStringLiteral("notify.wav"))},
                {QStringLiteral("SUBJECT"), c.subject},
                {QStringLiteral("TYPE"), c.type}})
        .toLongLong();
}

// CONTNAME, CRETIME, RMDSND and TYPE stay as stored; returns how many rows of the kind moved, 0
// when the contact has none.
int RandevuStore::updateCelebrations(const Celebration &c) {
    return Db::exec(m_connection,
                    QStringLiteral("UPDATE RANDEVU SET STARTDATE = :DAY, ENDDATE = :DAY, RMDSTATE = :STATE, "
                                   "RMDTIME = :DAY, SUBJECT = :SUBJECT WHERE CONTCODE = :CONTCODE AND TYPE = :TYPE"),
                    {{QStringLiteral("DAY"), c.date.startOfDay()},
                     {QStringLiteral("STATE"), c.remind ? ReminderSet : ReminderNotSet},
                     {QStringLiteral("SUBJECT"), c.subject},
                     {QStringLiteral("CONTCODE"), c.contCode},
                     {QStringLiteral("TYPE"), c.type}});
}

// Removes every row of the kind for the contact; returns the count, 0 when there were none.
int RandevuStore::deleteCelebrations(qint64 contCode, const QString &type) {
    return Db::exec(m_connection, QStringLiteral("DELETE FROM RANDEVU WHERE CONTCODE = :K AND TYPE = :T"),
                    {{QStringLiteral("K"), contCode}, {QStringLiteral("T"), type}});
}

} // namespace Randevu
