#pragma once
// The schema version a database file records, and the step that brings an older file up to today's schema.
//
// An older file is rebuilt, not altered in place: the engine applies a table's definition only when its
// transaction commits, so new tables cannot be created and filled in one transaction. The first-run database
// (today's schema) is copied beside the file, every row of the old file's tables is copied into it in one
// transaction, and only then does the new file take the old one's name. Until that rename the old file stays
// as it was; a rebuild cut short leaves only its scratch file behind, which the next attempt removes.

#include <QString>

namespace SchemaUpgrade {

// The version today's schema.sql records in SCHEMA_VERSION.
inline constexpr int CurrentVersion = 1;

// The version the database on the connection records; 0 for a file made before versions were recorded.
// Throws DbError.
[[nodiscard]] int version(const QString &connectionName);

enum class Outcome { Current, Upgraded, Newer, Failed };

struct Result {
    Outcome outcome = Outcome::Failed;
    int fileVersion = 0;
    QString error; // the engine's or the system's reason when Failed
};

// Reads the version of the file at `path` (no connection may be open on it) and rebuilds an older file on the
// schema of `freshDatabase` (a file of CurrentVersion, the program folder's first-run copy). A newer file is
// left untouched (Newer).
[[nodiscard]] Result bringUpToDate(const QString &path, const QString &freshDatabase);

// The first-run database of the program folder, the schema an upgrade rebuilds on.
QString freshDatabasePath();

} // namespace SchemaUpgrade
