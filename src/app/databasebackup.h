#pragma once
// Backup copies of the live database and their restore, without windows: the backup file's name and the
// version it names, a copy of the attached database that opens on its own, and the checked scratch copy that
// a restore puts in place of the database file.

#include "data/schemaupgrade.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;

namespace Backups {

// "melvarodb " + short date + ", " + long time + "v." + version + ".iad", with "_" in place of the date
// and time separators and of any "/", "\" or ":" the formats hold, so that the name never makes a folder.
QString fileName(const QDateTime &when, const QString &version);

// The version a backup's file name carries: the text from its last "v." to its final ".iad", digits with
// at most one ".". Nothing when the name carries none (folders of the path are not looked at).
struct Version {
    QString text; // "1.0", as it names the upgrade script
    double value = 0;
    bool needsUpgrade() const { return value < 1.1; }
};
std::optional<Version> versionOf(const QString &path);

// The twelve tables every database of this program holds.
extern const QStringList RequiredTables;

// Makes the backup `target` of the database file `databasePath`, attached on connection `connectionName`:
// the engine freezes the file (changes meanwhile go to a delta file), the file is copied in large blocks to
// target + ".part", synced, the database let go again (also after a failure), the copy's backup mark cleared
// with nbackup, the copy opened once as a check, then renamed over the target. Any failure removes the
// ".part" and leaves an earlier file of the target's name as it was. The backup holds the BackupLock from
// start to end and first ends what an earlier backup cut short left behind.
class DatabaseBackup {
public:
    DatabaseBackup(QString connectionName, QString databasePath);

    // Test support: the device the copy writes into, around the opened ".part" file.
    using TargetWrapper = std::function<std::unique_ptr<QIODevice>(QFile &part)>;
    void setTargetWrapper(TargetWrapper wrapper) { m_wrap = std::move(wrapper); }

    // False with the system's or the engine's reason.
    [[nodiscard]] bool run(const QString &target, QString *error);

    static constexpr qint64 BlockSize = 4 * 1024 * 1024;

private:
    bool copyFrozenFile(const QString &part, QString *error);

    QString m_connection;
    QString m_database;
    TargetWrapper m_wrap;
};

// The backup of this user's database under way in some process: a lock on a file of the data folder that the
// system lets go when its process ends, however it ends, and in that file the path of the copy being written.
class BackupLock {
public:
    explicit BackupLock(QString path = {}); // Paths::userFile("backup.lock") when empty
    ~BackupLock();
    BackupLock(const BackupLock &) = delete;
    BackupLock &operator=(const BackupLock &) = delete;

    // False when another process holds it now (its backup is under way), or with the system's reason.
    [[nodiscard]] bool tryAcquire(QString *error = nullptr);
    // The copy the holder writes, kept on the disk until clear(); what an ended process recorded is read
    // back once the lock is taken.
    [[nodiscard]] bool record(const QString &copyPath, QString *error);
    QString recorded() const;
    void clear();

private:
    QString m_path;
    int m_fd = -1;
};

// Ends what a backup cut short left behind (its process killed, or the power lost, during the copy): the
// database's backup mode, which merges the changes made meanwhile back into its file, and the unfinished
// copy. The caller holds `lock`, so that no other process's backup is under way. False with the engine's
// reason.
[[nodiscard]] bool endInterruptedBackup(const QString &connectionName, BackupLock &lock, QString *error);

// Clears the physical-backup mark of a file copied while the engine had it frozen (nbackup -F), so that it
// opens without the delta file. False with nbackup's message.
[[nodiscard]] bool clearBackupMark(const QString &path, QString *error);

// The restore's scratch copy beside the database file: the backup copied, opened on a connection of its own,
// upgraded by a script when asked, checked to hold every table, then moved over the database file.
class RestoreScratch {
public:
    RestoreScratch(QString backupPath, QString databasePath);
    ~RestoreScratch(); // removes the scratch file unless it was put in place

    QString path() const { return m_scratch; }

    // Copies the backup to the scratch file. False with the system's reason.
    [[nodiscard]] bool copy(QString *error);
    // Opens the scratch copy once: false with the engine's reason when it is no database this engine opens.
    [[nodiscard]] bool opens(QString *error) const;
    // Opens the scratch copy once and looks for the program's tables; false with the reason (the engine's
    // text when it cannot open the file).
    [[nodiscard]] bool check(QString *error) const;
    // Runs the script's lines in order on the scratch copy, each committed on its own (blank lines skipped).
    // A missing script or a rejected line: false with a message naming the line and the engine's text.
    [[nodiscard]] bool upgrade(const QString &scriptPath, QString *error) const;
    // Brings the scratch copy of an older program's backup up to today's schema; a newer one is refused.
    [[nodiscard]] SchemaUpgrade::Result bringUpToDate() const;
    // Renames the scratch copy over the database file (every connection to it must be closed). With
    // keepReplaced, the file replaced is kept beside it under a name of its own (a damaged database).
    [[nodiscard]] bool install(QString *error, bool keepReplaced = false);

private:
    QString m_backup;
    QString m_database;
    QString m_scratch;
    bool m_installed = false;
};

} // namespace Backups
