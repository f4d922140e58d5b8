/*
 * Holds a SELECT's whole result in memory and lets callers move a current row over it, read
 * fields, sort on the client, follow a master dataset and edit or delete rows by key. runQuery is
 * the one place that fetches: it binds the parameters, wraps the statement when a master is
 * linked, reads every row, then replaces the old rows in one step. The rowsAboutToReset/rowsReset
 * pair encloses every replacement of the rows, and rowChanged reports a single edited row.
 * DatasetModel relays these signals to Qt views and keeps a view's current row and the dataset's
 * current row in step through afterScroll and the selection model.
 */
#include "data/dataset.h"

#include "data/sqltext.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Alias of the derived table that runQuery builds when a master is linked; the detail column is
// qualified with it.
const QString masterAlias = QStringLiteral("MASTER_LINK");

// UTF-8 text exactly as stored: a leading byte-order mark stays (received HTML parts begin with one), where
// QString::fromUtf8 would drop it.
QString decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// Only the numeric types listed here compare by value; a numeric string such as "10" counts as
// text.
bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isTemporal(const QVariant &v) {
    const int t = v.typeId();
    return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
}

QString asText(const QVariant &v) {
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return decodeUtf8(v.toByteArray());
    return v.toString();
}

// Order of two field values for the client-side sort: NULL first, numbers and times by value, text by code.
int compareValues(const QVariant &a, const QVariant &b) {
    // Example: NULL against 5 gives -1, so NULLs sort first. Mixed kinds, such as a QDate against
    // a QDateTime, fall through to the text compare, which orders by UTF-16 code units: "B" (66)
    // comes before "a" (97).
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(asText(a), asText(b));
}

bool sameValue(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs) {
    // Two NULLs are equal, and a NULL never equals a value. Numbers compare as doubles, so int 3
    // equals double 3.0. Any two date or time values are both converted to QDateTime before
    // comparing. Only the text compare honours cs.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    if (isTemporal(a) && isTemporal(b))
        return a.toDateTime() == b.toDateTime();
    return QString::compare(asText(a), asText(b), cs) == 0;
}

// Example: "SELECT 1 ; ;" becomes "SELECT 1". The statement must have no end mark so that runQuery
// can put it inside parentheses as a derived table.
QString stripStatementEnd(QString sql) {
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

} // namespace

Dataset::Dataset(const QString &objectName, const QString &connectionName, QObject *parent)
    : QObject(parent), m_connection(connectionName) {
    setObjectName(objectName);
}

Dataset::~Dataset() {
    // Disconnects from the master's signals before this object goes away.
    clearMaster();
}

void Dataset::setConnectionName(const QString &name) {
    // The rows belong to the old connection, so the dataset is closed before the connection name
    // changes.
    close();
    m_connection = name;
}

void Dataset::setSql(const QString &sql) {
    close();
    m_sql = sql;
    m_params.clear();
}

void Dataset::setParam(const QString &name, const QVariant &value) {
    // ":ID" and "ID" map to the same key, so a value set under either spelling fills the
    // placeholder.
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

QVariant Dataset::param(const QString &name) const {
    return m_params.value(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name);
}

void Dataset::clearParams() {
    m_params.clear();
}

void Dataset::open() {
    // An open dataset is not re-run; refresh() does that. If runQuery throws, beforeOpen has fired
    // but afterOpen has not, and the dataset stays closed.
    if (m_active)
        return;
    emit beforeOpen();
    runQuery(false);
    emit afterOpen();
    emitScroll();
}

void Dataset::close() {
    if (!m_active)
        return;
    // The signal comes before the rows are cleared so that models call beginResetModel while the
    // old rows still exist.
    emit rowsAboutToReset();
    m_active = false;
    m_rows.clear();
    m_fields.clear();
    m_current = 0;
    m_eof = m_bof = true;
    emit rowsReset();
    emit afterClose();
}

void Dataset::refresh() {
    requireActive();
    runQuery(true);
    emit afterRefresh();
    emitScroll();
}

void Dataset::runQuery(bool keepPosition) {
    if (m_sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: no statement to run").arg(objectName()));
    const QSqlDatabase db = Db::database(m_connection);
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("The database connection %1 is not open").arg(m_connection));

    // The key or the position of the current row is saved before the new fetch, because the rows
    // it refers to are about to be replaced.
    QVariantMap oldKey;
    const int oldPosition = m_current;
    if (keepPosition && m_active && !m_rows.isEmpty()) {
        try {
            oldKey = currentKey();
        } catch (const DbError &) {
            oldKey.clear(); // no usable key: the position is kept instead
        }
    }

    SqlText::Positional p = SqlText::toPositional(stripStatementEnd(m_sql), m_params);
    if (m_master) {
        // The statement becomes a derived table, so any statement (its own WHERE, ORDER BY) can be linked.
        QVariant masterValue;
        // While the master is closed or empty the bound value stays NULL, and "col = NULL" is
        // never true, so the detail fetches no rows.
        if (m_master->isActive() && !m_master->isEmpty())
            masterValue = m_master->value(m_masterField);
        // Example: "SELECT * FROM ORDERS" linked on CUSTOMER_ID becomes "SELECT * FROM (SELECT *
        // FROM ORDERS) MASTER_LINK WHERE MASTER_LINK.CUSTOMER_ID = ?". The master's value is
        // appended last because this "?" comes after every placeholder of the inner statement.
        p.sql = QStringLiteral("SELECT * FROM (%1) %2 WHERE %2.%3 = ?").arg(p.sql, masterAlias, m_detailField);
        p.values << masterValue;
    }

    QList<Row> rows;
    QStringList fields;
    QList<bool> textBlob;
    {
        // A query object of its own each time: a re-executed query would keep its old snapshot.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        SqlText::prepare(q, p.sql, p.values);
        if (!q.exec())
            throw DbError(q.lastError());
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField field = record.field(i);
            fields << field.name().toUpper();
            // Every BLOB arrives as bytes; the driver reports a text BLOB's character set as its precision.
            textBlob << (field.metaType().id() == QMetaType::QByteArray && field.precision() > 0);
        }
        const int count = record.count();
        while (q.next()) {
            Row row;
            // seq records the database order of each row, so the stable sort can fall back to it
            // and setSortedFields can find the same row again after sorting.
            row.seq = int(rows.size());
            row.values.reserve(count);
            for (int i = 0; i < count; ++i) {
                QVariant v = q.value(i);
                if (textBlob.at(i) && !v.isNull())
                    v = decodeUtf8(v.toByteArray());
                row.values << v;
            }
            rows << row;
        }
        // A fetch error ends the next() loop early without an exception, so the error is checked
        // here to avoid keeping a partial result.
        if (q.lastError().isValid())
            throw DbError(q.lastError());
    }

    // Rows are built in locals and swapped in only here, so a failure anywhere above leaves the
    // old rows, fields and position untouched.
    emit rowsAboutToReset();
    m_rows = std::move(rows);
    m_fields = fields;
    m_active = true;
    // The sort runs before the old row is looked up, so the lookup finds the row's index in sorted
    // order.
    applySort();
    m_current = 0;
    if (keepPosition && !m_rows.isEmpty()) {
        bool found = false;
        if (!oldKey.isEmpty()) {
            // A row matches only if every key column matches. Example: the old key {ID: 42} moves
            // the current row to wherever ID 42 now sits. If that row is gone, an old position of
            // 7 over 5 rows clamps to index 4.
            for (int r = 0; r < m_rows.size() && !found; ++r) {
                found = true;
                for (auto it = oldKey.cbegin(); it != oldKey.cend() && found; ++it)
                    found = sameValue(m_rows.at(r).values.value(fieldIndex(it.key())), it.value(), Qt::CaseSensitive);
                if (found)
                    m_current = r;
            }
        }
        if (!found)
            m_current = std::clamp(oldPosition, 0, int(m_rows.size()) - 1);
    }
    m_bof = true;
    m_eof = m_rows.isEmpty();
    // After a refresh, bof stays true only when the current row is the first; an open always
    // starts at row 0 with bof set.
    if (keepPosition && m_current > 0)
        m_bof = false;
    emit rowsReset();
}

int Dataset::execSql() {
    // Runs the raw statement and parameters, with no master wrap and no effect on the fetched rows
    // or the current row.
    return Db::exec(m_connection, m_sql, m_params);
}

QVariant Dataset::execReturning() {
    return Db::insertReturning(m_connection, m_sql, m_params);
}

void Dataset::emitScroll() {
    emit afterScroll();
}

void Dataset::setCurrent(int index) {
    // afterScroll fires only on a real move, so first() while already on row 0 emits nothing.
    const bool moved = index != m_current;
    m_current = index;
    if (moved)
        emitScroll();
}

void Dataset::first() {
    requireActive();
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setCurrent(0);
}

void Dataset::last() {
    requireActive();
    m_eof = true;
    // On an empty dataset both bof and eof are set, and the current index stays 0.
    m_bof = m_rows.isEmpty();
    setCurrent(std::max(0, int(m_rows.size()) - 1));
}

void Dataset::next() {
    requireActive();
    if (m_current + 1 < m_rows.size()) {
        m_bof = m_eof = false;
        setCurrent(m_current + 1);
    } else {
        // Already on the last row: only eof changes, the current row stays and afterScroll does
        // not fire.
        m_eof = true;
    }
}

void Dataset::prior() {
    requireActive();
    if (m_current > 0 && !m_rows.isEmpty()) {
        m_bof = m_eof = false;
        setCurrent(m_current - 1);
    } else {
        m_bof = true;
    }
}

bool Dataset::moveTo(int recNo) {
    requireActive();
    // recNo counts from 1, so moveTo(3) selects index 2. An out-of-range value changes nothing.
    if (recNo < 1 || recNo > m_rows.size())
        return false;
    m_bof = m_eof = false;
    setCurrent(recNo - 1);
    return true;
}

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs) {
    requireActive();
    const int f = requireField(field);
    // Scans from the top and stops at the first match. An empty dataset returns false, but the
    // field name is still checked and an unknown name throws.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (sameValue(m_rows.at(r).values.at(f), value, cs)) {
            m_bof = m_eof = false;
            setCurrent(r);
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString &field) const {
    // Field names are stored upper-case by runQuery; the compare ignores case anyway, so "name"
    // finds NAME. The search is linear.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Dataset::requireActive() const {
    if (!m_active)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

int Dataset::requireField(const QString &field) const {
    requireActive();
    const int i = fieldIndex(field);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field %2 not found").arg(objectName(), field));
    return i;
}

QVariant Dataset::value(const QString &field) const {
    const int f = requireField(field);
    // The field must exist even when there are no rows; only then does an empty dataset read a
    // null QVariant.
    return m_rows.isEmpty() ? QVariant() : m_rows.at(m_current).values.at(f);
}

bool Dataset::isNull(const QString &field) const {
    return value(field).isNull();
}

QString Dataset::text(const QString &field) const {
    return asText(value(field));
}

qint64 Dataset::asInt(const QString &field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    // Example: the text "12.5" fails toLongLong, then parses as the double 12.5 and truncates to
    // 12. Text such as "abc" gives 0.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = asText(v).trimmed().toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double Dataset::asDouble(const QString &field) const {
    const QVariant v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDateTime Dataset::asDateTime(const QString &field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return QDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

QByteArray Dataset::bytes(const QString &field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QVariant Dataset::valueAt(int row, int field) const {
    // Returns NULL rather than throwing, so a model that asks with an out-of-date index gets an
    // empty cell.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return QVariant();
    return m_rows.at(row).values.at(field);
}

void Dataset::setDisplayFormat(const QString &field, const QString &format) {
    // The key is upper-cased to match m_fields. The reset pair makes attached views redraw with
    // the new format.
    m_displayFormats.insert(field.toUpper(), format);
    if (m_active) {
        emit rowsAboutToReset();
        emit rowsReset();
    }
}

QString Dataset::displayText(const QString &field) const {
    const int f = requireField(field);
    return m_rows.isEmpty() ? QString() : displayTextAt(m_current, f);
}

QString Dataset::displayTextAt(int row, int field) const {
    const QVariant v = valueAt(row, field);
    if (v.isNull())
        return QString();
    const QString format = m_displayFormats.value(m_fields.at(field));
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        // With no format set, dates and times use the locale's short format. Other types, numbers
        // included, go through asText without locale formatting.
        return format.isEmpty() ? QLocale().toString(v.toDateTime(), QLocale::ShortFormat)
                                : v.toDateTime().toString(format);
    case QMetaType::QDate:
        return format.isEmpty() ? QLocale().toString(v.toDate(), QLocale::ShortFormat) : v.toDate().toString(format);
    case QMetaType::QTime:
        return format.isEmpty() ? QLocale().toString(v.toTime(), QLocale::ShortFormat) : v.toTime().toString(format);
    default:
        return asText(v);
    }
}

void Dataset::setMaster(Dataset *master, const QString &masterField, const QString &detailField) {
    // detailField is pasted into the SQL text, so it must be a plain identifier. The check runs
    // before clearMaster, so a rejected name leaves the old link in place. masterField is only
    // read through value() and is not checked here.
    if (!QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$")).match(detailField).hasMatch())
        throw DbError(QStringLiteral("Not a plain column name: %1").arg(detailField));
    clearMaster();
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField.toUpper();
    if (!master)
        return;
    // afterClose is followed as well, so closing the master re-queries the detail to an empty
    // result.
    m_masterLinks << connect(master, &Dataset::afterScroll, this, &Dataset::masterMoved);
    m_masterLinks << connect(master, &Dataset::afterClose, this, &Dataset::masterMoved);
    // An open detail re-queries at once for the new master's current row; a closed one waits for
    // its own open().
    if (m_active)
        masterMoved();
}

void Dataset::clearMaster() {
    for (const auto &c : std::as_const(m_masterLinks))
        disconnect(c);
    m_masterLinks.clear();
    // Does not re-query; the next open or refresh runs the statement without the wrap.
    m_master = nullptr;
}

void Dataset::masterMoved() {
    if (!m_active)
        return;
    // Called from the master's signals: a failure must not escape into the master's caller.
    try {
        runQuery(false);
    } catch (const DbError &e) {
        close();
        emit errorOccurred(e.message());
        return;
    }
    // A master-driven re-query reports itself only as afterScroll, not afterOpen.
    emitScroll();
}

void Dataset::setSortedFields(const QString &spec) {
    m_sortSpec = spec.trimmed();
    m_sort.clear();
    const QStringList parts = m_sortSpec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Example: "name desc, ID" gives (NAME, descending) then (ID, ascending). Any word other
        // than DESC means ascending, and words after the second are ignored.
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        const bool descending =
            words.size() > 1 && words.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        m_sort.append({words.first().toUpper(), descending});
    }
    if (!m_active)
        return;
    emit rowsAboutToReset();
    // seq is unique per row, so the current row is found again at its new index. With no rows, -1
    // matches nothing and the index stays.
    const int seq = m_rows.isEmpty() ? -1 : m_rows.at(m_current).seq;
    applySort();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r).seq == seq)
            m_current = r;
    }
    emit rowsReset();
}

void Dataset::applySort() {
    QList<QPair<int, bool>> keys;
    for (const auto &s : std::as_const(m_sort)) {
        // Sort fields that the result does not have are skipped without error.
        const int f = fieldIndex(s.first);
        if (f >= 0)
            keys.append({f, s.second});
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), [&keys](const Row &a, const Row &b) {
        for (const auto &k : keys) {
            const int c = compareValues(a.values.at(k.first), b.values.at(k.first));
            if (c != 0)
                return k.second ? c > 0 : c < 0;
        }
        // Ties, and an empty sort, fall back to seq, which restores the database's order.
        return a.seq < b.seq;
    });
}

void Dataset::setKeyFields(const QStringList &fields) {
    m_keyFields.clear();
    for (const QString &f : fields)
        m_keyFields << f.toUpper();
}

void Dataset::setUpdateTable(const QString &table) {
    m_updateTable = table.toUpper();
}

QString Dataset::updateTable() const {
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    // Takes the first FROM that is followed by an identifier. Example: "select * from orders o"
    // gives ORDERS. "FROM (" does not match at that spot, so a later FROM inside the subquery can
    // be taken instead.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z][A-Za-z0-9_$]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(m_sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QStringList Dataset::keyFields() const {
    if (!m_keyFields.isEmpty())
        return m_keyFields;
    const QString table = updateTable();
    if (table.isEmpty())
        return {};
    // The primary key is read from the system tables once per table and cached in the mutable
    // members. A table without a primary key caches an empty list.
    if (m_derivedKeyTable != table) {
        QStringList key;
        QSqlQuery q(Db::database(m_connection));
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S ON "
                           "S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME WHERE RC.RDB$RELATION_NAME = ? AND "
                           "RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"));
        q.addBindValue(table);
        if (!q.exec())
            throw DbError(q.lastError());
        while (q.next())
            key << q.value(0).toString().trimmed();
        m_derivedKey = key;
        m_derivedKeyTable = table;
    }
    return m_derivedKey;
}

QVariantMap Dataset::currentKey() const {
    requireActive();
    if (m_rows.isEmpty())
        throw DbError(QStringLiteral("%1: there is no current row").arg(objectName()));
    const QStringList fields = keyFields();
    if (fields.isEmpty())
        throw DbError(QStringLiteral("%1: no key columns to find the row by").arg(objectName()));
    QVariantMap key;
    for (const QString &f : fields)
        key.insert(f, m_rows.at(m_current).values.at(requireField(f)));
    return key;
}

void Dataset::updateByKey(const QVariantMap &values) {
    const QVariantMap key = currentKey();
    // Db::updateByKey throws when no row matches, so memory changes only after the database has
    // accepted the update. Value names that are not fields of this result are skipped. A changed
    // key column changes the in-memory key for later edits.
    Db::updateByKey(m_connection, updateTable(), key, values);
    Row &row = m_rows[m_current];
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int f = fieldIndex(it.key());
        if (f >= 0)
            row.values[f] = it.value();
    }
    emit rowChanged(m_current);
}

void Dataset::deleteByKey() {
    const QVariantMap key = currentKey();
    // A delete that removes nothing throws, with memory left as it was.
    if (Db::deleteByKey(m_connection, updateTable(), key) <= 0)
        throw DbError(QStringLiteral("%1: the row to delete was not found").arg(objectName()));
    emit rowsAboutToReset();
    m_rows.removeAt(m_current);
    // The index stays where it was, so the following row moves up into it. Example: deleting the
    // last of 5 rows (index 4) leaves 4 rows and clamps the index to 3.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_rows.size()) - 1));
    m_eof = m_rows.isEmpty();
    m_bof = m_rows.isEmpty() || m_current == 0;
    emit rowsReset();
    emitScroll();
}

// ---- DatasetModel

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent), m_dataset(dataset) {
    // Relays the dataset's reset pair to the view. The field indexes are rebuilt at the end
    // because a new statement can bring different columns.
    connect(dataset, &Dataset::rowsAboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::rowsReset, this, [this] {
        m_fieldIndexes = shownFields();
        endResetModel();
        syncSelection();
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataset, &Dataset::afterScroll, this, &DatasetModel::syncSelection);
    m_fieldIndexes = shownFields();
}

QList<int> DatasetModel::shownFields() const {
    QList<int> out;
    if (!m_dataset)
        return out;
    if (m_columns.isEmpty()) {
        for (int i = 0; i < m_dataset->fieldNames().size(); ++i)
            out << i;
    } else {
        // A chosen field that the dataset lacks maps to -1, which data() shows as empty text.
        for (const QString &f : m_columns)
            out << m_dataset->fieldIndex(f);
    }
    return out;
}

void DatasetModel::setColumns(const QStringList &fields) {
    beginResetModel();
    m_columns.clear();
    for (const QString &f : fields)
        m_columns << f.toUpper();
    m_fieldIndexes = shownFields();
    endResetModel();
}

QStringList DatasetModel::columns() const {
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << fieldAt(c);
    return out;
}

QString DatasetModel::fieldAt(int column) const {
    // Returns the chosen name even when the dataset lacks it, and an empty string for a column out
    // of range.
    if (!m_columns.isEmpty())
        return m_columns.value(column);
    return m_dataset ? m_dataset->fieldNames().value(column) : QString();
}

int DatasetModel::columnOf(const QString &field) const {
    const QStringList shown = columns();
    for (int c = 0; c < shown.size(); ++c) {
        if (shown.at(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void DatasetModel::setTitle(const QString &field, const QString &title) {
    m_titles.insert(field.toUpper(), title);
    const int c = columnOf(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void DatasetModel::followSelection(QItemSelectionModel *selection) {
    m_selection = selection;
    // m_syncing breaks the loop: moveTo emits afterScroll, which would call syncSelection and move
    // the view again. row()+1 turns the view's 0-based row into a 1-based recNo.
    connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (m_syncing || !m_dataset || !m_dataset->isActive() || !current.isValid())
            return;
        m_syncing = true;
        m_dataset->moveTo(current.row() + 1);
        m_syncing = false;
    });
    syncSelection();
}

void DatasetModel::syncSelection() {
    if (m_syncing || !m_selection || !m_dataset || !m_dataset->isActive() || m_dataset->isEmpty())
        return;
    const QModelIndex current = index(m_dataset->recNo() - 1, 0);
    // If the view is already on that row, nothing is set, which avoids a needless
    // currentRowChanged.
    if (m_selection->currentIndex().row() == current.row())
        return;
    m_syncing = true;
    m_selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_dataset ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fieldIndexes.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!m_dataset || !index.isValid() || index.column() >= m_fieldIndexes.size())
        return QVariant();
    const int field = m_fieldIndexes.at(index.column());
    if (role == Qt::DisplayRole)
        return field < 0 ? QString() : m_dataset->displayTextAt(index.row(), field);
    if (role == Qt::EditRole)
        return m_dataset->valueAt(index.row(), field);
    return QVariant();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const QString field = fieldAt(section);
    // A field without a title shows its own name.
    return m_titles.value(field, field);
}

void DatasetModel::sort(int column, Qt::SortOrder order) {
    const QString field = fieldAt(column);
    // Replaces any multi-field sort with this single field; the dataset then resets the model
    // through its own signals.
    if (m_dataset && !field.isEmpty())
        m_dataset->setSortedFields(field +
                                   (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
}
