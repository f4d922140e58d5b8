/*
 * Wraps Qt's QIBASE driver for the program's Firebird database. Db::open first prepares the
 * process environment under one mutex: the engine root, a private lock folder and the ICU
 * adapters. It then attaches under a connection name and runs a once-only hook after the first
 * attach. Statements written with named parameters are turned into positional ones by SqlText
 * before they run, and table and column names are checked and uppercased before they are put into
 * SQL. DbConnection owns an open connection name and PreparedStatement reuses one prepared query.
 * Transaction and TransactionScope start driver transactions, recorded per thread so that none is
 * started twice on one connection.
 */
#include "data/database.h"

#include "data/sqltext.h"
#include "platform/paths.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <mutex>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

DbError::DbError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

// Uses the trimmed driver text, or a fixed message when the driver gave none.
QString errorText(const QSqlError &error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

} // namespace

DbError::DbError(const QSqlError &error) : DbError(errorText(error)) {}

namespace {

// Guards the process environment and the hook together.
QMutex environmentLock;

std::function<void()> &firstAttachHook() {
    static std::function<void()> hook;
    return hook;
}

// Runs at most once per process, whether the first attach succeeded or not; a hook set after that
// never runs.
void runFirstAttachHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::function<void()> hook;
        {
            // Copied under the lock and called outside it, so the hook may itself call
            // setFirstAttachHook or prepareEnvironment without deadlocking on the non-recursive
            // mutex.
            QMutexLocker lock(&environmentLock);
            hook = firstAttachHook();
        }
        if (hook)
            hook();
    });
}

// Connections belong to one thread, so the transactions running on them are tracked per thread.
thread_local QSet<QString> runningTransactions;

// A lock folder that only this user can reach: created 0700, refused when it is a link or someone else's.
QString privateLockFolder(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted, because an existing folder is checked below instead; a mode narrowed by
    // the umask is set to exactly 0700 below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw DbError(QStringLiteral("Cannot create the database lock folder %1").arg(path));
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails S_ISDIR; a folder owned by another uid
    // fails too.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw DbError(QStringLiteral("The database lock folder %1 is not a folder of this user").arg(path));
    if ((st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return path;
}

QString defaultLockFolder() {
    // With XDG_RUNTIME_DIR set to an existing folder, the lock folder is its melvaro-fblock;
    // otherwise it is one per uid in /tmp, such as /tmp/melvaro-1000-fblock for uid 1000.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime) + QStringLiteral("/melvaro-fblock");
    return QStringLiteral("/tmp/melvaro-%1-fblock").arg(::getuid());
}

// The engine looks for ICU at its first attach by trying hundreds of library names before Debian's; the
// adapters staged into the private root (src/data/engineicu) answer its first guess. The collation adapter
// comes first: the common one alone would make the engine ask for a collation library by that name too.
// Loaded once and kept; where they cannot be loaded the engine searches as before.
void loadEngineIcu() {
    static const bool loaded = [] {
        // The loop stops at the first library that fails to load, so the common one is never
        // loaded without the collation one; handles are never closed.
        for (const char *name : {"libicui18n.so.5", "libicuuc.so.5"}) {
            const QString path = Paths::programFile(QStringLiteral("firebird/lib/") + QLatin1String(name));
            if (!::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
                return false;
        }
        return true;
    }();
    (void)loaded;
}

QSqlDatabase requireOpen(const QString &connectionName) {
    // false looks the connection up without opening it.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        throw DbError(QStringLiteral("The database connection %1 is not open").arg(connectionName));
    return db;
}

const QRegularExpression &identifierPattern() {
    // A name must start with a letter; only letters, digits, _ and $ may follow.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re;
}

QString requireIdentifier(const QString &name) {
    if (!identifierPattern().match(name).hasMatch())
        throw DbError(QStringLiteral("Not a plain table or column name: %1").arg(name));
    // Uppercased, so "epafes" and "EPAFES" name the same table in the statement text.
    return name.toUpper();
}

// "A = ? AND B = ?" over the key columns, appending their values in order.
QString keyCondition(const QVariantMap &key, QVariantList &values) {
    if (key.isEmpty())
        throw DbError(QStringLiteral("No key columns were given"));
    QStringList parts;
    // QVariantMap iterates in key order, so conditions and values both follow the sorted column
    // names and stay paired.
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        parts << requireIdentifier(it.key()) + QStringLiteral(" = ?");
        // Values are appended after any already in the list, as the SET values are in updateByKey.
        values << it.value();
    }
    return parts.join(QStringLiteral(" AND "));
}

QString describeKey(const QVariantMap &key) {
    QStringList parts;
    for (auto it = key.cbegin(); it != key.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
    return parts.join(QStringLiteral(", "));
}

// Savepoint statements change no rows, and the driver warns on every count asked of them.
bool countsRows(const QString &sql) {
    // Matches statements that begin with SAVEPOINT, RELEASE or ROLLBACK TO, in any case; for those
    // the count is taken as 0.
    static const QRegularExpression savepoint(QStringLiteral(R"(^\s*(SAVEPOINT|RELEASE|ROLLBACK\s+TO)\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return !savepoint.match(sql).hasMatch();
}

int execPositional(const QString &connectionName, const QString &sql, const QVariantList &values) {
    QSqlQuery q(requireOpen(connectionName));
    SqlText::prepare(q, sql, values);
    if (!q.exec())
        throw DbError(q.lastError());
    const int rows = countsRows(sql) ? q.numRowsAffected() : 0;
    // Releases the result so the query holds nothing past this call.
    q.finish();
    return rows;
}

} // namespace

namespace Db {

void prepareEnvironment() {
    // Held for the whole setup, so environment changes from two threads do not interleave.
    QMutexLocker lock(&environmentLock);
    // A FIREBIRD root that is already set is kept.
    if (!qEnvironmentVariableIsSet("FIREBIRD")) {
        const QString root = Paths::programFile(QStringLiteral("firebird"));
        // Without the private root the engine runs with its built-in settings (one process per file).
        if (QFileInfo::exists(root + QStringLiteral("/firebird.conf")))
            qputenv("FIREBIRD", QFile::encodeName(root));
    }
    // An empty FIREBIRD_LOCK gets the private default folder; a given folder that already exists
    // is used as it is, without the ownership check.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(privateLockFolder(defaultLockFolder())));
    else if (!QFileInfo::exists(QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK"))))
        // The engine does not make the folder itself (a runtime folder emptied at logout, a test's folder).
        privateLockFolder(QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK")));
    // Still under the lock; the libraries are loaded once per process either way.
    loadEngineIcu();
}

QString databasePath() {
    return Paths::userFile(QStringLiteral("melvarodb.iad"));
}

void setFirstAttachHook(std::function<void()> hook) {
    QMutexLocker lock(&environmentLock);
    firstAttachHook() = std::move(hook);
}

void open(const QString &connectionName, const QString &path) {
    prepareEnvironment();
    // Reopening a name first drops the old connection of that name.
    close(connectionName);
    const QString file = QFileInfo(path.isEmpty() ? databasePath() : path).absoluteFilePath();
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
        db.setDatabaseName(file);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        const bool opened = db.open();
        // Runs even when the attach failed.
        runFirstAttachHook();
        if (opened)
            return;
        error = db.lastError();
    }
    // A failed attach leaves no connection under the name.
    QSqlDatabase::removeDatabase(connectionName);
    throw DbError(error);
}

void close(const QString &connectionName) {
    if (!QSqlDatabase::contains(connectionName))
        return;
    // Forgets this thread's record of a transaction on the name, so a later Transaction can start
    // on a reopened connection.
    runningTransactions.remove(connectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool isOpen(const QString &connectionName) {
    // Checked with contains first; an unknown name is simply not open.
    return QSqlDatabase::contains(connectionName) && QSqlDatabase::database(connectionName, false).isOpen();
}

QSqlDatabase database(const QString &connectionName) {
    // Neither opened nor checked: an unknown name gives an invalid QSqlDatabase.
    return QSqlDatabase::database(connectionName, false);
}

int exec(const QString &connectionName, const QString &sql, const QVariantMap &values) {
    const SqlText::Positional p = SqlText::toPositional(sql, values);
    return execPositional(connectionName, p.sql, p.values);
}

QVariant scalar(const QString &connectionName, const QString &sql, const QVariantMap &values) {
    QSqlQuery q(requireOpen(connectionName));
    // Forward-only, as only the first row is read.
    q.setForwardOnly(true);
    const SqlText::Positional p = SqlText::toPositional(sql, values);
    SqlText::prepare(q, p.sql, p.values);
    if (!q.exec())
        throw DbError(q.lastError());
    // Gives the first column of the first row, or a null QVariant when there is no row.
    return q.next() ? q.value(0) : QVariant();
}

QVariant insertReturning(const QString &connectionName, const QString &sql, const QVariantMap &values) {
    // The driver treats a statement with RETURNING as a SELECT and would leave its row uncommitted until the
    // query object dies; inside a driver transaction the commit is ours to make.
    TransactionScope transaction(connectionName);
    QVariant key;
    {
        // The query lives in a block, so it is finished and gone before the commit.
        QSqlQuery q(requireOpen(connectionName));
        const SqlText::Positional p = SqlText::toPositional(sql, values);
        SqlText::prepare(q, p.sql, p.values);
        if (!q.exec())
            throw DbError(q.lastError());
        if (!q.next())
            throw DbError(QStringLiteral("The statement returned no key"));
        key = q.value(0);
        q.finish();
    }
    // Commits only when the scope began the transaction; inside the caller's transaction the row
    // waits for the caller's commit.
    transaction.commit();
    return key;
}

int updateByKey(const QString &connectionName, const QString &table, const QVariantMap &key,
                const QVariantMap &values) {
    // An empty update is refused, not sent.
    if (values.isEmpty())
        throw DbError(QStringLiteral("Nothing to update in %1").arg(table));
    QVariantList bound;
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << requireIdentifier(it.key()) + QStringLiteral(" = ?");
        bound << it.value();
    }
    // With table "epafes", values {ONOMA: "X"} and key {AA: 7}, the statement is "UPDATE EPAFES
    // SET ONOMA = ? WHERE AA = ?" with ["X", 7] bound. The SET values come first, as their
    // placeholders do.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(requireIdentifier(table), sets.join(QStringLiteral(", ")), keyCondition(key, bound));
    const int rows = execPositional(connectionName, sql, bound);
    // No matching row is an error here, unlike in deleteByKey, which returns 0.
    if (rows <= 0)
        throw DbError(QStringLiteral("The row to update was not found (%1, %2)").arg(table, describeKey(key)));
    return rows;
}

int deleteByKey(const QString &connectionName, const QString &table, const QVariantMap &key) {
    QVariantList bound;
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(requireIdentifier(table), keyCondition(key, bound));
    return execPositional(connectionName, sql, bound);
}

bool inTransaction(const QString &connectionName) {
    // Only transactions started through Transaction on this thread count.
    return runningTransactions.contains(connectionName);
}

} // namespace Db

DbConnection::DbConnection(const QString &name, const QString &path) : m_name(name) {
    // Attaches at once and throws DbError on failure.
    Db::open(name, path);
}

DbConnection DbConnection::unique(const QString &prefix, const QString &path) {
    static QAtomicInt counter;
    // The per-process counter starts at 1: unique("Import", p) gives "Import#1", then "Import#2".
    return DbConnection(QStringLiteral("%1#%2").arg(prefix).arg(counter.fetchAndAddRelaxed(1) + 1), path);
}

DbConnection::~DbConnection() {
    close();
}

// The source is left with an empty name, so its destructor closes nothing.
DbConnection::DbConnection(DbConnection &&other) noexcept : m_name(std::exchange(other.m_name, QString())) {}

DbConnection &DbConnection::operator=(DbConnection &&other) noexcept {
    if (this != &other) {
        // The connection held before is closed before the other's name is taken over.
        close();
        m_name = std::exchange(other.m_name, QString());
    }
    return *this;
}

bool DbConnection::isOpen() const {
    return !m_name.isEmpty() && Db::isOpen(m_name);
}

void DbConnection::close() {
    if (!m_name.isEmpty())
        Db::close(m_name);
    // The name is cleared, so a second close() does nothing.
    m_name.clear();
}

PreparedStatement::PreparedStatement(const QString &connectionName, const QString &sql)
    : m_sql(sql), m_query(requireOpen(connectionName)) {
    m_query.setForwardOnly(true);
    // Prepared once with the positional form of sql; values are bound at each exec.
    if (!m_query.prepare(SqlText::toPositional(sql, {}).sql))
        throw DbError(m_query.lastError());
}

int PreparedStatement::exec(const QVariantMap &values) {
    // The names are mapped anew at each call, giving one value per placeholder in order.
    const QVariantList bound = SqlText::toPositional(m_sql, values).values;
    for (qsizetype i = 0; i < bound.size(); ++i)
        m_query.bindValue(int(i), bound.at(i));
    if (!m_query.exec())
        throw DbError(m_query.lastError());
    return m_query.numRowsAffected();
}

QVariant PreparedStatement::scalar(const QVariantMap &values) {
    (void)exec(values);
    const QVariant value = m_query.next() ? m_query.value(0) : QVariant();
    // Finished so that the prepared statement can be executed again.
    m_query.finish();
    return value;
}

Transaction::Transaction(const QString &connectionName) : m_name(connectionName) {
    QSqlDatabase db = requireOpen(connectionName);
    // One transaction per connection and thread: a nested one throws instead of joining, and
    // TransactionScope is the way to join.
    if (runningTransactions.contains(connectionName))
        throw DbError(QStringLiteral("A transaction is already running on %1").arg(connectionName));
    if (!db.transaction())
        throw DbError(db.lastError());
    // Recorded only after the driver has started it.
    runningTransactions.insert(connectionName);
    m_open = true;
}

Transaction::~Transaction() {
    // An uncommitted transaction is rolled back when the object is destroyed.
    if (m_open)
        rollback();
}

void Transaction::commit() {
    if (!m_open)
        throw DbError(QStringLiteral("No transaction is running on %1").arg(m_name));
    // Marked closed and unregistered before the driver's commit; when that commit throws, the
    // destructor makes no rollback.
    m_open = false;
    runningTransactions.remove(m_name);
    QSqlDatabase db = Db::database(m_name);
    if (!db.commit())
        throw DbError(db.lastError());
}

void Transaction::rollback() {
    if (!m_open)
        return;
    m_open = false;
    runningTransactions.remove(m_name);
    QSqlDatabase db = Db::database(m_name);
    // A connection already closed, for example by Db::close, is not asked to roll back.
    if (db.isOpen())
        db.rollback();
}

TransactionScope::TransactionScope(const QString &connectionName) {
    // Joins a transaction already running on this thread; only otherwise does it start its own,
    // which rolls back on destruction unless committed.
    if (!Db::inTransaction(connectionName))
        m_own.emplace(connectionName);
}

void TransactionScope::commit() {
    // A joined transaction is left for its owner to commit.
    if (m_own)
        m_own->commit();
}
