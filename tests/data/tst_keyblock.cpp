// Statements run per key inside one block on a real embedded file: keys over several runs of the block, in any
// order and of any BIGINT size, the rows changed and the rows read, bound inputs in every charset, and a failure
// in a later run that the caller's transaction takes back whole.

#include "testdb.h"

#include "data/database.h"
#include "data/keyblock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

namespace {

// More keys than one run of a block takes, so every case crosses from one run to the next.
constexpr int RowCount = 4000;

// T (K BIGINT key, V text) with the rows 1 .. RowCount, V = 'v', and one key at each end of the BIGINT range.
void makeTable(const QString &c) {
    Db::exec(c, QStringLiteral("CREATE TABLE T (K BIGINT NOT NULL PRIMARY KEY, V VARCHAR(20))"));
    QSqlQuery fill(Db::database(c));
    QVERIFY2(fill.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                                      "WHILE (I <= %1) DO BEGIN INSERT INTO T (K, V) VALUES (:I, 'v'); I = I + 1; END "
                                      "INSERT INTO T (K, V) VALUES (-9223372036854775807, 'v'); "
                                      "INSERT INTO T (K, V) VALUES (9223372036854775807, 'v'); END")
                                 .arg(RowCount)),
             qPrintable(fill.lastError().text()));
}

int count(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

} // namespace

class TestKeyBlock : public QObject {
    Q_OBJECT

private slots:
    void countsTheRowsChangedOverEveryRun() {
        TestDb db;
        const QString c = db.connectionName();
        makeTable(c);
        // Unsorted, with keys that match no row, twice the same key and both ends of the range.
        QList<qint64> keys{9223372036854775807LL, 0, -9223372036854775807LL, RowCount + 1, 17, 17};
        for (int k = RowCount; k > 2000; --k)
            keys << k;
        KeyBlock set = KeyBlock::counting(c, {QStringLiteral("NEW_V VARCHAR(20)")},
                                          QStringLiteral("UPDATE T SET V = :NEW_V WHERE K = :K;"));
        QCOMPARE(set.run(keys, {QStringLiteral("αβγ")}), 2 + 2 + 2000);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM T WHERE V = 'αβγ'"), 2 + 1 + 2000);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM T WHERE V = 'αβγ' AND K BETWEEN 2001 AND 4000"), 2000);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM T WHERE V = 'αβγ' AND K BETWEEN 1 AND 2000"), 1); // 17
        QCOMPARE(set.run({}, {QStringLiteral("x")}), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM T WHERE V = 'x'"), 0);
    }

    void readsRowsInKeyOrder() {
        TestDb db;
        const QString c = db.connectionName();
        makeTable(c);
        Db::exec(c, QStringLiteral("UPDATE T SET V = 'odd' WHERE MOD(K, 2) = 1"));
        QList<qint64> keys;
        for (int k = RowCount; k >= 1; --k)
            keys << k;
        KeyBlock odd = KeyBlock::reading(c, {QStringLiteral("WANTED VARCHAR(20)")}, QStringLiteral("FOUND BIGINT"),
                                         QStringLiteral("FOR SELECT K FROM T WHERE K = :K AND V = :WANTED "
                                                        "INTO :FOUND DO SUSPEND;"));
        QList<qint64> found;
        QCOMPARE(odd.run(keys, {QStringLiteral("odd")}, [&](const QSqlQuery &row) {
            found << row.value(0).toLongLong();
        }), RowCount / 2);
        QCOMPARE(found.size(), RowCount / 2);
        QVERIFY(std::is_sorted(found.cbegin(), found.cend()));
        QCOMPARE(found.first(), 1);
        QCOMPARE(found.last(), RowCount - 1);
    }

    void failureInALaterRunLeavesNothingChanged() {
        TestDb db;
        const QString c = db.connectionName();
        makeTable(c);
        Db::exec(c, QStringLiteral("CREATE EXCEPTION STOPPED 'stopped'"));
        Db::exec(c, QStringLiteral("CREATE TRIGGER STOP_AT FOR T BEFORE UPDATE AS BEGIN "
                                   "IF (OLD.K = %1) THEN EXCEPTION STOPPED; END")
                        .arg(RowCount));
        QList<qint64> keys;
        for (int k = 1; k <= RowCount; ++k)
            keys << k;
        {
            Transaction transaction(c);
            KeyBlock set = KeyBlock::counting(c, {}, QStringLiteral("UPDATE T SET V = 'set' WHERE K = :K;"));
            QVERIFY_THROWS_EXCEPTION(DbError, (void)set.run(keys));
        }
        QCOMPARE(count(c, "SELECT COUNT(*) FROM T WHERE V = 'set'"), 0);
    }

    void faultyBlockIsAnError() {
        TestDb db;
        KeyBlock faulty = KeyBlock::counting(db.connectionName(), {}, QStringLiteral("UPDATE NO_SUCH_TABLE SET X = 1;"));
        QVERIFY_THROWS_EXCEPTION(DbError, (void)faulty.run({1}));
    }
};

QTEST_GUILESS_MAIN(TestKeyBlock)
#include "tst_keyblock.moc"
