/*
 * Reads a sorted list page by page by key position, never by offset. PagedStatement turns its
 * select, filter and order keys into SQL that starts after a given row's key values. PageReader
 * runs those statements and remembers the last row read. PagedList keeps the rows read so far as a
 * Qt table model and asks its reader for the next page when a view fetches more. An optional
 * window first reads the key values of the row a fixed number of rows ahead, from a narrower
 * source, and bounds the page by them; when that bounded page comes back short, the reader does
 * the plain page read instead.
 */
#include "data/pagedlist.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// ---- PagedStatement ----

QString PagedStatement::orderBy() const {
    // Gives each key in the statement's order its direction. For example, keys (ONOMA ascending,
    // AA descending) give "ORDER BY ONOMA ASC, AA DESC". page, windowEnd and windowPage all end
    // with this same clause, which lines their key conditions up with the row order.
    QStringList keys;
    for (const PageKey &k : order)
        keys << k.expression + (k.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral("ORDER BY ") + keys.join(QStringLiteral(", "));
}

QString PagedStatement::sql() const {
    QString text = select;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    return text + QLatin1Char(' ') + orderBy();
}

QString PagedStatement::countSql() const {
    // Counts the filtered rows by wrapping select and filter in a derived table; the ORDER BY is
    // left out.
    return QStringLiteral("SELECT COUNT(*) FROM (") + select +
           (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QLatin1Char(')');
}

namespace {

// Parameter names such as PAGE_K0, PAGE_K1: one per order key, by its position. The two prefixes
// let a page's start and a window's end be bound in one statement without clashing.
QString keyName(const QString &prefix, int i) {
    return prefix + QString::number(i);
}

const QString afterPrefix = QStringLiteral("PAGE_K");
const QString windowPrefix = QStringLiteral("WINDOW_K");

// The rows past the row whose order-key values are `values`: for some key i, every key before it equal and key i
// past its value. Past means greater when ascending and smaller when descending, with NULLs before every value
// when ascending and after every value when descending, as the engine sorts them. The values are bound under
// `prefix` + the key's position.
QString pastCondition(const QList<PageKey> &order, const QVariantList &values, const QString &prefix) {
    // Example: keys (A ascending, B descending and nullable) after values (5, 'x') give "(A >
    // :PAGE_K0 OR A = :PAGE_K0 AND (B < :PAGE_K1 OR B IS NULL))". AND binds tighter than OR, so
    // the terms need no parentheses of their own.
    QStringList terms;
    QStringList equalSoFar;
    for (int i = 0; i < order.size(); ++i) {
        const PageKey &k = order.at(i);
        const bool isNull = values.value(i).isNull();
        const QString p = QLatin1Char(':') + keyName(prefix, i);
        QString past;
        // A descending NULL sorts last, so nothing is past it and that key adds no term. An
        // ascending NULL is passed by every non-NULL value. An ascending value is passed only by
        // greater ones, since NULLs sort before it.
        if (!k.descending)
            past = isNull ? k.expression + QStringLiteral(" IS NOT NULL") : k.expression + QStringLiteral(" > ") + p;
        else if (!isNull)
            past = k.nullable ? QStringLiteral("(%1 < %2 OR %1 IS NULL)").arg(k.expression, p)
                              : k.expression + QStringLiteral(" < ") + p;
        if (!past.isEmpty())
            terms << QStringList(equalSoFar + QStringList{past}).join(QStringLiteral(" AND "));
        // Later terms require this key to stay at its value. A NULL is written as IS NULL because
        // '=' never matches a NULL.
        equalSoFar << (isNull ? k.expression + QStringLiteral(" IS NULL") : k.expression + QStringLiteral(" = ") + p);
    }
    // No term at all, for example a single descending key whose last value was NULL: no row is
    // past it, so the condition matches nothing.
    if (terms.isEmpty())
        return QStringLiteral("1 = 0");
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// A range bound on the first key alone, which an index on it can start from (or end at): the rows from the
// one of `values` on (`from`), or up to it.
QString firstKeyBound(const QList<PageKey> &order, const QVariantList &values, const QString &prefix, bool from) {
    // Left out when the first key may be NULL or its value is NULL, because a plain comparison
    // would drop NULL rows that pastCondition counts as past. Otherwise it excludes no row that
    // pastCondition keeps. Example: ascending ONOMA gives "ONOMA >= :PAGE_K0" as a start and "<="
    // as an end.
    const PageKey &first = order.first();
    if (first.nullable || values.value(0).isNull())
        return {};
    const bool atMost = first.descending == from;
    return first.expression + (atMost ? QStringLiteral(" <= :") : QStringLiteral(" >= :")) + keyName(prefix, 0);
}

void bind(QVariantMap &bound, const QVariantList &values, const QString &prefix) {
    for (int i = 0; i < values.size(); ++i)
        bound.insert(keyName(prefix, i), values.at(i));
}

SqlText::Positional assemble(QString head, const QStringList &conditions, const QString &plan, const QString &orderBy,
                             const QString &rows, const QVariantMap &bound) {
    // Empty conditions (no filter, no previous row, a bound left out) are dropped, so WHERE
    // appears only when something remains. The plan goes before ORDER BY and ROWS comes last, as
    // in "ROWS 100" or "ROWS 500 TO 500".
    QStringList present;
    for (const QString &c : conditions)
        if (!c.isEmpty())
            present << c;
    if (!present.isEmpty())
        head += QStringLiteral(" WHERE ") + present.join(QStringLiteral(" AND "));
    if (!plan.isEmpty())
        head += QLatin1Char(' ') + plan;
    return SqlText::toPositional(head + QLatin1Char(' ') + orderBy + QStringLiteral(" ROWS ") + rows, bound);
}

QString parenthesized(const QString &condition) {
    // Wraps a filter so that an OR inside it cannot mix with the AND that joins it to the paging
    // conditions. An empty filter stays empty and assemble drops it.
    return condition.isEmpty() ? QString() : QLatin1Char('(') + condition + QLatin1Char(')');
}

} // namespace

SqlText::Positional PagedStatement::page(const QVariantList &after, int rows) const {
    // With `after` empty this is the first `rows` rows. Otherwise the page starts after the row
    // whose key values `after` holds, bound as PAGE_K0, PAGE_K1 and so on beside the statement's
    // own values. A row count below 1 is read as 1.
    QStringList conditions{parenthesized(where)};
    QVariantMap bound = values;
    if (!after.isEmpty()) {
        conditions << firstKeyBound(order, after, afterPrefix, true) << pastCondition(order, after, afterPrefix);
        bind(bound, after, afterPrefix);
    }
    return assemble(select, conditions, plan, orderBy(), QString::number(qMax(1, rows)), bound);
}

SqlText::Positional PagedStatement::windowEnd(const QVariantList &after) const {
    // Finds where a window ends. It selects only the order keys, from the window's own source and
    // range filter instead of the list's filter. It reads only the row at position window->rows
    // past `after`; with rows 500 that is "ROWS 500 TO 500". It returns no row when fewer remain
    // in the range.
    QStringList keys;
    for (const PageKey &k : order)
        keys << k.expression;
    QStringList conditions{parenthesized(window->rangeWhere)};
    QVariantMap bound = values;
    if (!after.isEmpty()) {
        conditions << firstKeyBound(order, after, afterPrefix, true) << pastCondition(order, after, afterPrefix);
        bind(bound, after, afterPrefix);
    }
    const QString last = QString::number(qMax(1, window->rows));
    return assemble(QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        window->from,
                    conditions, window->endPlan, orderBy(), last + QStringLiteral(" TO ") + last, bound);
}

SqlText::Positional PagedStatement::windowPage(const QVariantList &after, const QVariantList &end, int rows) const {
    // The rows after `after` up to and including the row whose key values are `end`, because NOT
    // pastCondition keeps every row that is not past it. With `end` empty there is no upper bound
    // and only the plan differs from page().
    QStringList conditions{parenthesized(where)};
    QVariantMap bound = values;
    if (!after.isEmpty()) {
        conditions << firstKeyBound(order, after, afterPrefix, true) << pastCondition(order, after, afterPrefix);
        bind(bound, after, afterPrefix);
    }
    if (!end.isEmpty()) {
        conditions << firstKeyBound(order, end, windowPrefix, false)
                   << QStringLiteral("NOT ") + pastCondition(order, end, windowPrefix);
        bind(bound, end, windowPrefix);
    }
    return assemble(select, conditions, window->rowPlan, orderBy(), QString::number(qMax(1, rows)), bound);
}

// ---- PageReader ----

PageReader::PageReader(const QString &connectionName, const PagedStatement &statement, int pageSize)
    : m_connection(connectionName), m_statement(statement), m_pageSize(qMax(1, pageSize)) {}

QList<QVariantList> PageReader::next() {
    // Once a page has come back short, further calls return nothing without running a query.
    if (m_atEnd)
        return {};
    if (!m_statement.isValid())
        throw DbError(QStringLiteral("The list has no statement to run"));
    QList<QVariantList> rows;
    // With a window, the windowed read is tried first, and the plain page read runs only when it
    // gives no answer.
    if (std::optional<QList<QVariantList>> windowed = m_statement.window ? readWindow() : std::nullopt)
        rows = std::move(*windowed);
    else
        rows = run(m_statement.page(m_after, m_pageSize), true);
    // A page shorter than the page size ends the list, for example 37 rows with pages of 100. A
    // list whose length is an exact multiple of the page size ends with one empty read.
    if (rows.size() < m_pageSize)
        m_atEnd = true;
    if (!rows.isEmpty()) {
        // The next page starts after this page's last row, using its order-key values taken from
        // the columns found on the first read.
        m_after.clear();
        for (int column : std::as_const(m_keyColumns))
            m_after << rows.last().at(column);
    }
    return rows;
}

std::optional<QList<QVariantList>> PageReader::readWindow() {
    // Two statements: first the key values of the row the window ends on, then the page bounded by
    // them.
    const QList<QVariantList> end = run(m_statement.windowEnd(m_after), false);
    const QVariantList last = end.isEmpty() ? QVariantList() : end.first();
    QList<QVariantList> rows = run(m_statement.windowPage(m_after, last, m_pageSize), true);
    // A full page, or a window that reached the end of the range: the page is what the ordinary read gives.
    if (rows.size() >= m_pageSize || last.isEmpty())
        return rows;
    // A short page from a full window means the list's filter left fewer rows than a page inside
    // the window. The caller then reads the page without the window.
    return std::nullopt;
}

QList<QVariantList> PageReader::run(const SqlText::Positional &statement, bool pageColumns) {
    const QSqlDatabase db = Db::database(m_connection);
    // Throws before building a query when the named connection is missing or closed.
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("The database connection %1 is not open").arg(m_connection));
    // A query object of its own for every statement: it is gone, with its cursor, before the page is shown.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    SqlText::prepare(q, statement.sql, statement.values);
    if (!q.exec())
        throw DbError(q.lastError());
    // Only the first page-column run records the column names, upper-cased for lookups that ignore
    // case, and where each order key's field lies. windowEnd's rows hold only the keys and must
    // not set them. A sort field missing from the columns throws, since the next page could not be
    // placed without it.
    if (pageColumns && m_fields.isEmpty()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            m_fields << record.fieldName(i).toUpper();
        for (const PageKey &k : m_statement.order) {
            const int column = int(m_fields.indexOf(k.field.toUpper()));
            if (column < 0)
                throw DbError(QStringLiteral("The sort field %1 is not a column of the list").arg(k.field));
            m_keyColumns << column;
        }
    }
    const int count = q.record().count();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << q.value(i);
        rows << row;
    }
    // next() also returns false on a fetch error, which only lastError distinguishes from the end
    // of the rows.
    if (q.lastError().isValid())
        throw DbError(q.lastError());
    return rows;
}

// ---- PagedList ----

PagedList::PagedList(const QString &objectName, const QString &connectionName, QObject *parent)
    : QAbstractTableModel(parent), m_connection(connectionName) {
    setObjectName(objectName);
}

void PagedList::setPageSize(int rows) {
    // Takes effect at the next open or refresh, which create the reader; the reader in use keeps
    // its size.
    m_pageSize = qMax(1, rows);
}

void PagedList::setStatement(const PagedStatement &statement) {
    // Closing first drops the old statement's rows and reader, so none stay shown under the new
    // one; the list stays closed until open().
    close();
    m_statement = statement;
}

void PagedList::open() {
    // The list is closed before the read, so a first read that throws leaves it closed and empty.
    close();
    PageReader reader(m_connection, m_statement, m_pageSize);
    QList<QVariantList> rows = reader.next(); // throws: the list stays closed
    m_fields = reader.fieldNames();
    // The last order key's column is the row key for keyAt and rowOfKey. Without order keys it is
    // -1, and those return nothing.
    m_keyField = m_statement.order.isEmpty() ? -1 : fieldIndex(m_statement.order.last().field);
    m_open = true;
    replaceRows(std::move(rows), std::move(reader), 0);
}

void PagedList::close() {
    // When already closed and empty, returning here spares views a model reset and a
    // currentChanged.
    if (!m_open && m_rows.isEmpty())
        return;
    m_open = false;
    replaceRows({}, std::nullopt, -1);
}

void PagedList::refresh() {
    if (!m_open)
        return;
    // A read that throws leaves the old rows and reader in place, because nothing is replaced
    // before replaceRows.
    const QVariant keep = currentKey();
    const qsizetype held = m_rows.size();
    PageReader reader(m_connection, m_statement, m_pageSize);
    QList<QVariantList> rows = reader.next();
    const auto holdsKept = [&] {
        if (keep.isNull())
            return true;
        for (const QVariantList &row : std::as_const(rows))
            if (row.at(m_keyField) == keep)
                return true;
        return false;
    };
    // The current row may lie further down than the first page: read on as far as the list was read before.
    while (!reader.atEnd() && rows.size() < held && !holdsKept())
        rows += reader.next();
    // The kept key's new row, or the first row when that key is gone or none was kept. Example:
    // 250 rows held, pages of 100, the current key now in row 180. The loop reads 100 rows, then
    // 200, finds the key and stops, so current becomes 180.
    int current = 0;
    for (int i = 0; !keep.isNull() && i < rows.size(); ++i)
        if (rows.at(i).at(m_keyField) == keep) {
            current = i;
            break;
        }
    replaceRows(std::move(rows), std::move(reader), current);
}

void PagedList::replaceRows(QList<QVariantList> rows, std::optional<PageReader> reader, int current) {
    // Every replacement is a full model reset. current is clamped into the rows, so 0 with no rows
    // becomes -1, and currentChanged is emitted even when the index stays the same.
    beginResetModel();
    m_rows = std::move(rows);
    m_reader = std::move(reader);
    m_current = m_rows.isEmpty() ? -1 : qBound(0, current, int(m_rows.size()) - 1);
    endResetModel();
    emit currentChanged();
}

QVariantMap PagedList::readFirstRow() const {
    // Reads one row through a reader of its own, leaving the list's rows, reader and open state
    // alone. The map is keyed by upper-cased field name and is empty when there is no statement or
    // no row.
    if (!m_statement.isValid())
        return {};
    PageReader reader(m_connection, m_statement, 1);
    const QList<QVariantList> rows = reader.next();
    QVariantMap row;
    if (!rows.isEmpty())
        for (int i = 0; i < reader.fieldNames().size(); ++i)
            row.insert(reader.fieldNames().at(i), rows.first().at(i));
    return row;
}

bool PagedList::readNextPage() {
    // Appends one page through the list's reader, announced as inserted rows so views keep their
    // position. Returns false when closed, at the end, or when the page comes back empty; a
    // DbError from the read propagates.
    if (!m_open || !m_reader || m_reader->atEnd())
        return false;
    QList<QVariantList> rows = m_reader->next();
    if (rows.isEmpty())
        return false;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += std::move(rows);
    endInsertRows();
    return true;
}

int PagedList::fieldIndex(const QString &field) const {
    return int(m_fields.indexOf(field.toUpper()));
}

QVariant PagedList::valueAt(int row, const QString &field) const {
    const int f = fieldIndex(field);
    // Returns an invalid QVariant for a row outside the loaded rows or an unknown field; textAt
    // turns that, and a NULL, into an empty string.
    if (row < 0 || row >= m_rows.size() || f < 0)
        return {};
    return m_rows.at(row).at(f);
}

QString PagedList::textAt(int row, const QString &field) const {
    const QVariant v = valueAt(row, field);
    return v.isNull() ? QString() : v.toString();
}

QVariant PagedList::keyAt(int row) const {
    if (row < 0 || row >= m_rows.size() || m_keyField < 0)
        return {};
    return m_rows.at(row).at(m_keyField);
}

int PagedList::rowOfKey(const QVariant &key) const {
    // Searches only the rows loaded so far, so a key further down the list gives -1 until its page
    // has been read.
    for (int i = 0; m_keyField >= 0 && i < m_rows.size(); ++i)
        if (m_rows.at(i).at(m_keyField) == key)
            return i;
    return -1;
}

void PagedList::setCurrentRow(int row) {
    // A row outside the list leaves the current row unchanged, or -1 when the list is empty. The
    // old and new rows' indicators are both refreshed, with -1 sent as row 0; for example, -1 to 3
    // updates rows 0 and 3.
    const int next = (row < 0 || row >= m_rows.size()) ? (m_rows.isEmpty() ? -1 : m_current) : row;
    if (next == m_current)
        return;
    const int old = m_current;
    m_current = next;
    emit headerDataChanged(Qt::Vertical, qMax(0, old), qMax(0, old));
    emit headerDataChanged(Qt::Vertical, qMax(0, next), qMax(0, next));
    emit currentChanged();
}

void PagedList::setColumns(const QStringList &fields) {
    // An empty list shows every field in the order the statement returns them. The model is reset
    // because the column count can change.
    beginResetModel();
    m_columns.clear();
    for (const QString &f : fields)
        m_columns << f.toUpper();
    endResetModel();
}

QString PagedList::fieldAt(int column) const {
    if (!m_columns.isEmpty())
        return m_columns.value(column);
    return m_fields.value(column);
}

int PagedList::columnOf(const QString &field) const {
    return int((m_columns.isEmpty() ? m_fields : m_columns).indexOf(field.toUpper()));
}

int PagedList::fieldOfColumn(int column) const {
    // Maps a shown column to its position in the row values through the field name. Example:
    // fields (AA, PHONE, NAME) shown as (NAME, PHONE) make column 0 field 2.
    return fieldIndex(fieldAt(column));
}

void PagedList::setTitle(int column, const QString &title) {
    // Titles are keyed by shown column, not by field, so they stay with the column position when
    // setColumns changes the fields.
    m_titles.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void PagedList::setTitleDecoration(int column, const QVariant &decoration) {
    if (decoration.isValid())
        m_decorations.insert(column, decoration);
    else
        m_decorations.remove(column);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void PagedList::setAlignment(int column, Qt::Alignment alignment) {
    m_alignments.insert(column, alignment);
}

void PagedList::setDisplayText(const QString &field, std::function<QString(const QVariant &)> format) {
    // Keyed by upper-cased field name, so the format follows the field to whichever column shows
    // it.
    m_formats.insert(field.toUpper(), std::move(format));
}

int PagedList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PagedList::columnCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return int(m_columns.isEmpty() ? m_fields.size() : m_columns.size());
}

QVariant PagedList::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int f = fieldOfColumn(index.column());
    // A shown column whose field is not in the rows gives no data.
    if (f < 0)
        return {};
    const QVariant &v = m_rows.at(index.row()).at(f);
    switch (role) {
    case Qt::DisplayRole: {
        const auto format = m_formats.constFind(m_fields.at(f));
        if (format != m_formats.cend())
            return (*format)(v);
        return v.isNull() ? QString() : v.toString();
    }
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole: {
        const auto a = m_alignments.constFind(index.column());
        // Vertical centring is added to the stored alignment, so AlignRight becomes AlignRight |
        // AlignVCenter.
        return a == m_alignments.cend() ? QVariant() : QVariant(int(*a | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant PagedList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The row indicator: a mark on the current row.
        if (role == Qt::DisplayRole)
            return section == m_current ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (role == Qt::DisplayRole) {
        const auto t = m_titles.constFind(section);
        // An untitled column shows its upper-cased field name.
        return t == m_titles.cend() ? QVariant(fieldAt(section)) : QVariant(*t);
    }
    if (role == Qt::DecorationRole)
        return m_decorations.value(section);
    return {};
}

bool PagedList::canFetchMore(const QModelIndex &parent) const {
    // Turns false after a failed fetchMore, since that drops the reader.
    return !parent.isValid() && m_open && m_reader && !m_reader->atEnd();
}

void PagedList::fetchMore(const QModelIndex &parent) {
    if (parent.isValid())
        return;
    try {
        (void)readNextPage();
    } catch (const DbError &e) {
        // Called from a view's event handling: nothing may be thrown from here.
        m_reader.reset();
        // Dropping the reader makes canFetchMore false, so the view stops asking. The rows already
        // read stay, and open or refresh creates a new reader.
        emit fetchFailed(e.message());
    }
}
