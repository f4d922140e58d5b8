/*
 * Tests how the fixed mail folders are renamed when the language changes, on a test database.
 * namesOf reads one language's fixed-folder names from its language file. MailRows adds and reads
 * MAILFOLDERS and EMAILS rows through the fixture's connection. Each test calls
 * FolderRename::renameFixedFolders and then checks that folder names, PARENTFLDR links and each
 * message's FOLDER follow the new names. Fixed folder i is the row whose AA is i, and folder 0 is
 * the parent of the others. Other cases cover a user folder whose name collides with a fixed one,
 * a rename that fails and must undo itself, and a rename that has to wait while
 * MailPause::FolderUse is held.
 */
#include "app/folderrename.h"
#include "app/localization.h"
#include "data/database.h"
#include "platform/mailpause.h"

#include "testdb.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using FolderRename::Names;

namespace {

// If the language file cannot be read, every name comes back empty.
Names namesOf(const QString &code) {
    const auto texts = L10n::readLanguageFile(L10n::languageFile(code));
    Names names;
    for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
        names[i] = texts ? texts->value(L10n::FixedFolderKeys[i]) : QString();
    return names;
}

// The folders and messages of the test's database, on the fixture's connection.
class MailRows {
public:
    explicit MailRows(const QString &connection) : m_conn(connection) {}

    int addFolder(const QString &name, const QString &parent) {
        // Parents are named, not referenced by AA, so a child folder stores its parent's current
        // name. This is why renaming must rewrite PARENTFLDR.
        return Db::insertReturning(m_conn,
                                   "INSERT INTO MAILFOLDERS (FLDRNAME, PARENTFLDR) VALUES (:N, :P) RETURNING AA",
                                   {{"N", name}, {"P", parent}})
            .toInt();
    }
    int addMessage(const QString &folder) {
        // Each message stores its folder by name in FOLDER, with a fixed MSGID and subject.
        return Db::insertReturning(m_conn,
                                   "INSERT INTO EMAILS (MSGID, SUBJECT, ISREAD, FOLDER) VALUES ('<m@x>', 's', '0', :F) "
                                   "RETURNING MSGAA",
                                   {{"F", folder}})
            .toInt();
    }
    QString name(int aa) const {
        return Db::scalar(m_conn, "SELECT FLDRNAME FROM MAILFOLDERS WHERE AA = :AA", {{"AA", aa}}).toString();
    }
    QString parent(int aa) const {
        return Db::scalar(m_conn, "SELECT PARENTFLDR FROM MAILFOLDERS WHERE AA = :AA", {{"AA", aa}}).toString();
    }
    QString folderOf(int msgaa) const {
        return Db::scalar(m_conn, "SELECT FOLDER FROM EMAILS WHERE MSGAA = :K", {{"K", msgaa}}).toString();
    }
    // Reads rows 0 to FixedFolderCount-1 by AA, which are taken to be the fixed folders.
    Names fixedNames() const {
        Names names;
        for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
            names[i] = name(i);
        return names;
    }
    int folderCount() const { return Db::scalar(m_conn, "SELECT COUNT(*) FROM MAILFOLDERS").toInt(); }
    // Equals folderCount only when no two folder names match after UPPER, that is, ignoring case
    // for the letters UPPER changes.
    int distinctNameCount() const {
        return Db::scalar(m_conn, "SELECT COUNT(DISTINCT UPPER(FLDRNAME)) FROM MAILFOLDERS").toInt();
    }

private:
    QString m_conn;
};

// Joins the names, so that a failed QCOMPARE shows the whole set at once.
QString describe(const Names &names) {
    return QStringList(names.cbegin(), names.cend()).join(QStringLiteral(", "));
}

} // namespace

class TestFolderRename : public QObject {
    Q_OBJECT
private slots:
    void renamesFixedFoldersWithTheirContent_data();
    void renamesFixedFoldersWithTheirContent();
    void userFolderInTheWayKeepsItsMessages_data();
    void userFolderInTheWayKeepsItsMessages();
    void failedRenameChangesNothing();
    void waitsForAStoreUnderWay();
    void namesCompareAsTheTreeFindsThem_data();
    void namesCompareAsTheTreeFindsThem();
};

void TestFolderRename::renamesFixedFoldersWithTheirContent_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("english-to-greek") << "en"
                                      << "el";
    QTest::newRow("english-to-russian") << "en"
                                        << "ru";
    QTest::newRow("greek-to-russian") << "el"
                                      << "ru";
    QTest::newRow("russian-to-english") << "ru"
                                        << "en";
    QTest::newRow("same-language") << "el"
                                   << "el";
}

void TestFolderRename::renamesFixedFoldersWithTheirContent() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    TestDb db;
    MailRows rows(db.connectionName());
    const Names start = namesOf(from), target = namesOf(to);
    (void)FolderRename::renameFixedFolders(db.connectionName(), start);
    QCOMPARE(describe(rows.fixedNames()), describe(start));

    const int inboxMessage = rows.addMessage(start[1]);
    const int trashMessage = rows.addMessage(start[5]);
    const int underInbox = rows.addFolder(QStringLiteral("Work"), start[1]); // carries the old name as its parent
    const int workMessage = rows.addMessage(QStringLiteral("Work"));
    const int underRoot = rows.addFolder(QStringLiteral("Projects"), start[0]);

    const FolderRename::Result result = FolderRename::renameFixedFolders(db.connectionName(), target);

    QCOMPARE(describe(rows.fixedNames()), describe(target));
    // Every fixed folder except the root must hang under the root's new name.
    for (int i = 1; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(rows.parent(i), target[0]);
    QCOMPARE(rows.folderOf(inboxMessage), target[1]);
    QCOMPARE(rows.folderOf(trashMessage), target[5]);
    QCOMPARE(rows.parent(underInbox), target[1]);
    QCOMPARE(rows.name(underInbox), QStringLiteral("Work"));
    QCOMPARE(rows.folderOf(workMessage), QStringLiteral("Work"));
    QCOMPARE(rows.parent(underRoot), target[0]);
    QVERIFY(result.userFolders.isEmpty());
    QList<FolderRename::Renamed> expected;
    // Renaming to the same language reports nothing. Otherwise there is one Renamed entry per
    // fixed folder, in index order, with its old and new name.
    if (from != to)
        for (int i = 0; i < FolderRename::FixedFolderCount; ++i)
            expected.append({i, start[i], target[i]});
    QVERIFY(result.fixedFolders == expected);
}

void TestFolderRename::userFolderInTheWayKeepsItsMessages_data() {
    QTest::addColumn<QString>("start");    // the language the folders carry when the user makes the folder
    QTest::addColumn<QString>("nameFrom"); // the user folder is named after a fixed folder of this language
    QTest::addColumn<int>("nameOf");       // ... this fixed folder
    QTest::addColumn<bool>("upperCase");   // ... written in capitals
    QTest::addColumn<bool>("underInbox");  // the user folder hangs under the Inbox, else under the root
    QTest::addColumn<QStringList>("switches");

    QTest::newRow("greek-inbox-back-and-forth") << "en"
                                                << "el" << 1 << false << false << QStringList{"el", "en", "el", "en"};
    QTest::newRow("russian-trash-under-inbox") << "en"
                                               << "ru" << 5 << false << true << QStringList{"ru", "en", "ru"};
    QTest::newRow("greek-root-name") << "en"
                                     << "el" << 0 << false << true << QStringList{"el", "en"};
    QTest::newRow("english-sent-in-capitals") << "el"
                                              << "en" << 2 << true << false << QStringList{"en", "el", "en"};
    QTest::newRow("russian-outgoing-through-greek") << "en"
                                                    << "ru" << 6 << false << false << QStringList{"el", "ru", "en"};
}

void TestFolderRename::userFolderInTheWayKeepsItsMessages() {
    QFETCH(QString, start);
    QFETCH(QString, nameFrom);
    QFETCH(int, nameOf);
    QFETCH(bool, upperCase);
    QFETCH(bool, underInbox);
    QFETCH(QStringList, switches);
    TestDb db;
    MailRows rows(db.connectionName());
    (void)FolderRename::renameFixedFolders(db.connectionName(), namesOf(start));
    const Names at = rows.fixedNames();

    QString name = namesOf(nameFrom)[nameOf];
    if (upperCase)
        name = name.toUpper();
    const int user = rows.addFolder(name, underInbox ? at[1] : at[0]);
    const int child = rows.addFolder(QStringLiteral("Archive"), name);
    const QList<int> userMessages{rows.addMessage(name), rows.addMessage(name)};
    const int inboxMessage = rows.addMessage(at[1]);

    for (const QString &code : switches) {
        (void)FolderRename::renameFixedFolders(db.connectionName(), namesOf(code));
        const QString context = QStringLiteral("after %1").arg(code);
        const Names fixed = rows.fixedNames();
        QCOMPARE(describe(fixed), describe(namesOf(code)));
        const QString userName = rows.name(user);
        // A colliding user folder is only ever extended, never replaced, so its new name still
        // starts with the one it was given.
        QVERIFY2(userName.startsWith(name), qPrintable(context));
        for (const QString &f : fixed)
            QVERIFY2(!FolderRename::sameFolderName(userName, f), qPrintable(context + ": " + userName));
        for (int m : userMessages)
            QCOMPARE(rows.folderOf(m), userName);
        QCOMPARE(rows.parent(child), userName);
        QCOMPARE(rows.parent(user), underInbox ? fixed[1] : fixed[0]);
        QCOMPARE(rows.folderOf(inboxMessage), fixed[1]);
        // No two folders may share a name ignoring case.
        QCOMPARE(rows.distinctNameCount(), rows.folderCount());
    }
}

void TestFolderRename::failedRenameChangesNothing() {
    TestDb db;
    MailRows rows(db.connectionName());
    const Names english = namesOf("en"), greek = namesOf("el");
    const int inboxMessage = rows.addMessage(english[1]);
    const int trashMessage = rows.addMessage(english[5]);
    const int inTheWay = rows.addFolder(greek[1], english[0]);
    // The Trash comes late among the renames: the earlier ones must be undone.
    QVERIFY(!greek[5].contains(QLatin1Char('\'')));
    // This constraint makes moving messages into the Greek Trash fail, so the rename throws after
    // earlier steps have run.
    Db::exec(db.connectionName(),
             QStringLiteral("ALTER TABLE EMAILS ADD CONSTRAINT NO_GREEK_TRASH CHECK (FOLDER IS NULL OR FOLDER <> '%1')")
                 .arg(greek[5]));

    QVERIFY_THROWS_EXCEPTION(DbError, (void)FolderRename::renameFixedFolders(db.connectionName(), greek));

    QCOMPARE(describe(rows.fixedNames()), describe(english));
    QCOMPARE(rows.folderOf(inboxMessage), english[1]);
    QCOMPARE(rows.folderOf(trashMessage), english[5]);
    // The user folder that was in the way also gets its Greek name back.
    QCOMPARE(rows.name(inTheWay), greek[1]);
    for (int i = 1; i < FolderRename::FixedFolderCount; ++i)
        QCOMPARE(rows.parent(i), english[0]);
}

// A mail thread that took the Inbox's name just before a switch stores its message under that name; the
// rename must wait for the store, so that the message moves with the Inbox.
void TestFolderRename::waitsForAStoreUnderWay() {
    TestDb db;
    MailRows rows(db.connectionName());
    const QString path = db.path();
    const Names greek = namesOf("el");
    // Atomic, because the rename thread sets it while the main thread reads it.
    std::atomic<bool> renamed{false};
    QString failure;

    std::unique_ptr<QThread> rename;
    // Waits for the thread on every way out, including a failed QVERIFY, because the thread
    // captures locals by reference.
    const auto joined = qScopeGuard([&] {
        if (rename)
            rename->wait();
    });
    int message = 0;
    {
        // While this FolderUse is held, the rename must wait. It is released at the end of the
        // block.
        MailPause::FolderUse storing;
        const QString inbox = rows.fixedNames()[1];
        rename.reset(QThread::create([&] {
            try {
                // The rename thread opens its own connection to the same file instead of using the
                // fixture's.
                DbConnection own = DbConnection::unique(QStringLiteral("rename"), path);
                (void)FolderRename::renameFixedFolders(own.name(), greek);
            } catch (const DbError &e) {
                failure = e.message();
            }
            renamed = true;
        }));
        rename->start();
        // After 300 ms the rename must still be waiting.
        QTest::qWait(300);
        QVERIFY(!renamed);
        // The message is stored under the old Inbox name while the use is still held, so the
        // rename must then move it.
        message = rows.addMessage(inbox);
    }
    QVERIFY(rename->wait(30000));
    QCOMPARE(failure, QString());
    QCOMPARE(rows.folderOf(message), greek[1]);
}

void TestFolderRename::namesCompareAsTheTreeFindsThem_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("latin-letters-any-case") << "Inbox"
                                            << "iNBOX" << true;
    QTest::newRow("greek-letters-exact") << "Εισερχόμενα"
                                         << "ΕΙΣΕΡΧΌΜΕΝΑ" << false;
    QTest::newRow("cyrillic-letters-exact") << "Входящие"
                                            << "входящие" << false;
    QTest::newRow("blank-counts") << "Inbox"
                                  << "Inbox " << false;
    QTest::newRow("digits-exact") << "Inbox 2"
                                  << "Inbox 2" << true;
}

void TestFolderRename::namesCompareAsTheTreeFindsThem() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(FolderRename::sameFolderName(a, b), same);
    if (same)
        QCOMPARE(FolderRename::freeName(a, {b, a.toLower() + QStringLiteral(" 2"), QStringLiteral("x")}),
                 a + QStringLiteral(" 3"));
}

QTEST_GUILESS_MAIN(TestFolderRename)
#include "tst_folderrename.moc"
