/*
 * A write-only device that creates a new file under a randomized name and gathers writes in a
 * buffer, passing them to the descriptor once 64 KiB have built up or on flush(). fail() keeps
 * only the first errno, and after it writeData() takes nothing more. close() unlinks the file
 * unless forget() was called. A subclass that wants to keep the file calls, in order: write(),
 * then syncAndClose(), then its own rename, then forget() and close().
 */
#include "platform/checkedfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// Bytes gathered before they go to the file: few system calls for writers that write a little at a time.
constexpr qsizetype BufferBytes = 64 * 1024;
// Only EEXIST is retried: each attempt draws new random letters, and any other open error stops at
// once.
constexpr int NameAttempts = 100;
const QString uniquePart = QStringLiteral("XXXXXX");

QString withUniquePart(const QString &nameTemplate) {
    // Only the last XXXXXX is replaced, so earlier ones in a folder name stay literal. A template
    // without it keeps the same name on every attempt and, if that file exists, ends in EEXIST.
    const qsizetype at = nameTemplate.lastIndexOf(uniquePart);
    if (at < 0)
        return nameTemplate;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = nameTemplate;
    for (qsizetype i = at; i < at + uniquePart.size(); ++i)
        name[i] = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return name;
}

} // namespace

QString FileError::text() const {
    return QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason);
}

CheckedFile::CheckedFile(QString nameTemplate, Access access) : CheckedFile(std::move(nameTemplate), access, {}) {}

CheckedFile::CheckedFile(QString nameTemplate, Access access, QString failurePath)
    : m_template(std::move(nameTemplate)), m_failurePath(std::move(failurePath)), m_access(access), m_path(m_template) {
}

CheckedFile::~CheckedFile() {
    close();
}

bool CheckedFile::open(OpenMode mode) {
    // Refuses reopening and any mode but WriteOnly; Truncate alone is let through, since the file
    // is always new.
    if (isOpen() || m_fd >= 0 || (mode & ~QIODevice::Truncate) != QIODevice::WriteOnly)
        return fail(EINVAL);
    m_failure = {};
    m_buffer.clear();
    const mode_t permissions = m_access == Access::Private ? 0600 : 0666; // the umask applies
    for (int attempt = 0; attempt < NameAttempts && m_fd < 0; ++attempt) {
        m_path = withUniquePart(m_template);
        // O_EXCL with O_NOFOLLOW never opens a file that already exists and never follows a link
        // at that name.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      permissions);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return fail(errno);
    // From here on close() unlinks this file, until forget() clears the mark.
    m_made = true;
    return QIODevice::open(QIODevice::WriteOnly);
}

void CheckedFile::close() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (std::exchange(m_made, false))
        ::unlink(QFile::encodeName(m_path).constData());
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

qint64 CheckedFile::readData(char *, qint64) {
    return -1;
}

qint64 CheckedFile::writeData(const char *data, qint64 size) {
    if (m_fd < 0 || !m_failure.isNull())
        return -1;
    m_buffer.append(data, size);
    // Under 64 KiB the data only sits in m_buffer and the caller sees success; a write error then
    // first shows at flush() or syncAndClose().
    if (m_buffer.size() >= BufferBytes && !writeOut())
        return -1;
    return size;
}

bool CheckedFile::writeOut() {
    if (m_fd < 0)
        return fail(EBADF);
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts zero bytes is recorded as ENOSPC, so a disk that fills up never
        // passes as success.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_buffer.clear();
    return true;
}

bool CheckedFile::flush() {
    return m_failure.isNull() && writeOut();
}

bool CheckedFile::syncAndClose() {
    // On the disk before anything names it.
    if (flush() && ::fsync(m_fd) != 0)
        fail(errno);
    // The descriptor is closed even after a failed flush or fsync, and an error from close() is
    // kept too, unless an earlier failure is already recorded.
    if (m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0)
        fail(errno);
    return m_failure.isNull();
}

void CheckedFile::forget() {
    m_made = false;
}

bool CheckedFile::fail(int errorNumber) {
    if (m_failure.isNull()) {
        // Failures name failurePath when one was given (AtomicFile passes its target), not the
        // randomized name of the file actually written.
        m_failure = {m_failurePath.isEmpty() ? m_path : m_failurePath, qt_error_string(errorNumber), errorNumber};
        setErrorString(m_failure.reason);
    }
    return false;
}
