/*
 * Rewrites named placeholders as "?" in one left-to-right scan that copies quoted text untouched
 * and collects each placeholder's name and value in order; prepare then binds that value list by
 * position.
 */
#include "data/sqltext.h"

#include "data/database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SqlText {

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QVariant lookup(const QVariantMap &values, const QString &name) {
    auto it = values.constFind(name);
    // A key stored with its leading colon, such as ":AA", is found when the bare name is not.
    if (it == values.cend())
        it = values.constFind(QLatin1Char(':') + name);
    return it == values.cend() ? QVariant() : it.value();
}

} // namespace

Positional toPositional(const QString &sql, const QVariantMap &values) {
    Positional out;
    out.sql.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out.sql += c;
            if (c == quote)
                quote = QChar(); // a doubled quote closes and reopens, which comes out the same
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.sql += c;
            continue;
        }
        // A colon not followed by a name character, as in "a: b", stays literal text.
        if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            out.names << name;
            out.values << lookup(values, name);
            out.sql += QLatin1Char('?');
            // The loop's ++i then lands just past the name: for ":AA)" at 0, end is 3, i becomes 2
            // and the scan resumes at ")".
            i = end - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

void prepare(QSqlQuery &q, const QString &sql, const QVariantList &values) {
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
}

} // namespace SqlText
