/*
 * Keeps the rows of one message query in memory and serves them to the list view. reload replaces
 * them with the first page inside a model reset, and fetchNextPage appends later pages.
 * refreshEntry and removeEntries change single rows in place. m_selection and m_sort from the last
 * reload let later pages and reload() run the same query again. m_complete records that the last
 * page came back short, which stops further reads.
 */
#include "mail/messagelistmodel.h"

#include "app/pictures.h"
#include "data/database.h"
#include "mail/searchindex.h"
#include "platform/dates.h"

#include <algorithm>

using namespace MessageQuery;

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractTableModel(parent), m_connection(Db::mainConnectionName) {
    m_titles = {QStringLiteral("MSGAA"), QStringLiteral("From"),      QStringLiteral("Subject"),
                QStringLiteral("Account"), QStringLiteral("Size"),    QStringLiteral("Date-time"),
                QString(),               QStringLiteral("ISREAD"),    QString()};
    // The order matters: image() is indexed by position, with low priority 0, high priority 1 and
    // attachment 2.
    m_images = {Pictures::icon(QStringLiteral("mail_priority_low")), Pictures::icon(QStringLiteral("mail_priority_high")),
                Pictures::icon(QStringLiteral("mail_attachment"))};
    m_bold.setBold(true);
}

void MessageListModel::reload(const Selection &selection, const Sort &sort) {
    beginResetModel();
    m_selection = selection;
    m_sort = sort;
    // Rows are cleared inside the reset, so a query that throws leaves the list empty.
    m_rows.clear();
    m_complete = true;
    try {
        // Messages written since the last search are signed first, so that the search reads few of them whole.
        // Signing is only a speed-up: rows left unsigned are searched in full, so its failure is no search's.
        if (!m_selection.search.isEmpty()) {
            try {
                SearchIndex::catchUp(m_connection);
            } catch (const DbError &) {
            }
        }
        m_rows = fetch(m_connection, m_selection, m_sort, 0, PageSize);
        // A short page means the query is exhausted. A full page of 200 leaves m_complete false,
        // even though the next fetch may then come back empty.
        m_complete = m_rows.size() < PageSize;
    } catch (...) {
        // The reset begun above must be ended before rethrowing, so the view is not left inside an
        // unfinished reset.
        endResetModel();
        throw;
    }
    endResetModel();
}

void MessageListModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_complete = true;
    endResetModel();
}

int MessageListModel::rowOfKey(qint64 msgaa) const {
    // A linear search over the rows read in; a key on a page not yet fetched gives -1.
    const auto it = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const TCustRec &r) { return r.MsgKey == msgaa; });
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

bool MessageListModel::refreshEntry(qint64 msgaa) {
    const int row = rowOfKey(msgaa);
    if (row < 0)
        return false;
    const std::optional<TCustRec> fresh = fetchOne(m_connection, msgaa);
    // When fetchOne finds no row for the key, the entry is left as it was.
    if (!fresh)
        return false;
    m_rows[row] = *fresh;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

void MessageListModel::removeEntries(QList<int> rows) {
    // Sorted in descending order and deduplicated, so each removal leaves the indices still to
    // remove valid. For example, {5, 3, 4, 9, 4} gives the runs 9 and then 3..5.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of neighbouring rows go in one removal each, from the end: a whole selection is one step for the view.
    for (qsizetype i = 0; i < rows.size();) {
        const int last = rows.at(i);
        int first = last;
        while (++i < rows.size() && rows.at(i) == first - 1)
            first = rows.at(i);
        // A run that reaches outside the rows held is skipped whole.
        if (first < 0 || last >= m_rows.size())
            continue;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
    }
}

QIcon MessageListModel::image(int index) const {
    return index >= 0 && index < int(m_images.size()) ? m_images[index] : QIcon();
}

int MessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const TCustRec &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Key:
            return QString::number(r.MsgKey);
        case From:
            return r.Sender;
        case Subject:
            return r.Subject;
        case Account:
            return r.Account;
        case Size:
            // 'g' with precision 5 keeps five significant digits; for example, 1234.567 gives
            // "1234.6 KB".
            return QString::number(r.SizeKB, 'g', 5) + QStringLiteral(" KB");
        case DateTime:
            return Dates::formatShortDateTime(r.Received);
        case Read:
            return QString::number(r.IsRead);
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        if (index.column() == Priority && r.PriorityImage >= 0)
            return image(r.PriorityImage);
        if (index.column() == Files && r.AttachmentImage >= 0)
            return image(r.AttachmentImage);
        return QVariant();
    case Qt::FontRole:
        // Only an IsRead of exactly 0 is bold; any other value shows in the plain font.
        return r.IsRead == 0 ? QVariant(m_bold) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == Priority || index.column() == Files)
            return int(Qt::AlignCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_titles[section];
    if (role == Qt::DecorationRole && section == Priority)
        return image(HighPriorityImage);
    if (role == Qt::DecorationRole && section == Files)
        return image(AttachmentImage);
    return QVariant();
}

bool MessageListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Titles live in the model, so a renamed header survives reloads.
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void MessageListModel::fetchNextPage() {
    if (m_complete)
        return;
    QList<TCustRec> page;
    try {
        // The offset is the number of rows already held, so each page continues where the rows
        // held end.
        page = fetch(m_connection, m_selection, m_sort, int(m_rows.size()), PageSize);
    } catch (const DbError &e) {
        // After a failure no more pages are read, so a view that keeps scrolling does not repeat
        // the failing query. The signal reports the failure once.
        m_complete = true;
        emit fetchFailed(e.message());
        return;
    }
    m_complete = page.size() < PageSize;
    // An empty page must not reach beginInsertRows, whose last row would then fall before its
    // first.
    if (page.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}
