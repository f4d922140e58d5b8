#pragma once
// Statement text helpers of the data layer: named placeholders turned into positional ones, so that every
// value reaches the driver as a bound parameter without relying on the driver's own emulation.

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QSqlQuery;

namespace SqlText {

struct Positional {
    QString sql;         // the text with each ":NAME" outside quotes replaced by "?"
    QVariantList values; // one value per "?", NULL where the map has none
    QStringList names;   // placeholder names in order of appearance, repeats included
};

// Placeholders are ":" followed by letters, digits or "_", outside '...' and "..." quotes; values are looked
// up under "NAME" and ":NAME".
Positional toPositional(const QString &sql, const QVariantMap &values);

// Prepares q with sql and binds values by position; throws DbError when the text does not prepare.
void prepare(QSqlQuery &q, const QString &sql, const QVariantList &values);

} // namespace SqlText
