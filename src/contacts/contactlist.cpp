#include "contacts/contactlist.h"

#include "data/database.h"
#include "data/sqltext.h"

#include <QSqlError>
#include <QSqlQuery>

ContactList::ContactList(ContactIndex *index, const QString &connectionName, QObject *parent)
    : QAbstractTableModel(parent), m_index(index), m_connection(connectionName)
{
    setColumns(ContactRow::fields().mid(0, 17));
}

void ContactList::setColumns(const QStringList &fields)
{
    beginResetModel();
    m_columns.clear();
    m_fieldOfColumn.clear();
    for (const QString &f : fields) {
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
    std::vector<ContactRowPtr> rows;
    try {
        if (!m_index)
            throw DbError(QStringLiteral("The contact list has no index"));
        if (!m_index->isLoaded())
            m_index->load();
        rows = m_index->evaluate(query, query.category.isEmpty() ? QHash<qint64, int>() : categoryLinks(query.category));
    } catch (const DbError &) {
        m_query = query;
        close();
        throw;
    }
    beginResetModel();
    m_query = query;
    m_rows = std::move(rows);
    m_open = true;
    m_current = m_rows.empty() ? -1 : 0;
    if (keepKey != 0)
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[i]->aa() == keepKey) {
                m_current = i;
                keepRow = -1;
                break;
            }
    if (keepRow >= 0 && !m_rows.empty())
        m_current = qMin(keepRow, int(m_rows.size()) - 1);
    endResetModel();
    emit opened();
    emit currentChanged();
}

void ContactList::open(const ContactQuery &query)
{
    run(query, -1, 0);
}

void ContactList::requery()
{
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
    run(m_query, row, 0);
}

void ContactList::close()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_open = false;
    m_current = -1;
    endResetModel();
    emit currentChanged();
}

qint64 ContactList::keyAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[row]->aa() : 0;
}

QString ContactList::textAt(int row, const QString &field) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return QString();
    return m_rows[row]->value(ContactRow::fieldIndex(field)).toString();
}

bool ContactList::isNullAt(int row, const QString &field) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return true;
    const int f = ContactRow::fieldIndex(field);
    return f < 0 || m_rows[row]->isNull(f);
}

void ContactList::setCurrentRow(int row)
{
    if (m_rows.empty())
        return;
    row = qBound(0, row, int(m_rows.size()) - 1);
    if (row == m_current)
        return;
    const int old = m_current;
    m_current = row;
    emit headerDataChanged(Qt::Vertical, qMax(0, old), qMax(0, old));
    emit headerDataChanged(Qt::Vertical, row, row);
    emit currentChanged();
}

bool ContactList::locateKey(qint64 aa)
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i]->aa() == aa) {
            setCurrentRow(i);
            return true;
        }
    return false;
}

bool ContactList::locateName(const QString &name)
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (!m_rows[i]->isNull(0) && m_rows[i]->value(0) == name) {
            setCurrentRow(i);
            return true;
        }
    return false;
}

int ContactList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContactList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ContactList::data(const QModelIndex &index, int role) const
{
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
    contact.close();
    // A list that failed to open is closed: so is its current contact (the failure was shown once).
    if (!isOpen())
        return;
    const qint64 key = currentKey();
    contact.setParam(QStringLiteral("AA"), key != 0 ? QVariant(key) : QVariant());
    contact.open();
}
