// The accounts record and the accounts dialog's writes on a real database file: passwords at rest, the
// default mark, and each command stored all or nothing (a test-only trigger makes one statement fail).

#include "mail/accountstore.h"

#include "accountsamples.h"
#include "data/database.h"
#include "data/dataset.h"
#include "mail/mailtables.h"
#include "platform/secrets.h"
#include "testdb.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// The account row is left-joined with its details, so a missing details row yields null detail
// columns instead of no row. The whole map is compared before and after a failed command.
QVariantMap detailsRow(const QString &connection, qint64 aa) {
    return queryRow(
        connection,
        QStringLiteral("SELECT * FROM MAILACCOUNTS A LEFT JOIN MAIL_ACC_DET D ON D.AA = A.AA WHERE A.AA = :AA"),
        {{QStringLiteral("AA"), aa}});
}

// Reads the raw column without going through AccountStore, so the form the password has at rest is
// what gets checked. The column name is spliced into the SQL text.
QString storedPassword(const QString &connection, qint64 aa, const char *column) {
    return Db::scalar(connection,
                      QStringLiteral("SELECT %1 FROM MAIL_ACC_DET WHERE AA = :AA").arg(QLatin1String(column)),
                      {{QStringLiteral("AA"), aa}})
        .toString();
}

// Returns every key marked as default, in ascending order. Returning a list rather than a single
// key makes a second mark show up as a failure.
QList<qint64> defaults(const QString &connection) {
    Dataset d(QStringLiteral("probe"), connection);
    d.setSql(QStringLiteral("SELECT AA FROM MAILACCOUNTS WHERE DEFLT = '1' ORDER BY AA"));
    d.open();
    QList<qint64> out;
    for (int r = 0; r < d.recordCount(); ++r)
        out << d.valueAt(r, 0).toLongLong();
    return out;
}

// A complete account with every option and text set, so that a lost column shows.
MailAccount filledIn(qint64 aa, const QString &name) {
    MailAccount a = completeAccount(name, aa);
    // Non-Latin text in the name and in the POP3 password checks that such text survives the save,
    // the protection and the read.
    a.fullName = QStringLiteral("Μαρία Π.");
    a.org = QStringLiteral("Org");
    a.replyTo = QStringLiteral("reply@example.org");
    a.senderField = QStringLiteral("FULLNAME");
    a.pop3Port = QStringLiteral("995");
    a.pop3User = name;
    a.pop3Password = QStringLiteral("pop-σειρά-1");
    a.pop3Ssl = true;
    a.smtpPort = QStringLiteral("465");
    a.smtpUser = name;
    a.smtpPassword = QStringLiteral("smtp-2");
    a.smtpSsl = true;
    a.startupCheck = true;
    a.delAfterTrashDel = true;
    a.delAfterDays = 14;
    return a;
}

} // namespace

class TestAccountStore : public QObject {
    Q_OBJECT

private slots:
    // Each test function and each data row gets a fresh database, so the exception and trigger
    // that failOn creates exist at most once.
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void newAccountStartsWithEmptyPortsAndNoMark();
    void savedAccountReadsBackAsSaved();
    void passwordsAreStoredProtected();
    void plainPasswordIsProtectedOnItsFirstRead();
    void unreadablePasswordReadsEmptyAndMarked_data();
    void unreadablePasswordReadsEmptyAndMarked();
    void accountsReadInAscendingKeyOnAnyConnection();
    void deletingPassesTheDefault_data();
    void deletingPassesTheDefault();
    void makeDefaultLeavesExactlyOneMark();
    void makeDefaultOfAnUnknownAccountChangesNothing();
    void eachCommandStoresAllOrNothing_data();
    void eachCommandStoresAllOrNothing();
    void portNumbers_data();
    void portNumbers();

private:
    QString c() const { return m_db->connectionName(); }
    void failOn(const QString &table, const QString &event, const QString &condition);
    std::unique_ptr<TestDb> m_db;
};

// A test-only trigger: that kind of statement on that table fails for the rows that meet the condition.
void TestAccountStore::failOn(const QString &table, const QString &event, const QString &condition) {
    // The condition goes into the trigger's IF as raw SQL. For example, NEW.DEFLT = '1' fails only
    // the updates that set the mark.
    Db::exec(c(), QStringLiteral("CREATE EXCEPTION TEST_FAILURE 'test failure'"));
    Db::exec(c(), QStringLiteral("CREATE TRIGGER TEST_FAIL FOR %1 BEFORE %2 AS BEGIN IF (%3) THEN EXCEPTION "
                                 "TEST_FAILURE; END")
                      .arg(table, event, condition));
}

void TestAccountStore::newAccountStartsWithEmptyPortsAndNoMark() {
    // A new account has a null DEFLT, not '0', the type POP3, the sender ACCOUNT_NAME and empty
    // port texts.
    const qint64 aa = AccountStore::create(c(), QStringLiteral("Home"));
    const QVariantMap row = detailsRow(c(), aa);
    QCOMPARE(row.value(QStringLiteral("ACCOUNT_NAME")).toString(), QStringLiteral("Home"));
    QCOMPARE(row.value(QStringLiteral("TYPE")).toString(), QStringLiteral("POP3"));
    QVERIFY(row.value(QStringLiteral("DEFLT")).isNull());
    QCOMPARE(row.value(QStringLiteral("SENDER_FIELD")).toString(), QStringLiteral("ACCOUNT_NAME"));
    QCOMPARE(row.value(QStringLiteral("POP3PORT")).toString(), QString());
    QCOMPARE(row.value(QStringLiteral("SMTPPORT")).toString(), QString());

    // An empty name makes an account all the same.
    const qint64 unnamed = AccountStore::create(c(), QString());
    QVERIFY(unnamed > aa);
    QCOMPARE(AccountStore::count(c()), 2);
}

void TestAccountStore::savedAccountReadsBackAsSaved() {
    const qint64 aa = AccountStore::create(c(), QStringLiteral("Home"));
    MailAccount saved = filledIn(aa, QStringLiteral("Work"));
    AccountStore::save(c(), saved);

    const std::optional<MailAccount> read = AccountStore::read(c(), aa);
    QVERIFY(read);
    QCOMPARE(read->accountName, QStringLiteral("Work"));
    QCOMPARE(read->type, QStringLiteral("POP3"));
    QCOMPARE(read->fullName, saved.fullName);
    QCOMPARE(read->senderField, saved.senderField);
    QCOMPARE(read->pop3Port, QStringLiteral("995"));
    QCOMPARE(read->pop3PortNumber(), 995);
    QCOMPARE(read->pop3Password, saved.pop3Password);
    QCOMPARE(read->smtpPassword, saved.smtpPassword);
    QVERIFY(read->pop3Ssl && read->smtpSsl && read->startupCheck && read->delAfterTrashDel);
    QVERIFY(!read->startupSend && !read->delAfterRetrieve);
    QCOMPARE(read->delAfterDays, 14);
    // The account text is the name followed by the email in angle brackets.
    QCOMPARE(read->accountText(), QStringLiteral("Work <Work@example.org>"));

    // The option flags are the texts '1' and '0'.
    const QVariantMap row = detailsRow(c(), aa);
    QCOMPARE(row.value(QStringLiteral("POP3_SSL")).toString(), QStringLiteral("1"));
    QCOMPARE(row.value(QStringLiteral("STARTUP_SEND")).toString(), QStringLiteral("0"));

    // An unknown key reads as an empty optional.
    QVERIFY(!AccountStore::read(c(), aa + 100));
}

void TestAccountStore::passwordsAreStoredProtected() {
    const qint64 aa = AccountStore::create(c(), QStringLiteral("Home"));
    MailAccount a = filledIn(aa, QStringLiteral("Home"));
    a.smtpPassword.clear();
    AccountStore::save(c(), a);

    const QString pop3 = storedPassword(c(), aa, "POP3_PASSWRD");
    QVERIFY2(Secrets::isProtected(pop3), qPrintable(pop3));
    // The protected text must not contain the plain password. Unprotecting it gives back exactly
    // the password that was saved.
    QVERIFY(!pop3.contains(a.pop3Password));
    QString plain;
    QVERIFY(Secrets::unprotect(pop3, &plain));
    QCOMPARE(plain, a.pop3Password);
    // An empty password stays empty (no authentication), not a protected empty text.
    QCOMPARE(storedPassword(c(), aa, "SMTP_PASSWRD"), QString());
    QCOMPARE(AccountStore::read(c(), aa)->smtpPassword, QString());
}

void TestAccountStore::plainPasswordIsProtectedOnItsFirstRead() {
    const qint64 aa = AccountStore::create(c(), QStringLiteral("Old"));
    // The raw update writes plain passwords into both columns of the only account.
    Db::exec(c(), QStringLiteral("UPDATE MAIL_ACC_DET SET POP3_PASSWRD = 'plain-pop', SMTP_PASSWRD = 'plain-smtp'"));

    // The first read returns the plain values and rewrites both columns in protected form. A
    // second read returns the same passwords from the protected columns.
    const MailAccount first = AccountStore::readAll(c()).value(0);
    QCOMPARE(first.pop3Password, QStringLiteral("plain-pop"));
    QCOMPARE(first.smtpPassword, QStringLiteral("plain-smtp"));
    QVERIFY(!first.pop3PasswordUnreadable);
    for (const char *column : {"POP3_PASSWRD", "SMTP_PASSWRD"}) {
        const QString stored = storedPassword(c(), aa, column);
        QVERIFY2(Secrets::isProtected(stored), column);
    }
    const MailAccount again = AccountStore::read(c(), aa).value();
    QCOMPARE(again.pop3Password, QStringLiteral("plain-pop"));
    QCOMPARE(again.smtpPassword, QStringLiteral("plain-smtp"));
}

void TestAccountStore::unreadablePasswordReadsEmptyAndMarked_data() {
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("damaged-text") << false;
    QTest::newRow("another-users-key") << true;
}

void TestAccountStore::unreadablePasswordReadsEmptyAndMarked() {
    QFETCH(bool, otherKey);
    const qint64 aa = AccountStore::create(c(), QStringLiteral("Home"));
    AccountStore::save(c(), filledIn(aa, QStringLiteral("Home")));
    if (otherKey) {
        // Removing the key file leaves both stored passwords unreadable. The damaged-text row
        // affects only the POP3 password.
        QVERIFY(QFile::remove(Secrets::keyFilePath()));
    } else {
        QString damaged = storedPassword(c(), aa, "POP3_PASSWRD");
        // Swaps the third character from the end between A and B, so the text always changes
        // whatever that character was.
        damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == QLatin1Char('A') ? 'B' : 'A';
        Db::exec(c(), QStringLiteral("UPDATE MAIL_ACC_DET SET POP3_PASSWRD = :P"), {{QStringLiteral("P"), damaged}});
    }
    const QString before = storedPassword(c(), aa, "POP3_PASSWRD");

    const MailAccount read = AccountStore::read(c(), aa).value();
    QCOMPARE(read.pop3Password, QString());
    QVERIFY(read.pop3PasswordUnreadable);
    QCOMPARE(read.smtpPasswordUnreadable, otherKey);
    // An unreadable password reads as empty and marked unreadable, and the read leaves the stored
    // column untouched.
    QCOMPARE(storedPassword(c(), aa, "POP3_PASSWRD"), before);
}

void TestAccountStore::accountsReadInAscendingKeyOnAnyConnection() {
    // The names sort the other way round from the keys, so the order checked below is by key and
    // not by name.
    const qint64 first = AccountStore::create(c(), QStringLiteral("B first"));
    const qint64 second = AccountStore::create(c(), QStringLiteral("A second"));
    AccountStore::save(c(), filledIn(second, QStringLiteral("A second")));
    // An account whose details row is missing still reads, with empty details.
    Db::exec(c(), QStringLiteral("DELETE FROM MAIL_ACC_DET WHERE AA = :AA"), {{QStringLiteral("AA"), first}});

    // The read goes through a second connection to the same file, which shows that AccountStore
    // does not depend on the connection that wrote the data.
    DbConnection threadOwn = m_db->openAnother();
    const QList<MailAccount> accounts = AccountStore::readAll(threadOwn.name());
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).aa, first);
    QCOMPARE(accounts.at(0).email, QString());
    QCOMPARE(accounts.at(1).aa, second);
    QCOMPARE(accounts.at(1).pop3Password, QStringLiteral("pop-σειρά-1"));

    // Saving the account without details gives it its details row back.
    AccountStore::save(c(), filledIn(first, QStringLiteral("B first")));
    QCOMPARE(AccountStore::read(threadOwn.name(), first)->email, QStringLiteral("B first@example.org"));
}

void TestAccountStore::deletingPassesTheDefault_data() {
    QTest::addColumn<int>("defaultIndex"); // of the three accounts; -1 none
    QTest::addColumn<int>("deletedIndex");
    QTest::addColumn<int>("expectedDefault"); // index; -1 none
    // The mark goes to the lowest key that remains: deleting the first account passes it to the
    // second, and deleting the middle or last passes it to the first.
    QTest::newRow("default-first-deleted") << 0 << 0 << 1;
    QTest::newRow("default-middle-deleted") << 1 << 1 << 0;
    QTest::newRow("default-last-deleted") << 2 << 2 << 0;
    QTest::newRow("other-deleted-default-stays") << 2 << 0 << 2;
    QTest::newRow("no-default-none-made") << -1 << 0 << -1;
}

void TestAccountStore::deletingPassesTheDefault() {
    QFETCH(int, defaultIndex);
    QFETCH(int, deletedIndex);
    QFETCH(int, expectedDefault);
    QList<qint64> keys;
    for (const char *name : {"one", "two", "three"})
        keys << AccountStore::create(c(), QString::fromLatin1(name));
    if (defaultIndex >= 0)
        AccountStore::makeDefault(c(), keys.at(defaultIndex));
    // A message linked to the account being deleted, to check that deleting an account leaves its
    // messages in place.
    const qint64 message = MailTables::insertMessage(
        c(), {{QStringLiteral("ACC_AA"), keys.at(deletedIndex)}, {QStringLiteral("FOLDER"), QStringLiteral("Inbox")}});

    // remove reports 2 in every row of the data table.
    QCOMPARE(AccountStore::remove(c(), keys.at(deletedIndex)), 2);
    QVERIFY(!AccountStore::read(c(), keys.at(deletedIndex)));
    QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT COUNT(*) FROM MAIL_ACC_DET WHERE AA = :AA"),
                        {{QStringLiteral("AA"), keys.at(deletedIndex)}})
                 .toInt(),
             0);
    QCOMPARE(defaults(c()), expectedDefault < 0 ? QList<qint64>() : QList<qint64>{keys.at(expectedDefault)});
    // The account's messages stay.
    QCOMPARE(
        Db::scalar(c(), QStringLiteral("SELECT ACC_AA FROM EMAILS WHERE MSGAA = :K"), {{"K", message}}).toLongLong(),
        keys.at(deletedIndex));
}

void TestAccountStore::makeDefaultLeavesExactlyOneMark() {
    QList<qint64> keys;
    for (const char *name : {"one", "two", "three"})
        keys << AccountStore::create(c(), QString::fromLatin1(name));
    // A stored state with two marks (an older database) is mended by the next choice.
    Db::exec(c(), QStringLiteral("UPDATE MAILACCOUNTS SET DEFLT = '1' WHERE AA <> :AA"), {{"AA", keys.at(1)}});
    // Choosing the third account twice checks that repeating a choice keeps one mark. After each
    // choice the other two accounts hold '0', not null.
    for (const qint64 aa : {keys.at(1), keys.at(0), keys.at(2), keys.at(2)}) {
        AccountStore::makeDefault(c(), aa);
        QCOMPARE(defaults(c()), QList<qint64>{aa});
        QCOMPARE(Db::scalar(c(), QStringLiteral("SELECT COUNT(*) FROM MAILACCOUNTS WHERE DEFLT = '0'")).toInt(), 2);
    }
    QVERIFY(AccountStore::read(c(), keys.at(2))->isDefault);
    QVERIFY(!AccountStore::read(c(), keys.at(0))->isDefault);
}

void TestAccountStore::makeDefaultOfAnUnknownAccountChangesNothing() {
    const qint64 aa = AccountStore::create(c(), QStringLiteral("one"));
    AccountStore::makeDefault(c(), aa);
    // An unknown key throws DbError, and the existing mark survives, so clearing the other marks
    // does not stay stored on its own.
    QVERIFY_THROWS_EXCEPTION(DbError, AccountStore::makeDefault(c(), aa + 1));
    QCOMPARE(defaults(c()), QList<qint64>{aa});
}

void TestAccountStore::eachCommandStoresAllOrNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("condition");
    QTest::newRow("new-account-details-insert-fails") << "create"
                                                      << "MAIL_ACC_DET"
                                                      << "INSERT"
                                                      << "1 = 1";
    QTest::newRow("save-details-update-fails") << "save"
                                               << "MAIL_ACC_DET"
                                               << "UPDATE"
                                               << "1 = 1";
    QTest::newRow("delete-account-row-fails") << "remove"
                                              << "MAILACCOUNTS"
                                              << "DELETE"
                                              << "1 = 1";
    // Deleting the default first account updates the second one to pass it the mark. This row
    // fails that update, so the delete itself must be undone as well.
    QTest::newRow("delete-default-passing-fails") << "remove"
                                                  << "MAILACCOUNTS"
                                                  << "UPDATE"
                                                  << "1 = 1";
    // Only the update that sets the mark fails, so any clearing of the old mark that ran before it
    // must be rolled back.
    QTest::newRow("make-default-mark-fails") << "makeDefault"
                                             << "MAILACCOUNTS"
                                             << "UPDATE"
                                             << "NEW.DEFLT = '1'";
}

void TestAccountStore::eachCommandStoresAllOrNothing() {
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, condition);
    const qint64 first = AccountStore::create(c(), QStringLiteral("first"));
    const qint64 second = AccountStore::create(c(), QStringLiteral("second"));
    // The first account is filled in and marked as default, so a lost update to either row changes
    // the snapshots taken below.
    AccountStore::save(c(), filledIn(first, QStringLiteral("first")));
    AccountStore::makeDefault(c(), first);
    const QVariantMap firstBefore = detailsRow(c(), first);
    const QVariantMap secondBefore = detailsRow(c(), second);
    failOn(table, event, condition);

    // The command runs on a second connection, and the checks read through the same connection the
    // failure happened on.
    DbConnection main = m_db->openAnother();
    const QString m = main.name();
    if (command == QLatin1String("create")) {
        QVERIFY_THROWS_EXCEPTION(DbError, (void)AccountStore::create(m, QStringLiteral("third")));
    } else if (command == QLatin1String("save")) {
        MailAccount changed = filledIn(first, QStringLiteral("renamed"));
        changed.pop3Server = QStringLiteral("elsewhere.example.org");
        QVERIFY_THROWS_EXCEPTION(DbError, AccountStore::save(m, changed));
    } else if (command == QLatin1String("remove")) {
        QVERIFY_THROWS_EXCEPTION(DbError, AccountStore::remove(m, first));
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, AccountStore::makeDefault(m, second));
    }
    QCOMPARE(AccountStore::count(m), 2);
    QCOMPARE(detailsRow(m, first), firstBefore);
    QCOMPARE(detailsRow(m, second), secondBefore);
    // The connection is usable afterwards: nothing is left running on it.
    QVERIFY(!Db::inTransaction(m));
    QCOMPARE(AccountStore::readAll(m).size(), 2);
}

// Only ASCII digit strings within 0 to 65535 convert, and leading zeros are allowed. Anything else
// returns 0, which also covers the case of an out-of-range value.
void TestAccountStore::portNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("pop3") << "110" << 110;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("leading-zero") << "025" << 25;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("too-high") << "65536" << 0;
    QTest::newRow("far-too-high") << "99999999999" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign") << "+25" << 0;
    QTest::newRow("spaced") << " 25" << 0;
    QTest::newRow("letters") << "pop" << 0;
    QTest::newRow("arabic-indic-digits") << "\u0661\u0661\u0660" << 0;
}

void TestAccountStore::portNumbers() {
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(AccountStore::portNumber(text), port);
}

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
