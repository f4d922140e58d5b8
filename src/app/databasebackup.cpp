/*
 * Provides the copy and restore work behind the backups window. DatabaseBackup::run holds an
 * exclusive lock file, clears away any interrupted earlier backup and records its ".part" name in
 * the lock. It then copies the main file while the engine is held in backup mode, runs nbackup to
 * clear the copy's backup mark, opens the copy to prove it readable and renames it onto the
 * target. RestoreScratch works on a ".restore" file beside the database: copying, opening, the
 * script upgrade, the schema upgrade and the table check all act on that file, and install renames
 * it over the database. Each rename syncs the folder afterwards.
 */
#include "app/databasebackup.h"

#include "data/database.h"
#include "platform/dates.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Backups {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Replaces the locale's date and time separators, and any slash, backslash or colon, with "_", so
// formatted text adds no folders or colons to a file name; e.g. "10:15:30" becomes "10_15_30".
QString withoutSeparators(QString text)
{
    for (const QChar c : {Dates::dateSeparator(), Dates::timeSeparator(), QChar(u'/'), QChar(u'\\'), QChar(u':')})
        text.replace(c, QLatin1Char('_'));
    return text;
}

// A statement that changes no rows (the backup switches, an upgrade's DDL): no row count is asked for.
void execute(const QString &connection, const QString &sql)
{
    // A failure throws DbError carrying the query's last error; callers catch it.
    QSqlQuery query(Db::database(connection));
    if (!query.exec(sql))
        throw DbError(query.lastError());
}

// Read and write for the owner only; this is applied to the copy and the scratch file, and a
// failure to set it is ignored.
QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner; }

// Renames `from` over `to` and syncs the folder, so that the name holds the whole new file after a crash.
bool renameOver(const QString &from, const QString &to, QString *error)
{
    // On POSIX, std::rename replaces an existing target in a single step; the reason for a failure
    // is taken from errno. The folder sync's result is ignored.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, systemReason());
        return false;
    }
    (void)Paths::syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// Lets the database go on writing its main file when the copy is done or has failed.
class EndBackupGuard {
public:
    // Ends backup mode on every early return from copyFrozenFile.
    explicit EndBackupGuard(const QString &connection) : m_connection(connection) {}
    ~EndBackupGuard() { (void)end(nullptr); }
    bool end(QString *error)
    {
        // Marked as ended before the attempt, so a failed end is not retried by the destructor and
        // the statement is never sent twice.
        if (m_ended)
            return true;
        m_ended = true;
        try {
            execute(m_connection, QStringLiteral("ALTER DATABASE END BACKUP"));
            return true;
        } catch (const DbError &e) {
            if (error)
                *error = e.message();
            return false;
        }
    }

private:
    QString m_connection;
    bool m_ended = false;
};

QString nbackupProgram()
{
    // Takes nbackup from PATH, or a fixed system path when it is not found there.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nbackup"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/nbackup") : found;
}

} // namespace

// User tables that a restored file must contain; RestoreScratch::check names each one that is
// absent.
const QStringList RequiredTables = {
    QStringLiteral("EPAFES"),      QStringLiteral("KATLIST"),      QStringLiteral("KATS"),
    QStringLiteral("FILES"),       QStringLiteral("FILESCONT"),    QStringLiteral("INCOMING"),
    QStringLiteral("RANDEVU"),     QStringLiteral("EMAILS"),       QStringLiteral("ATTACHMENTS"),
    QStringLiteral("MAILFOLDERS"), QStringLiteral("MAILACCOUNTS"), QStringLiteral("MAIL_ACC_DET"),
};

// Joins the parts without a space before "v.", e.g. time "10:15:30" and version "1.1" give
// "melvarodb <date>, 10_15_30v.1.1.iad".
QString fileName(const QDateTime &when, const QString &version)
{
    return QStringLiteral("melvarodb ") + withoutSeparators(Dates::formatShortDate(when.date())) +
           QStringLiteral(", ") + withoutSeparators(Dates::formatLongTime(when.time())) + QStringLiteral("v.") +
           version + QStringLiteral(".iad");
}

// Takes the text between the last "v." before the last ".iad" and that ".iad", e.g.
// "...10_15_30v.1.0.iad" gives "1.0" and 1.0; text with two dots, such as "1.0.2", or with no
// digits gives nothing.
std::optional<Version> versionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype end = name.lastIndexOf(QLatin1String(".iad"));
    if (end < 0)
        return std::nullopt;
    const qsizetype start = name.lastIndexOf(QLatin1String("v."), end);
    if (start < 0)
        return std::nullopt;
    const QString text = name.mid(start + 2, end - start - 2);
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale parses "1.0" with a dot whatever the user's locale is.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return Version{text, value};
}

DatabaseBackup::DatabaseBackup(QString connectionName, QString databasePath)
    : m_connection(std::move(connectionName)), m_database(std::move(databasePath))
{
}

bool DatabaseBackup::run(const QString &target, QString *error)
{
    // The lock lasts for the whole run; its destructor closes the file, which releases the flock.
    BackupLock lock;
    // A run in another process fails here; a state left by a run that died is cleared before
    // anything new starts.
    if (!lock.tryAcquire(error) || !endInterruptedBackup(m_connection, lock, error))
        return false;
    const QString part = target + QStringLiteral(".part");
    // The part's name is written to the lock file before copying, so a crash leaves a record that
    // the next run can clean up.
    if (!lock.record(part, error))
        return false;
    // Removes the part, empties the record and returns false, so each failure is a one-line
    // return.
    const auto fail = [&part, &lock] {
        QFile::remove(part);
        lock.clear();
        return false;
    };
    // The copy was taken while the engine was in backup mode; the tool clears that mark in the
    // copy so the copy can be opened on its own.
    if (!copyFrozenFile(part, error) || !clearBackupMark(part, error))
        return fail();
    try {
        // A unique connection to the copy counts its relations; any engine error rejects the copy,
        // and the connection closes when this block ends.
        const DbConnection check = DbConnection::unique(QStringLiteral("BackupCheck"), part);
        (void)Db::scalar(check.name(), QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    } catch (const DbError &e) {
        *error = e.message();
        return fail();
    }
    // Only a copy that opened gets the final name, so the target name never holds a half-written
    // file.
    if (!renameOver(part, target, error))
        return fail();
    lock.clear();
    return true;
}

bool DatabaseBackup::copyFrozenFile(const QString &part, QString *error)
{
    QFile in(m_database);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read \"%1\": %2").arg(m_database, in.errorString());
        return false;
    }
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(part, out.errorString());
        return false;
    }
    (void)out.setPermissions(ownerOnly());
    // When m_wrap is set, the device it returns receives the bytes in place of out; the unique_ptr
    // owns that device.
    const std::unique_ptr<QIODevice> wrapped = m_wrap ? m_wrap(out) : nullptr;
    QIODevice &sink = wrapped ? *wrapped : static_cast<QIODevice &>(out);

    try {
        // Both files are opened before backup mode begins, so an open failure leaves the engine as
        // it was.
        execute(m_connection, QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    // From here on, every return ends backup mode through the guard.
    EndBackupGuard frozen(m_connection);
    // Copies in blocks of BlockSize; a short last read writes only the bytes it got.
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) {
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(m_database, in.errorString());
            return false;
        }
        if (got == 0)
            break;
        if (sink.write(block.constData(), got) != got) {
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(part, sink.errorString());
            return false;
        }
    }
    // The data is flushed and fsynced before backup mode ends and before the rename.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(part, systemReason());
        return false;
    }
    out.close();
    // Ending backup mode is part of success: if it fails the copy fails, and the guard does not
    // try again.
    return frozen.end(error);
}

// An empty path selects backup.lock in the user folder.
BackupLock::BackupLock(QString path)
    : m_path(path.isEmpty() ? Paths::userFile(QStringLiteral("backup.lock")) : std::move(path))
{
}

BackupLock::~BackupLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets the lock go
}

bool BackupLock::tryAcquire(QString *error)
{
    // Opened once and then reused; O_CLOEXEC keeps child processes such as nbackup from inheriting
    // the descriptor, and with it the flock.
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(m_path, systemReason());
        return false;
    }
    // A non-blocking exclusive flock; EWOULDBLOCK means another holder and is reported in words,
    // while any other errno is reported with its reason.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (error)
        *error = errno == EWOULDBLOCK ? QStringLiteral("Another backup of the database is under way.")
                                      : QStringLiteral("Cannot lock \"%1\": %2").arg(m_path, systemReason());
    return false;
}

bool BackupLock::record(const QString &copyPath, QString *error)
{
    const QByteArray bytes = QFile::encodeName(copyPath);
    // Truncates, writes the path at offset 0 and fsyncs, so the file holds only this path, or is
    // empty if a crash came before the write.
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size() ||
        ::fsync(m_fd) != 0) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(m_path, systemReason());
        return false;
    }
    return true;
}

QString BackupLock::recorded() const
{
    // Reads at most 4096 bytes from offset 0; no descriptor, an error or an empty file gives an
    // empty string.
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t got = m_fd < 0 ? -1 : ::pread(m_fd, bytes.data(), size_t(bytes.size()), 0);
    return got > 0 ? QFile::decodeName(bytes.left(got)) : QString();
}

void BackupLock::clear()
{
    // Empties the record; a failure to do so is ignored.
    if (m_fd >= 0)
        (void)::ftruncate(m_fd, 0);
}

bool endInterruptedBackup(const QString &connectionName, BackupLock &lock, QString *error)
{
    try {
        // MON$ tables show the state as the statement's own transaction starts.
        const int stalled = 1;
        // Only the state value named stalled ends backup mode; any other value leaves the database
        // as it is.
        if (Db::scalar(connectionName, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).toInt() == stalled)
            execute(connectionName, QStringLiteral("ALTER DATABASE END BACKUP"));
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    // Only a copy of our own making goes: a backup's name with ".part" after it.
    const QString copy = lock.recorded();
    const QFileInfo info(copy);
    // Removed only when the recorded path is absolute and named as this code names its parts; any
    // other text in the record leaves the disk alone, and the record is emptied either way.
    if (info.isAbsolute() && info.fileName().startsWith(QLatin1String("melvarodb ")) &&
        info.fileName().endsWith(QLatin1String(".iad.part")))
        QFile::remove(copy);
    lock.clear();
    return true;
}

bool clearBackupMark(const QString &path, QString *error)
{
    Db::prepareEnvironment(); // the tool must use the program's engine root and lock folder
    // Runs nbackup -F on the copy with stdout and stderr merged; it gets 10 s to start and 120 s
    // to finish, and is killed on a timeout.
    QProcess tool;
    tool.setProgram(nbackupProgram());
    tool.setArguments({QStringLiteral("-F"), path});
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start();
    if (!tool.waitForStarted(10000)) {
        *error = QStringLiteral("%1 cannot be started: %2").arg(tool.program(), tool.errorString());
        return false;
    }
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished(1000);
        *error = QStringLiteral("%1 did not finish").arg(tool.program());
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // The failure text is the tool's own output when it printed any, otherwise a generic line.
        const QString said = QString::fromLocal8Bit(tool.readAll()).trimmed();
        *error = said.isEmpty() ? QStringLiteral("%1 failed").arg(tool.program()) : said;
        return false;
    }
    return true;
}

// The scratch path is the database path with ".restore" appended.
RestoreScratch::RestoreScratch(QString backupPath, QString databasePath)
    : m_backup(std::move(backupPath)), m_database(std::move(databasePath)),
      m_scratch(m_database + QStringLiteral(".restore"))
{
}

RestoreScratch::~RestoreScratch()
{
    // Removed on destruction unless install has put it in place.
    if (!m_installed)
        QFile::remove(m_scratch);
}

bool RestoreScratch::copy(QString *error)
{
    // A scratch left by an earlier attempt goes first, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(m_scratch);
    QFile from(m_backup);
    if (!from.copy(m_scratch)) {
        *error = QStringLiteral("Cannot copy \"%1\": %2").arg(m_backup, from.errorString());
        QFile::remove(m_scratch);
        return false;
    }
    (void)QFile::setPermissions(m_scratch, ownerOnly());
    return true;
}

bool RestoreScratch::opens(QString *error) const
{
    try {
        // Opening is the whole test; the connection closes when it leaves scope.
        const DbConnection connection = DbConnection::unique(QStringLiteral("RestoreCheck"), m_scratch);
        return true;
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
}

bool RestoreScratch::check(QString *error) const
{
    try {
        const DbConnection connection = DbConnection::unique(QStringLiteral("RestoreCheck"), m_scratch);
        QSqlQuery query(Db::database(connection.name()));
        // Lists the non-system relations with their names trimmed; a null system flag counts as
        // user.
        if (!query.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")))
            throw DbError(query.lastError());
        QSet<QString> present;
        while (query.next())
            present.insert(query.value(0).toString());
        // The result set is released before the connection closes at the end of the block.
        query.finish();
        QStringList missing;
        for (const QString &table : RequiredTables)
            if (!present.contains(table))
                missing << table;
        if (!missing.isEmpty()) {
            *error = QStringLiteral("Tables missing: ") + missing.join(QStringLiteral(", "));
            return false;
        }
        return true;
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
}

bool RestoreScratch::upgrade(const QString &scriptPath, QString *error) const
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the upgrade script \"%1\": %2").arg(scriptPath, script.errorString());
        return false;
    }
    // Each line is taken as one statement.
    const QStringList lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    try {
        const DbConnection connection = DbConnection::unique(QStringLiteral("RestoreUpgrade"), m_scratch);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString statement = lines[i].trimmed();
            // A statement may end as a script tool wants it; the engine takes it without the ";".
            if (statement.endsWith(QLatin1Char(';')))
                statement.chop(1);
            if (statement.isEmpty())
                continue;
            try {
                execute(connection.name(), statement);
            } catch (const DbError &e) {
                *error = QStringLiteral("Line %1 of \"%2\" was rejected: %3\n%4")
                             .arg(i + 1)
                             .arg(QFileInfo(scriptPath).fileName(), statement, e.message());
                return false;
            }
        }
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

SchemaUpgrade::Result RestoreScratch::bringUpToDate() const
{
    // Runs the schema upgrade on the scratch, with the fresh database's path as the second
    // argument.
    return SchemaUpgrade::bringUpToDate(m_scratch, SchemaUpgrade::freshDatabasePath());
}

bool RestoreScratch::install(QString *error, bool keepReplaced)
{
    // With keepReplaced, the current file first gets a second name, a hard link ending in
    // ".damaged-" and a timestamp; the rename below then replaces only the original name, so the
    // old content survives under the new name.
    if (keepReplaced && QFileInfo::exists(m_database)) {
        const QString kept = m_database + QStringLiteral(".damaged-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (::link(QFile::encodeName(m_database).constData(), QFile::encodeName(kept).constData()) != 0) {
            *error = QStringLiteral("Cannot keep \"%1\" as \"%2\": %3").arg(m_database, kept, systemReason());
            return false;
        }
    }
    // On failure the scratch stays unmarked, so the destructor removes it.
    if (!renameOver(m_scratch, m_database, error))
        return false;
    m_installed = true;
    return true;
}

} // namespace Backups
