// The backup of a 1 GB database (the listener and mail threads paused, the frozen file copied in blocks, the
// copy's backup mark cleared and the copy opened once) beside a plain `cp --reflink=never` of the same file into
// the same folder followed by `sync`, alternated, three runs each. Target: the backup's median at most 1.3 times
// the plain copy's; the resident memory grows by a few blocks at most while it runs (the copy streams).
//
//     build/bin/backup_bench     (exit status 1 when a target is missed)

#include "benchfigures.h"
#include "keptdatabase.h"
#include "testdb.h"

#include "app/databasebackup.h"
#include "data/database.h"
#include "platform/paths.h"
#include "platform/workpause.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

constexpr qint64 TargetBytes = qint64(1) << 30;
constexpr int BlobBytes = 1 << 20;

// Contacts, each with a file of 1 MiB of noise in FILESCONT, until the database file holds 1 GiB.
bool makeDatabase(const QString &path)
{
    const QString tmp = path + QStringLiteral(".tmp");
    if (!copyInitialDatabase(tmp))
        return false;
    {
        const DbConnection c = DbConnection::unique(QStringLiteral("make"), tmp);
        QByteArray blob(BlobBytes, Qt::Uninitialized);
        for (int i = 0; QFileInfo(tmp).size() < TargetBytes; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(blob.data()), BlobBytes / 4);
            Transaction t(c.name());
            const qint64 contact = Db::insertReturning(
                c.name(), QStringLiteral("INSERT INTO EPAFES (ONOMA) VALUES (:N) RETURNING AA"),
                {{QStringLiteral("N"), QStringLiteral("Contact %1").arg(i)}}).toLongLong();
            const qint64 file = Db::insertReturning(
                c.name(),
                QStringLiteral("INSERT INTO FILES (CONTCODE, FTYPE, FILENAME) VALUES (:C, 'FILE', :F) RETURNING AA"),
                {{QStringLiteral("C"), contact}, {QStringLiteral("F"), QStringLiteral("file%1.bin").arg(i)}})
                                     .toLongLong();
            Db::exec(c.name(), QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (:A, :B)"),
                     {{QStringLiteral("A"), file}, {QStringLiteral("B"), blob}});
            t.commit();
        }
    }
    // Kept as the program's own files are: every write synchronous.
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("sync"),
                                               QStringLiteral("-user"), QStringLiteral("SYSDBA"), tmp});
    return QFile::rename(tmp, path);
}

bool plainCopy(const QString &from, const QString &to)
{
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("--reflink=never"), from, to});
    if (!cp.waitForFinished(-1) || cp.exitCode() != 0)
        return false;
    QProcess sync;
    sync.start(QStringLiteral("sync"), {});
    return sync.waitForFinished(-1) && sync.exitCode() == 0;
}

// The most resident memory seen while `work` runs, above what the process held before it.
template <class F> qint64 residentGrowthKiB(F &&work)
{
    const qint64 before = residentKiB();
    std::atomic<qint64> most{before};
    std::atomic<bool> done{false};
    QThread *sampler = QThread::create([&] {
        while (!done.load()) {
            most = std::max(most.load(), residentKiB());
            QThread::msleep(5);
        }
    });
    sampler->start();
    work();
    done = true;
    sampler->wait();
    delete sampler;
    return std::max<qint64>(0, most.load() - before);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDb fixture(false); // private folders and the engine's lock folder
    const QString database = keptDatabasePath(QStringLiteral("backup-1g"));
    if (!QFileInfo::exists(database)) {
        std::printf("backup_bench: making the 1 GB database (once) ...\n");
        std::fflush(stdout);
        if (!makeDatabase(database)) {
            std::printf("backup_bench: cannot make %s\n", qPrintable(database));
            return 1;
        }
    }
    const DbConnection live = DbConnection::unique(QStringLiteral("live"), database);
    QTemporaryDir folder(QFileInfo(database).absolutePath() + QStringLiteral("/backup-run-XXXXXX"));
    const QString backupTarget = folder.filePath(QStringLiteral("melvarodb bench v.3.4.iad"));
    const QString copyTarget = folder.filePath(QStringLiteral("plain.iad"));

    QList<double> backupSeconds, copySeconds;
    qint64 growthKiB = 0;
    bool ok = true;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        growthKiB = std::max(growthKiB, residentGrowthKiB([&] {
            WorkPause::Pause pause;
            (void)pause.settle(1000);
            if (!Backups::DatabaseBackup(live.name(), database).run(backupTarget, &error)) {
                std::printf("backup_bench: the backup failed: %s\n", qPrintable(error));
                ok = false;
            }
        }));
        backupSeconds << clock.nsecsElapsed() / 1e9;
        QFile::remove(backupTarget);

        clock.start();
        if (!plainCopy(database, copyTarget)) {
            std::printf("backup_bench: cp failed\n");
            ok = false;
        }
        copySeconds << clock.nsecsElapsed() / 1e9;
        QFile::remove(copyTarget);
    }
    const double backup = median(backupSeconds);
    const double copy = median(copySeconds);
    const double ratio = copy > 0 ? backup / copy : 0;
    const double sizeGiB = QFileInfo(database).size() / double(qint64(1) << 30);
    std::printf("backup of a %.2f GiB database: median %.2f s (runs %.2f %.2f %.2f)\n", sizeGiB, backup,
                backupSeconds[0], backupSeconds[1], backupSeconds[2]);
    std::printf("  beside cp --reflink=never + sync: median %.2f s (runs %.2f %.2f %.2f)\n", copy, copySeconds[0],
                copySeconds[1], copySeconds[2]);
    std::printf("  ratio %.2f (target <= 1.30) %s\n", ratio, ratio <= 1.3 ? "met" : "MISSED");
    std::printf("  resident memory growth during the backup: %lld KiB (block %lld KiB) %s\n",
                static_cast<long long>(growthKiB), static_cast<long long>(Backups::DatabaseBackup::BlockSize / 1024),
                growthKiB <= 4 * Backups::DatabaseBackup::BlockSize / 1024 ? "met" : "MISSED");
    return ok && ratio <= 1.3 && growthKiB <= 4 * Backups::DatabaseBackup::BlockSize / 1024 ? 0 : 1;
}
