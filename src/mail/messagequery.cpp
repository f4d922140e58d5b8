/*
 * Builds and runs the message list's SELECT. pageSql puts the fixed field list, a source (EMAILS
 * alone, or joined with the candidate rows SearchIndex writes for a search), the WHERE of the
 * selection and an ORDER BY that ends in MSGAA into one statement paged by :SKIP and :ROWS.
 * selectionValues supplies the named values that text refers to, and run turns them into
 * positional ones, executes forward-only and reads each row through entryOf in field order.
 * fetchOne reads one row by key with the same fields and the same listed condition.
 */
#include "mail/messagequery.h"

#include "data/database.h"
#include "data/sqltext.h"
#include "mail/mailtables.h"
#include "mail/searchindex.h"

#include <QSqlError>
#include <QSqlQuery>

namespace MessageQuery {

namespace {

// The nine fields in the order of TCustRec; the ninth is the attachment picture, 2 or -1.
const char *const fields = "E.MSGAA, E.SENDER, E.SUBJECT, E.ACCOUNT, TRUNC(E.MSGSIZE), E.IMEROM, E.PRIORITY, E.ISREAD, "
                           "COALESCE((SELECT FIRST 1 2 FROM ATTACHMENTS A WHERE A.MSGAA = E.MSGAA AND A.ISINLINE = 0), "
                           "-1)";

// The ORDER BY expression of a column; an empty result leaves pageSql ordering on MSGAA alone.
// Priority sorts on the picture number, so ascending gives any other priority (-1), then low (0),
// then high (1), the same numbers priorityImage gives the list.
QString orderValue(int column) {
    switch (column) {
    case From:
        return QStringLiteral("UPPER(E.SENDER)");
    case Subject:
        return QStringLiteral("UPPER(E.SUBJECT)");
    case Account:
        return QStringLiteral("UPPER(E.ACCOUNT)");
    case Size:
        return QStringLiteral("TRUNC(E.MSGSIZE)");
    case DateTime:
        return QStringLiteral("E.IMEROM");
    case Priority:
        return QStringLiteral("CASE E.PRIORITY WHEN 'MP_low' THEN %1 WHEN 'MP_high' THEN %2 ELSE -1 END")
            .arg(LowPriorityImage)
            .arg(HighPriorityImage);
    case Files:
        return QStringLiteral("9"); // the attachment picture, by its position in the select list
    default:
        return QString(); // the key and the read flag: the key's order alone
    }
}

// The listed condition always, the folder test unless every folder is shown, and for a search one
// POSITION test per searched column, all sharing :PATTERN, joined by OR and bracketed so that the
// OR does not swallow the AND conditions.
QString whereClause(const Selection &selection) {
    QStringList conditions{QStringLiteral("E.") + QLatin1String(MailTables::listedCondition)};
    if (!selection.allFolders)
        conditions << QStringLiteral("E.FOLDER = :FOLDER");
    if (!selection.search.isEmpty()) {
        QStringList any;
        for (const char *column : SearchIndex::searchedColumns)
            any << QStringLiteral("POSITION(:PATTERN IN UPPER(E.%1)) > 0").arg(QLatin1String(column));
        conditions << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return conditions.join(QStringLiteral(" AND "));
}

QString pattern(const Selection &selection) {
    return selection.search.toUpper();
}

// The messages a list reads: every row, or for a search of three characters or more only the rows whose
// signature allows the pattern (the comparison then decides on those alone).
QString source(const Selection &selection) {
    if (selection.search.isEmpty())
        return QStringLiteral("EMAILS E");
    // When patternMasks gives no masks, the whole table is read and the POSITION tests decide on
    // every row.
    const QList<SearchIndex::Mask> masks = SearchIndex::patternMasks(pattern(selection));
    if (masks.isEmpty())
        return QStringLiteral("EMAILS E");
    return QStringLiteral("(%1) C JOIN EMAILS E ON E.MSGAA = C.MSGAA").arg(SearchIndex::candidatesSql(masks));
}

// Binds exactly the names the statement uses: FOLDER only when the folder test was added, PATTERN
// and the mask values only for a search. The masks are computed again from the same pattern, so
// their values match the candidate SQL that source wrote.
QVariantMap selectionValues(const Selection &selection) {
    QVariantMap values;
    if (!selection.allFolders)
        values.insert(QStringLiteral("FOLDER"), selection.folder);
    if (!selection.search.isEmpty()) {
        values.insert(QStringLiteral("PATTERN"), pattern(selection));
        values.insert(SearchIndex::maskValues(SearchIndex::patternMasks(pattern(selection))));
    }
    return values;
}

// Reads by position, so the indexes follow the order of the field list. ISREAD is trimmed before
// toInt, so a flag with surrounding spaces still reads; text that is not a number gives 0, unread.
TCustRec entryOf(const QSqlQuery &q) {
    TCustRec r;
    r.MsgKey = q.value(0).toInt();
    r.Sender = q.value(1).toString();
    r.Subject = q.value(2).toString();
    r.Account = q.value(3).toString();
    r.SizeKB = q.value(4).toDouble();
    r.Received = q.value(5).toDateTime();
    r.PriorityImage = priorityImage(q.value(6).toString());
    r.IsRead = q.value(7).toString().trimmed().toInt();
    r.AttachmentImage = q.value(8).toInt();
    return r;
}

// The statement's named values become positional ones before preparing.
QList<TCustRec> run(const QString &connectionName, const QString &sql, const QVariantMap &values) {
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    const SqlText::Positional p = SqlText::toPositional(sql, values);
    SqlText::prepare(q, p.sql, p.values);
    if (!q.exec())
        throw DbError(q.lastError());
    QList<TCustRec> entries;
    while (q.next())
        entries << entryOf(q);
    // A row can fail while next() steps through the result; this check turns that into DbError
    // instead of returning a shortened list.
    if (q.lastError().isValid())
        throw DbError(q.lastError());
    return entries;
}

} // namespace

// Trimmed first, so a padded PRIORITY still maps; the texts match the CASE in orderValue, so the
// sort and the picture agree.
int priorityImage(const QString &text) {
    const QString priority = text.trimmed();
    if (priority == QLatin1String("MP_low"))
        return LowPriorityImage;
    if (priority == QLatin1String("MP_high"))
        return HighPriorityImage;
    return -1;
}

// Examples: date descending in one folder gives "E.FOLDER DESC, E.IMEROM DESC, E.MSGAA DESC"; From
// ascending gives "UPPER(E.SENDER) ASC, E.MSGAA ASC"; Key or Read gives "E.MSGAA" alone.
QString pageSql(const Selection &selection, const Sort &sort) {
    const QString direction = sort.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString order;
    // Within one folder the date order is the index's (FOLDER, IMEROM, MSGAA): the first page comes from the
    // index without sorting the folder.
    if (sort.column == DateTime && !selection.allFolders)
        order = QStringLiteral("E.FOLDER") + direction + QStringLiteral(", ");
    const QString value = orderValue(sort.column);
    if (!value.isEmpty())
        order += value + direction + QStringLiteral(", ");
    order += QStringLiteral("E.MSGAA") + direction;
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 OFFSET :SKIP ROWS FETCH NEXT :ROWS ROWS ONLY")
        .arg(QLatin1String(fields), source(selection), whereClause(selection), order);
}

// skip and count go straight to OFFSET and FETCH: a skip of 100 and a count of 50 read positions
// 100 to 149 of the order, fewer at its end.
QList<TCustRec> fetch(const QString &connectionName, const Selection &selection, const Sort &sort, int skip,
                      int count) {
    QVariantMap values = selectionValues(selection);
    values.insert(QStringLiteral("SKIP"), skip);
    values.insert(QStringLiteral("ROWS"), count);
    return run(connectionName, pageSql(selection, sort), values);
}

// No folder or search condition applies, so the entry is found whatever list holds it; a row that
// fails the listed condition gives nullopt even though it exists.
std::optional<TCustRec> fetchOne(const QString &connectionName, qint64 msgaa) {
    const QList<TCustRec> entries = run(
        connectionName,
        QStringLiteral("SELECT %1 FROM EMAILS E WHERE E.MSGAA = :KEY AND E.%2")
            .arg(QLatin1String(fields), QLatin1String(MailTables::listedCondition)),
        {{QStringLiteral("KEY"), msgaa}});
    // Only the first row read is returned.
    if (entries.isEmpty())
        return std::nullopt;
    return entries.first();
}

} // namespace MessageQuery
