#include "data/schemaupgrade.h"

#include "data/database.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace SchemaUpgrade {

namespace {

// Tables that triggers fill from EMAILS: the copied messages make their rows again in the new file, and the
// message search signs every message anew.
const QSet<QString> &derivedTables()
{
    static const QSet<QString> tables{QStringLiteral("EMAILS_UNREAD"), QStringLiteral("EMAILS_SEARCH"),
                                      QStringLiteral("EMAILS_SEARCH_PENDING"), QStringLiteral("SCHEMA_VERSION")};
    return tables;
}

// The rows of a catalogue query, each row's columns as trimmed text joined by "|".
QStringList textRows(const QString &connection, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(Db::database(connection));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError(query.lastError());
    QStringList out;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i).toString().trimmed();
        out << row.join(u'|');
    }
    return out;
}

QStringList userTables(const QString &connection)
{
    return textRows(connection, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                               "ORDER BY RDB$RELATION_NAME"));
}

QStringList columns(const QString &connection, const QString &table)
{
    return textRows(connection,
                    QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                   "ORDER BY RDB$FIELD_POSITION"),
                    {table});
}

// The table's identity column, empty when it has none.
QString identityColumn(const QString &connection, const QString &table)
{
    return textRows(connection,
                    QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                   "AND RDB$IDENTITY_TYPE IS NOT NULL"),
                    {table})
        .value(0);
}

bool hasTable(const QString &connection, const QString &table)
{
    return !textRows(connection, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {table})
                .isEmpty();
}

// What the file's tables, columns, indexes and triggers are, one line each, in a fixed order: two files with
// the same outline have the same schema. The version table itself is left out.
QStringList outline(const QString &connection)
{
    QStringList lines;
    lines << textRows(connection,
                      QStringLiteral("SELECT 'C', RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
                                     "F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, "
                                     "COALESCE(RF.RDB$NULL_FLAG, 0), RF.RDB$IDENTITY_TYPE, RF.RDB$FIELD_POSITION "
                                     "FROM RDB$RELATION_FIELDS RF "
                                     "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                     "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                     "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                                     "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME"));
    lines << textRows(connection,
                      QStringLiteral("SELECT 'I', I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), "
                                     "COALESCE(I.RDB$INDEX_TYPE, 0), S.RDB$FIELD_POSITION, S.RDB$FIELD_NAME "
                                     "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                     "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
                                     "ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
    lines << textRows(connection,
                      QStringLiteral("SELECT 'T', RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, "
                                     "COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$TRIGGER_NAME"));
    lines.removeIf([](const QString &line) { return line.contains(QLatin1String("|SCHEMA_VERSION|")); });
    return lines;
}

// Every row of `table` of the old file into the new one, the columns both have, by name. The driver binds an
// empty value of a column that must not be empty as that type's zero (a date of 1858), so such a row stops the
// copy instead.
void copyRows(const QString &from, const QString &to, const QString &table)
{
    const QStringList wanted = textRows(to,
                                        QStringLiteral("SELECT RDB$FIELD_NAME, COALESCE(RDB$NULL_FLAG, 0) FROM "
                                                       "RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                                       "ORDER BY RDB$FIELD_POSITION"),
                                        {table});
    const QStringList present = columns(from, table);
    QStringList shared;
    QList<bool> required;
    for (const QString &column : wanted) {
        const QString name = column.section(u'|', 0, 0);
        if (present.contains(name)) {
            shared << name;
            required << (column.section(u'|', 1, 1) == QLatin1String("1"));
        }
    }
    Db::exec(to, QStringLiteral("DELETE FROM %1").arg(table)); // the first-run rows (the fixed mail folders)
    if (shared.isEmpty())
        return;
    const QString list = shared.join(QStringLiteral(", "));
    QStringList marks;
    for (qsizetype i = 0; i < shared.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(Db::database(to));
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, list, marks.join(u','))))
        throw DbError(insert.lastError());
    QSqlQuery rows(Db::database(from));
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(list, table)))
        throw DbError(rows.lastError());
    while (rows.next()) {
        for (int i = 0; i < shared.size(); ++i) {
            if (required.at(i) && rows.isNull(i))
                throw DbError(QStringLiteral("A row of %1 has no %2, which this version requires").arg(table, shared.at(i)));
            insert.bindValue(i, rows.value(i));
        }
        if (!insert.exec())
            throw DbError(insert.lastError());
    }
    if (rows.lastError().isValid())
        throw DbError(rows.lastError());
}

// Identity columns go on after the largest key copied, so that new rows never take a copied row's key.
void continueKeys(const QString &connection, const QString &table)
{
    const QString column = identityColumn(connection, table);
    if (column.isEmpty())
        return;
    const QVariant largest = Db::scalar(connection, QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
    if (largest.isNull())
        return;
    QSqlQuery query(Db::database(connection));
    // The next key the engine gives after RESTART WITH n is n + 1.
    if (!query.exec(QStringLiteral("ALTER TABLE %1 ALTER %2 RESTART WITH %3").arg(table, column).arg(largest.toLongLong())))
        throw DbError(query.lastError());
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Moves the rows of the file on `from` into the new file on `to` in one transaction.
void copyAllRows(const QString &from, const QString &to)
{
    const QStringList tables = userTables(to);
    {
        Transaction transaction(to);
        for (const QString &table : tables)
            if (!derivedTables().contains(table) && hasTable(from, table))
                copyRows(from, to, table);
        transaction.commit();
    }
    for (const QString &table : tables)
        continueKeys(to, table);
}

// A file that holds today's schema but no version yet (made before versions were recorded) only gets the
// version table; nothing else changes.
void recordVersion(const QString &connection)
{
    if (!hasTable(connection, QStringLiteral("SCHEMA_VERSION"))) {
        QSqlQuery query(Db::database(connection));
        if (!query.exec(QStringLiteral("CREATE TABLE SCHEMA_VERSION (VERSION INTEGER NOT NULL)")))
            throw DbError(query.lastError());
    }
    Transaction transaction(connection);
    Db::exec(connection, QStringLiteral("DELETE FROM SCHEMA_VERSION"));
    Db::exec(connection, QStringLiteral("INSERT INTO SCHEMA_VERSION (VERSION) VALUES (:V)"),
             {{QStringLiteral("V"), CurrentVersion}});
    transaction.commit();
}

bool renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DbError(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, systemReason()));
    return Paths::syncFolder(QFileInfo(to).absolutePath());
}

} // namespace

int version(const QString &connectionName)
{
    if (!hasTable(connectionName, QStringLiteral("SCHEMA_VERSION")))
        return 0;
    return Db::scalar(connectionName, QStringLiteral("SELECT MAX(VERSION) FROM SCHEMA_VERSION")).toInt();
}

QString freshDatabasePath() { return Paths::programFile(QStringLiteral("initial/melvarodb.iad")); }

Result bringUpToDate(const QString &path, const QString &freshDatabase)
{
    Result result;
    const QString scratch = path + QStringLiteral(".upgrade");
    try {
        DbConnection file = DbConnection::unique(QStringLiteral("SchemaCheck"), path);
        result.fileVersion = version(file.name());
        if (result.fileVersion >= CurrentVersion) {
            result.outcome = result.fileVersion == CurrentVersion ? Outcome::Current : Outcome::Newer;
            return result;
        }
        // The first-run file cannot be attached where it lies (the program folder may be read-only): its copy
        // beside the file is the schema compared with and, when they differ, the new file.
        QFile::remove(scratch);
        QString error;
        if (!Paths::copyFileIfMissing(freshDatabase, scratch, 1, &error))
            throw DbError(error);
        {
            DbConnection fresh = DbConnection::unique(QStringLiteral("SchemaFresh"), scratch);
            if (outline(file.name()) == outline(fresh.name())) {
                fresh.close();
                QFile::remove(scratch);
                recordVersion(file.name());
                result.outcome = Outcome::Upgraded;
                return result;
            }
            copyAllRows(file.name(), fresh.name());
        }
        file.close();
        (void)QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner);
        (void)renameOver(scratch, path);
        result.outcome = Outcome::Upgraded;
    } catch (const DbError &e) {
        QFile::remove(scratch);
        result.outcome = Outcome::Failed;
        result.error = e.message();
    }
    return result;
}

} // namespace SchemaUpgrade
