// The start-up's database step on real embedded Firebird files: a damaged or newer file is told to the user in
// the program's language and kept as it is, a file of the first builds is brought up to date, and the backup
// mode that a killed backup left is ended, all before any window opens.

#include "app/databasebackup.h"
#include "app/localization.h"
#include "app/programstart.h"
#include "data/database.h"
#include "data/schemaupgrade.h"
#include "platform/appsettings.h"
#include "platform/prompts.h"

#include "testdb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using L10n::Key;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

void writeFile(const QString &path, const QByteArray &bytes, qint64 at = 0, bool truncate = true)
{
    QFile f(path);
    QVERIFY(f.open(truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestDatabaseStart : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { L10n::resetToEnglish(); }

    // The file is not opened behind the user's back: the question names it and the engine's reason, in the
    // chosen language, and a No leaves it byte for byte.
    void unusableFileIsToldAndKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        QTest::newRow("overwritten, Greek") << "overwritten" << "el";
        QTest::newRow("cut short, Russian") << "cut short" << "ru";
        QTest::newRow("newer version, English") << "newer" << "en";
    }

    void unusableFileIsToldAndKept()
    {
        QFETCH(QString, damage);
        QFETCH(QString, language);
        TestDb db(false);
        db.dirs().createFolders();
        QVERIFY(AppSettings().setValue(SettingsKeys::LANG, language));
        if (damage == QLatin1String("overwritten")) {
            writeFile(db.path(), QByteArray(20000, 'x'), 0, false);
        } else if (damage == QLatin1String("cut short")) {
            QVERIFY(QFile::resize(db.path(), QFileInfo(db.path()).size() / 2));
        } else {
            const DbConnection c = DbConnection::unique(QStringLiteral("newer"), db.path());
            Db::exec(c.name(), QStringLiteral("UPDATE SCHEMA_VERSION SET VERSION = VERSION + 1"));
        }
        // A file the engine cannot attach is not written to; a newer one is only read.
        const QByteArray before = damage == QLatin1String("newer") ? QByteArray() : digest(db.path());

        Prompts::Script script;
        script.answer(false);
        QVERIFY(!ProgramStart::databaseReady());
        QCOMPARE(script.asked().size(), 1);
        const Prompts::Request &asked = script.asked().first();
        QCOMPARE(asked.kind, Prompts::Kind::Question);
        QVERIFY2(asked.text.contains(db.path()), qPrintable(asked.text));
        const Key said = damage == QLatin1String("newer") ? Key::databasenewer : Key::databaseunusable;
        const QString opening = L10n::str(said).section(QLatin1Char('"'), 0, 0);
        QVERIFY2(asked.text.startsWith(opening), qPrintable(asked.text));
        QVERIFY2(asked.text.contains(L10n::str(Key::databaserestorequestion).section(QLatin1Char('\r'), 0, 0)),
                 qPrintable(asked.text));
        if (damage != QLatin1String("newer"))
            QVERIFY2(asked.text.section(QLatin1Char('\n'), 1, 1).size() > 0, "the engine's reason is missing");
        if (language != QLatin1String("en"))
            QVERIFY(L10n::str(said) != L10n::englishText(said));
        if (damage != QLatin1String("newer")) {
            QCOMPARE(digest(db.path()), before);
            return;
        }
        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        QCOMPARE(SchemaUpgrade::version(c.name()), SchemaUpgrade::CurrentVersion + 1);
    }

    // A file of the program's first builds opens after it was brought up to date, with no question.
    void earlyFileIsBroughtUpToDate()
    {
        TestDb db(false);
        db.dirs().createFolders();
        QFile::remove(db.path());
        QVERIFY(QFile::copy(QStringLiteral(EARLY_DB), db.path()));
        QVERIFY(QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner));
        Prompts::Script script;
        QVERIFY(ProgramStart::databaseReady());
        QCOMPARE(script.asked().size(), 0);
        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        QCOMPARE(SchemaUpgrade::version(c.name()), SchemaUpgrade::CurrentVersion);
        QCOMPARE(Db::scalar(c.name(), QStringLiteral("SELECT COUNT(*) FROM EMAILS_UNREAD")).toInt(), 1);
    }

    // The backup mode and the part file of a backup whose process is gone end at the start.
    void killedBackupIsEndedAtTheStart()
    {
        TestDb db(false);
        db.dirs().createFolders();
        const QString part = db.dirs().userDir() + QStringLiteral("Backups/melvarodb 1_1_2026, 1_00_00v.3.4.iad.part");
        {
            const DbConnection c = DbConnection::unique(QStringLiteral("frozen"), db.path());
            Db::exec(c.name(), QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
            Backups::BackupLock lock;
            QString error;
            QVERIFY(lock.tryAcquire(&error));
            QVERIFY(lock.record(part, &error));
            writeFile(part, QByteArray(1000, 'p'));
        } // the lock goes as a killed process's does
        QVERIFY(QFile::exists(db.path() + QStringLiteral(".delta")));

        Prompts::Script script;
        QVERIFY(ProgramStart::databaseReady());
        QCOMPARE(script.asked().size(), 0);
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(db.path() + QStringLiteral(".delta")));
        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        QCOMPARE(Db::scalar(c.name(), QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")).toInt(), 0);
    }
};

QTEST_MAIN(TestDatabaseStart)
#include "tst_databasestart.moc"
