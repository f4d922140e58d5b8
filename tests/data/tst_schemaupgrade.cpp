// Older database files brought up to today's schema, newer ones refused, on real embedded Firebird files: one
// made by the program's first builds (fixture), and today's first-run file changed to look older or newer.

#include "testdb.h"

#include "data/database.h"
#include "data/schemaupgrade.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Puts the first builds' file in place of the test's database.
void installEarlyFile(const QString &path)
{
    QFile::remove(path);
    QVERIFY(QFile::copy(QStringLiteral(EARLY_DB), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
}

void run(const QString &path, const QString &sql)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("change"), path);
    QSqlQuery query(Db::database(c.name()));
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
}

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT

private slots:
    // Every row of the first builds' file comes over with its keys, the tables those builds lacked are filled
    // for the old rows, and new rows take keys after the old ones.
    void earlyFileIsRebuiltWithEveryRow()
    {
        TestDb db(false);
        installEarlyFile(db.path());
        const auto result = SchemaUpgrade::bringUpToDate(db.path(), SchemaUpgrade::freshDatabasePath());
        QCOMPARE(int(result.outcome), int(SchemaUpgrade::Outcome::Upgraded));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.fileVersion, 0);
        QVERIFY(!QFileInfo::exists(db.path() + QStringLiteral(".upgrade")));

        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        const QString n = c.name();
        QCOMPARE(SchemaUpgrade::version(n), SchemaUpgrade::CurrentVersion);
        QCOMPARE(queryRow(n, "SELECT ONOMA, TIL1_WORK, NOTES FROM EPAFES WHERE AA = 3"),
                 (QVariantMap{{"ONOMA", "Παπαδόπουλος Γιώργος"}, {"TIL1_WORK", "2101234567"}, {"NOTES", "Σημειώσεις"}}));
        QCOMPARE(queryRow(n, "SELECT FILECONT FROM FILESCONT WHERE AA = 4").value("FILECONT").toByteArray(),
                 QByteArray::fromHex("89504E470D0A1A0A00FF"));
        QCOMPARE(queryRow(n, "SELECT FILECONTENT FROM ATTACHMENTS WHERE MSGAA = 20").value("FILECONTENT").toByteArray(),
                 QByteArray::fromHex("000102FEFF"));
        QCOMPARE(queryRow(n, "SELECT MSGTEXTPART FROM EMAILS WHERE MSGAA = 20").value("MSGTEXTPART").toString(),
                 QStringLiteral("Καλημέρα"));
        QCOMPARE(queryRow(n, "SELECT COUNT(*) AS N FROM MAILFOLDERS").value("N").toInt(), 8);
        QCOMPARE(queryRow(n, "SELECT PARENTFLDR FROM MAILFOLDERS WHERE AA = 9").value("PARENTFLDR").toString(),
                 QStringLiteral("Inbox"));
        QCOMPARE(queryRow(n, "SELECT SUBJECT FROM RANDEVU WHERE APP_AA = 12").value("SUBJECT").toString(),
                 QStringLiteral("Συνάντηση"));
        QCOMPARE(queryRow(n, "SELECT EMAIL FROM MAIL_ACC_DET WHERE AA = 2").value("EMAIL").toString(),
                 QStringLiteral("me@example.org"));

        // The calls of those builds had no key: each one gets its own.
        QCOMPARE(queryRow(n, "SELECT COUNT(DISTINCT AA) AS N FROM INCOMING").value("N").toInt(), 2);
        // The unread counts and the message search know the old messages.
        QCOMPARE(queryRows(n, "SELECT MSGAA, FOLDER FROM EMAILS_UNREAD"),
                 (QList<QVariantMap>{{{"MSGAA", 20}, {"FOLDER", "Inbox"}}}));
        QCOMPARE(queryRow(n, "SELECT COUNT(*) AS N FROM EMAILS_SEARCH_PENDING").value("N").toInt(), 2);

        const auto newKey = [&n](const char *sql) { return Db::insertReturning(n, QString::fromLatin1(sql)).toInt(); };
        QCOMPARE(newKey("INSERT INTO EPAFES (ONOMA) VALUES ('new') RETURNING AA"), 9);
        QCOMPARE(newKey("INSERT INTO EMAILS (FOLDER, ISREAD) VALUES ('Inbox', '0') RETURNING MSGAA"), 22);
        QCOMPARE(newKey("INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES ('x', 'Inbox') RETURNING AA"), 10);
        QCOMPARE(newKey("INSERT INTO RANDEVU (TYPE) VALUES ('Task') RETURNING APP_AA"), 13);
    }

    // A file of today's schema made before versions were recorded only gets its version: it is not rebuilt.
    void currentSchemaWithoutVersionIsOnlyMarked()
    {
        TestDb db(false);
        run(db.path(), QStringLiteral("DROP TABLE SCHEMA_VERSION"));
        Db::insertReturning(db.openAnother().name(), QStringLiteral("INSERT INTO EPAFES (ONOMA) VALUES ('kept') RETURNING AA"));
        const ino_t before = inode(db.path());
        const auto result = SchemaUpgrade::bringUpToDate(db.path(), SchemaUpgrade::freshDatabasePath());
        QCOMPARE(int(result.outcome), int(SchemaUpgrade::Outcome::Upgraded));
        QCOMPARE(inode(db.path()), before);
        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        QCOMPARE(SchemaUpgrade::version(c.name()), SchemaUpgrade::CurrentVersion);
        QCOMPARE(queryRow(c.name(), "SELECT ONOMA FROM EPAFES").value("ONOMA").toString(), QStringLiteral("kept"));
    }

    void currentAndNewerFilesAreLeftAlone_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("outcome");
        QTest::newRow("current") << SchemaUpgrade::CurrentVersion << int(SchemaUpgrade::Outcome::Current);
        QTest::newRow("newer") << SchemaUpgrade::CurrentVersion + 1 << int(SchemaUpgrade::Outcome::Newer);
    }

    void currentAndNewerFilesAreLeftAlone()
    {
        QFETCH(int, version);
        QFETCH(int, outcome);
        TestDb db(false);
        run(db.path(), QStringLiteral("UPDATE SCHEMA_VERSION SET VERSION = %1").arg(version));
        const ino_t before = inode(db.path());
        const auto result = SchemaUpgrade::bringUpToDate(db.path(), SchemaUpgrade::freshDatabasePath());
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.fileVersion, version);
        QCOMPARE(inode(db.path()), before);
    }

    // A rebuild that fails on a row leaves the old file as it was, and no scratch file; a scratch file left by
    // an earlier attempt cut short goes.
    void failedRebuildKeepsTheOldFile()
    {
        TestDb db(false);
        installEarlyFile(db.path());
        run(db.path(), QStringLiteral("INSERT INTO INCOMING (IMEROM, NMBR) VALUES (NULL, '1')")); // no time: refused now
        const QString scratch = db.path() + QStringLiteral(".upgrade");
        QFile leftover(scratch);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("half a file");
        leftover.close();
        const ino_t before = inode(db.path());

        const auto result = SchemaUpgrade::bringUpToDate(db.path(), SchemaUpgrade::freshDatabasePath());
        QCOMPARE(int(result.outcome), int(SchemaUpgrade::Outcome::Failed));
        QVERIFY2(result.error.contains(QLatin1String("IMEROM")), qPrintable(result.error));
        QCOMPARE(inode(db.path()), before);
        QVERIFY(!QFileInfo::exists(scratch));
        const DbConnection c = DbConnection::unique(QStringLiteral("check"), db.path());
        QCOMPARE(SchemaUpgrade::version(c.name()), 0);
        QCOMPARE(queryRow(c.name(), "SELECT COUNT(*) AS N FROM INCOMING").value("N").toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
