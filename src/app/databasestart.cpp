#include "app/databasestart.h"

#include "app/databasebackup.h"
#include "data/database.h"
#include "data/schemaupgrade.h"

#include <QFileInfo>

namespace DatabaseStart {

namespace {

Outcome unusable(const QString &reason) { return {Problem::Unusable, reason}; }

// A file cut short or overwritten in part opens as long as its first pages hold: every table is read once.
Outcome readEveryTable(const QString &connectionName) {
    try {
        for (const QString &table : Backups::RequiredTables)
            (void)Db::scalar(connectionName, QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(table));
    } catch (const DbError &e) {
        return unusable(e.message());
    }
    return {};
}

bool recordsCurrentSchema(const QString &connectionName) {
    try {
        return SchemaUpgrade::version(connectionName) == SchemaUpgrade::CurrentVersion;
    } catch (const DbError &) {
        return false; // the upgrade step reads it again and says what is wrong
    }
}

} // namespace

Outcome prepare(const QString &path)
{
    if (!QFileInfo::exists(path))
        return unusable(QStringLiteral("The file does not exist."));
    try {
        const DbConnection connection = DbConnection::unique(QStringLiteral("DatabaseStart"), path);
        // Another process's backup under way keeps its mode; one whose process has gone is ended before the
        // file may be rebuilt, or its changes would stay in the delta file.
        Backups::BackupLock lock;
        QString error;
        if (lock.tryAcquire() && !Backups::endInterruptedBackup(connection.name(), lock, &error))
            return unusable(error);
        // The start of every day: a file of today's schema is read through on this same attachment (each
        // attachment the engine opens and closes again costs the start its set-up).
        if (recordsCurrentSchema(connection.name()))
            return readEveryTable(connection.name());
    } catch (const DbError &e) {
        return unusable(e.message());
    }

    // An older (or newer) file: the upgrade step needs the file to itself.
    const SchemaUpgrade::Result schema = SchemaUpgrade::bringUpToDate(path, SchemaUpgrade::freshDatabasePath());
    switch (schema.outcome) {
    case SchemaUpgrade::Outcome::Newer:
        return {Problem::Newer, {}};
    case SchemaUpgrade::Outcome::Failed:
        return unusable(schema.error);
    case SchemaUpgrade::Outcome::Current:
    case SchemaUpgrade::Outcome::Upgraded:
        break;
    }
    try {
        const DbConnection connection = DbConnection::unique(QStringLiteral("DatabaseStart"), path);
        return readEveryTable(connection.name());
    } catch (const DbError &e) {
        return unusable(e.message());
    }
}

} // namespace DatabaseStart
