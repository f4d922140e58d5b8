#include "contacts/contactreport.h"

#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "data/database.h"
#include "data/sqltext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

ContactReportRows::ContactReportRows(const QString &connectionName, const QList<qint64> &keys)
    : m_connection(connectionName)
{
    const QStringList &columns = ContactColumns::all();
    m_picField = int(columns.indexOf(QStringLiteral("PIC_AA")));
    QList<qint64> distinct;
    for (qint64 k : keys)
        if (!m_rows.contains(k)) {
            m_rows.insert(k, {});
            distinct << k;
        }
    for (const SqlText::InList &group : SqlText::inLists(distinct)) {
        const SqlText::Positional p = SqlText::toPositional(
            QStringLiteral("SELECT %1 FROM EPAFES WHERE AA IN (%2)").arg(columns.join(QStringLiteral(", ")), group.placeholders),
            group.values);
        QSqlQuery q(Db::database(m_connection));
        q.setForwardOnly(true);
        SqlText::prepare(q, p.sql, p.values);
        if (!q.exec())
            throw DbError(q.lastError());
        while (q.next()) {
            QList<QVariant> values;
            values.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                QVariant v = q.value(i);
                // The text BLOB (NOTES) comes back as its UTF-8 bytes.
                if (!v.isNull() && v.metaType().id() == QMetaType::QByteArray)
                    v = QString::fromUtf8(v.toByteArray());
                values << v;
            }
            m_rows.insert(q.value(0).toLongLong(), values);
        }
    }
    m_order.reserve(keys.size());
    for (qint64 k : keys) {
        const auto it = m_rows.constFind(k);
        if (!it->isEmpty())
            m_order << &it.value();
    }
}

QStringList ContactReportRows::fields() const
{
    return ContactColumns::all();
}

QVariant ContactReportRows::value(int row, int field) const
{
    if (row < 0 || row >= m_order.size())
        return QVariant();
    return m_order[row]->value(field);
}

Report::PictureSource ContactReportRows::pictures() const
{
    return [this](const QString &dataSet, int row, const QSize &pixels) {
        // Outside the contacts' rows (a title, another data set) there is no contact to show.
        if (dataSet.compare(dataSetName, Qt::CaseInsensitive) != 0)
            return QImage();
        return pictureOf(row, pixels);
    };
}

QImage ContactReportRows::pictureOf(int row, const QSize &pixels) const
{
    const qint64 picAa = value(row, m_picField).toLongLong();
    if (picAa != 0) {
        try {
            const QImage photo = ContactPictures::photo(m_connection, picAa, pixels);
            if (!photo.isNull())
                return photo;
        } catch (const DbError &) {
            // Printing goes on: the contact shows the picture of a contact without one.
        }
    }
    const quint64 size = (quint64(quint32(pixels.width())) << 32) | quint32(pixels.height());
    auto it = m_noPicture.find(size);
    if (it == m_noPicture.end())
        it = m_noPicture.insert(size, ContactPictures::noPicture(pixels));
    return it.value();
}
