#pragma once
// What the contact reports print: the "EPAFES" data set of the "contact" and "contacts" templates. It holds
// every column of EPAFES for the given contacts, in the order given (the contacts list's order, a contact
// listed twice printed twice), and gives each printed row's own picture to the report's picture objects.

#include "data/database.h"
#include "report/report.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QVariantMap>

#include <optional>

class ContactReportRows final : public ReportRows {
public:
    // The data set's name in the templates.
    static inline const QString dataSetName = QStringLiteral("EPAFES");

    // The rows and, while the report is painted, the pictures are read from the database of that connection on
    // a connection of the report's own, in one transaction that lasts as long as this object: a picture per row
    // costs a read, not a commit. A key that no longer exists prints nothing. Both throw DbError.
    //
    // These contacts, each read by its key (the current contact, a few).
    ContactReportRows(const QString &connectionName, const QList<qint64> &keys);
    // The contacts a list shows: its own statement read once, its rows put in the list's order (`keys`); rows
    // the list does not hold are left out.
    ContactReportRows(const QString &connectionName, const QList<qint64> &keys, const QString &statement,
                      const QVariantMap &params);
    ~ContactReportRows() override;

    QStringList fields() const override;
    int rowCount() const override { return int(m_order.size()); }
    QVariant value(int row, int field) const override;

    // For Report::setPictureSource: a picture object in a row of this data set shows that contact's picture
    // (PIC_AA through ContactPictures), no_picture.jpg when it has none or it cannot be read.
    Report::PictureSource pictures() const;

private:
    explicit ContactReportRows(const QString &connectionName);
    void order(const QList<qint64> &keys);
    QImage pictureOf(int row, const QSize &pixels) const;

    DbConnection m_own;
    std::optional<Transaction> m_reads;
    QList<const QList<QVariant> *> m_order;
    QHash<qint64, QList<QVariant>> m_rows;
    int m_picField = -1;
    struct Picture {
        qint64 picAa; // 0: no_picture.jpg
        int width;
        int height;
        bool operator==(const Picture &) const = default;
        friend size_t qHash(const Picture &p, size_t seed = 0) { return qHashMulti(seed, p.picAa, p.width, p.height); }
    };
    mutable QHash<Picture, QImage> m_pictures; // decoded at the size painted
};
