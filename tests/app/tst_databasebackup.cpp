// Backup copies of the live database and the restore's scratch copy, on real embedded Firebird files.
#include "app/databasebackup.h"
#include "data/database.h"
#include "platform/clock.h"
#include "platform/dates.h"

#include "testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes `limit` bytes, then refuses every write, as a full disk does.
class FailDevice : public QIODevice {
public:
    // The device opens itself at construction, so writes are accepted at once. m_inner is held by
    // reference, so the wrapped device must outlive this one.
    FailDevice(QIODevice &inner, qint64 limit) : m_inner(inner), m_left(limit) { open(QIODevice::WriteOnly); }

protected:
    // Reads always fail, because the device is only used as a write target.
    qint64 readData(char *, qint64) override { return -1; }
    // A write larger than what is left fails whole, even if part of it would fit. With a limit of
    // 100000, a 60000-byte write passes and the next 60000-byte write is refused, with none of it
    // passed on. An allowed write returns whatever the inner device returns.
    qint64 writeData(const char *data, qint64 size) override
    {
        if (size > m_left) {
            // The backup tests look for this text in the error that run() reports.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        // The budget shrinks by the full size asked for, even if the inner write then stores fewer
        // bytes.
        m_left -= size;
        return m_inner.write(data, size);
    }

private:
    QIODevice &m_inner;
    qint64 m_left;
};

// Returns the SHA-256 of the whole file, or an empty array if the file cannot be opened, so two
// unreadable files give equal digests.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// Inserts one EPAFES row and returns the AA value that the INSERT hands back.
qint64 addContact(const QString &connection, const QString &name)
{
    return Db::insertReturning(connection, QStringLiteral("INSERT INTO EPAFES (ONOMA) VALUES (:N) RETURNING AA"),
                               {{QStringLiteral("N"), name}})
        .toLongLong();
}

// Counts through a connection built from the path, not the fixture's, so it can count a backup
// copy as well as the live file.
int contactCount(const QString &path)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("count"), path);
    return Db::scalar(c.name(), QStringLiteral("SELECT COUNT(*) FROM EPAFES")).toInt();
}

// Waits for a line of the process's output that starts with `text`.
bool waitForLine(QProcess &process, const QByteArray &text)
{
    QByteArray seen;
    // Gives up when the process stops or 60 seconds pass with no new output.
    while (process.state() == QProcess::Running && process.waitForReadyRead(60000)) {
        seen += process.readAllStandardOutput();
        // The check runs on all output gathered so far, so only output that begins with `text`
        // matches, not a later line.
        if (seen.startsWith(text))
            return true;
    }
    return false;
}

// Firebird's MON$BACKUP_STATE: these tests expect 0 when no backup holds the database and 1 while
// a backup runs or was left by a killed process.
int backupState(const QString &connection)
{
    return Db::scalar(connection, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).toInt();
}

} // namespace

class TestDatabaseBackup : public QObject {
    Q_OBJECT

private slots:
    // Puts back the locale and clears the fixed clock, so one test's settings do not carry into
    // the next.
    void cleanup()
    {
        Dates::resetLocale();
        Clock::setFixed({});
    }

    void fileNameHasNoFolderSeparators_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Traced for 15 Dec 2025 17:30:05: the locale's date and time separators become
        // underscores, giving "15_12_2025, 17_30_05", followed by "v.", the version and ".iad".
        // The German dots turn into the same underscores.
        QTest::newRow("en_GB") << "en_GB" << "melvarodb 15_12_2025, 17_30_05v.3.4.iad";
        QTest::newRow("de_DE dots") << "de_DE" << "melvarodb 15_12_2025, 17_30_05v.3.4.iad";
        // The US locale keeps the month first and a 12-hour clock, so the day-half marker stays in
        // the name.
        QTest::newRow("en_US slashes, day half") << "en_US" << "melvarodb 12_15_2025, 5_30_05 PMv.3.4.iad";
        QTest::newRow("el_GR") << "el_GR" << "melvarodb 15_12_2025, 5_30_05 Μ.Μ.v.3.4.iad";
    }

    void fileNameHasNoFolderSeparators()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        Dates::setLocale(QLocale(locale));
        const QDateTime when(QDate(2025, 12, 15), QTime(17, 30, 5));
        const QString name = Backups::fileName(when, QStringLiteral("3.4"));
        QCOMPARE(name, expected);
        QVERIFY(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        // versionOf must read the version back from a name made by fileName, even when a folder
        // path comes before it.
        QCOMPARE(Backups::versionOf(QStringLiteral("/any/folder/") + name)->text, QStringLiteral("3.4"));
    }

    void versionOfTheFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text"); // empty: unreadable
        QTest::newRow("normal") << "/b/melvarodb 15_12_2025, 17_30_05v.3.4.iad" << "3.4";
        QTest::newRow("old") << "/b/melvarodb 1_2_2009, 10_00_00v.1.0.iad" << "1.0";
        // Only the file name is searched, so "v." in folder names is ignored.
        QTest::newRow("v. in a folder") << "/home/dev.smith/v.9/melvarodb 1_2_2025, 1_00_00v.3.4.iad" << "3.4";
        // The last "v." counts: in "v.1, 10_00_00v.2.iad" the version is 2.
        QTest::newRow("v. in the date text") << "/b/melvarodb v.1, 10_00_00v.2.iad" << "2";
        // These rows must give no version: a wrong extension, no marker, non-digits, an exponent,
        // a third number part, a blank, or dots that climb folders.
        QTest::newRow("no .iad") << "/b/melvarodb 1_2_2025, 1_00_00v.3.4.fdb" << "";
        QTest::newRow("no v.") << "/b/melvarodb.iad" << "";
        QTest::newRow("not a number") << "/b/melvarodb v.three.iad" << "";
        QTest::newRow("exponent") << "/b/melvarodb v.1e3.iad" << "";
        QTest::newRow("two dots") << "/b/melvarodb v.1.2.3.iad" << "";
        QTest::newRow("blank") << "/b/melvarodb v. 3.4.iad" << "";
        QTest::newRow("path climbing") << "/b/melvarodb v.../../x.iad" << "";
    }

    void versionOfTheFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        const std::optional<Backups::Version> version = Backups::versionOf(path);
        QCOMPARE(version.has_value(), !text.isEmpty());
        if (version)
            QCOMPARE(version->text, text);
    }

    void upgradeBelowOnePointOne()
    {
        // Here 1.09 counts as below 1.1, so the part after the dot is not compared as a whole
        // number, since 9 would be above 1.
        QVERIFY(Backups::versionOf(QStringLiteral("x v.1.0.iad"))->needsUpgrade());
        QVERIFY(Backups::versionOf(QStringLiteral("x v.1.09.iad"))->needsUpgrade());
        QVERIFY(!Backups::versionOf(QStringLiteral("x v.1.1.iad"))->needsUpgrade());
        QVERIFY(!Backups::versionOf(QStringLiteral("x v.3.4.iad"))->needsUpgrade());
    }

    // The copy of the attached database opens on its own, holds what was committed, and leaves the live
    // database writing its file again.
    void backupOfTheLiveDatabaseOpens()
    {
        TestDb db;
        addContact(db.connectionName(), QStringLiteral("Before"));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("melvarodb 1_1_2026, 1_00_00v.3.4.iad"));
        QString error;
        Backups::DatabaseBackup backup(db.connectionName(), db.path());
        // QVERIFY2 prints the error text that run() wrote if the backup fails.
        QVERIFY2(backup.run(target, &error), qPrintable(error));
        QCOMPARE(contactCount(target), 1);
        // The target is the only file in the folder, so no part file or other temporary file is
        // left.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
        // The copy must not be readable by the group or by others.
        QCOMPARE(QFile::permissions(target) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(backupState(db.connectionName()), 0);
        // State 0 and no .delta file show that the live database left backup mode and merged its
        // changes.
        QVERIFY(!QFile::exists(db.path() + QStringLiteral(".delta")));
        addContact(db.connectionName(), QStringLiteral("After"));
        QCOMPARE(contactCount(db.path()), 2);
        // A row added after the backup reaches the live file only, so the copy stands on its own.
        QCOMPARE(contactCount(target), 1);
    }

    void twoBackupsOfOneNameLeaveOneFile()
    {
        TestDb db;
        QTemporaryDir folder;
        // The fixed clock makes fileName give the same name on both runs.
        Clock::setFixed(QDateTime(QDate(2026, 1, 1), QTime(9, 0, 0)));
        const QString target = folder.filePath(Backups::fileName(Clock::now(), QStringLiteral("3.4")));
        QString error;
        Backups::DatabaseBackup backup(db.connectionName(), db.path());
        QVERIFY2(backup.run(target, &error), qPrintable(error));
        addContact(db.connectionName(), QStringLiteral("Second"));
        QVERIFY2(backup.run(target, &error), qPrintable(error));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        // The count of 1 is the row added between the runs, so the second copy replaced the first.
        QCOMPARE(contactCount(target), 1);
    }

    // A target that fails part way leaves no part file, the earlier backup of that name as it was, and the
    // database writing its own file again.
    void failingTargetKeepsTheEarlierBackup()
    {
        TestDb db;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("melvarodb x v.3.4.iad"));
        QString error;
        Backups::DatabaseBackup backup(db.connectionName(), db.path());
        QVERIFY2(backup.run(target, &error), qPrintable(error));
        const QByteArray before = digest(target);
        addContact(db.connectionName(), QStringLiteral("Later"));
        // The part file is wrapped in a FailDevice that allows 100000 bytes, so the copy fails
        // part way.
        backup.setTargetWrapper([](QFile &part) { return std::make_unique<FailDevice>(part, 100000); });
        QVERIFY(!backup.run(target, &error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        QCOMPARE(digest(target), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(backupState(db.connectionName()), 0);
        // This insert runs after the failed backup, so it exercises writing to the live database
        // again.
        addContact(db.connectionName(), QStringLiteral("Still writes"));
    }

    // A backup whose process is killed during the copy leaves the database in its backup mode and a part
    // file behind. While that process lives nothing is touched; once it is gone, the next start or backup ends
    // the mode (the changes made meanwhile merged into the file), removes the part, and backs up and restores.
    void backupKilledDuringTheCopyIsEnded()
    {
        TestDb db;
        addContact(db.connectionName(), QStringLiteral("Before"));
        db.dirs().createFolders();
        const QString target = db.dirs().userDir() + QStringLiteral("Backups/melvarodb 1_1_2026, 1_00_00v.3.4.iad");
        const QString part = target + QStringLiteral(".part");

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // BACKUP_CHILD runs a backup in a separate process. It prints "copying" once the copy
        // begins, so the kill below lands during the copy.
        child.start(QStringLiteral(BACKUP_CHILD), {db.path(), target});
        QVERIFY(child.waitForStarted(60000));
        QVERIFY2(waitForLine(child, "copying"), "the backup did not begin its copy");
        QCOMPARE(backupState(db.connectionName()), 1);
        // A row written while the database is in backup mode must still be there after the merge.
        addContact(db.connectionName(), QStringLiteral("During"));

        QString error;
        {
            Backups::BackupLock lock;
            QVERIFY(!lock.tryAcquire(&error)); // the live backup keeps its lock
            Backups::DatabaseBackup second(db.connectionName(), db.path());
            QVERIFY(!second.run(db.dirs().userDir() + QStringLiteral("Backups/melvarodb other v.3.4.iad"), &error));
            QCOMPARE(backupState(db.connectionName()), 1);
        }

        child.kill();
        QVERIFY(child.waitForFinished(60000));
        QVERIFY(QFile::exists(part));
        QCOMPARE(backupState(db.connectionName()), 1);

        {
            Backups::BackupLock lock;
            QVERIFY2(lock.tryAcquire(&error), qPrintable(error));
            // endInterruptedBackup is handed the lock this process has just taken.
            QVERIFY2(Backups::endInterruptedBackup(db.connectionName(), lock, &error), qPrintable(error));
        }
        QCOMPARE(backupState(db.connectionName()), 0);
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(db.path() + QStringLiteral(".delta")));
        // The count of 2 shows that both "Before" and "During" reached the main file.
        QCOMPARE(contactCount(db.path()), 2);

        QVERIFY2(Backups::DatabaseBackup(db.connectionName(), db.path()).run(target, &error), qPrintable(error));
        // The restore runs copy, then check, then install, and install puts the scratch copy at
        // the given path.
        Backups::RestoreScratch scratch(target, db.dirs().root() + QStringLiteral("/restored.iad"));
        QVERIFY2(scratch.copy(&error), qPrintable(error));
        QVERIFY2(scratch.check(&error), qPrintable(error));
        QVERIFY2(scratch.install(&error), qPrintable(error));
        QCOMPARE(contactCount(db.dirs().root() + QStringLiteral("/restored.iad")), 2);
    }

    // The next backup itself ends what a killed one left, without a restart in between.
    void nextBackupEndsAKilledOne()
    {
        TestDb db;
        db.dirs().createFolders();
        const QString first = db.dirs().userDir() + QStringLiteral("Backups/melvarodb 1_1_2026, 1_00_00v.3.4.iad");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(BACKUP_CHILD), {db.path(), first});
        QVERIFY(child.waitForStarted(60000));
        QVERIFY2(waitForLine(child, "copying"), "the backup did not begin its copy");
        child.kill();
        QVERIFY(child.waitForFinished(60000));

        const QString second = db.dirs().userDir() + QStringLiteral("Backups/melvarodb 1_1_2026, 2_00_00v.3.4.iad");
        QString error;
        // No explicit end is called here: run() itself ends the killed backup's mode and removes
        // its part file before it makes the new copy.
        QVERIFY2(Backups::DatabaseBackup(db.connectionName(), db.path()).run(second, &error), qPrintable(error));
        QCOMPARE(QDir(db.dirs().userDir() + QStringLiteral("Backups")).entryList(QDir::Files),
                 QStringList{QFileInfo(second).fileName()});
        QCOMPARE(backupState(db.connectionName()), 0);
    }

    void missingFolderWritesNothing()
    {
        TestDb db;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("gone/melvarodb v.3.4.iad"));
        QString error;
        Backups::DatabaseBackup backup(db.connectionName(), db.path());
        QVERIFY(!backup.run(target, &error));
        QVERIFY2(error.contains(QStringLiteral("gone")), qPrintable(error));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(backupState(db.connectionName()), 0);
    }

    // The restore's scratch copy: a backup passes, a file that is no database or lacks a table does not.
    void scratchCopyIsChecked()
    {
        TestDb db;
        addContact(db.connectionName(), QStringLiteral("Kept"));
        QTemporaryDir folder;
        const QString backupFile = folder.filePath(QStringLiteral("b v.3.4.iad"));
        QString error;
        QVERIFY2(Backups::DatabaseBackup(db.connectionName(), db.path()).run(backupFile, &error), qPrintable(error));
        const QString live = folder.filePath(QStringLiteral("melvarodb.iad"));
        {
            Backups::RestoreScratch scratch(backupFile, live);
            QVERIFY2(scratch.copy(&error), qPrintable(error));
            QVERIFY2(scratch.opens(&error), qPrintable(error));
            QVERIFY2(scratch.check(&error), qPrintable(error));
            QVERIFY2(scratch.install(&error), qPrintable(error));
        }
        QCOMPARE(contactCount(live), 1);
        // The scratch file is named after the live path plus ".restore", and installing leaves no
        // such file behind.
        QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));

        const QString text = folder.filePath(QStringLiteral("text v.3.4.iad"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The 40000 bytes of text form no database. copy() still succeeds because it only copies
        // the file, and opens() reports the failure.
        f.write(QByteArray(40000, 'x'));
        f.close();
        {
            Backups::RestoreScratch scratch(text, live);
            QVERIFY(scratch.copy(&error));
            QVERIFY(!scratch.opens(&error));
            QVERIFY(!error.isEmpty());
        }
        // Once the scratch object goes out of scope, its ".restore" file is gone.
        QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));

        {
            const DbConnection c = DbConnection::unique(QStringLiteral("drop"), backupFile);
            // KATS is dropped from the backup, so that check() of a copy of it names the missing
            // table.
            Db::exec(c.name(), QStringLiteral("DROP TABLE KATS"));
        }
        Backups::RestoreScratch scratch(backupFile, live);
        QVERIFY(scratch.copy(&error));
        QVERIFY(scratch.opens(&error));
        QVERIFY(!scratch.check(&error));
        QCOMPARE(error, QStringLiteral("Tables missing: KATS"));
        // The failed check leaves the live file as the earlier install made it.
        QCOMPARE(contactCount(live), 1);
    }

    void upgradeScriptRunsLineByLine()
    {
        TestDb db(false);
        {
            const DbConnection c = DbConnection::unique(QStringLiteral("old"), db.path());
            // Dropping AFM makes the file look like the schema that the 1.0-to-1.1 script expects.
            Db::exec(c.name(), QStringLiteral("ALTER TABLE EPAFES DROP AFM"));
        }
        QTemporaryDir folder;
        const QString script = folder.filePath(QStringLiteral("1.0to1.1.txt"));
        // Each call truncates the file, so every script below replaces the previous one.
        const auto writeScript = [&script](const QByteArray &text) {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        const QString live = folder.filePath(QStringLiteral("melvarodb.iad"));
        QString error;

        Backups::RestoreScratch missing(db.path(), live);
        QVERIFY(missing.copy(&error));
        // A missing script fails, and the error names the file.
        QVERIFY(!missing.upgrade(folder.filePath(QStringLiteral("none.txt")), &error));
        QVERIFY2(error.contains(QStringLiteral("none.txt")), qPrintable(error));

        writeScript("ALTER TABLE EPAFES ADD AFM VARCHAR(30);\r\n\r\nALTER TABLE NOSUCH ADD X INTEGER\r\n");
        Backups::RestoreScratch rejected(db.path(), live);
        QVERIFY(rejected.copy(&error));
        QVERIFY(!rejected.upgrade(script, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Line 3 of \"1.0to1.1.txt\" was rejected: ALTER TABLE NOSUCH")),
                 qPrintable(error));

        writeScript("ALTER TABLE EPAFES ADD AFM VARCHAR(30);\n\nUPDATE EPAFES SET AFM = 'x'\n");
        Backups::RestoreScratch upgraded(db.path(), live);
        QVERIFY(upgraded.copy(&error));
        // With LF endings both statements run on the scratch copy. The check below reads the AFM
        // column from the copy's own system tables.
        QVERIFY2(upgraded.upgrade(script, &error), qPrintable(error));
        const DbConnection c = DbConnection::unique(QStringLiteral("new"), upgraded.path());
        QCOMPARE(Db::scalar(c.name(), QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                                    "WHERE RDB$RELATION_NAME = 'EPAFES' AND RDB$FIELD_NAME = 'AFM'"))
                     .toInt(),
                 1);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
