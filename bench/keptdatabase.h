#pragma once
// Benchmark databases made once per schema and kept in the build folder (MELVARO_BENCH_DATA_DIR): where one
// lives, and the fresh copy of the first-run database that a benchmark fills before renaming it into place.

#include "data/database.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

// MELVARO_BENCH_DATA_DIR "/" + stem + "-" + a short digest of the first-run database + ".iad": a schema change
// makes a new file.
inline QString keptDatabasePath(const QString &stem)
{
    QFile initial(Paths::programFile(QStringLiteral("initial/melvarodb.iad")));
    QByteArray schema;
    if (initial.open(QIODevice::ReadOnly))
        schema = QCryptographicHash::hash(initial.readAll(), QCryptographicHash::Md5).toHex().left(8);
    return QStringLiteral(MELVARO_BENCH_DATA_DIR "/%1-%2.iad").arg(stem, QString::fromLatin1(schema));
}

// Copies the first-run database to `tmp` (its folder made, mode 0600), with asynchronous writes while it is
// filled: a benchmark's file needs no synchronous writes.
inline bool copyInitialDatabase(const QString &tmp)
{
    QDir().mkpath(QFileInfo(tmp).absolutePath());
    QFile::remove(tmp);
    if (!QFile::copy(Paths::programFile(QStringLiteral("initial/melvarodb.iad")), tmp))
        return false;
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner);
    Db::prepareEnvironment();
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                               QStringLiteral("-user"), QStringLiteral("SYSDBA"), tmp});
    return true;
}
