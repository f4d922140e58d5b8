/*
 * Points the program's folder lookup at temporary folders through environment variables, then
 * drops cached paths so the change takes effect. TestDataDirs sets the per-user and all-users
 * roots plus a runtime folder, and clears the two roots on destruction. TestProgramDir builds a
 * folder of links to the staged program folder and puts the previous program-folder variable back
 * when it goes. Both call Paths::resetForTests() after each change to those variables.
 */
#include "testenv.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The engine reads its lock folder once per process, while each TestDataDirs brings a runtime folder that
// vanishes with it: the test process gets one lock folder that lasts until it exits.
void pinLockFolder()
{
    // Static, so the folder lasts until the process exits. A FIREBIRD_LOCK that is already set is
    // left as it is.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/melvaro-test-fblock-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && folder.isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.path()));
}

} // namespace

TestDataDirs::TestDataDirs()
{
    pinLockFolder();
    qputenv("MELVARO_LOCAL_APPDATA", QFile::encodeName(m_dir.path() + QStringLiteral("/local")));
    qputenv("MELVARO_COMMON_APPDATA", QFile::encodeName(m_dir.path() + QStringLiteral("/common")));
    const QString runtime = m_dir.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Drops cached paths, so userDir() and commonDir() below read the new variables.
    Paths::resetForTests();
    QDir().mkpath(userDir());
    QDir().mkpath(commonDir());
}

TestDataDirs::~TestDataDirs()
{
    qunsetenv("MELVARO_LOCAL_APPDATA");
    qunsetenv("MELVARO_COMMON_APPDATA");
    Paths::resetForTests();
}

QString TestDataDirs::userDir() const { return Paths::userDataDir(); }
QString TestDataDirs::commonDir() const { return Paths::commonDataDir(); }

void TestDataDirs::createFolders() { Paths::ensureDataFolders(); }

QString TestDataDirs::installInitialFile(const QString &name)
{
    // The old file is removed first because QFile::copy does not overwrite. The copy is then made
    // owner read-write.
    const QString to = userDir() + name;
    QFile::remove(to);
    QFile::copy(Paths::programFile(QStringLiteral("initial/") + name), to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

QString TestDataDirs::testData(const QString &relative)
{
    // Joins the relative path to the folder named by MELVARO_TESTDATA. The result is empty when
    // that path does not exist.
    const QString path = QString::fromLocal8Bit(qgetenv("MELVARO_TESTDATA")) + QLatin1Char('/') + relative;
    return QFileInfo::exists(path) ? path : QString();
}

TestProgramDir::TestProgramDir() : m_previous(qgetenv("MELVARO_PROGRAM_DIR"))
{
    // Entries are linked, not copied. A file the test later sets through setFile() replaces its
    // link.
    const QDir staged(Paths::programDir());
    for (const QString &entry : staged.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QFile::link(staged.filePath(entry), m_dir.filePath(entry));
    qputenv("MELVARO_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
    Paths::resetForTests();
}

TestProgramDir::~TestProgramDir()
{
    qputenv("MELVARO_PROGRAM_DIR", m_previous);
    Paths::resetForTests();
}

void TestProgramDir::setFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    // Removing the entry first means the write creates a new file rather than going through a link
    // to the staged file. Null bytes leave the entry gone; empty non-null bytes give an empty
    // file.
    if (bytes.isNull())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}
