#pragma once
// What the contact reports print: the "EPAFES" data set of the "contact" and "contacts" templates. It holds
// every column of EPAFES for the given contacts, in the order given (the contacts list's order, a contact
// listed twice printed twice), and gives each printed row's own picture to the report's picture objects.

#include "report/report.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>

class ContactReportRows final : public ReportRows {
public:
    // The data set's name in the templates.
    static inline const QString dataSetName = QStringLiteral("EPAFES");

    // Reads the contacts on the connection (the keys in groups the database accepts). A key that no longer
    // exists prints nothing. Throws DbError.
    ContactReportRows(const QString &connectionName, const QList<qint64> &keys);

    QStringList fields() const override;
    int rowCount() const override { return int(m_order.size()); }
    QVariant value(int row, int field) const override;

    // For Report::setPictureSource: a picture object in a row of this data set shows that contact's picture
    // (PIC_AA through ContactPictures), no_picture.jpg when it has none or it cannot be read.
    Report::PictureSource pictures() const;

private:
    QImage pictureOf(int row, const QSize &pixels) const;

    QString m_connection;
    QList<const QList<QVariant> *> m_order;
    QHash<qint64, QList<QVariant>> m_rows;
    int m_picField = -1;
    mutable QHash<quint64, QImage> m_noPicture; // by size: the same picture for every row without one
};
