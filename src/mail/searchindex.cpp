/*
 * Builds and reads the search signatures. addRuns hashes each three-unit window of a text to one
 * bit of 4,096. patternMasks keeps a pattern's non-zero words, and candidatesSql with maskValues
 * turn them into a query and its bound values. catchUp reads pending keys in batches joined with
 * their EMAILS rows, signs the upper-cased columns, upserts EMAILS_SEARCH and deletes the batch
 * from the pending table, committing once per batch.
 */
#include "mail/searchindex.h"

#include "data/database.h"
#include "data/keyblock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <iterator>

namespace SearchIndex {

namespace {

// The searched columns as the search's comparison reads them.
QString upperedColumns() {
    // Gives "UPPER(E.SENDER), UPPER(E.ORG), …" in searchedColumns order, which is the order
    // catchUp reads from result column 2 on.
    QStringList columns;
    for (const char *column : searchedColumns)
        columns << QStringLiteral("UPPER(E.%1)").arg(QLatin1String(column));
    return columns.join(QStringLiteral(", "));
}
constexpr int SearchedColumnCount = int(std::size(searchedColumns));

// The three 16-bit units are packed into 48 bits, and the shift keeps the product's top 12 bits,
// so the result always lies in 0..4095.
int bitOf(char16_t a, char16_t b, char16_t c) {
    const quint64 run = (quint64(a) << 32) | (quint64(b) << 16) | quint64(c);
    // Fibonacci hashing: the top bits of the product spread neighbouring runs over the whole signature.
    return int((run * 0x9E3779B97F4A7C15ull) >> (64 - 12));
}
static_assert(SignatureBits == 1 << 12);

// "G0, G1, …, G63", in the same order as placeholders 1 to 64 in catchUp.
QString signatureColumns() {
    QStringList columns;
    for (int i = 0; i < SignatureWords; ++i)
        columns << QStringLiteral("G%1").arg(i);
    return columns.join(QStringLiteral(", "));
}

QSqlQuery prepared(const QString &connectionName, const QString &sql) {
    QSqlQuery q(Db::database(connectionName));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError());
    return q;
}

void run(QSqlQuery &q) {
    if (!q.exec())
        throw DbError(q.lastError());
}

// Text blobs come back as UTF-8 bytes, the other columns as text.
QString textOf(const QVariant &value) {
    return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
}

} // namespace

void addRuns(Signature &signature, QStringView text) {
    // A text of n units yields n − 2 runs ("ABCD": ABC and BCD) and one shorter than three yields
    // none; bit 130 sets bit 2 of word 2.
    for (qsizetype i = 0; i + RunLength <= text.size(); ++i) {
        const int bit = bitOf(text[i].unicode(), text[i + 1].unicode(), text[i + 2].unicode());
        signature[bit / 64] |= quint64(1) << (bit % 64);
    }
}

QList<Mask> patternMasks(QStringView pattern) {
    // Words left at zero are dropped, so the query tests only words the pattern touches; "AB"
    // gives an empty list.
    Signature signature{};
    addRuns(signature, pattern);
    QList<Mask> masks;
    for (int word = 0; word < SignatureWords; ++word)
        if (signature[word] != 0)
            masks.append({word, signature[word]});
    return masks;
}

QString candidatesSql(const QList<Mask> &masks) {
    QStringList conditions;
    // Each condition requires all of one mask's bits. The placeholder is numbered by list position
    // and the column by masks[i].word.
    for (qsizetype i = 0; i < masks.size(); ++i)
        conditions << QStringLiteral("BIN_AND(S.G%1, CAST(:SEARCHMASK%2 AS BIGINT)) = CAST(:SEARCHMASK%2 AS BIGINT)")
                          .arg(masks[i].word)
                          .arg(i);
    // The UNION keeps messages not yet signed among the candidates and drops duplicates for rows
    // found in both tables.
    return QStringLiteral("SELECT S.MSGAA FROM EMAILS_SEARCH S WHERE %1 "
                          "UNION SELECT P.MSGAA FROM EMAILS_SEARCH_PENDING P")
        .arg(conditions.join(QStringLiteral(" AND ")));
}

QVariantMap maskValues(const QList<Mask> &masks) {
    QVariantMap values;
    for (qsizetype i = 0; i < masks.size(); ++i)
        values.insert(QStringLiteral("SEARCHMASK%1").arg(i), qint64(masks[i].bits));
    return values;
}

int catchUp(const QString &connectionName, int batchSize) {
    int signedRows = 0;
    for (;;) {
        // Each pass of the loop is one transaction, committed at its end.
        TransactionScope transaction(connectionName);
        // FIRST with ORDER BY takes the lowest pending keys; the LEFT JOIN keeps a pending key
        // whose message is gone, with E.MSGAA NULL.
        QSqlQuery pending = prepared(connectionName, QStringLiteral("SELECT FIRST %1 P.MSGAA, E.MSGAA, %2 FROM "
                                                                    "EMAILS_SEARCH_PENDING P LEFT JOIN EMAILS E "
                                                                    "ON E.MSGAA = P.MSGAA ORDER BY P.MSGAA")
                                                         .arg(batchSize)
                                                         .arg(upperedColumns()));
        run(pending);
        QList<qint64> done;
        QList<std::pair<qint64, Signature>> signatures;
        while (pending.next()) {
            const qint64 key = pending.value(0).toLongLong();
            // Every read key goes into done, including those of gone messages, so their pending
            // rows are deleted too.
            done << key;
            if (pending.value(1).isNull())
                continue; // the message is gone
            Signature signature{};
            // All columns feed one signature; a NULL column gives no runs.
            for (int column = 0; column < SearchedColumnCount; ++column)
                addRuns(signature, textOf(pending.value(2 + column)));
            signatures.append({key, signature});
        }
        // A failed fetch shows up here instead of passing for the end of the rows.
        if (pending.lastError().isValid())
            throw DbError(pending.lastError());
        // Releases the result set before the writes on the same connection.
        pending.finish();
        if (done.isEmpty())
            return signedRows;

        // 65 placeholders: MSGAA and the 64 words.
        QStringList placeholders(SignatureWords + 1, QStringLiteral("?"));
        // MATCHING (MSGAA) overwrites the signature of a row that is signed again.
        QSqlQuery store = prepared(connectionName, QStringLiteral("UPDATE OR INSERT INTO EMAILS_SEARCH (MSGAA, %1) "
                                                                  "VALUES (%2) MATCHING (MSGAA)")
                                                       .arg(signatureColumns(), placeholders.join(QLatin1Char(','))));
        for (const auto &[key, signature] : signatures) {
            store.bindValue(0, key);
            for (int word = 0; word < SignatureWords; ++word)
                store.bindValue(1 + word, qint64(signature[word]));
            run(store);
        }
        (void)KeyBlock::counting(connectionName, {},
                                 QStringLiteral("DELETE FROM EMAILS_SEARCH_PENDING WHERE MSGAA = :K;"))
            .run(done);
        transaction.commit();
        // Counts only rows that had a message, not gone ones.
        signedRows += int(signatures.size());
        // A short batch means nothing was left at this read. With batchSize 500 and 1,200 pending
        // rows, passes take 500, 500 and 200; with exactly 1,000, a third pass finds none and
        // returns.
        if (done.size() < batchSize)
            return signedRows;
    }
}

} // namespace SearchIndex
