#include "testdb.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TestDb::TestDb(bool openConnection) {
    Db::prepareEnvironment();
    m_path = m_dirs.installInitialFile(QStringLiteral("melvarodb.iad"));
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
