#include "platform/atomicfile.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <utility>

namespace {

// Bytes gathered before they go to the file: few system calls for writers that write a little at a time.
constexpr qsizetype BufferBytes = 64 * 1024;
constexpr int NameAttempts = 100;

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

QString randomTag() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return tag;
}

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

} // namespace

QString FileError::text() const {
    return QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason);
}

AtomicFile::AtomicFile(QString path, Access access, Existing existing)
    : m_path(std::move(path)), m_access(access), m_existing(existing) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(OpenMode mode) {
    if (isOpen() || (mode & ~QIODevice::Truncate) != QIODevice::WriteOnly) {
        m_failure = {m_path, QStringLiteral("the file can only be opened once, to be written"), EINVAL};
        setErrorString(m_failure.reason);
        return false;
    }
    m_failure = {};
    m_buffer.clear();
    const mode_t permissions = m_access == Access::Private ? 0600 : 0666; // the umask applies
    for (int attempt = 0; attempt < NameAttempts && m_fd < 0; ++attempt) {
        m_partPath = m_path + QLatin1Char('.') + randomTag() + QStringLiteral(".part");
        m_fd =
            ::open(native(m_partPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_partPath.clear();
        return fail(error);
    }
    return QIODevice::open(QIODevice::WriteOnly);
}

qint64 AtomicFile::readData(char *, qint64) {
    return -1;
}

qint64 AtomicFile::writeData(const char *data, qint64 size) {
    if (m_fd < 0 || !m_failure.isNull())
        return -1;
    m_buffer.append(data, size);
    if (m_buffer.size() >= BufferBytes && !writeOut())
        return -1;
    return size;
}

bool AtomicFile::writeOut() {
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_buffer.clear();
    return true;
}

bool AtomicFile::commit() {
    if (m_fd < 0) {
        if (m_failure.isNull())
            fail(EBADF);
        discard();
        return false;
    }
    // On the disk before its name is: a crash never leaves the target empty or cut short.
    if (m_failure.isNull() && writeOut() && ::fsync(m_fd) != 0)
        fail(errno);
    if (m_failure.isNull() && ::close(std::exchange(m_fd, -1)) != 0)
        fail(errno);
    if (!m_failure.isNull()) {
        discard();
        return false;
    }
    const QByteArray part = native(m_partPath), target = native(m_path);
    const int renamed = m_existing == Existing::Replace ? ::rename(part.constData(), target.constData())
                                                        : renameKeepingTarget(part, target);
    if (renamed != 0) {
        fail(errno);
        discard();
        return false;
    }
    m_partPath.clear();
    QIODevice::close();
    errno = 0;
    if (!Paths::syncFolder(QFileInfo(m_path).absolutePath()))
        return fail(errno != 0 ? errno : EIO);
    return true;
}

void AtomicFile::cancelWriting() {
    discard();
}

void AtomicFile::close() {
    discard();
}

void AtomicFile::discard() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_partPath.isEmpty())
        ::unlink(native(std::exchange(m_partPath, QString())).constData());
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

bool AtomicFile::fail(int errorNumber) {
    if (m_failure.isNull()) {
        m_failure = {m_path, qt_error_string(errorNumber), errorNumber};
        setErrorString(m_failure.reason);
    }
    return false;
}

bool AtomicFile::write(const QString &path, const QByteArray &bytes, FileError *error, Access access) {
    AtomicFile file(path, access);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.failure();
    return false;
}
