/*
 * Builds one EXECUTE BLOCK whose loop cuts a bound text of fixed-width keys into BIGINTs and runs
 * the caller's statements for each key. It then runs that block over the sorted keys in slices,
 * all inside one TransactionScope. The two factories differ only in what the block returns:
 * counting blocks add ROW_COUNT into one ROWS_CHANGED row per execution, and reading blocks pass
 * on the rows the body suspends.
 */
#include "data/keyblock.h"

#include "data/database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Each key takes this many characters of the text, right-aligned: any BIGINT with its sign fits.
constexpr int KeyWidth = 20;
// The text is one VARCHAR: a bound one passes through the connection's UTF-8, four bytes a character in the
// engine's reckoning, which makes 8,191 characters its limit.
constexpr int TextLength = 8000;
// 8000 / 20 = 400 keys per execution of the block.
constexpr int KeysPerRun = TextLength / KeyWidth;

QString blockSql(const QStringList &inputs, const QString &outputs, const QString &body, bool counts) {
    QStringList declared;
    for (const QString &input : inputs)
        declared << input + QStringLiteral(" = ?");
    declared << QStringLiteral("KEYS VARCHAR(%1) CHARACTER SET ASCII = ?").arg(TextLength);
    return QStringLiteral("EXECUTE BLOCK (%1) RETURNS (%2) AS "
                          "DECLARE K BIGINT; DECLARE I INTEGER = 1; "
                          "BEGIN %3"
                          "WHILE (I < CHAR_LENGTH(KEYS)) DO BEGIN "
                          "K = CAST(SUBSTRING(KEYS FROM I FOR %4) AS BIGINT); "
                          "%5 "
                          "I = I + %4; "
                          "END %6"
                          "END")
        .arg(declared.join(QStringLiteral(", ")), counts ? QStringLiteral("ROWS_CHANGED INTEGER") : outputs,
             counts ? QStringLiteral("ROWS_CHANGED = 0; ") : QString(), QString::number(KeyWidth), body,
             counts ? QStringLiteral("SUSPEND; ") : QString());
}

} // namespace

// ROW_COUNT is read after the whole body, so it counts only the body's last statement.
// ROWS_CHANGED starts at 0 before the loop and is suspended once after it.
KeyBlock KeyBlock::counting(const QString &connectionName, const QStringList &inputs, const QString &body) {
    return KeyBlock(connectionName,
                    blockSql(inputs, QString(), body + QStringLiteral(" ROWS_CHANGED = ROWS_CHANGED + ROW_COUNT;"), true),
                    true);
}

KeyBlock KeyBlock::reading(const QString &connectionName, const QStringList &inputs, const QString &outputs,
                           const QString &body) {
    return KeyBlock(connectionName, blockSql(inputs, outputs, body, false), false);
}

KeyBlock::KeyBlock(const QString &connectionName, const QString &sql, bool counts)
    : m_connectionName(connectionName), m_sql(sql), m_counts(counts) {}

int KeyBlock::run(QList<qint64> keys, const QVariantList &values,
                  const std::function<void(const QSqlQuery &row)> &onRow) {
    // Sorting the by-value copy leaves the caller's list untouched. Duplicate keys stay and run
    // the body twice.
    std::sort(keys.begin(), keys.end());
    TransactionScope transaction(m_connectionName);
    // Prepared inside the transaction: the driver runs a statement in the transaction it was prepared in.
    QSqlQuery query(Db::database(m_connectionName));
    query.setForwardOnly(true);
    if (!query.prepare(m_sql))
        throw DbError(query.lastError());
    int total = 0;
    // With no keys the loop does not run: nothing is executed, the transaction still commits and 0
    // is returned.
    for (qsizetype from = 0; from < keys.size(); from += KeysPerRun) {
        QString text;
        const qsizetype end = std::min(from + KeysPerRun, keys.size());
        text.reserve(int(end - from) * KeyWidth);
        for (qsizetype i = from; i < end; ++i)
            text += QString::number(keys.at(i)).rightJustified(KeyWidth, QLatin1Char(' '));
        // Bound again for every slice: the inputs in order, then KEYS, as blockSql declares them.
        int position = 0;
        for (const QVariant &value : values)
            query.bindValue(position++, value);
        query.bindValue(position, text);
        if (!query.exec())
            throw DbError(query.lastError());
        while (query.next()) {
            // A counting block gives one ROWS_CHANGED row per slice, and these are summed. A
            // reading block's rows go to the callback and are counted.
            if (m_counts) {
                total += query.value(0).toInt();
                continue;
            }
            if (onRow)
                onRow(query);
            ++total;
        }
        if (query.lastError().isValid())
            throw DbError(query.lastError());
        // Releases the result before the same prepared statement runs again for the next slice.
        query.finish();
    }
    // Reached only when every slice succeeded; a DbError thrown above skips this commit.
    transaction.commit();
    return total;
}
