#pragma once
// Large BLOB contents moved piece by piece through the Firebird client on a connection's own attachment: the
// driver binds a BLOB only from one whole QByteArray and reads it back whole, which holds a 100 MB file in memory
// two or three times over.
//
// Writing goes through a staging row: stage() writes the bytes segment by segment into a row of FILES_STAGE (a
// global temporary table whose rows belong to the connection, made when the database lacks it) in a short
// transaction of its own, and the caller copies it where it belongs inside its own transaction with
// "INSERT ... SELECT ... FROM FILES_STAGE WHERE ID = :S", then drops the row. The driver's transactions are
// snapshots: a row staged after the caller's transaction began is not seen in it, so stage first.

#include <QString>

#include <functional>

class QIODevice;

namespace BlobStream {

// Writes everything `source` yields (up to its end) into a new staging row; returns the row's ID. Throws DbError;
// a source that cannot be read is one too, with `sourceName` in its message. Nothing stays staged on failure.
[[nodiscard]] qint64 stage(const QString &connectionName, QIODevice &source, const QString &sourceName);
// Removes a staging row, in the caller's transaction when one runs.
void unstage(const QString &connectionName, qint64 stageId);

// Reads the BLOB `column` of the row of `table` whose integer `keyColumn` equals `key` and hands it to `sink`
// piece by piece (at most 64 KiB at a time); false when there is no such row. Table and column names must be
// plain identifiers. Throws DbError, or whatever `sink` throws.
bool read(const QString &connectionName, const QString &table, const QString &column, const QString &keyColumn,
          qint64 key, const std::function<void(const char *data, qint64 size)> &sink);

} // namespace BlobStream
