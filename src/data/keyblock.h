#pragma once
// Statements run once per key of a long list of keys (thousands of selected messages) inside the database: one
// EXECUTE BLOCK, prepared once for the whole list, takes the keys 400 at a time as one bound text of fixed-width
// numbers and runs its statements for each of them. Neither a long IN list (costly for the engine to build and to
// run) nor one round trip per key, and no key ever in the SQL text.
//
//     const int moved = KeyBlock::counting(c, {QStringLiteral("F TYPE OF COLUMN EMAILS.FOLDER")},
//                                          QStringLiteral("UPDATE EMAILS SET FOLDER = :F WHERE MSGAA = :K;"))
//                           .run(keys, {QStringLiteral("Trash")});
//
// A run over all the keys is one transaction of its own, or part of the caller's (TransactionScope): all or nothing.
// The names K, I, KEYS and ROWS_CHANGED are the block's own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QSqlQuery;

class KeyBlock {
public:
    // `body`: PSQL statements for one key, which they read as :K (BIGINT); run() returns the rows that the body's
    // last statement changed, over all the keys. `inputs`: declarations of the other bound values, one each
    // ("F VARCHAR(20)").
    static KeyBlock counting(const QString &connectionName, const QStringList &inputs, const QString &body);
    // `body`: PSQL statements for one key (:K) that SUSPEND rows of the declared `outputs` ("A INTEGER, B
    // VARCHAR(10)"); run() hands each row to its callback and returns the number of rows.
    static KeyBlock reading(const QString &connectionName, const QStringList &inputs, const QString &outputs,
                            const QString &body);

    // Runs the statements for every key, in ascending key order (the order the rows were stored in, so that the
    // pages they change are visited one after the other), `values` bound to the inputs in order. Throws DbError,
    // also when the block does not prepare.
    int run(QList<qint64> keys, const QVariantList &values = {},
            const std::function<void(const QSqlQuery &row)> &onRow = {});

private:
    KeyBlock(const QString &connectionName, const QString &sql, bool counts);

    QString m_connectionName;
    QString m_sql;
    bool m_counts;
};
