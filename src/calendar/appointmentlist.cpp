/*
 * Presents the rows of one RANDEVU condition as a seven-column table model, filled page by page
 * through a PageReader. open() and reload() build a new reader from the stored condition and read
 * its first page. readNextPage(), readAll(), findKey() and a view's fetchMore() append later pages
 * through that same reader. The database delivers the latest start first; any other sort first
 * reads every remaining row and then reorders the rows in memory, remapping persistent indexes.
 * Database errors propagate as DbError, except in fetchMore(), which records the error and emits
 * fetchFailed.
 */
#include "calendar/appointmentlist.h"

#include "app/localization.h"
#include "data/pagedlist.h"
#include "platform/dates.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using L10n::Key;

// The list's own columns, in the order readPage() takes them.
const QString kSelect =
    QStringLiteral("SELECT TYPE, CONTNAME, SUBJECT, CRETIME, STARTDATE, ENDDATE, APP_AA, CONTCODE FROM RANDEVU");
// These are indexes into each row that readPage() gets, so they must follow kSelect's column
// order; a column added to one needs its place in the other.
enum Field { FType, FName, FSubject, FCreTime, FStart, FEnd, FKey, FContCode };

// Latest start first; APP_AA tells apart the rows of one start (and is never NULL). A row selected by its end
// alone may have no start, so the start is a key that may be NULL.
const QList<PageKey> kOrder{{QStringLiteral("STARTDATE"), QStringLiteral("STARTDATE"), true, true},
                            {QStringLiteral("APP_AA"), QStringLiteral("APP_AA"), true, false}};

// A text with its ASCII letters in upper case, as UTF-8 bytes: comparing two of them byte by byte orders the
// texts without regard to ASCII case and every other character by its bytes.
QByteArray foldedKey(const QString &text) {
    // Example: "abc" and "ABD" fold to "ABC" and "ABD", so "abc" sorts first. A character such as
    // "é" keeps its UTF-8 bytes, which lie above every ASCII byte.
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes) {
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    }
    return bytes;
}

int compareBytes(const QByteArray &a, const QByteArray &b) {
    // memcmp compares bytes as unsigned. When the shared prefix is equal the shorter text comes
    // first, so "AB" precedes "ABC".
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Only called for text columns; any other column falls through to the subject.
const QString &textOf(const TCustRec2 &row, int column) {
    switch (column) {
    case AppointmentList::TypeColumn:
        return row.type;
    case AppointmentList::NameColumn:
        return row.name;
    default:
        return row.subject;
    }
}

bool isTextColumn(int column) {
    return column == AppointmentList::TypeColumn || column == AppointmentList::NameColumn ||
           column == AppointmentList::SubjectColumn;
}

} // namespace

AppointmentList::AppointmentList(const QString &connectionName, QObject *parent)
    : QAbstractTableModel(parent), m_connection(connectionName) {}

AppointmentList::~AppointmentList() = default;

void AppointmentList::setPageSize(int rows) {
    // A page holds at least one row. The size applies to readers made after this call, not to the
    // one in use.
    m_pageSize = std::max(1, rows);
}

std::unique_ptr<PageReader> AppointmentList::newReader() const {
    PagedStatement statement;
    statement.select = kSelect;
    statement.where = m_condition.sql;
    statement.values = m_condition.values;
    statement.order = kOrder;
    return std::make_unique<PageReader>(m_connection, statement, m_pageSize);
}

QList<TCustRec2> AppointmentList::readPage(PageReader &reader) const {
    const QList<QVariantList> page = reader.next();
    QList<TCustRec2> rows;
    rows.reserve(page.size());
    for (const QVariantList &v : page) {
        TCustRec2 r;
        r.type = v.at(FType).toString();
        r.name = v.at(FName).toString();
        r.subject = v.at(FSubject).toString();
        r.creTime = v.at(FCreTime).toDateTime();
        r.start = v.at(FStart).toDateTime();
        r.end = v.at(FEnd).toDateTime();
        r.key = v.at(FKey).toLongLong();
        // A NULL CONTCODE leaves contCode empty rather than 0.
        if (!v.at(FContCode).isNull())
            r.contCode = v.at(FContCode).toLongLong();
        rows << r;
    }
    return rows;
}

void AppointmentList::open(const Randevu::Statement &condition) {
    m_condition = condition;
    std::unique_ptr<PageReader> reader = newReader();
    QList<TCustRec2> rows;
    // The first page is read before the model changes, so on a DbError the list can be emptied in
    // a single reset and the error rethrown.
    try {
        rows = readPage(*reader);
    } catch (const DbError &) {
        beginResetModel();
        m_rows.clear();
        m_reader.reset();
        m_open = false;
        endResetModel();
        throw;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_reader = std::move(reader);
    m_open = true;
    m_fetchFailed = false;
    // The new reader delivers the latest start first, so the stored sort is reset to match it.
    m_sortColumn = StartColumn;
    m_sortOrder = Qt::DescendingOrder;
    endResetModel();
}

void AppointmentList::reload() {
    if (!m_open)
        return;
    std::unique_ptr<PageReader> reader = newReader();
    // A DbError here leaves m_rows and m_reader as they were, because nothing has been reset yet.
    QList<TCustRec2> rows = readPage(*reader);
    // Under an in-memory sort the list must hold every row, so after the first page the rest is
    // read as one unbounded page.
    if (!databaseOrder() && !reader->atEnd()) {
        reader->setPageSize(std::numeric_limits<int>::max());
        rows += readPage(*reader);
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_reader = std::move(reader);
    m_fetchFailed = false;
    endResetModel();
    // The rows arrive in the database's order: put them into the sort of the moment.
    if (!databaseOrder())
        applySort();
}

bool AppointmentList::atEnd() const {
    return !m_reader || m_reader->atEnd();
}

void AppointmentList::append(QList<TCustRec2> rows) {
    // An empty page returns early, because beginInsertRows with a last row below the first would
    // be an invalid range.
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

bool AppointmentList::readNextPage() {
    if (atEnd())
        return false;
    append(readPage(*m_reader));
    return true;
}

void AppointmentList::readAll() {
    if (atEnd())
        return;
    // The rest in one statement that goes on after the last row read.
    m_reader->setPageSize(std::numeric_limits<int>::max());
    append(readPage(*m_reader));
}

int AppointmentList::rowOfKey(qint64 key) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key)
            return i;
    }
    return -1;
}

int AppointmentList::findKey(qint64 key) {
    int row = rowOfKey(key);
    while (row < 0 && !atEnd()) {
        const int from = int(m_rows.size());
        readNextPage();
        // Only the rows that the new page appended are searched, starting at the first of them.
        for (int i = from; row < 0 && i < m_rows.size(); ++i) {
            if (m_rows.at(i).key == key)
                row = i;
        }
    }
    return row;
}

int AppointmentList::compare(const TCustRec2 &a, const TCustRec2 &b, int column) {
    if (isTextColumn(column))
        return compareBytes(foldedKey(textOf(a, column)), foldedKey(textOf(b, column)));
    if (column == StartColumn || column == EndColumn) {
        const QDateTime &x = column == StartColumn ? a.start : a.end;
        const QDateTime &y = column == StartColumn ? b.start : b.end;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return 0;
}

void AppointmentList::sortBy(int column, Qt::SortOrder order) {
    // Asking for the database order while the list is already in it needs no reading and no
    // sorting.
    if (column == StartColumn && order == Qt::DescendingOrder && databaseOrder())
        return;
    // Every row is read before sorting, because an in-memory order over only part of the rows
    // would be broken by the pages read later.
    readAll();
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
}

void AppointmentList::applySort() {
    const int column = m_sortColumn;
    // m_sortColumn and m_sortOrder already hold the new choice, so the sort is recorded while the
    // rows keep their order.
    if (column == CreTimeColumn || column == KeyColumn)
        return; // these columns do not order
    // The sort works on row numbers rather than on the records, so afterwards newRowOf can map
    // each old row to its new one for the persistent indexes.
    std::vector<int> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (isTextColumn(column)) {
        // Each text folded once, not at every comparison.
        std::vector<QByteArray> keys;
        keys.reserve(order.size());
        for (const TCustRec2 &r : std::as_const(m_rows))
            keys.push_back(foldedKey(textOf(r, column)));
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const int c = compareBytes(keys[size_t(x)], keys[size_t(y)]);
            // Descending tests c > 0 instead of reversing the result, so equal rows keep their
            // current order in both directions.
            return descending ? c > 0 : c < 0;
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const int c = compare(m_rows.at(x), m_rows.at(y), column);
            return descending ? c > 0 : c < 0;
        });
    }

    // Views are told before m_rows changes, and told again only after the persistent indexes have
    // been remapped.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QList<TCustRec2> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // Example: if old row 2 ends up first, order[0] is 2 and newRowOf[2] becomes 0.
        newRowOf[size_t(order[i])] = int(i);
        sorted << m_rows.at(order[i]);
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to << this->index(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString AppointmentList::text(const TCustRec2 &row, int column) {
    switch (column) {
    case TypeColumn:
        return row.type;
    case StartColumn:
        // An invalid date, such as one read from a NULL column, shows as an empty cell.
        return row.start.isValid() ? Dates::formatShortDateTime(row.start) : QString();
    case EndColumn:
        return row.end.isValid() ? Dates::formatShortDateTime(row.end) : QString();
    case NameColumn:
        return row.name;
    case SubjectColumn:
        return row.subject;
    case CreTimeColumn:
        return row.creTime.isValid() ? Dates::formatShortDateTime(row.creTime) : QString();
    case KeyColumn:
        return QString::number(row.key);
    default:
        return QString();
    }
}

void AppointmentList::retranslate() {
    // headerData() fetches the titles from L10n::str at every call, so signalling every column
    // lets views fetch them again in the new language.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int AppointmentList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AppointmentList::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AppointmentList::data(const QModelIndex &index, int role) const {
    // Only the display role has data.
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return QVariant();
    return text(m_rows.at(index.row()), index.column());
}

QVariant AppointmentList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TypeColumn:
        return L10n::str(Key::form2virtualstringtree2column0caption);
    case StartColumn:
        return L10n::str(Key::form2virtualstringtree2column1caption);
    case EndColumn:
        return L10n::str(Key::form2virtualstringtree2column2caption);
    case NameColumn:
        return L10n::str(Key::form2virtualstringtree2column3caption);
    case SubjectColumn:
        return L10n::str(Key::form2virtualstringtree2column4caption);
    case CreTimeColumn:
        // These two columns have no translated title and show the database column names.
        return QStringLiteral("CRETIME");
    case KeyColumn:
        return QStringLiteral("APP_AA");
    default:
        return QVariant();
    }
}

bool AppointmentList::canFetchMore(const QModelIndex &parent) const {
    // A failed fetch blocks further fetching until open() or reload() clears m_fetchFailed, so a
    // view does not retry at every layout.
    return !parent.isValid() && m_fetchedByView && m_open && !m_fetchFailed && !atEnd();
}

void AppointmentList::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent))
        return;
    try {
        append(readPage(*m_reader));
    } catch (const DbError &e) {
        // The error is reported through fetchFailed instead of an exception.
        m_fetchFailed = true;
        emit fetchFailed(e.message());
    }
}
