#include "platform/atomicfile.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// rename() that never replaces; link() and unlink() where the file system cannot do that in one step.
int renameKeepingTarget(const QByteArray &from, const QByteArray &to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

// The new file's name: the target's with a unique ending, the target's part cut short where the whole would be
// longer than a file name may be.
QString partTemplate(const QString &path) {
    static const QString ending = QStringLiteral(".XXXXXX.part");
    constexpr qsizetype maxNameBytes = 255;
    const QFileInfo target(path);
    QString leaf = target.fileName();
    while (!leaf.isEmpty() && QFile::encodeName(leaf).size() + ending.size() > maxNameBytes)
        leaf.chop(leaf.size() >= 2 && leaf.at(leaf.size() - 1).isLowSurrogate() ? 2 : 1);
    return target.path() + QLatin1Char('/') + leaf + ending;
}

} // namespace

AtomicFile::AtomicFile(QString path, Access access, Existing existing)
    : CheckedFile(partTemplate(path), access, path), m_target(std::move(path)), m_existing(existing) {}

bool AtomicFile::commit() {
    if (!isOpen())
        return fail(EBADF);
    if (!syncAndClose()) {
        close();
        return false;
    }
    const QByteArray part = QFile::encodeName(fileName()), target = QFile::encodeName(m_target);
    const int renamed = m_existing == Existing::Replace ? ::rename(part.constData(), target.constData())
                                                        : renameKeepingTarget(part, target);
    if (renamed != 0) {
        fail(errno);
        close();
        return false;
    }
    forget();
    close();
    errno = 0;
    if (!Paths::syncFolder(QFileInfo(m_target).absolutePath()))
        return fail(errno != 0 ? errno : EIO);
    return true;
}

bool AtomicFile::write(const QString &path, const QByteArray &bytes, FileError *error, Access access) {
    AtomicFile file(path, access);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.failure();
    return false;
}
