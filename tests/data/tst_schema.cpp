// The shipped first-run database: every column the program uses, with a type the program can rely on, the
// fixed mail folders, and the indexes of the lookups.

#include "testdb.h"

#include "data/database.h"
#include "platform/secrets.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Firebird catalogue type codes.
enum FbType {
    // Each enumerator is matched against the RDB$FIELD_TYPE read by column(). The int kind accepts
    // Smallint, Integer and Bigint, and the number kind accepts Double or Float.
    Smallint = 7,
    Integer = 8,
    Float = 10,
    Date = 12,
    Char = 14,
    Double = 27,
    Timestamp = 35,
    Varchar = 37,
    Bigint = 16,
    Blob = 261
};
// Every column of kind text or textblob must report this RDB$CHARACTER_SET_ID, or the test fails.
constexpr int utf8CharsetId = 4;

// One column's catalogue entry as column() reads it. When the query fails or finds no row, exists
// stays false and every other field stays 0.
struct Column {
    bool exists = false;
    int type = 0;
    int subType = 0;
    // Non-text columns come back with a NULL charset, which toInt() turns into 0.
    int charset = 0;
    // Negative for a fixed-point column with digits after the point. The number kind accepts that,
    // and the int kind rejects it.
    int scale = 0;
    // A length in characters, not bytes, so a minimum length holds for two-byte letters too.
    int charLength = 0;
};

} // namespace

// The slots share one first-run database, built once in initTestCase. The two slots that insert
// rows each build their own, so the shared one stays as shipped.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }
    void cleanupTestCase() { m_db.reset(); }

    void everyColumnExists_data();
    void everyColumnExists();
    void fixedMailFolders();
    void folderKeysStartAfterTheFixedRows();
    void lookupIndexes_data();
    void lookupIndexes();
    void passwordColumnsHoldTheProtectedForm();

private:
    // Reads the catalogue entry of one column on the shared database.
    Column column(const QString &table, const QString &name) const;
    std::unique_ptr<TestDb> m_db;
};

// The type, charset, scale and length are stored on the field source (domain), so the column's row
// in RDB$RELATION_FIELDS is joined to RDB$FIELDS through RDB$FIELD_SOURCE. The table and column
// names are bound as given, so they must be passed in the catalogue's upper case.
Column TestSchema::column(const QString &table, const QString &name) const {
    QSqlQuery q(Db::database(m_db->connectionName()));
    q.prepare(
        QStringLiteral("SELECT F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_SET_ID, F.RDB$FIELD_SCALE, "
                       "F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ? AND "
                       "RF.RDB$FIELD_NAME = ?"));
    q.addBindValue(table);
    q.addBindValue(name);
    Column c;
    // Only the first row is read, and a failed exec is treated the same as a missing column.
    if (q.exec() && q.next()) {
        c.exists = true;
        c.type = q.value(0).toInt();
        c.subType = q.value(1).toInt();
        c.charset = q.value(2).toInt();
        c.scale = q.value(3).toInt();
        c.charLength = q.value(4).toInt();
    }
    return c;
}

// Kinds, as the program treats the columns:
//   text      VARCHAR or text BLOB in UTF8 (never CHAR: a padded '0'/'1' flag or "FILE " would not compare)
//   textblob  BLOB SUB_TYPE TEXT in UTF8 (long text searched with UPPER() and LIKE)
//   blob      binary BLOB (file bytes)
//   int, number (with fraction), date, timestamp
void TestSchema::everyColumnExists_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // A minLength of 0 means the length is not checked.
    QTest::addColumn<int>("minLength"); // characters, where the program fixes a length

    // Adds one data row per column name, named "TABLE.NAME", for example "EMAILS.UIDL". When
    // minLength is left out it is 0.
    const auto add = [](const char *table, const QStringList &names, const char *kind, int minLength = 0) {
        for (const QString &n : names)
            QTest::addRow("%s.%s", table, qPrintable(n))
                << QString::fromLatin1(table) << n << QString::fromLatin1(kind) << minLength;
    };
    // The split is on single spaces, so a doubled space in a list would add a row with an empty
    // column name.
    const auto words = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };

    add("EPAFES", words("AA PIC_AA"), "int");
    add("EPAFES",
        words("ONOMA PROFESSION COMPANY AFM DOY ADDR_WORK TOWN_WORK ZIP_WORK COUNTY_WORK COUNTRY_WORK ADDR_HOME "
              "TOWN_HOME ZIP_HOME COUNTY_HOME COUNTRY_HOME TIL1_WORK TIL2_WORK TIL1_HOME TIL2_HOME KINITO1_WORK "
              "KINITO2_WORK KINITO1_HOME KINITO2_HOME FAX_WORK FAX_HOME EMAIL_WORK EMAIL_HOME WEB_WORK WEB_HOME "
              "SKYPENAME FACEBOOKURL TWITTER YOUTUBEURL NAMEDAY NOTES"),
        "text");
    add("EPAFES", words("BIRTHDAY ANNIVERSARY NAMEDAYDATE"), "date");
    add("KATLIST", words("KATIG"), "text");
    add("KATS", words("CONTCODE"), "int");
    add("KATS", words("KATIG"), "text");
    add("FILES", words("AA CONTCODE"), "int");
    add("FILES", words("CREDATE"), "timestamp");
    add("FILES", words("FILENAME COMMENTS FTYPE"), "text");
    add("FILESCONT", words("AA"), "int");
    add("FILESCONT", words("FILECONT"), "blob");
    add("INCOMING", words("IMEROM"), "timestamp");
    add("INCOMING", words("NMBR"), "text");
    add("INCOMING", words("CONTCODE"), "int");
    add("RANDEVU", words("APP_AA CONTCODE SN RECURRNMBR RECURRTIMES RMDNMBR"), "int");
    add("RANDEVU", words("TYPE CONTNAME SUBJECT RECURR RMDSTATE RMDTYPE RMDSND RMDAPP"), "text");
    add("RANDEVU", words("APPNOTES"), "textblob");
    add("RANDEVU", words("STARTDATE ENDDATE CRETIME RMDTIME"), "timestamp");
    add("EMAILS", words("MSGAA ACC_AA DELETED_FROM_SRVR"), "int");
    add("EMAILS",
        words("ACCOUNT UIDL MSGID INREPLYTO SENDER ORG REPLYTO TO_RCVRS CC_RCVRS BCC_RCVRS SUBJECT ISREAD PRIORITY "
              "FOLDER"),
        "text");
    add("EMAILS", words("IMEROM"), "timestamp");
    add("EMAILS", words("MSGTEXTPART MSGHTMLPART"), "textblob");
    add("EMAILS", words("MSGSIZE"), "number");
    add("ATTACHMENTS", words("MSGAA ISINLINE"), "int");
    add("ATTACHMENTS", words("FILENAME"), "text");
    add("ATTACHMENTS", words("FILECONTENT"), "blob");
    add("MAILFOLDERS", words("AA"), "int");
    add("MAILFOLDERS", words("FLDRNAME PARENTFLDR"), "text");
    add("MAILACCOUNTS", words("AA"), "int");
    // A minimum of 100 characters fails a VARCHAR(80) but passes a VARCHAR(100) or a text BLOB.
    add("MAILACCOUNTS", words("ACCOUNT_NAME"), "text", 100);
    add("MAILACCOUNTS", words("TYPE DEFLT"), "text");
    add("MAIL_ACC_DET", words("AA DEL_AFTER_DAYS"), "int");
    add("MAIL_ACC_DET", words("FULLNAME EMAIL REPLYTO POP3_SRVR POP3_USRNAME SMTP_SRVR SMTP_USRNAME"), "text", 100);
    // ORG needs twice the length of the other detail fields. A VARCHAR(150) here fails with "only
    // 150 characters".
    add("MAIL_ACC_DET", words("ORG"), "text", 200);
    // This matches the 100-letter password that passwordColumnsHoldTheProtectedForm stores.
    add("MAIL_ACC_DET", words("POP3_PASSWRD SMTP_PASSWRD"), "text", 100);
    add("MAIL_ACC_DET",
        words("SENDER_FIELD POP3PORT POP3_SSL SMTPPORT SMTP_SSL STARTUP_CHECK STARTUP_SEND DEL_AFTER_RETRIEVE "
              "DEL_AFTER_TRASH_DEL"),
        "text");
}

// The existence check comes first, so a missing column is reported as missing rather than as a
// wrong type.
void TestSchema::everyColumnExists() {
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, minLength);

    const Column c = column(table, name);
    QVERIFY2(c.exists, "column missing");
    if (kind == QLatin1String("int")) {
        QVERIFY2(c.type == Integer || c.type == Smallint || c.type == Bigint, "not an integer column");
        // Firebird can keep NUMERIC(9,2) as an Integer with scale -2, so requiring scale 0 keeps
        // fractions out of int columns.
        QCOMPARE(c.scale, 0);
    } else if (kind == QLatin1String("number")) {
        // The number kind takes a floating type, or any fixed-point type whose negative scale
        // leaves room for a fraction.
        QVERIFY2(c.type == Double || c.type == Float || c.scale < 0, "cannot hold a fraction");
    } else if (kind == QLatin1String("date")) {
        QCOMPARE(c.type, int(Date));
    } else if (kind == QLatin1String("timestamp")) {
        QCOMPARE(c.type, int(Timestamp));
    } else if (kind == QLatin1String("blob")) {
        QCOMPARE(c.type, int(Blob));
        // Sub-type 0 is the binary BLOB. A text BLOB here would fail this check.
        QCOMPARE(c.subType, 0);
    } else {
        // Sub-type 1 is BLOB SUB_TYPE TEXT.
        const bool textBlob = c.type == Blob && c.subType == 1;
        if (kind == QLatin1String("textblob"))
            QVERIFY2(textBlob, "not a text BLOB");
        else
            QVERIFY2(c.type == Varchar || textBlob, "not VARCHAR or a text BLOB");
        QCOMPARE(c.charset, utf8CharsetId);
        // Only a VARCHAR has a declared length to check. A text BLOB passes any minimum.
        if (minLength > 0 && c.type == Varchar)
            QVERIFY2(c.charLength >= minLength, qPrintable(QStringLiteral("only %1 characters").arg(c.charLength)));
    }
}

// The rows must have keys 0 to 6 in order, with exactly these names. Row 0 is the root, and every
// later row's parent must be the root's name.
void TestSchema::fixedMailFolders() {
    QSqlQuery q(Db::database(m_db->connectionName()));
    QVERIFY(q.exec(QStringLiteral("SELECT AA, FLDRNAME, PARENTFLDR FROM MAILFOLDERS ORDER BY AA")));
    const QStringList names{QStringLiteral("Local folders"), QStringLiteral("Inbox"), QStringLiteral("Sent"),
                            QStringLiteral("Drafts"),        QStringLiteral("Spam"),  QStringLiteral("Trash"),
                            QStringLiteral("Outgoing")};
    int aa = 0;
    while (q.next()) {
        QCOMPARE(q.value(0).toInt(), aa);
        // names.value() returns an empty string past the end, so an eighth row fails this compare
        // instead of reading out of range.
        QCOMPARE(q.value(1).toString(), names.value(aa));
        if (aa > 0)
            QCOMPARE(q.value(2).toString(), QStringLiteral("Local folders"));
        ++aa;
    }
    // This catches a table with fewer than seven rows, including an empty one, where the loop
    // never runs.
    QCOMPARE(aa, names.size());
}

// A key of 7 shows that the folder key generator continues right after the fixed rows 0 to 6.
void TestSchema::folderKeysStartAfterTheFixedRows() {
    // A fresh file of its own: this inserts.
    TestDb db;
    const QVariant key = Db::insertReturning(
        db.connectionName(),
        QStringLiteral("INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES (:N, :P) RETURNING AA"),
        {{QStringLiteral("N"), QStringLiteral("Λογαριασμοί")}, {QStringLiteral("P"), QStringLiteral("Inbox")}});
    QCOMPARE(key.toInt(), 7);
}

void TestSchema::lookupIndexes_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    const QStringList phones = QStringLiteral("TIL1_WORK TIL2_WORK TIL1_HOME TIL2_HOME KINITO1_WORK KINITO2_WORK "
                                              "KINITO1_HOME KINITO2_HOME FAX_WORK FAX_HOME")
                                   .split(QLatin1Char(' '));
    // Each of the ten phone columns gets its own data row, for example "EPAFES.FAX_HOME".
    for (const QString &p : phones)
        QTest::addRow("EPAFES.%s", qPrintable(p)) << QStringLiteral("EPAFES") << p;
    QTest::newRow("EMAILS.FOLDER") << QStringLiteral("EMAILS") << QStringLiteral("FOLDER");
    QTest::newRow("EMAILS.UIDL") << QStringLiteral("EMAILS") << QStringLiteral("UIDL");
    QTest::newRow("RANDEVU.CRETIME") << QStringLiteral("RANDEVU") << QStringLiteral("CRETIME");
    QTest::newRow("FILES.CONTCODE") << QStringLiteral("FILES") << QStringLiteral("CONTCODE");
    QTest::newRow("KATS.CONTCODE") << QStringLiteral("KATS") << QStringLiteral("CONTCODE");
    QTest::newRow("INCOMING.IMEROM") << QStringLiteral("INCOMING") << QStringLiteral("IMEROM");
    QTest::newRow("ATTACHMENTS.MSGAA") << QStringLiteral("ATTACHMENTS") << QStringLiteral("MSGAA");
}

void TestSchema::lookupIndexes() {
    QFETCH(QString, table);
    QFETCH(QString, name);
    // Only segments at position 0 are counted, so the check passes only for an index whose first
    // column is this one. A column that comes second in a compound index does not count.
    const QVariant count =
        Db::scalar(m_db->connectionName(),
                   QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                                  "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = :T "
                                  "AND S.RDB$FIELD_NAME = :C AND S.RDB$FIELD_POSITION = 0"),
                   {{QStringLiteral("T"), table}, {QStringLiteral("C"), name}});
    QVERIFY2(count.toInt() > 0, "no index leads with this column");
}

void TestSchema::passwordColumnsHoldTheProtectedForm() {
    TestDb db;
    // The longest password the accounts dialog takes, in letters that need two bytes each.
    const QString password = QString(100, QChar(0x0416));
    QString stored;
    // The protected form of the password, not the plain text, is what gets inserted.
    QVERIFY(Secrets::protect(password, &stored));
    QVERIFY(Secrets::isProtected(stored));
    // The same :P value is bound to both password columns.
    Db::exec(
        db.connectionName(),
        QStringLiteral("INSERT INTO MAIL_ACC_DET (AA, EMAIL, POP3_PASSWRD, SMTP_PASSWRD) VALUES (1, 'a@b', :P, :P)"),
        {{QStringLiteral("P"), stored}});
    QSqlQuery q(Db::database(db.connectionName()));
    QVERIFY(q.exec(QStringLiteral("SELECT POP3_PASSWRD, SMTP_PASSWRD FROM MAIL_ACC_DET WHERE AA = 1")));
    QVERIFY(q.next());
    // Each column must unprotect back to the 100-letter password. This fails if the stored form
    // was cut short or changed.
    for (int column : {0, 1}) {
        QString plain;
        QVERIFY(Secrets::unprotect(q.value(column).toString(), &plain));
        QCOMPARE(plain, password);
    }
}

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
