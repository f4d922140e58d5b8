#include "platform/errorlog.h"

#include "platform/paths.h"

#include <QFile>
#include <QMutex>

#include <unistd.h>

namespace ErrorLog {

namespace {
QMutex writeLock;
}

QString filePath() {
    return Paths::userFile(QStringLiteral("errorlog.txt"));
}

bool append(const QString &entry) {
    return append(entry.toUtf8());
}

bool append(const QByteArray &entry) {
    QMutexLocker lock(&writeLock);
    QFile file(filePath());
    const bool existed = file.exists();
    // Unbuffered: each write reaches the file or fails now, so a failed one can be taken back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const qint64 before = file.size();
    const QByteArray bytes = entry + "\r\n";
    if (file.write(bytes) == bytes.size())
        return true;
    // A full disk takes part of an entry, or none of it: the log keeps its whole entries and nothing else.
    if (existed)
        (void)::ftruncate(file.handle(), before);
    else
        file.remove();
    return false;
}

} // namespace ErrorLog
