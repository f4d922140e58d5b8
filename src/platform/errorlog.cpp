#include "platform/errorlog.h"

#include "platform/paths.h"

#include <QFile>
#include <QMutex>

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = entry + "\r\n";
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace ErrorLog
