/*
 * Supplies a report's contact rows and pictures on a connection of its own to the same database.
 * One constructor reads each key's EPAFES row; the other runs a statement once and keeps only the
 * rows of the listed keys. order() then lines the rows up in the keys' order, so report row
 * numbers follow the key list. pictures() hands the report a callback that decodes each photo once
 * per size and caches it, with no_picture.jpg shared by every contact that has no photo.
 */
#include "contacts/contactreport.h"

#include "contacts/contactpicture.h"
#include "contacts/contactstore.h"
#include "data/database.h"
#include "data/sqltext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QSqlRecord>

#include <optional>

namespace {

// Every column of a row in ContactColumns::all() order, whatever the statement's column order.
class RowReader {
public:
    // Each column's position in the record is looked up once; later reads index by position.
    explicit RowReader(const QSqlRecord &record)
    {
        for (const QString &c : ContactColumns::all())
            m_index << record.indexOf(c);
    }
    QList<QVariant> read(const QSqlQuery &q) const
    {
        QList<QVariant> values;
        values.reserve(m_index.size());
        for (int i : m_index) {
            // A column missing from the statement reads as null.
            QVariant v = i < 0 ? QVariant() : q.value(i);
            // The text BLOB (NOTES) comes back as its UTF-8 bytes.
            if (!v.isNull() && v.metaType().id() == QMetaType::QByteArray)
                v = QString::fromUtf8(v.toByteArray());
            values << v;
        }
        return values;
    }

private:
    QList<int> m_index;
};

} // namespace

ContactReportRows::ContactReportRows(const QString &connectionName)
    : m_own(DbConnection::unique(QStringLiteral("report"), Db::database(connectionName).databaseName()))
{
    m_reads.emplace(m_own.name());
    // The position of PIC_AA among the fields, used by pictureOf() to find each row's picture key.
    m_picField = int(ContactColumns::all().indexOf(QStringLiteral("PIC_AA")));
}

ContactReportRows::ContactReportRows(const QString &connectionName, const QList<qint64> &keys)
    : ContactReportRows(connectionName)
{
    QSqlQuery q(Db::database(m_own.name()));
    q.setForwardOnly(true);
    // Prepared once with a null placeholder, then rebound to each key before exec.
    SqlText::prepare(q, QStringLiteral("SELECT * FROM EPAFES WHERE AA = ?"), {QVariant()});
    std::optional<RowReader> reader;
    for (qint64 k : keys) {
        // A key that appears twice is read once; a key with no EPAFES row is skipped.
        if (m_rows.contains(k))
            continue;
        q.bindValue(0, k);
        if (!q.exec())
            throw DbError(q.lastError());
        if (!q.next())
            continue;
        // The reader is built from the first row found, since SELECT * gives the same columns each
        // time.
        if (!reader)
            reader.emplace(q.record());
        m_rows.insert(k, reader->read(q));
    }
    order(keys);
}

ContactReportRows::ContactReportRows(const QString &connectionName, const QList<qint64> &keys,
                                     const QString &statement, const QVariantMap &params)
    : ContactReportRows(connectionName)
{
    const QSet<qint64> listed(keys.cbegin(), keys.cend());
    const SqlText::Positional p = SqlText::toPositional(statement, params);
    QSqlQuery q(Db::database(m_own.name()));
    q.setForwardOnly(true);
    SqlText::prepare(q, p.sql, p.values);
    if (!q.exec())
        throw DbError(q.lastError());
    std::optional<RowReader> reader;
    const int key = q.record().indexOf(QStringLiteral("AA"));
    while (q.next()) {
        const qint64 k = q.value(key).toLongLong();
        // Rows whose key is not in the list are dropped, and for a key that appears twice in the
        // result the first row is kept.
        if (!listed.contains(k) || m_rows.contains(k))
            continue;
        if (!reader)
            reader.emplace(q.record());
        m_rows.insert(k, reader->read(q));
    }
    order(keys);
}

// m_order points into m_rows' values, so it is built after the last insert. A key listed twice
// appears twice, and keys without a row are skipped, which shifts later rows up.
void ContactReportRows::order(const QList<qint64> &keys)
{
    m_order.reserve(keys.size());
    for (qint64 k : keys) {
        const auto it = m_rows.constFind(k);
        if (it != m_rows.cend())
            m_order << &it.value();
    }
}

ContactReportRows::~ContactReportRows() = default;

QStringList ContactReportRows::fields() const
{
    return ContactColumns::all();
}

QVariant ContactReportRows::value(int row, int field) const
{
    // A row outside the ordered rows reads as null, giving a picture key of 0.
    if (row < 0 || row >= m_order.size())
        return QVariant();
    return m_order[row]->value(field);
}

Report::PictureSource ContactReportRows::pictures() const
{
    // The callback captures this, so the report must stop using it before these rows are
    // destroyed.
    return [this](const QString &dataSet, int row, const QSize &pixels) {
        // Outside the contacts' rows (a title, another data set) there is no contact to show.
        if (dataSet.compare(dataSetName, Qt::CaseInsensitive) != 0)
            return QImage();
        return pictureOf(row, pixels);
    };
}

QImage ContactReportRows::pictureOf(int row, const QSize &pixels) const
{
    // Each picture is read and decoded once per size: the preview, a print and the PDF paint the same ones
    // (and the preview's pages hold them anyway, so keeping them costs no more memory).
    const qint64 picAa = value(row, m_picField).toLongLong();
    const Picture key{picAa, pixels.width(), pixels.height()};
    const auto known = m_pictures.constFind(key);
    if (known != m_pictures.cend())
        return known.value();
    QImage image;
    if (picAa != 0) {
        try {
            image = ContactPictures::photo(m_own.name(), picAa, pixels);
        } catch (const DbError &) {
            // Printing goes on: the contact shows the picture of a contact without one.
        }
    }
    if (image.isNull()) {
        // A missing photo, a failed read and a key of 0 all share one no_picture image per size,
        // cached under key 0.
        const Picture none{0, pixels.width(), pixels.height()};
        image = m_pictures.value(none);
        if (image.isNull())
            image = m_pictures.insert(none, ContactPictures::noPicture(pixels)).value();
    }
    // The result is also cached under the photo's own key, so a failed photo is not read again at
    // this size.
    m_pictures.insert(key, image);
    return image;
}
