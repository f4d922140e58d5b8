// The connection factory on a real embedded file: keys from INSERT ... RETURNING, transactions, updates by
// key, UTF-8 text and BLOBs, bound placeholders, and a second process on the same file.

#include "testdb.h"

#include "data/database.h"
#include "data/dataset.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Each test gets a fresh database through init(). Tests that need a second view open another
// connection on the same file or start the peer program.
class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void environmentIsPrivate();
    void missingFileIsAnErrorAndStaysMissing();
    void insertReturningGivesTheCommittedKey_data();
    void insertReturningGivesTheCommittedKey();
    void insertReturningInsideATransaction_data();
    void insertReturningInsideATransaction();
    void secondTransactionOnOneConnectionIsRefused();
    void updateByKey_data();
    void updateByKey();
    void placeholders_data();
    void placeholders();
    void greekAndCyrillicRoundTrip_data();
    void greekAndCyrillicRoundTrip();
    void binaryBlobStaysBytes();
    void upperSearchesGreekTextBlobs();
    void secondProcessOpensTheHeldFile();
    void engineFindsIcuAtItsFirstGuess();
    void unicodeServicesRunOnTheAdapters_data();
    void unicodeServicesRunOnTheAdapters();
    void foreignLockFolderIsRefused();

private:
    QString conn() const { return m_db->connectionName(); }
    // Runs a single-value query on the given connection and returns it as int. Used for every
    // COUNT(*) check.
    int count(const QString &connection, const QString &sql, const QVariantMap &values = {}) {
        return Db::scalar(connection, sql, values).toInt();
    }
    std::unique_ptr<TestDb> m_db;
};

void TestDatabase::environmentIsPrivate() {
    // FIREBIRD must name the program's own engine folder.
    QCOMPARE(QString::fromLocal8Bit(qgetenv("FIREBIRD")), Paths::programFile(QStringLiteral("firebird")));
    const QByteArray lock = qgetenv("FIREBIRD_LOCK");
    QVERIFY(!lock.isEmpty());
    struct stat st {};
    // lstat examines a symbolic link itself, so a link to a directory fails S_ISDIR below.
    QCOMPARE(::lstat(lock.constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: 0700 gives access to the owner alone.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QCOMPARE(st.st_uid, ::getuid());
}

void TestDatabase::missingFileIsAnErrorAndStaysMissing() {
    const QString path = m_db->dirs().userDir() + QStringLiteral("nothing-here.iad");
    // Opening a missing file must throw, create no empty database at that path, and leave no Qt
    // connection registered under the name.
    QVERIFY_THROWS_EXCEPTION(DbError, Db::open(QStringLiteral("missing"), path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("missing")));
}

void TestDatabase::insertReturningGivesTheCommittedKey_data() {
    // One row per table with a generated key. The key column differs between tables, for example
    // APP_AA and MSGAA.
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("select");
    QTest::newRow("EPAFES.AA") << "INSERT INTO EPAFES (ONOMA) VALUES ('Ζωή') RETURNING AA"
                               << "SELECT COUNT(*) FROM EPAFES WHERE AA = :K";
    QTest::newRow("FILES.AA") << "INSERT INTO FILES (CONTCODE, FTYPE) VALUES (1, 'NOTE') RETURNING AA"
                              << "SELECT COUNT(*) FROM FILES WHERE AA = :K";
    QTest::newRow("RANDEVU.APP_AA") << "INSERT INTO RANDEVU (TYPE) VALUES ('Task') RETURNING APP_AA"
                                    << "SELECT COUNT(*) FROM RANDEVU WHERE APP_AA = :K";
    QTest::newRow("EMAILS.MSGAA") << "INSERT INTO EMAILS (FOLDER, ISREAD) VALUES ('Drafts', '0') RETURNING MSGAA"
                                  << "SELECT COUNT(*) FROM EMAILS WHERE MSGAA = :K";
    QTest::newRow("MAILACCOUNTS.AA")
        << "INSERT INTO MAILACCOUNTS (ACCOUNT_NAME, TYPE) VALUES ('a', 'POP3') RETURNING AA"
        << "SELECT COUNT(*) FROM MAILACCOUNTS WHERE AA = :K";
    QTest::newRow("MAILFOLDERS.AA")
        << "INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES ('x', 'Inbox') RETURNING AA"
        << "SELECT COUNT(*) FROM MAILFOLDERS WHERE AA = :K";
}

void TestDatabase::insertReturningGivesTheCommittedKey() {
    QFETCH(QString, insert);
    QFETCH(QString, select);
    // The second connection is opened first, so its reads below can only see rows that were
    // committed.
    const DbConnection other = m_db->openAnother();
    const QVariant first = Db::insertReturning(conn(), insert);
    const QVariant second = Db::insertReturning(conn(), insert);
    QVERIFY(!first.isNull());
    // Two inserts of the same values must return two different keys.
    QVERIFY(second.toInt() != first.toInt());
    // Seen at once by another connection: the row was committed, and the key is that very row's.
    QCOMPARE(count(other.name(), select, {{QStringLiteral("K"), first}}), 1);
    QCOMPARE(count(other.name(), select, {{QStringLiteral("K"), second}}), 1);
}

void TestDatabase::insertReturningInsideATransaction_data() {
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("left uncommitted") << false;
}

void TestDatabase::insertReturningInsideATransaction() {
    QFETCH(bool, commit);
    const DbConnection other = m_db->openAnother();
    QVariant key;
    {
        // A file row and its contents are stored together.
        Transaction t(conn());
        // The returned key links the FILESCONT row to its FILES row inside the same transaction.
        key = Db::insertReturning(
            conn(), QStringLiteral("INSERT INTO FILES (CONTCODE, FTYPE) VALUES (5, 'FILE') RETURNING AA"));
        Db::exec(conn(), QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (:AA, :C)"),
                 {{QStringLiteral("AA"), key}, {QStringLiteral("C"), QByteArray("abc")}});
        // Before the commit, the other connection sees no FILES row.
        QCOMPARE(count(other.name(), QStringLiteral("SELECT COUNT(*) FROM FILES")), 0);
        // When commit is false, the guard leaves scope without a commit, and both rows are
        // expected to be gone afterwards.
        if (commit)
            t.commit();
    }
    const int expected = commit ? 1 : 0;
    QCOMPARE(
        count(other.name(), QStringLiteral("SELECT COUNT(*) FROM FILES WHERE AA = :K"), {{QStringLiteral("K"), key}}),
        expected);
    QCOMPARE(count(other.name(), QStringLiteral("SELECT COUNT(*) FROM FILESCONT WHERE AA = :K"),
                   {{QStringLiteral("K"), key}}),
             expected);
    // The connection is usable again on its own after the guard.
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM FILES")), expected);
}

void TestDatabase::secondTransactionOnOneConnectionIsRefused() {
    Transaction t(conn());
    // A second guard on a connection that already has an open transaction throws. After rollback,
    // a new transaction can begin and commit on the same connection.
    QVERIFY_THROWS_EXCEPTION(DbError, Transaction second(conn()));
    t.rollback();
    Transaction again(conn());
    again.commit();
}

void TestDatabase::updateByKey_data() {
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("existing row") << QVariant(1) << true;
    QTest::newRow("no such row") << QVariant(999) << false;
    // A null key finds no row, just like key 999. In both cases updateByKey throws and ONOMA keeps
    // "Ann".
    QTest::newRow("NULL key") << QVariant() << false;
}

void TestDatabase::updateByKey() {
    QFETCH(QVariant, key);
    QFETCH(bool, found);
    // Row 1 has NULL columns: an update that found its row by every column would miss it.
    Db::exec(conn(), QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (1, 'Ann')"));
    // PIC_AA is written together with ONOMA, so the update sets a column that was NULL.
    const QVariantMap values{{QStringLiteral("ONOMA"), QStringLiteral("Άννα")}, {QStringLiteral("PIC_AA"), 0}};
    const QVariantMap where{{QStringLiteral("AA"), key}};
    if (found) {
        // Returns the number of rows updated.
        QCOMPARE(Db::updateByKey(conn(), QStringLiteral("EPAFES"), where, values), 1);
        QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT ONOMA FROM EPAFES WHERE AA = 1")).toString(),
                 QStringLiteral("Άννα"));
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, Db::updateByKey(conn(), QStringLiteral("EPAFES"), where, values));
        QCOMPARE(Db::scalar(conn(), QStringLiteral("SELECT ONOMA FROM EPAFES WHERE AA = 1")).toString(),
                 QStringLiteral("Ann"));
    }
}

void TestDatabase::placeholders_data() {
    // Counts are taken over the folders that a fresh test database already holds. Each row states
    // how many should match.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("expected");
    const QVariantMap inbox{{QStringLiteral("N"), QStringLiteral("Inbox")}};
    QTest::newRow("one name used twice") << "SELECT COUNT(*) FROM MAILFOLDERS WHERE FLDRNAME = :N OR PARENTFLDR = :N"
                                         << inbox << 1;
    QTest::newRow("key given with colon") << "SELECT COUNT(*) FROM MAILFOLDERS WHERE FLDRNAME = :N"
                                          << QVariantMap{{QStringLiteral(":N"), QStringLiteral("Spam")}} << 1;
    // Neither ':N' inside quotes nor the colons in the time literal may be taken as placeholders.
    // Only the last :N is bound.
    QTest::newRow("colon inside a literal") << "SELECT COUNT(*) FROM MAILFOLDERS WHERE FLDRNAME <> ':N' AND "
                                               "CAST('12/1/2026 10:05:07' AS TIMESTAMP) > CAST('1/1/2000' AS DATE) "
                                               "AND FLDRNAME = :N"
                                            << inbox << 1;
    // With no value supplied, :X is bound as NULL, and IS NOT DISTINCT FROM matches a NULL
    // PARENTFLDR.
    QTest::newRow("missing value is NULL")
        << "SELECT COUNT(*) FROM MAILFOLDERS WHERE PARENTFLDR IS NOT DISTINCT FROM :X" << QVariantMap() << 1;
    // The bound value is compared as a whole name, so the quotes inside it never reach the
    // statement text and nothing matches.
    QTest::newRow("value with quotes stays a value")
        << "SELECT COUNT(*) FROM MAILFOLDERS WHERE FLDRNAME = :N"
        << QVariantMap{{QStringLiteral("N"), QStringLiteral("x' OR '1'='1")}} << 0;
}

void TestDatabase::placeholders() {
    QFETCH(QString, sql);
    QFETCH(QVariantMap, values);
    QFETCH(int, expected);
    QCOMPARE(count(conn(), sql, values), expected);
}

void TestDatabase::greekAndCyrillicRoundTrip_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    // Covers accented Greek, the final sigma and Cyrillic Ё and щ in both VARCHAR and text BLOB
    // columns. The HTML rows add a BOM and the recipient row adds CR LF.
    const QString greek = QStringLiteral("Παπαδοπούλου Ιωάννα, ΑΦΜ ς");
    const QString cyrillic = QStringLiteral("Иванова Ёлка, щ");
    QTest::newRow("VARCHAR Greek") << "EPAFES"
                                   << "ONOMA" << greek;
    QTest::newRow("VARCHAR Cyrillic") << "EPAFES"
                                      << "TOWN_HOME" << cyrillic;
    QTest::newRow("text BLOB Greek notes") << "EPAFES"
                                           << "NOTES" << greek;
    QTest::newRow("text BLOB appointment HTML") << "RANDEVU"
                                                << "APPNOTES" << QStringLiteral("<p>Συνάντηση — встреча</p>");
    QTest::newRow("text BLOB HTML with BOM") << "EMAILS"
                                             << "MSGHTMLPART" << QStringLiteral("\uFEFF<html>Привет, κόσμε</html>");
    QTest::newRow("text BLOB recipients") << "EMAILS"
                                          << "TO_RCVRS" << QStringLiteral("Ωμέγα <o@x.gr>\r\nЯ <ya@x.ru>");
}

void TestDatabase::greekAndCyrillicRoundTrip() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, text);
    // Table and column names are put into the text with arg(), since only values can be bound.
    Db::exec(conn(), QStringLiteral("INSERT INTO %1 (%2) VALUES (:V)").arg(table, column),
             {{QStringLiteral("V"), text}});

    // Another connection reads the same characters through the dataset layer.
    const DbConnection other = m_db->openAnother();
    Dataset ds(QStringLiteral("ds"), other.name());
    ds.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    // The column must come back as a QString, not as bytes.
    QCOMPARE(ds.value(column).typeId(), int(QMetaType::QString));
    QCOMPARE(ds.text(column), text);
    // The length is compared as well, so lost or added characters, such as a dropped BOM, fail.
    QCOMPARE(ds.text(column).size(), text.size());

    // Also under another name, as the joins and searches select it.
    Dataset aliased(QStringLiteral("aliased"), other.name());
    // Read again under an alias, since the column name the dataset sees then differs from the
    // table column.
    aliased.setSql(QStringLiteral("SELECT T.%2 AS ALIASED FROM %1 T").arg(table, column));
    aliased.open();
    QCOMPARE(aliased.value(QStringLiteral("ALIASED")).toString(), text);
}

void TestDatabase::binaryBlobStaysBytes() {
    QByteArray bytes;
    // Multiplying by the odd number 7 and keeping the low 8 bits visits all 256 byte values in
    // every run of 256. For example, i = 37 gives 259 & 0xff = 3. 300000 bytes is far above any
    // small inline size.
    for (int i = 0; i < 300000; ++i)
        bytes.append(char((i * 7) & 0xff)); // zero bytes and invalid UTF-8 included
    Db::exec(conn(), QStringLiteral("INSERT INTO FILESCONT (AA, FILECONT) VALUES (1, :B)"),
             {{QStringLiteral("B"), bytes}});
    Dataset ds(QStringLiteral("ds"), conn());
    ds.setSql(QStringLiteral("SELECT * FROM FILESCONT"));
    ds.open();
    // The binary column must come back as QByteArray, never as text.
    QCOMPARE(ds.value(QStringLiteral("FILECONT")).typeId(), int(QMetaType::QByteArray));
    QCOMPARE(ds.bytes(QStringLiteral("FILECONT")), bytes);
}

void TestDatabase::upperSearchesGreekTextBlobs() {
    // The search statements upper-case text BLOBs in the database; that needs UTF8 on the connection.
    Db::exec(conn(), QStringLiteral("INSERT INTO RANDEVU (TYPE, APPNOTES) VALUES ('App.', :N)"),
             {{QStringLiteral("N"), QStringLiteral("<p>σημείωση για τον γιατρό</p>")}});
    Db::exec(conn(), QStringLiteral("INSERT INTO EMAILS (MSGID, MSGTEXTPART) VALUES ('1', :T)"),
             {{QStringLiteral("T"), QStringLiteral("добрый день")}});
    // The pattern expects UPPER to keep the accent: "σημείωση" upper-cases to "ΣΗΜΕΊΩΣΗ".
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM RANDEVU WHERE UPPER(APPNOTES) LIKE :P"),
                   {{QStringLiteral("P"), QStringLiteral("%ΣΗΜΕΊΩΣΗ%")}}),
             1);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE UPPER(MSGTEXTPART) LIKE :P"),
                   {{QStringLiteral("P"), QStringLiteral("%ДОБРЫЙ%")}}),
             1);
}

void TestDatabase::secondProcessOpensTheHeldFile() {
    // Row AA = 1 is the one the peer prints by name.
    Db::exec(conn(), QStringLiteral("INSERT INTO EPAFES (AA, ONOMA) VALUES (1, :N)"),
             {{QStringLiteral("N"), QStringLiteral("Μαρία Σμιρνόβα")}});
    Dataset calls(QStringLiteral("INCOMING"), conn());
    calls.setSql(QStringLiteral("SELECT * FROM INCOMING"));
    calls.open();
    QCOMPARE(calls.recordCount(), 0);

    // The test keeps its connection (and an open dataset) on the file all along.
    QProcess peer;
    // DATA_PEER is the path of the peer program. It records a call from this number and prints the
    // INCOMING count.
    peer.start(QStringLiteral(DATA_PEER), {m_db->path(), QStringLiteral("0123456789")});
    // Waits up to 30 seconds. On failure, both output streams are shown in the message.
    QVERIFY(peer.waitForFinished(30000));
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    QVERIFY2(peer.exitCode() == 0, qPrintable(out + QString::fromUtf8(peer.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("name Μαρία Σμιρνόβα\n")), qPrintable(out));
    // "ok 1": the peer's row is the only one, because this test inserted none.
    QVERIFY2(out.contains(QStringLiteral("ok 1\n")), qPrintable(out));

    // After refresh, the dataset opened before the peer ran sees the row the peer committed.
    calls.refresh();
    QCOMPARE(calls.recordCount(), 1);
    QCOMPARE(calls.text(QStringLiteral("NMBR")), QStringLiteral("0123456789"));
}

// The engine's search for ICU at the first attach: every name it tries that the loader has to look for shows
// in the loader's log as "file=libicu... dynamically loaded by": some 230 names, twice each, without the
// adapters; none with them.
void TestDatabase::engineFindsIcuAtItsFirstGuess() {
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LD_DEBUG=files makes the dynamic loader log each library lookup to stderr. The lines naming
    // libicu with "dynamically loaded by" are collected, and the test expects none.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(DATA_PEER), {m_db->path(), QStringLiteral("0123456789")});
    QVERIFY(peer.waitForFinished(30000));
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardOutput().constData());
    QStringList searched;
    for (const QByteArray &line : peer.readAllStandardError().split('\n'))
        if (line.contains("file=libicu") && line.contains("dynamically loaded by"))
            searched << QString::fromLatin1(line.simplified());
    // On failure, the message reports the number of lookups and the first one.
    QVERIFY2(searched.isEmpty(), qPrintable(QStringLiteral("%1 lookups, the first: %2")
                                                .arg(searched.size())
                                                .arg(searched.value(0))));
}

void TestDatabase::unicodeServicesRunOnTheAdapters_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // Each row runs one engine service: case mapping, a case- and accent-insensitive collation,
    // collation order, and a character set conversion.
    QTest::newRow("upper-greek") << "SELECT UPPER('Παπαδόπουλος') FROM RDB$DATABASE"
                                 << "ΠΑΠΑΔΌΠΟΥΛΟΣ";
    QTest::newRow("lower-cyrillic") << "SELECT LOWER('СМИРНОВА') FROM RDB$DATABASE"
                                    << "смирнова";
    QTest::newRow("collation-ci-ai")
        << "SELECT CASE WHEN 'Παπαδόπουλος' COLLATE UNICODE_CI_AI = 'ΠΑΠΑΔΟΠΟΥΛΟΣ' THEN 'same' END FROM RDB$DATABASE"
        << "same";
    QTest::newRow("collation-order")
        << "SELECT CASE WHEN 'ά' COLLATE UNICODE < 'β' COLLATE UNICODE THEN 'before' END FROM RDB$DATABASE"
        << "before";
    QTest::newRow("charset-conversion") << "SELECT CAST(_UTF8 'Ζωή' AS VARCHAR(10) CHARACTER SET WIN1253) "
                                           "FROM RDB$DATABASE"
                                        << "Ζωή";
}

// The engine's case mapping, collations and conversions go through the adapters in this process.
void TestDatabase::unicodeServicesRunOnTheAdapters() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // /proc/self/maps lists every file mapped into this process, so both ICU libraries from the
    // engine's own lib folder must already be loaded here.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("/firebird/lib/libicuuc.so.5"));
    QVERIFY(mapped.contains("/firebird/lib/libicui18n.so.5"));
    QCOMPARE(Db::scalar(conn(), sql).toString().trimmed(), expected); // literals are CHAR, blank-padded
}

void TestDatabase::foreignLockFolderIsRefused() {
    // Giving a folder to another user with chown needs root, so the test is skipped otherwise.
    if (::getuid() != 0)
        QSKIP("needs root to give a folder to another user");
    // A lock folder that someone else prepared would let them disturb or watch the engine's locks.
    const QString runtime = m_db->dirs().root() + QStringLiteral("/foreign-runtime");
    QVERIFY(QDir().mkpath(runtime + QStringLiteral("/melvaro-fblock")));
    // The lock folder under the prepared runtime directory is handed to another user id.
    QCOMPARE(::chown(QFile::encodeName(runtime + QStringLiteral("/melvaro-fblock")).constData(), 65534, 65534), 0);
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With FIREBIRD_LOCK removed and XDG_RUNTIME_DIR pointed at the prepared folder, the peer
    // meets the foreign lock folder, as the expected error shows.
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(DATA_PEER), {m_db->path(), QStringLiteral("1")});
    QVERIFY(peer.waitForFinished(30000));
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    // The peer must fail with exit code 1 and an error about the lock folder, and the test's own
    // connection must see no INCOMING row added.
    QCOMPARE(peer.exitCode(), 1);
    QVERIFY2(out.startsWith(QStringLiteral("error ")) && out.contains(QStringLiteral("lock folder")), qPrintable(out));
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM INCOMING")), 0);
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
