/*
 * Gives each test a fresh copy of the staged first-run database in private data folders, with an
 * optional connection of its own, and reads query results back as maps from column name to value.
 * m_dirs is built first, so the data folders exist before the file is copied into them.
 */
#include "testdb.h"

#include "data/dataset.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TestDb::TestDb(bool openConnection) {
    Db::prepareEnvironment();
    m_path = m_dirs.installInitialFile(QStringLiteral("melvarodb.iad"));
    // installInitialFile() returns the path even when the copy failed, so the file's existence is
    // checked here.
    if (!QFileInfo::exists(m_path))
        throw DbError(QStringLiteral("The staged first-run database is missing (build the program_folder target)"));
    if (openConnection)
        m_conn = DbConnection::unique(QStringLiteral("testdb"), m_path);
}

TestDb::~TestDb() {
    m_conn.close();
}

DbConnection TestDb::openAnother() const {
    return DbConnection::unique(QStringLiteral("testdb"), m_path);
}

// Opens a throwaway dataset on the named connection and binds each parameter by its name. It then
// copies every record into a map keyed by field name.
QList<QVariantMap> queryRows(const QString &connectionName, const QString &sql, const QVariantMap &params) {
    Dataset d(QStringLiteral("probe"), connectionName);
    d.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        d.setParam(it.key(), it.value());
    d.open();
    const QStringList fields = d.fieldNames();
    QList<QVariantMap> rows;
    for (int r = 0; r < d.recordCount(); ++r) {
        QVariantMap row;
        for (int f = 0; f < fields.size(); ++f)
            row.insert(fields.at(f), d.valueAt(r, f));
        rows << row;
    }
    return rows;
}

QVariantMap queryRow(const QString &connectionName, const QString &sql, const QVariantMap &params) {
    // value(0) gives an empty map when there is no row.
    return queryRows(connectionName, sql, params).value(0);
}
