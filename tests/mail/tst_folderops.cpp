// Mail folder names and the folder commands on a real database file: the name rules, create and rename with
// what follows a rename, the move under the Trash, the permanent delete of a whole sub-tree, the move of
// messages with the Outgoing refusal, the grouped unread counts, and every command all or nothing.

#include "mail/folderops.h"
#include "mail/mailfolders.h"
#include "mail/mailtables.h"

#include "data/database.h"
#include "data/dataset.h"
#include "mailsamples.h"
#include "testdb.h"

#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(MailFolders::NameFault)

namespace {

using MailFolders::NameFault;
using MailSamples::addFolder;
using MailSamples::failOnFolderName;
using MailSamples::folderOf;

qint64 addMessage(const QString &c, const QString &folder, const QString &uidl = QString(), bool read = false) {
    return MailSamples::addMessage(c, {.folder = folder, .read = read, .uidl = uidl});
}

QString parentOf(const QString &c, const QString &name) {
    return Db::scalar(c, "SELECT PARENTFLDR FROM MAILFOLDERS WHERE FLDRNAME = :N", {{"N", name}}).toString();
}

bool folderExists(const QString &c, const QString &name) {
    return Db::scalar(c, "SELECT COUNT(*) FROM MAILFOLDERS WHERE FLDRNAME = :N", {{"N", name}}).toInt() == 1;
}

bool blanked(const QString &c, qint64 msgaa) {
    return Db::scalar(c, "SELECT COUNT(*) FROM EMAILS WHERE MSGAA = :K AND MSGID IS NULL", {{"K", msgaa}}).toInt() == 1;
}

int attachmentsOf(const QString &c, qint64 msgaa) {
    return Db::scalar(c, "SELECT COUNT(*) FROM ATTACHMENTS WHERE MSGAA = :K", {{"K", msgaa}}).toInt();
}

} // namespace

class TestFolderOps : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QString c() const { return m_db->connectionName(); }

private slots:
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void captionsAndNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no-count") << "Work" << 0 << "Work";
        QTest::newRow("count") << "Work" << 3 << "Work (3)";
        QTest::newRow("greek") << "Εργασία" << 12 << "Εργασία (12)";
    }
    void captionsAndNames() {
        QFETCH(QString, name);
        QFETCH(int, unread);
        QFETCH(QString, caption);
        QCOMPARE(MailFolders::captionFor(name, unread), caption);
        QCOMPARE(MailFolders::folderNameOf(caption), name);
    }

    void namesCompareOnAsciiLettersOnly_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("ascii-case") << "inBOX" << "INBOX" << true;
        QTest::newRow("greek-case") << "Εισερχόμενα" << "ΕΙΣΕΡΧΌΜΕΝΑ" << false;
        QTest::newRow("cyrillic-case") << "входящие" << "ВХОДЯЩИЕ" << false;
        QTest::newRow("greek-exact") << "Εργασία" << "Εργασία" << true;
        QTest::newRow("longer") << "Work" << "Work 2" << false;
    }
    void namesCompareOnAsciiLettersOnly() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(MailFolders::sameName(a, b), same);
    }

    void nameRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("own");
        QTest::addColumn<NameFault>("fault");
        QTest::newRow("empty") << "" << QString() << NameFault::Empty;
        QTest::newRow("blanks") << "   " << QString() << NameFault::Empty;
        QTest::newRow("in-use-other-case") << "work" << QString() << NameFault::InUse;
        QTest::newRow("fixed-name") << "TRASH" << QString() << NameFault::InUse;
        QTest::newRow("holds-count") << "Bills (2023)" << QString() << NameFault::HoldsCount;
        QTest::newRow("bracket-alone-is-fine") << "Bills(2023)" << QString() << NameFault::None;
        QTest::newRow("own-case-change") << "WORK" << "Work" << NameFault::None;
        QTest::newRow("greek-other-case-is-another-name") << "ΕΡΓΑΣΊΑ" << QString() << NameFault::None;
        QTest::newRow("new") << "Holidays" << QString() << NameFault::None;
    }
    void nameRules() {
        QFETCH(QString, name);
        QFETCH(QString, own);
        QFETCH(NameFault, fault);
        const QStringList inUse{"Local folders", "Inbox", "Trash", "Work", "Εργασία"};
        QCOMPARE(MailFolders::nameFault(name, inUse, own), fault);
        QCOMPARE(MailFolders::faultText(fault).isEmpty(), fault == NameFault::None);
    }

    void createFolderUnderItsParent() {
        const qint64 aa = FolderOps::createFolder(c(), "Work", "Inbox");
        QVERIFY(aa > 6);
        QCOMPARE(parentOf(c(), "Work"), QStringLiteral("Inbox"));
        const QList<FolderOps::FolderRow> rows = FolderOps::readFolders(c());
        QCOMPARE(rows.last().aa, aa);
        QCOMPARE(rows.first().name, QStringLiteral("Local folders"));
    }

    void createRefusesFaultyNamesAndStoresNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::newRow("empty") << "" << "Inbox";
        QTest::newRow("in-use") << "inbox" << "Inbox";
        QTest::newRow("holds-count") << "A (1)" << "Inbox";
        QTest::newRow("no-such-parent") << "A" << "Nowhere";
    }
    void createRefusesFaultyNamesAndStoresNothing() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QVERIFY_THROWS_EXCEPTION(FolderOps::FolderRefused, FolderOps::createFolder(c(), name, parent));
        QCOMPARE(Db::scalar(c(), "SELECT COUNT(*) FROM MAILFOLDERS").toInt(), 7);
    }

    void renameCarriesSubfoldersAndMessages() {
        addFolder(c(), "Work", "Inbox");
        addFolder(c(), "Projects", "Work");
        const qint64 inWork = addMessage(c(), "Work");
        const qint64 inInbox = addMessage(c(), "Inbox");

        FolderOps::renameFolder(c(), "Work", "Job");

        QVERIFY(!folderExists(c(), "Work"));
        QCOMPARE(parentOf(c(), "Job"), QStringLiteral("Inbox"));
        QCOMPARE(parentOf(c(), "Projects"), QStringLiteral("Job"));
        QCOMPARE(folderOf(c(), inWork).toString(), QStringLiteral("Job"));
        QCOMPARE(folderOf(c(), inInbox).toString(), QStringLiteral("Inbox"));
        // A change of letter case alone is the folder's own name.
        FolderOps::renameFolder(c(), "Job", "JOB");
        QCOMPARE(folderOf(c(), inWork).toString(), QStringLiteral("JOB"));
    }

    void renameRefusals_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("to-a-name-in-use") << "Work" << "SPAM";
        QTest::newRow("to-empty") << "Work" << " ";
        QTest::newRow("fixed-folder") << "Inbox" << "Received";
        QTest::newRow("root") << "Local folders" << "Everything";
        QTest::newRow("missing") << "Nothing" << "Something";
    }
    void renameRefusals() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        addFolder(c(), "Work", "Inbox");
        const qint64 inWork = addMessage(c(), "Work");
        QVERIFY_THROWS_EXCEPTION(FolderOps::FolderRefused, FolderOps::renameFolder(c(), from, to));
        QVERIFY(folderExists(c(), "Work"));
        QCOMPARE(folderOf(c(), inWork).toString(), QStringLiteral("Work"));
    }

    void failedRenameChangesNothing() {
        addFolder(c(), "Work", "Inbox");
        addFolder(c(), "Projects", "Work");
        const qint64 inWork = addMessage(c(), "Work");
        // The folder's row is renamed, then the sub-folder's update fails.
        failOnFolderName(c(), "Projects");

        QVERIFY_THROWS_EXCEPTION(DbError, FolderOps::renameFolder(c(), "Work", "Job"));

        QVERIFY(folderExists(c(), "Work"));
        QVERIFY(!folderExists(c(), "Job"));
        QCOMPARE(parentOf(c(), "Projects"), QStringLiteral("Work"));
        QCOMPARE(folderOf(c(), inWork).toString(), QStringLiteral("Work"));
    }

    void moveToTrashKeepsSubtreeAndMessages() {
        addFolder(c(), "Work", "Inbox");
        addFolder(c(), "Projects", "Work");
        const qint64 inProjects = addMessage(c(), "Projects");

        FolderOps::moveFolderToTrash(c(), "Work");

        QCOMPARE(parentOf(c(), "Work"), QStringLiteral("Trash"));
        QCOMPARE(parentOf(c(), "Projects"), QStringLiteral("Work"));
        QCOMPARE(folderOf(c(), inProjects).toString(), QStringLiteral("Projects"));
        QVERIFY_THROWS_EXCEPTION(FolderOps::FolderRefused, FolderOps::moveFolderToTrash(c(), "Sent"));
    }

    void subtreeFollowsTheTreeBuild() {
        const QList<FolderOps::FolderRow> rows{{0, "Local folders", ""}, {1, "Inbox", "Local folders"},
                                               {7, "Work", "inbox"},     {8, "Projects", "WORK"},
                                               {9, "Orphan", "Gone"},    {10, "Deep", "Projects"},
                                               {11, "Other", "Inbox"}};
        QCOMPARE(FolderOps::subtree(rows, "Work"), (QStringList{"Work", "Projects", "Deep"}));
        QCOMPARE(FolderOps::subtree(rows, "Orphan"), QStringList{"Orphan"});
        QCOMPARE(FolderOps::subtree(rows, "Missing"), QStringList());
    }

    void permanentDeleteTakesTheWholeSubtree() {
        addFolder(c(), "Work", "Inbox");
        addFolder(c(), "Projects", "Work");
        addFolder(c(), "Old", "Projects");
        addFolder(c(), "Home", "Inbox");
        QList<qint64> inside;
        for (const char *folder : {"Work", "Projects", "Old"}) {
            inside << addMessage(c(), folder);
            MailTables::insertAttachment(c(), inside.last(), "a.pdf", "pdf", false);
            MailTables::insertAttachment(c(), inside.last(), "i.png", "png", true);
        }
        const qint64 atHome = addMessage(c(), "Home");
        MailTables::insertAttachment(c(), atHome, "keep.pdf", "pdf", false);

        QCOMPARE(FolderOps::deleteFolder(c(), "Work"), 3);

        for (const char *folder : {"Work", "Projects", "Old"})
            QVERIFY2(!folderExists(c(), folder), folder);
        for (qint64 key : inside) {
            QVERIFY(blanked(c(), key));
            QVERIFY(folderOf(c(), key).isNull());
            QCOMPARE(attachmentsOf(c(), key), 0);
        }
        QVERIFY(folderExists(c(), "Home"));
        QVERIFY(!blanked(c(), atHome));
        QCOMPARE(attachmentsOf(c(), atHome), 1);
    }

    void failedDeleteChangesNothing() {
        addFolder(c(), "Work", "Inbox");
        addFolder(c(), "Projects", "Work");
        const qint64 inWork = addMessage(c(), "Work");
        MailTables::insertAttachment(c(), inWork, "a.pdf", "pdf", false);
        failOnFolderName(c(), "Projects"); // Work's row and messages go first, then this one fails

        QVERIFY_THROWS_EXCEPTION(DbError, FolderOps::deleteFolder(c(), "Work"));

        QVERIFY(folderExists(c(), "Work"));
        QVERIFY(!blanked(c(), inWork));
        QCOMPARE(attachmentsOf(c(), inWork), 1);
    }

    void moveMessagesIntoAFolder() {
        addFolder(c(), "Work", "Inbox");
        const qint64 a = addMessage(c(), "Inbox", "u1");
        const qint64 b = addMessage(c(), "Inbox", "u2");
        const qint64 other = addMessage(c(), "Inbox", "u3");
        QCOMPARE(FolderOps::moveMessages(c(), {a, b}, "Work"), 2);
        QCOMPARE(folderOf(c(), a).toString(), QStringLiteral("Work"));
        QCOMPARE(folderOf(c(), b).toString(), QStringLiteral("Work"));
        QCOMPARE(folderOf(c(), other).toString(), QStringLiteral("Inbox"));
    }

    void receivedMessagesNeverGoToOutgoing() {
        const qint64 draft = addMessage(c(), "Drafts");
        const qint64 received = addMessage(c(), "Inbox", "UID 17");
        QVERIFY_THROWS_EXCEPTION(FolderOps::FolderRefused, FolderOps::moveMessages(c(), {draft, received}, "Outgoing"));
        QCOMPARE(folderOf(c(), draft).toString(), QStringLiteral("Drafts"));
        QCOMPARE(folderOf(c(), received).toString(), QStringLiteral("Inbox"));
        // A written message may go there: it is the user's own.
        QCOMPARE(FolderOps::moveMessages(c(), {draft}, "outgoing"), 1);
        QCOMPARE(FolderOps::moveMessages(c(), {received}, "Drafts"), 1);
    }

    void unreadCountsInOneGroupedStatement() {
        addFolder(c(), "Work", "Inbox");
        for (int i = 0; i < 3; ++i)
            addMessage(c(), "Work");
        addMessage(c(), "Work", QString(), true);
        addMessage(c(), "Inbox");
        const qint64 gone = addMessage(c(), "Trash");
        MailTables::blankMessages(c(), {gone}, MailTables::Folder::Keep);
        const QHash<QString, int> counts = FolderOps::unreadCounts(c());
        QCOMPARE(counts.value("Work"), 3);
        QCOMPARE(counts.value("Inbox"), 1);
        QVERIFY(!counts.contains("Trash"));
        QVERIFY(!counts.contains("work")); // the stored name, exactly
    }

    // The counts come from rows the database keeps beside the messages: every way a message changes keeps them
    // equal to a count over the messages themselves.
    void countsFollowEveryChange_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("read") << "UPDATE EMAILS SET ISREAD = '1' WHERE SUBJECT = 'a'";
        QTest::newRow("unread-again") << "UPDATE EMAILS SET ISREAD = '0' WHERE SUBJECT = 'r'";
        QTest::newRow("moved") << "UPDATE EMAILS SET FOLDER = 'Spam' WHERE SUBJECT IN ('a', 'r')";
        QTest::newRow("other-column") << "UPDATE EMAILS SET SUBJECT = 'z' WHERE SUBJECT = 'a'";
        QTest::newRow("deleted") << "DELETE FROM EMAILS WHERE SUBJECT = 'b'";
        QTest::newRow("blanked") << "blank";
        QTest::newRow("folder-renamed") << "rename";
        QTest::newRow("folder-deleted") << "delete";
    }
    void countsFollowEveryChange() {
        QFETCH(QString, change);
        addFolder(c(), "Work", "Inbox");
        const qint64 a = MailSamples::addMessage(c(), {.folder = "Work", .subject = "a"});
        MailSamples::addMessage(c(), {.folder = "Work", .subject = "b"});
        MailSamples::addMessage(c(), {.folder = "Inbox", .subject = "r", .read = true});
        MailSamples::addMessage(c(), {.folder = "Inbox", .subject = "c"});
        if (change == "blank")
            MailTables::blankMessages(c(), {a}, MailTables::Folder::Keep);
        else if (change == "rename")
            FolderOps::renameFolder(c(), "Work", "Projects");
        else if (change == "delete")
            (void)FolderOps::deleteFolder(c(), "Work");
        else
            Db::exec(c(), change);
        QHash<QString, int> direct;
        Dataset rows("DirectCounts", c());
        rows.setSql("SELECT FOLDER, COUNT(*) FROM EMAILS WHERE ISREAD = '0' AND FOLDER IS NOT NULL GROUP BY FOLDER");
        rows.open();
        for (int row = 0; row < rows.recordCount(); ++row)
            direct.insert(rows.valueAt(row, 0).toString(), rows.valueAt(row, 1).toInt());
        rows.close();
        QCOMPARE(FolderOps::unreadCounts(c()), direct);
    }
};

QTEST_GUILESS_MAIN(TestFolderOps)
#include "tst_folderops.moc"
