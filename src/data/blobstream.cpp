/*
 * Streams file contents into and out of Firebird BLOBs, 32768 bytes at a time, through the client
 * library's own calls on the attachment behind a Qt connection. stage() first makes sure
 * FILES_STAGE exists in a committed transaction. It then writes the BLOB segment by segment in a
 * second transaction and inserts it under a fresh ID; unstage() removes that row through the Qt
 * driver. read() prepares a SELECT of one BLOB column by integer key, fetches the BLOB's ID and
 * hands each segment to the sink. Every API transaction is an OwnTransaction, so any throw rolls
 * back what it began.
 */
#include "data/blobstream.h"

#include "data/database.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QSqlDriver>

#include <ibase.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace BlobStream {

namespace {

// Size of the transfer buffer and of each segment written or read; it fits the unsigned short
// length that the segment calls take.
constexpr int SegmentBytes = 32768;

// Looked up and made in one transaction of its own: the driver's transactions are snapshots, which would not
// see a table made after they began.
const char *ensureStage =
    "EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'FILES_STAGE')) "
    "THEN EXECUTE STATEMENT 'CREATE GLOBAL TEMPORARY TABLE FILES_STAGE (ID BIGINT NOT NULL, FILECONT BLOB SUB_TYPE "
    "BINARY) ON COMMIT PRESERVE ROWS'; END";

// Joins every message of the status vector, one per line; fb_interpret advances the cursor and
// returns 0 after the last one.
QString statusText(const ISC_STATUS *status) {
    QString text;
    char buffer[512];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(buffer);
    }
    return text.isEmpty() ? QStringLiteral("Firebird error") : text;
}

isc_db_handle attachment(const QString &connectionName) {
    // The driver's handle is a QVariant that holds the isc_db_handle; the size check refuses a
    // value of another size before its bytes are reinterpreted.
    const QVariant handle = Db::database(connectionName).driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        throw DbError(QStringLiteral("The connection %1 has no Firebird attachment.").arg(connectionName));
    return *static_cast<const isc_db_handle *>(handle.constData());
}

// A transaction of its own on the attachment, rolled back unless committed; every call checks its status.
class OwnTransaction {
public:
    explicit OwnTransaction(isc_db_handle db) : m_db(db) {
        // One database and no parameter block, so the client's default transaction options apply.
        check(isc_start_transaction(m_status, &m_tr, 1, &m_db, 0, nullptr));
    }
    ~OwnTransaction() {
        // The client zeroes the handle on a successful commit, so only an uncommitted or failed
        // transaction is rolled back here.
        if (m_tr)
            isc_rollback_transaction(m_status, &m_tr);
    }
    void commit() { check(isc_commit_transaction(m_status, &m_tr)); }
    void check(ISC_STATUS result) {
        if (result != 0)
            throw DbError(statusText(m_status));
    }
    isc_db_handle *db() { return &m_db; }
    isc_tr_handle *tr() { return &m_tr; }
    ISC_STATUS *status() { return m_status; }

private:
    isc_db_handle m_db;
    isc_tr_handle m_tr = 0;
    ISC_STATUS_ARRAY m_status{};
};

struct SqlDa {
    // calloc leaves every sqlvar zeroed, so sqlind is null and a bound value counts as not NULL
    // unless a caller sets one; sqld starts equal to sqln.
    explicit SqlDa(int n) : da(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)))) {
        da->version = SQLDA_VERSION1;
        da->sqln = short(n);
        da->sqld = short(n);
    }
    ~SqlDa() { std::free(da); }
    SqlDa(const SqlDa &) = delete;
    SqlDa &operator=(const SqlDa &) = delete;
    XSQLDA *da;
};

// A database made before the table existed gets it now.
void ensureStageTable(isc_db_handle db) {
    // The table check runs in its own transaction and is committed before stage() starts the
    // transaction that writes, so that one sees the table.
    OwnTransaction t(db);
    t.check(isc_dsql_execute_immediate(t.status(), t.db(), t.tr(), 0, ensureStage, SQL_DIALECT_V6, nullptr));
    t.commit();
}

bool plainIdentifier(const QString &name) {
    // Letters, digits, _ and $, not starting with a digit: "FILES" and "_X" pass, "A B" and "1A"
    // don't. The names are pasted into SQL text.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

} // namespace

qint64 stage(const QString &connectionName, QIODevice &source, const QString &sourceName) {
    // Counts per process from 1; since the staged rows are the connection's own, IDs only need to
    // differ within this process.
    static std::atomic<qint64> lastId{0};
    isc_db_handle db = attachment(connectionName);
    ensureStageTable(db);
    OwnTransaction t(db);
    ISC_QUAD blobId{};
    isc_blob_handle blob = 0;
    // The BLOB is created inside t, so a rollback of t discards it too.
    t.check(isc_create_blob2(t.status(), t.db(), t.tr(), &blob, &blobId, 0, nullptr));
    std::unique_ptr<char[]> buffer(new char[SegmentBytes]);
    for (;;) {
        const qint64 n = source.read(buffer.get(), SegmentBytes);
        if (n < 0) {
            // A separate status array leaves t's status untouched; the throw then rolls t back, so
            // nothing is staged.
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &blob);
            throw DbError(QStringLiteral("The file %1 can't be read: %2").arg(sourceName, source.errorString()));
        }
        // 0 means the source has no more data; an empty source stages an empty BLOB.
        if (n == 0)
            break;
        // n is at most SegmentBytes, so the cast keeps its value.
        if (isc_put_segment(t.status(), &blob, static_cast<unsigned short>(n), buffer.get()) != 0) {
            const QString message = statusText(t.status());
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &blob);
            throw DbError(message);
        }
    }
    t.check(isc_close_blob(t.status(), &blob));

    // The ID is taken only after all bytes are written, so a failed read uses none.
    qint64 id = ++lastId;
    SqlDa in(2);
    // Both parameters are bound as not nullable: there is no nullable bit in sqltype and no
    // sqlind.
    in.da->sqlvar[0].sqltype = SQL_INT64;
    in.da->sqlvar[0].sqllen = sizeof(qint64);
    in.da->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR *>(&id);
    in.da->sqlvar[1].sqltype = SQL_BLOB;
    in.da->sqlvar[1].sqllen = sizeof(ISC_QUAD);
    in.da->sqlvar[1].sqldata = reinterpret_cast<ISC_SCHAR *>(&blobId);
    t.check(isc_dsql_execute_immediate(t.status(), t.db(), t.tr(), 0,
                                       "INSERT INTO FILES_STAGE (ID, FILECONT) VALUES (?, ?)", SQL_DIALECT_V6, in.da));
    // Only this commit makes the row visible; any throw before it leaves no row.
    t.commit();
    return id;
}

void unstage(const QString &connectionName, qint64 stageId) {
    // The count from Db::exec is discarded, so removing an ID that isn't staged is not an error.
    Db::exec(connectionName, QStringLiteral("DELETE FROM FILES_STAGE WHERE ID = :S"), {{QStringLiteral("S"), stageId}});
}

bool read(const QString &connectionName, const QString &table, const QString &column, const QString &keyColumn,
          qint64 key, const std::function<void(const char *data, qint64 size)> &sink) {
    // Checked before the names are pasted into the SELECT text.
    if (!plainIdentifier(table) || !plainIdentifier(column) || !plainIdentifier(keyColumn))
        throw DbError(QStringLiteral("Not a plain identifier: %1.%2").arg(table, column));
    isc_db_handle db = attachment(connectionName);
    OwnTransaction t(db);
    isc_stmt_handle stmt = 0;
    t.check(isc_dsql_allocate_statement(t.status(), t.db(), &stmt));
    // Drops the statement whichever way read() leaves; it is declared after t, so it runs before
    // t's destructor.
    struct Free {
        isc_stmt_handle *s;
        ~Free() {
            ISC_STATUS_ARRAY ignored;
            isc_dsql_free_statement(ignored, s, DSQL_drop);
        }
    } freeStatement{&stmt};
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, keyColumn).toUtf8();
    SqlDa out(1);
    // Preparing with out describes the one selected column into sqlvar[0].
    t.check(isc_dsql_prepare(t.status(), t.tr(), &stmt, 0, sql.constData(), SQL_DIALECT_V6, out.da));
    // The low bit of sqltype marks a nullable column and is masked off before the type is
    // compared.
    if ((out.da->sqlvar[0].sqltype & ~1) != SQL_BLOB)
        throw DbError(QStringLiteral("%1.%2 is no BLOB column").arg(table, column));
    ISC_QUAD blobId{};
    short nullFlag = 0;
    out.da->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR *>(&blobId);
    out.da->sqlvar[0].sqlind = &nullFlag;
    SqlDa in(1);
    in.da->sqlvar[0].sqltype = SQL_INT64;
    in.da->sqlvar[0].sqllen = sizeof(qint64);
    in.da->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR *>(&key);
    t.check(isc_dsql_execute(t.status(), t.tr(), &stmt, SQLDA_VERSION1, in.da));
    // 100 is the fetch status for no more rows. Here it means no row has that key, and t rolls
    // back on return.
    const ISC_STATUS fetched = isc_dsql_fetch(t.status(), &stmt, SQLDA_VERSION1, out.da);
    if (fetched == 100)
        return false;
    t.check(fetched);
    // A NULL BLOB counts as a row found with no content: the result is true and sink is never
    // called.
    if (nullFlag < 0)
        return true;
    isc_blob_handle blob = 0;
    t.check(isc_open_blob2(t.status(), t.db(), t.tr(), &blob, &blobId, 0, nullptr));
    std::unique_ptr<char[]> buffer(new char[SegmentBytes]);
    try {
        for (;;) {
            unsigned short length = 0;
            // isc_segment means only part of a segment fit the buffer; that part is still data,
            // and the rest comes on the next call.
            const ISC_STATUS result = isc_get_segment(t.status(), &blob, &length, SegmentBytes, buffer.get());
            if (result == isc_segstr_eof)
                break;
            if (result != 0 && result != isc_segment)
                throw DbError(statusText(t.status()));
            sink(buffer.get(), length);
        }
    } catch (...) {
        ISC_STATUS_ARRAY ignored;
        isc_close_blob(ignored, &blob);
        throw;
    }
    t.check(isc_close_blob(t.status(), &blob));
    t.commit();
    return true;
}

} // namespace BlobStream
