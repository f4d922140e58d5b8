#include "testdb.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The engine reads its lock folder once per process, while each TestDataDirs brings a runtime folder that
// vanishes with it: the test process gets one lock folder that lasts until it exits.
void pinLockFolder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/melvaro-test-fblock-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && folder.isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.path()));
}

} // namespace

TestDb::TestDb(bool openConnection) {
    pinLockFolder();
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
