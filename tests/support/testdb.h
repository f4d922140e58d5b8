#pragma once
// A real, fresh Firebird database for one test: private data folders (TestDataDirs) holding a copy of the
// staged first-run file initial/melvarodb.iad at Db::databasePath(), with a connection of the fixture's own.
//
//     TestDb db;                                   // fresh file, db.connectionName() open on it
//     MainData data; data.connectDatabase();       // Connection1 on the same file, if the test wants it

#include "testenv.h"

#include "data/database.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class TestDb {
public:
    // Copies the first-run file and, unless told not to, opens the fixture's connection on it. The first
    // TestDb of a process gives the engine one lock folder for the whole process (the engine reads it once),
    // so make database connections only once a TestDb exists. A missing staged file or a failed open
    // throws DbError, which stops the test program with that message.
    explicit TestDb(bool openConnection = true);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    TestDataDirs &dirs() { return m_dirs; }
    QString path() const { return m_path; }                  // the database file
    QString connectionName() const { return m_conn.name(); } // empty when not opened
    // Opens one more connection of a unique name on the file (it closes with the returned object).
    DbConnection openAnother() const;

private:
    TestDataDirs m_dirs;
    QString m_path;
    DbConnection m_conn;
};

// What a statement reads now, each row as its columns by name: the probe of what a test stored.
[[nodiscard]] QList<QVariantMap> queryRows(const QString &connectionName, const QString &sql,
                                           const QVariantMap &params = {});
// The first of those rows; empty when there is none.
[[nodiscard]] QVariantMap queryRow(const QString &connectionName, const QString &sql, const QVariantMap &params = {});
