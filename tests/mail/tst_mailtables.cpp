// The mail tables' contract on a real database file: the blanked state with and without its folder, the
// attachments that go with it, Message-ID '' apart from NULL, and the key an insert gives back.

#include "mail/mailtables.h"

#include "data/database.h"
#include "testdb.h"

#include <QTest>

#include <memory>

// Registers the enum with Qt's meta-type system so it can be a QTest data column and be read with
// QFETCH.
Q_DECLARE_METATYPE(MailTables::Folder)

namespace {

// Reads the whole EMAILS row for the key as a column-to-value map, so rows can be compared before
// and after as a whole.
QVariantMap message(const QString &connection, qint64 msgaa) {
    return queryRow(connection, QStringLiteral("SELECT * FROM EMAILS WHERE MSGAA = :K"),
                    {{QStringLiteral("K"), msgaa}});
}

int count(const QString &connection, const QString &sql, const QVariantMap &params = {}) {
    return Db::scalar(connection, sql, params).toInt();
}

// A received message with every column filled in.
QVariantMap received(const QString &folder, const QString &subject) {
    // Every column gets a non-null value, so after blanking a nulled column can be told from one
    // that was left alone. Account 3 is only a value stored in ACC_AA.
    return {{QStringLiteral("ACC_AA"), 3},
            {QStringLiteral("ACCOUNT"), QStringLiteral("Home <me@example.org>")},
            {QStringLiteral("UIDL"), QStringLiteral("UID-") + subject},
            {QStringLiteral("MSGID"), QStringLiteral("<%1@example.org>").arg(subject)},
            {QStringLiteral("INREPLYTO"), QStringLiteral("<earlier@example.org>")},
            {QStringLiteral("SENDER"), QStringLiteral("Γιώργος <g@example.org>")},
            {QStringLiteral("ORG"), QStringLiteral("Org")},
            {QStringLiteral("REPLYTO"), QStringLiteral("reply@example.org")},
            {QStringLiteral("TO_RCVRS"), QStringLiteral("a@example.org\r\nb@example.org")},
            {QStringLiteral("CC_RCVRS"), QStringLiteral("c@example.org")},
            {QStringLiteral("BCC_RCVRS"), QStringLiteral("d@example.org")},
            {QStringLiteral("SUBJECT"), subject},
            {QStringLiteral("IMEROM"), QDateTime(QDate(2024, 5, 6), QTime(7, 8))},
            {QStringLiteral("MSGTEXTPART"), QStringLiteral("text")},
            {QStringLiteral("MSGHTMLPART"), QStringLiteral("\uFEFF<p>html</p>")},
            {QStringLiteral("MSGSIZE"), 2.5},
            {QStringLiteral("ISREAD"), MailTables::textFlag(true)},
            {QStringLiteral("PRIORITY"), QStringLiteral("MP_normal")},
            {QStringLiteral("FOLDER"), folder},
            {QStringLiteral("DELETED_FROM_SRVR"), 0}};
}

} // namespace

// init gives each test function a fresh database and cleanup drops it, so rows never carry from
// one test to the next.
class TestMailTables : public QObject {
    Q_OBJECT

private slots:
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void blankingNullsExactlyTheBlankedColumns_data();
    void blankingNullsExactlyTheBlankedColumns();
    void missingMessageIdIsListedBlankedIsNot_data();
    void missingMessageIdIsListedBlankedIsNot();
    void insertGivesBackItsOwnRowsKey();
    void insertJoinsTheCallersTransaction();
    void insertRefusesUnknownColumns_data();
    void insertRefusesUnknownColumns();

private:
    QString c() const { return m_db->connectionName(); }
    std::unique_ptr<TestDb> m_db;
};

// Four cases: blanking by key or by whole folder, each with the folder column either kept or
// cleared.
void TestMailTables::blankingNullsExactlyTheBlankedColumns_data() {
    QTest::addColumn<bool>("byFolder");
    QTest::addColumn<MailTables::Folder>("folder");
    QTest::newRow("page-delete-in-trash") << false << MailTables::Folder::Keep;
    QTest::newRow("viewer-delete-in-trash") << false << MailTables::Folder::Clear;
    QTest::newRow("trash-emptied") << true << MailTables::Folder::Keep;
    QTest::newRow("folder-deleted-permanently") << true << MailTables::Folder::Clear;
}

void TestMailTables::blankingNullsExactlyTheBlankedColumns() {
    QFETCH(bool, byFolder);
    QFETCH(MailTables::Folder, folder);
    // The doomed message is the only one in the Trash, so blanking the Trash folder touches
    // exactly one row.
    const qint64 doomed = MailTables::insertMessage(c(), received(QStringLiteral("Trash"), QStringLiteral("doomed")));
    const qint64 kept = MailTables::insertMessage(c(), received(QStringLiteral("Inbox"), QStringLiteral("kept")));
    MailTables::insertAttachment(c(), doomed, QStringLiteral("a.pdf"), QByteArray("pdf"), false);
    // An inline file is added as well, to show that blanking removes inline and attached files
    // alike.
    MailTables::insertAttachment(c(), doomed, QStringLiteral("i.png"), QByteArray("png"), true);
    MailTables::insertAttachment(c(), kept, QStringLiteral("a.pdf"), QByteArray("other"), false);
    const QVariantMap before = message(c(), doomed);
    const QVariantMap keptBefore = message(c(), kept);

    // Both calls return the number of rows blanked, expected to be 1 here.
    const int blanked = byFolder ? MailTables::blankFolder(c(), QStringLiteral("Trash"), folder)
                                 : MailTables::blankMessages(c(), {doomed}, folder);
    QCOMPARE(blanked, 1);

    const QVariantMap after = message(c(), doomed);
    // With Folder::Clear the FOLDER column is nulled on top of the usual blanked set, and with
    // Keep it stays as it was.
    QStringList nulled = MailTables::blankedColumns();
    if (folder == MailTables::Folder::Clear)
        nulled << QStringLiteral("FOLDER");
    // The row has exactly the listed columns, so the loop below checks every column there is.
    QCOMPARE(after.size(), MailTables::messageColumns().size());
    // Nulled columns must be NULL, and every other column must be non-null and equal to its value
    // before blanking.
    for (const QString &column : MailTables::messageColumns()) {
        if (nulled.contains(column))
            QVERIFY2(after.value(column).isNull(), qPrintable(column));
        else
            QVERIFY2(!after.value(column).isNull() && after.value(column) == before.value(column), qPrintable(column));
    }
    // The message outside the Trash is compared whole and must be unchanged.
    QCOMPARE(message(c(), kept), keptBefore);
    // The doomed message loses both of its files, while the kept message keeps its own file of the
    // same name.
    QCOMPARE(count(c(), QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS WHERE MSGAA = :K"), {{"K", doomed}}), 0);
    QCOMPARE(count(c(), QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS WHERE MSGAA = :K"), {{"K", kept}}), 1);
}

void TestMailTables::missingMessageIdIsListedBlankedIsNot_data() {
    // Four ways to store no Message-ID: leave the column out, or give it as a null variant, a null
    // string or an empty string.
    QTest::addColumn<QVariant>("msgid");
    QTest::addColumn<bool>("given");
    QTest::newRow("no-column") << QVariant() << false;
    QTest::newRow("null-variant") << QVariant() << true;
    QTest::newRow("null-string") << QVariant(QString()) << true;
    QTest::newRow("empty-string") << QVariant(QStringLiteral("")) << true;
}

void TestMailTables::missingMessageIdIsListedBlankedIsNot() {
    QFETCH(QVariant, msgid);
    QFETCH(bool, given);
    QVariantMap columns = received(QStringLiteral("Inbox"), QStringLiteral("no-id"));
    columns.remove(QStringLiteral("MSGID"));
    // ISREAD is dropped too, so the test also checks that an insert without it stores "0".
    columns.remove(QStringLiteral("ISREAD"));
    if (given)
        columns.insert(QStringLiteral("MSGID"), msgid);
    const qint64 key = MailTables::insertMessage(c(), columns);

    const QVariantMap stored = message(c(), key);
    // In each case the stored MSGID is an empty string, not NULL. NULL stays reserved for blanked
    // rows.
    QVERIFY(!stored.value(QStringLiteral("MSGID")).isNull());
    QCOMPARE(stored.value(QStringLiteral("MSGID")).toString(), QString());
    QCOMPARE(stored.value(QStringLiteral("ISREAD")).toString(), QStringLiteral("0"));
    // listedCondition is appended to a WHERE clause, so it must be a complete SQL condition on its
    // own.
    const QString listed = QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Inbox' AND ") +
                           QLatin1String(MailTables::listedCondition);
    QCOMPARE(count(c(), listed), 1);

    // After blanking, MSGID becomes NULL and the same query no longer lists the row, going from 1
    // to 0.
    MailTables::blankMessages(c(), {key}, MailTables::Folder::Keep);
    QVERIFY(message(c(), key).value(QStringLiteral("MSGID")).isNull());
    QCOMPARE(count(c(), listed), 0);
}

void TestMailTables::insertGivesBackItsOwnRowsKey() {
    QList<qint64> keys;
    for (const char *subject : {"first", "second", "third"})
        keys << MailTables::insertMessage(c(), received(QStringLiteral("Inbox"), QString::fromLatin1(subject)));
    // Three inserts give three different keys, and each key reads back its own subject.
    QCOMPARE(QSet<qint64>(keys.cbegin(), keys.cend()).size(), 3);
    QCOMPARE(message(c(), keys.at(0)).value(QStringLiteral("SUBJECT")).toString(), QStringLiteral("first"));
    QCOMPARE(message(c(), keys.at(2)).value(QStringLiteral("SUBJECT")).toString(), QStringLiteral("third"));
    // Seen by another connection at once: the insert is committed.
    DbConnection other = m_db->openAnother();
    QCOMPARE(message(other.name(), keys.at(1)).value(QStringLiteral("SUBJECT")).toString(), QStringLiteral("second"));
}

// A message and its attachments stored by a caller in one transaction go together or not at all.
void TestMailTables::insertJoinsTheCallersTransaction() {
    {
        // With a caller's transaction open, the insert, the attachment and the blanking all run
        // inside it instead of committing on their own.
        Transaction running(c());
        const qint64 key = MailTables::insertMessage(c(), received(QStringLiteral("Inbox"), QStringLiteral("x")));
        MailTables::insertAttachment(c(), key, QStringLiteral("x.bin"), QByteArray(3, '\0'), false);
        MailTables::blankMessages(c(), {key}, MailTables::Folder::Keep);
        // Destroyed uncommitted: everything rolls back.
    }
    // The transaction went out of scope without a commit, so both tables are empty again.
    QCOMPARE(count(c(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")), 0);
    QCOMPARE(count(c(), QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS")), 0);
}

void TestMailTables::insertRefusesUnknownColumns_data() {
    QTest::addColumn<QString>("column");
    // MSGAA is the key the database gives, so a caller may not set it. An unknown name and a piece
    // of SQL text must be refused as well.
    QTest::newRow("key-is-the-databases") << QStringLiteral("MSGAA");
    QTest::newRow("no-such-column") << QStringLiteral("BOGUS");
    QTest::newRow("not-a-name") << QStringLiteral("SUBJECT) VALUES ('x'); --");
}

void TestMailTables::insertRefusesUnknownColumns() {
    QFETCH(QString, column);
    QVariantMap columns = received(QStringLiteral("Inbox"), QStringLiteral("bad"));
    columns.insert(column, 1);
    QVERIFY_THROWS_EXCEPTION(DbError, (void)MailTables::insertMessage(c(), columns));
    // The insert is refused as a whole: no row is stored.
    QCOMPARE(count(c(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")), 0);
}

QTEST_GUILESS_MAIN(TestMailTables)
#include "tst_mailtables.moc"
