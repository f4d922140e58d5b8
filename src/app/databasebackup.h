#pragma once
// Backup copies of the live database and their restore, without windows: the backup file's name and the
// version it names, a copy of the attached database that opens on its own, and the checked scratch copy that
// a restore puts in place of the database file.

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
// ".part" and leaves an earlier file of the target's name as it was.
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
    // Renames the scratch copy over the database file (every connection to it must be closed).
    [[nodiscard]] bool install(QString *error);

private:
    QString m_backup;
    QString m_database;
    QString m_scratch;
    bool m_installed = false;
};

} // namespace Backups
