/*
 * Works out three root folders once per process from override variables, XDG_DATA_HOME, the home
 * folder or the executable's location: per-user data, all-users data and the program folder. They
 * are cached behind a mutex until resetForTests(). The path getters append names to these roots.
 * ensureDataFolders() builds the private folder tree and seeds it from the program folder, and
 * createFileIfMissing() and copyFileIfMissing() make files without ever replacing one.
 */
#include "platform/paths.h"

#include "platform/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Roots {
    QString local;
    QString common;
    QString program;
};

QMutex rootsLock;
Roots *roots = nullptr;

QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString envPath(const char *name)
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv(name)));
}

Roots readRoots()
{
    Roots r;
    // Order of precedence: MELVARO_LOCAL_APPDATA (taken even when empty), then a non-empty
    // XDG_DATA_HOME, then ~/.local/share. With no home folder the root stays empty.
    if (qEnvironmentVariableIsSet("MELVARO_LOCAL_APPDATA"))
        r.local = envPath("MELVARO_LOCAL_APPDATA");
    else if (qEnvironmentVariableIsSet("XDG_DATA_HOME") && !qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        r.local = envPath("XDG_DATA_HOME");
    else if (!QDir::homePath().isEmpty())
        r.local = QDir::homePath() + QStringLiteral("/.local/share");
    // On Linux the all-users folder holds private scratch and editor files, so it is per-user too.
    r.common = qEnvironmentVariableIsSet("MELVARO_COMMON_APPDATA") ? envPath("MELVARO_COMMON_APPDATA") : r.local;
    if (qEnvironmentVariableIsSet("MELVARO_PROGRAM_DIR")) {
        r.program = envPath("MELVARO_PROGRAM_DIR");
    } else {
        // Without a QCoreApplication, the executable's path is read from /proc. For example,
        // /opt/x/bin/app gives the program root /opt/x/share/melvaro/.
        const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
        r.program = QDir::cleanPath(exeDir + QStringLiteral("/../share/melvaro"));
    }
    // Each non-empty root ends with '/', so callers join names by plain concatenation.
    r.local = withSlash(r.local);
    r.common = withSlash(r.common);
    r.program = withSlash(r.program);
    return r;
}

const Roots &theRoots()
{
    QMutexLocker lock(&rootsLock);
    if (!roots)
        roots = new Roots(readRoots());
    return *roots;
}

QString underRoot(const QString &root)
{
    // An empty root stays empty, and ensureDataFolders() reports that as having no data folder.
    return root.isEmpty() ? QString() : root + QStringLiteral("Melvaro/");
}

bool makePrivateDir(const QString &path, QString *error)
{
    QDir dir(path);
    // A folder that already exists counts as made; in both cases it is then set to mode 0700.
    if (!dir.exists() && !QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace

namespace Paths {

QString LocalAppDataDir() { return theRoots().local; }
QString CommonAppDataDir() { return theRoots().common; }
QString userDataDir() { return underRoot(theRoots().local); }
QString commonDataDir() { return underRoot(theRoots().common); }
QString programDir() { return theRoots().program; }
QString userFile(const QString &name) { return userDataDir() + name; }
QString commonFile(const QString &name) { return commonDataDir() + name; }
QString programFile(const QString &name) { return programDir() + name; }

bool ensureDataFolders(QString *error)
{
    const QString user = userDataDir();
    const QString common = commonDataDir();
    if (user.isEmpty() || common.isEmpty()) {
        if (error)
            *error = QStringLiteral("No data folder: set HOME or MELVARO_LOCAL_APPDATA");
        return false;
    }
    // The list is walked in order and the first folder that cannot be made stops the walk, leaving
    // its message in *error.
    for (const QString &dir : {user, user + QStringLiteral("Backups"), common, common + QStringLiteral("temp"),
                               common + QStringLiteral("temp/attachments"), common + QStringLiteral("editor"),
                               common + QStringLiteral("editor/message"),
                               common + QStringLiteral("editor/message/attachments")}) {
        if (!makePrivateDir(dir, error))
            return false;
    }
    const QString prog = programDir();
    for (const QString &name : {QStringLiteral("editor/editor.htm"), QStringLiteral("editor/contentEditable.js"),
                                QStringLiteral("namedays.txt")}) {
        // A seed file is copied only when the program folder has it, with one open attempt, and an
        // existing copy is never overwritten.
        if (QFileInfo::exists(prog + name) && !copyFileIfMissing(prog + name, common + name, 1, error))
            return false;
    }
    return true;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool createFileIfMissing(const QString &to, const std::function<bool(QIODevice &)> &write, QString *error,
                         bool *madeHere)
{
    if (madeHere)
        *madeHere = false;
    // This existence check is only a shortcut. The guard against a race is AtomicFile with
    // Existing::Keep, whose commit reports EEXIST when another process made the file first.
    if (QFileInfo::exists(to))
        return true;
    // Never replaces: one made meanwhile by another process stays, and is as good as ours.
    AtomicFile part(to, AtomicFile::Access::Private, AtomicFile::Existing::Keep);
    const bool written = part.open(QIODevice::WriteOnly) && write(part);
    if (written && part.commit()) {
        if (madeHere)
            *madeHere = true;
        return true;
    }
    // The other process's file counts as success, and *madeHere stays false.
    if (part.failure().code == EEXIST)
        return true;
    if (error)
        *error = part.failure().isNull() ? QStringLiteral("Cannot write file \"%1\"").arg(to) : part.failure().text();
    // The unfinished write is cancelled before returning false.
    part.cancelWriting();
    return false;
}

bool copyFileIfMissing(const QString &from, const QString &to, int openAttempts, QString *error)
{
    if (QFileInfo::exists(to))
        return true;
    QFile source(from);
    // The open is tried up to openAttempts times, with a 10 ms sleep between tries but none after
    // the last. With openAttempts of 0 or less the source is never opened and the call fails.
    for (int attempt = 0; attempt < openAttempts && !source.open(QIODevice::ReadOnly); ++attempt) {
        if (attempt + 1 < openAttempts)
            QThread::msleep(10);
    }
    if (!source.isOpen()) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\"").arg(from);
        return false;
    }
    return createFileIfMissing(
        to,
        [&source](QIODevice &part) {
            while (!source.atEnd()) {
                // The copy goes in 1 MiB chunks; a short write makes the writer return false, and
                // createFileIfMissing() then fails.
                const QByteArray chunk = source.read(1 << 20);
                if (part.write(chunk) != chunk.size())
                    return false;
            }
            return true;
        },
        error);
}

void resetForTests()
{
    QMutexLocker lock(&rootsLock);
    delete roots;
    roots = nullptr;
}

} // namespace Paths
