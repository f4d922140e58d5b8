/*
 * A table model over the rows that a ContactQuery selects, with a current row that the grids mark
 * and follow. open, requery and requeryKeepingRecNo all go through run(), which answers from the
 * ContactIndex or, while the index is still being read, from a forward-only database cursor. The
 * cursor's rows are appended in batches as views scroll or callers ask for a row through
 * fetchTo(). While a cursor is open, recordCount() reports the statement's count rather than the
 * rows fetched. When the index finishes loading, indexLoadingEnded() runs the statement again from
 * the index and keeps the current contact.
 */
#include "contacts/contactlist.h"

#include "data/database.h"
#include "data/sqltext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>

ContactList::ContactList(ContactIndex *index, const QString &connectionName, QObject *parent)
    : QAbstractTableModel(parent), m_connection(connectionName)
{
    setContactIndex(index);
    // Without a call to setColumns the grid shows the first 17 fields of ContactRow::fields().
    setColumns(ContactRow::fields().mid(0, 17));
}

ContactList::~ContactList() = default;

void ContactList::setContactIndex(ContactIndex *index)
{
    // The old connection is dropped first so a replaced index no longer triggers a re-run of this
    // list.
    disconnect(m_indexWatch);
    m_index = index;
    if (index)
        m_indexWatch = connect(index, &ContactIndex::loadingEnded, this, &ContactList::indexLoadingEnded);
}

void ContactList::setColumns(const QStringList &fields)
{
    beginResetModel();
    m_columns.clear();
    m_fieldOfColumn.clear();
    for (const QString &f : fields) {
        // Names that are not ContactRow fields get no column, so m_columns and m_fieldOfColumn
        // stay parallel; names are kept in upper case to match columnOf().
        const int i = ContactRow::fieldIndex(f);
        if (i < 0)
            continue;
        m_columns << f.toUpper();
        m_fieldOfColumn << i;
    }
    endResetModel();
}

void ContactList::setTitle(int column, const QString &title)
{
    m_titles.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ContactList::setTitleDecoration(int column, const QVariant &decoration)
{
    m_decorations.insert(column, decoration);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ContactList::setAlignment(int column, Qt::Alignment alignment)
{
    m_alignments.insert(column, alignment);
}

// Counts the KATS rows of each contact in the category, so a contact linked twice maps to 2; the
// counts go to ContactIndex::evaluate.
QHash<qint64, int> ContactList::categoryLinks(const QString &category) const
{
    QHash<qint64, int> links;
    QSqlQuery q(Db::database(m_connection));
    q.setForwardOnly(true);
    SqlText::prepare(q, QStringLiteral("SELECT CONTCODE FROM KATS WHERE KATIG = ?"), {category});
    if (!q.exec())
        throw DbError(q.lastError());
    while (q.next())
        ++links[q.value(0).toLongLong()];
    return links;
}

void ContactList::run(const ContactQuery &query, int keepRow, qint64 keepKey)
{
    dropCursor();
    std::vector<ContactRowPtr> rows;
    try {
        if (!m_index)
            throw DbError(QStringLiteral("The contact list has no index"));
        // Only an index that is loading and not yet loaded sends the statement to the database; an
        // index that is not loading is loaded here synchronously before it is used.
        if (m_index->isLoading() && !m_index->isLoaded()) {
            rows = openCursor(query);
        } else {
            if (!m_index->isLoaded())
                m_index->load();
            rows = m_index->evaluate(query,
                                     query.category.isEmpty() ? QHash<qint64, int>() : categoryLinks(query.category));
        }
    } catch (const DbError &) {
        // The failed statement is kept as the list's statement so a later requery() runs it again.
        m_query = query;
        close();
        throw;
    }
    beginResetModel();
    m_query = query;
    m_rows = std::move(rows);
    m_open = true;
    m_current = m_rows.empty() ? -1 : 0;
    endResetModel();
    int keep = -1;
    if (keepKey != 0)
        keep = findRow([keepKey](const ContactRow &r) { return r.aa() == keepKey; });
    if (keep < 0 && keepRow >= 0 && recordCount() > 0) {
        // The position is clamped to the list: with keepRow 10 and 5 records, row 4 becomes
        // current. If the statement yields fewer rows than its count, the last fetched row is
        // used.
        keep = qMin(keepRow, recordCount() - 1);
        if (!fetchTo(keep))
            keep = int(m_rows.size()) - 1;
    }
    if (keep >= 0)
        m_current = keep;
    emit opened();
    emit currentChanged();
}

std::vector<ContactRowPtr> ContactList::openCursor(const ContactQuery &query)
{
    QSqlDatabase db = Db::database(m_connection);
    const QVariantMap params = query.params();
    int total = 0;
    {
        // The count runs as its own statement before the rows, because a forward-only cursor
        // cannot tell its length.
        QSqlQuery count(db);
        count.setForwardOnly(true);
        const SqlText::Positional p = SqlText::toPositional(query.countSql(), params);
        SqlText::prepare(count, p.sql, p.values);
        if (!count.exec())
            throw DbError(count.lastError());
        total = count.next() ? count.value(0).toInt() : 0;
    }
    auto cursor = std::make_unique<QSqlQuery>(db);
    cursor->setForwardOnly(true);
    const SqlText::Positional p = SqlText::toPositional(query.sql(), params);
    SqlText::prepare(*cursor, p.sql, p.values);
    if (!cursor->exec())
        throw DbError(cursor->lastError());
    const QSqlRecord record = cursor->record();
    m_cursorFields.clear();
    for (const QString &field : ContactRow::fields())
        m_cursorFields << record.indexOf(field);
    m_cursorKey = record.indexOf(QStringLiteral("AA"));
    // m_cursor must be set before readCursor, which reads from it; a first batch that already ends
    // the statement drops the cursor, so recordCount() becomes the rows fetched.
    m_cursor = std::move(cursor);
    m_total = total;
    bool ended = false;
    std::vector<ContactRowPtr> rows = readCursor(m_batch, &ended);
    if (ended)
        dropCursor();
    return rows;
}

std::vector<ContactRowPtr> ContactList::readCursor(int batch, bool *ended)
{
    std::vector<ContactRowPtr> rows;
    *ended = false;
    while (int(rows.size()) < batch) {
        if (!m_cursor->next()) {
            *ended = true;
            break;
        }
        QList<QVariant> values;
        values.reserve(m_cursorFields.size());
        for (const int f : std::as_const(m_cursorFields))
            values << (f < 0 ? QVariant() : m_cursor->value(f));
        rows.push_back(std::make_shared<const ContactRow>(m_cursor->value(m_cursorKey).toLongLong(), values));
    }
    return rows;
}

void ContactList::fetchBatch(int batch)
{
    if (!m_cursor)
        return;
    bool ended = false;
    std::vector<ContactRowPtr> more = readCursor(batch, &ended);
    if (!more.empty()) {
        const int first = int(m_rows.size());
        // Rows are announced as an insertion rather than a reset, so views keep their scroll
        // position and selection.
        beginInsertRows(QModelIndex(), first, first + int(more.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        endInsertRows();
    }
    if (ended)
        dropCursor(); // the statement ends here; recordCount() is the rows fetched from now on
}

bool ContactList::fetchTo(int row) const
{
    // Fetching adds rows but changes no answer of the list: callers may ask for any row of recordCount().
    auto *self = const_cast<ContactList *>(this);
    // With a batch of 100, 100 rows fetched and row 250 asked for, two more batches are read (300
    // rows); the loop also stops once the cursor is dropped.
    while (row >= int(m_rows.size()) && m_cursor)
        self->fetchBatch(m_batch);
    return row >= 0 && row < int(m_rows.size());
}

int ContactList::findRow(const std::function<bool(const ContactRow &)> &pred)
{
    // Looking for a contact that is not listed reads the whole remaining statement.
    for (int i = 0; fetchTo(i); ++i)
        if (pred(*m_rows[i]))
            return i;
    return -1;
}

void ContactList::dropCursor()
{
    m_cursor.reset();
    m_cursorFields.clear();
    m_cursorKey = -1;
}

void ContactList::indexLoadingEnded()
{
    // An index-answered list needs no rerun; only a list still reading from the database switches
    // over.
    if (!m_cursor)
        return;
    if (m_index && m_index->isLoaded()) {
        try {
            // run() drops the cursor itself and keeps the current contact by key, else by
            // position.
            run(m_query, m_current, currentKey());
        } catch (const DbError &) {
            // run() has closed the list, as any open that fails.
        }
    } else {
        fetchTo(INT_MAX); // no index after all: the statement is read to its end and closed
    }
}

void ContactList::open(const ContactQuery &query)
{
    run(query, -1, 0);
}

void ContactList::requery()
{
    // Row and key are taken before catchUp and run(), which replace the rows they come from.
    const int row = m_current;
    const qint64 key = currentKey();
    if (m_index)
        m_index->catchUp(m_connection);
    run(m_query, row, key);
}

void ContactList::requeryKeepingRecNo()
{
    const int row = m_current;
    if (m_index)
        m_index->catchUp(m_connection);
    // A key of 0 makes run() keep only the position.
    run(m_query, row, 0);
}

void ContactList::close()
{
    dropCursor();
    beginResetModel();
    m_rows.clear();
    // Releases the row storage, not only the rows.
    m_rows.shrink_to_fit();
    m_open = false;
    m_current = -1;
    endResetModel();
    emit currentChanged();
}

qint64 ContactList::keyAt(int row) const
{
    // A row that is not listed, such as -1 when nothing is current, gives 0, so currentKey() is 0
    // for an empty or closed list.
    return fetchTo(row) ? m_rows[row]->aa() : 0;
}

QString ContactList::textAt(int row, const QString &field) const
{
    if (!fetchTo(row))
        return QString();
    return m_rows[row]->value(ContactRow::fieldIndex(field)).toString();
}

bool ContactList::isNullAt(int row, const QString &field) const
{
    if (!fetchTo(row))
        return true;
    const int f = ContactRow::fieldIndex(field);
    return f < 0 || m_rows[row]->isNull(f);
}

void ContactList::setCurrentRow(int row)
{
    if (recordCount() == 0)
        return;
    // With 50 records, row 80 becomes 49; if fetching then stops short, the last fetched row is
    // used instead. No signal is sent when the row does not change.
    row = qBound(0, row, recordCount() - 1);
    if (!fetchTo(row))
        row = int(m_rows.size()) - 1;
    if (row == m_current)
        return;
    m_current = row;
    // The row mark moves with it: each grid repaints its two marks (ContactGridLink). A headerDataChanged of
    // the model would make every view lay out and paint all its rows again.
    emit currentChanged();
}

bool ContactList::locateKey(qint64 aa)
{
    const int row = findRow([aa](const ContactRow &r) { return r.aa() == aa; });
    if (row >= 0)
        setCurrentRow(row);
    return row >= 0;
}

bool ContactList::locateName(const QString &name)
{
    // Field 0 is compared exactly; a null name never matches.
    const int row = findRow([&name](const ContactRow &r) { return !r.isNull(0) && r.value(0) == name; });
    if (row >= 0)
        setCurrentRow(row);
    return row >= 0;
}

int ContactList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContactList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool ContactList::canFetchMore(const QModelIndex &parent) const
{
    // More rows exist only while the cursor is open.
    return !parent.isValid() && m_cursor;
}

void ContactList::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        fetchBatch(m_batch);
}

QVariant ContactList::data(const QModelIndex &index, int role) const
{
    // Only fetched rows are served; views ask for more through canFetchMore and fetchMore.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()]->value(m_fieldOfColumn[index.column()]).toString();
    if (role == Qt::TextAlignmentRole && m_alignments.contains(index.column()))
        return QVariant::fromValue(m_alignments.value(index.column()) | Qt::AlignVCenter);
    return {};
}

QVariant ContactList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The row indicator: a mark on the current row.
        if (role == Qt::DisplayRole)
            return section == m_current ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (section < 0 || section >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.value(section, m_columns[section]);
    if (role == Qt::DecorationRole)
        return m_decorations.value(section);
    if (role == Qt::TextAlignmentRole && m_alignments.contains(section))
        return QVariant::fromValue(m_alignments.value(section) | Qt::AlignVCenter);
    return {};
}

void ContactList::loadCurrentInto(Dataset &contact) const
{
    // The dataset is closed before anything else, so a closed list leaves it closed.
    contact.close();
    // A list that failed to open is closed: so is its current contact (the failure was shown once).
    if (!isOpen())
        return;
    const qint64 key = currentKey();
    // A key of 0 (no current row) is bound as a null parameter.
    contact.setParam(QStringLiteral("AA"), key != 0 ? QVariant(key) : QVariant());
    contact.open();
}
