#pragma once
// Connections to the program's embedded Firebird database file and the one place that reports database errors.
//
// Error style, used by everything in src/data: a failed database operation throws DbError carrying the
// driver's message (the text the user is shown). Nothing here reports failure through a return value.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <functional>
#include <stdexcept>

class QSqlError;

// A failed database operation; what() and message() hold the driver's message as it stands.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message);
    explicit DbError(const QSqlError &error);
    QString message() const { return QString::fromUtf8(what()); }
};

namespace Db {

// The main window's connection.
inline const QString mainConnectionName = QStringLiteral("Connection1");

// Points the embedded engine at the program's private Firebird root (FIREBIRD) and at one per-user lock
// folder (FIREBIRD_LOCK), unless they are set already; every process that opens the file must share both.
// Runs by itself before the first connection; call it early where another library might load the engine.
void prepareEnvironment();

// Runs once, on the thread that makes it, right after the process's first attach (also a failed one): the
// client library installs a termination-signal handler of its own there, which the program replaces.
void setFirstAttachHook(std::function<void()> hook);

// The per-user database file, Paths::userFile("melvarodb.iad").
QString databasePath();

// Opens a named connection (embedded, SYSDBA, UTF8) to a database file, databasePath() when empty.
// An open connection of that name is closed first. Throws DbError when the file cannot be opened.
void open(const QString &connectionName, const QString &path = QString());
// Closes and removes a named connection; nothing happens when there is none.
void close(const QString &connectionName);
bool isOpen(const QString &connectionName);
// The handle of a named connection of the calling thread (invalid when there is none).
QSqlDatabase database(const QString &connectionName);

// Runs one statement with named bound values (":NAME" in the text, key "NAME" or ":NAME" in the map;
// missing values bind as NULL); returns the number of rows it changed.
int exec(const QString &connectionName, const QString &sql, const QVariantMap &values = {});
// The first column of the first row of a SELECT; a null QVariant when there is no row.
QVariant scalar(const QString &connectionName, const QString &sql, const QVariantMap &values = {});
// Runs "INSERT ... RETURNING <key>" committed (inside the running Transaction, else in one of its own)
// and gives back the key that the database assigned to that very row.
[[nodiscard]] QVariant insertReturning(const QString &connectionName, const QString &sql,
                                       const QVariantMap &values = {});
// UPDATE <table> SET <values> WHERE <key columns> = <key values>; returns the rows changed. No matching row
// is a failure (DbError), never a silent success. Table and column names must be plain identifiers.
int updateByKey(const QString &connectionName, const QString &table, const QVariantMap &key, const QVariantMap &values);
// DELETE FROM <table> WHERE <key columns> = <key values>; returns the rows removed (0 is not an error).
int deleteByKey(const QString &connectionName, const QString &table, const QVariantMap &key);
// Whether a Transaction is running on the named connection of the calling thread.
bool inTransaction(const QString &connectionName);

} // namespace Db

// One open named connection that closes and removes itself when destroyed: per window, per thread, per test.
// A connection belongs to the thread that opened it: a thread opens its own inside run().
class DbConnection {
public:
    DbConnection() = default;
    // Opens connection `name` on `path` (databasePath() when empty); throws DbError.
    explicit DbConnection(const QString &name, const QString &path = QString());
    // A connection with a unique name "<prefix>#<n>" (a window's or a thread's own).
    static DbConnection unique(const QString &prefix, const QString &path = QString());
    ~DbConnection();
    DbConnection(DbConnection &&other) noexcept;
    DbConnection &operator=(DbConnection &&other) noexcept;
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    QString name() const { return m_name; }
    bool isOpen() const;
    void close();

private:
    QString m_name;
};

// One statement prepared once and run again and again with new values (":NAME" placeholders), as a loop over
// many rows in one transaction or a timer's query does. Each run throws DbError on failure and gives the rows it changed.
class PreparedStatement {
public:
    PreparedStatement(const QString &connectionName, const QString &sql); // throws DbError
    int exec(const QVariantMap &values);
    // Runs a SELECT and gives the first column of its first row (null when there is none); its result is let
    // go at once, which ends the run's own transaction as Db::scalar does.
    QVariant scalar(const QVariantMap &values = {});

private:
    QString m_sql;
    QSqlQuery m_query;
};

// One transaction on a connection: statements run in it until commit(); rolls back when destroyed uncommitted.
// One at a time per connection (a second one on the same connection throws DbError).
class Transaction {
public:
    explicit Transaction(const QString &connectionName);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    QString m_name;
    bool m_open = false;
};

// A transaction of its own unless one is running on the connection already, so that a step stores all or
// nothing on its own and still joins a caller's transaction: commit() commits only its own.
class TransactionScope {
public:
    explicit TransactionScope(const QString &connectionName);
    void commit();

private:
    std::optional<Transaction> m_own;
};
