/*
 * Mounts a size-limited tmpfs over a folder inside the temporary folder, so a test can make writes
 * there fail with ENOSPC. The constructor snapshots the folder's tree, with contents and
 * permissions, through keep(). It then mounts over the folder and writes the snapshot back onto
 * the new file system. The destructor removes the filler and unmounts, which leaves the files
 * underneath visible again. fill() and unfill() share one hidden filler file at the folder's root
 * and do nothing unless mounted.
 */
#include "smallfilesystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// One snapshot entry: its path relative to the folder, whether it is a folder, a file's whole
// content, and its permissions.
struct Kept {
    QString relative;
    bool isFolder = false;
    QByteArray bytes;
    QFile::Permissions permissions;
};

// Reads errno, so it must be called straight after the failing call.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Walks every entry, hidden and system ones included. A file that cannot be read is kept with
// empty bytes.
QList<Kept> keep(const QString &folder) {
    QList<Kept> out;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        Kept k{base.relativeFilePath(info.filePath()), info.isDir(), {}, info.permissions()};
        if (!k.isFolder) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly))
                k.bytes = f.readAll();
        }
        out << k;
    }
    // Folders before what they hold.
    std::stable_sort(out.begin(), out.end(), [](const Kept &a, const Kept &b) {
        // Sorting by slash count puts each parent before its children, and the stable sort keeps
        // walk order among entries of equal depth. For example, "a" (0 slashes) comes before "a/b"
        // (1) and "a/b/c" (2).
        return a.relative.count(QLatin1Char('/')) < b.relative.count(QLatin1Char('/'));
    });
    return out;
}

// Retries writes interrupted by a signal and continues after short ones. It returns false on any
// other error or a zero-byte write; after a failed write, errno is left for fill() to read.
bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 sizeBytes) : m_folder(QDir::cleanPath(folder)) {
    // Without root no mount is tried and m_whyNot holds the reason. m_mounted stays false, so
    // fill(), unfill() and the destructor do nothing.
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("a full disk is tested on a small file system of the test's own, and mounting "
                                  "one needs root");
        return;
    }
    // Never over a real folder: a test that lost its data folders would mount on the user's own.
    if (!m_folder.startsWith(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/')))
        qFatal("SmallFileSystem: %s lies outside the temporary folder", qPrintable(m_folder));
    QDir().mkpath(m_folder);
    const QList<Kept> kept = keep(m_folder);
    // Only the entries inside the folder get their saved permissions back; the mounted folder
    // itself gets mode 0700 from these options.
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0700";
    // The source name is only a label for tmpfs. MS_NOSUID and MS_NODEV limit what files on it can
    // do.
    if (::mount("melvaro-test", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_whyNot = QStringLiteral("no small file system can be mounted on %1: %2").arg(m_folder, systemReason());
        return;
    }
    m_mounted = true;
    // Parents come before children in kept, so each mkpath or file open finds its folder already
    // present. A file that cannot be carried over only produces a warning.
    for (const Kept &k : kept) {
        const QString path = m_folder + QLatin1Char('/') + k.relative;
        if (k.isFolder) {
            QDir().mkpath(path);
        } else {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(k.bytes) != k.bytes.size() || !f.flush())
                qWarning("%s cannot be carried over onto the small file system", qPrintable(path));
        }
        QFile::setPermissions(path, k.permissions);
    }
}

SmallFileSystem::~SmallFileSystem() {
    if (!m_mounted)
        return;
    // Removes the filler first, then tries a plain unmount, and falls back to a lazy detach if the
    // plain one fails.
    unfill();
    const QByteArray path = QFile::encodeName(m_folder);
    // A file still open there (a connection the test has not closed) lets go once it is closed.
    if (::umount2(path.constData(), 0) != 0 && ::umount2(path.constData(), MNT_DETACH) != 0)
        qWarning("The small file system on %s cannot be unmounted: %s", path.constData(), std::strerror(errno));
}

QString SmallFileSystem::fillerPath() const {
    return m_folder + QStringLiteral("/.filler");
}

bool SmallFileSystem::fill(qint64 leaveFree) {
    if (!m_mounted)
        return false;
    // O_APPEND lets a repeated fill() grow the same filler file.
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then ever smaller ones, until not one byte more fits.
    const QByteArray chunk(1024 * 1024, 'f');
    // Writes 1 MiB pieces until one fails, then 4096-byte pieces, then single bytes. Each inner
    // loop stops at its first failed write, so most space goes in 1 MiB steps and the last scraps
    // in small ones.
    for (const size_t size : {size_t(chunk.size()), size_t(4096), size_t(1)})
        while (writeAll(fd, chunk.constData(), size)) {
        }
    // Succeeds only when the last failure was a full disk, not some other error.
    const bool full = errno == ENOSPC;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Shortens the filler by leaveFree bytes, never below zero; zero or less skips this step. For
    // example, a 15,990,784-byte filler with leaveFree 8192 becomes 15,982,592 bytes.
    const bool left = leaveFree <= 0 || ::ftruncate(fd, std::max<off_t>(0, size - off_t(leaveFree))) == 0;
    ::close(fd);
    return full && left;
}

void SmallFileSystem::unfill() {
    if (m_mounted)
        QFile::remove(fillerPath());
}

// Space an unprivileged writer could still use: available blocks times fragment size. Returns -1
// when the folder cannot be queried.
qint64 SmallFileSystem::freeBytes() const {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}
