// The e-mail page's commands without a window, on real database files: delete to the Trash and inside it with the
// server deletions it queues, the read state, the attached files' content, their writing for opening and saving,
// and the texts and states of the check and send commands.

#include "mail/accountstore.h"
#include "mail/mailpagecommands.h"
#include "mail/mailtables.h"

#include "mailsamples.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using MailSamples::addMessage;
using MailSamples::folderOf;
namespace Cmd = MailPageCommands;

namespace {

// Creates an account through AccountStore::create, then writes the DEL_AFTER_TRASH_DEL column as
// MailTables::textFlag(deletes) and returns the new account key. Accounts made with true are the
// ones the tests expect to get server-deletion lines; those made with false get none.
qint64 accountDeletingAfterTrash(const QString &c, const QString &name, bool deletes) {
    const qint64 aa = AccountStore::create(c, name);
    Db::exec(c, QStringLiteral("UPDATE MAIL_ACC_DET SET DEL_AFTER_TRASH_DEL = :F WHERE AA = :AA"),
             {{QStringLiteral("F"), MailTables::textFlag(deletes)}, {QStringLiteral("AA"), aa}});
    return aa;
}

// Adds a Trash message with the given UIDL, then sets its owning account and DELETED_FROM_SRVR in
// one update. The default of 0 leaves the message counted as still on its server; passing 1 marks
// it as already removed there. Returns the message key.
qint64 trashMessage(const QString &c, qint64 account, const QString &uidl, int deletedFromServer = 0) {
    const qint64 key = addMessage(c, {.folder = QStringLiteral("Trash"), .uidl = uidl});
    Db::exec(c, QStringLiteral("UPDATE EMAILS SET ACC_AA = :A, DELETED_FROM_SRVR = :D WHERE MSGAA = :K"),
             {{QStringLiteral("A"), account}, {QStringLiteral("D"), deletedFromServer}, {QStringLiteral("K"), key}});
    return key;
}

// Reads the first column of the query's result as an int, for the COUNT(*) checks below.
int count(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

} // namespace

// Each slot that touches the database builds its own TestDb, so no rows carry from one test to the
// next; the rest call pure functions.
class TestMailPageCommands : public QObject {
    Q_OBJECT

private slots:
    // ---- delete ----

    void deleteOutsideTheTrashMovesThere() {
        TestDb db;
        const QString c = db.connectionName();
        const qint64 a = addMessage(c, {});
        // The folder name only begins with "Trash" and is not the Trash itself, so with the last
        // argument false this message is moved like any other.
        const qint64 b = addMessage(c, {.folder = QStringLiteral("Trash 2019")});
        const qint64 kept = addMessage(c, {});
        MailTables::insertAttachment(c, a, QStringLiteral("a.pdf"), "pdf", false);
        // Passing false asks for a move, not a blanking, so nothing is queued for the server.
        const Cmd::Deleted deleted = Cmd::deleteMessages(c, {a, b}, false);
        QCOMPARE(deleted.rows, 2);
        QVERIFY(deleted.serverDeletions.isEmpty());
        QCOMPARE(folderOf(c, a).toString(), QStringLiteral("Trash"));
        QCOMPARE(folderOf(c, b).toString(), QStringLiteral("Trash"));
        // A message not in the key list keeps the Inbox folder that addMessage gives by default.
        QCOMPARE(folderOf(c, kept).toString(), QStringLiteral("Inbox"));
        // Moved, not blanked: the message and its file are all there.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM ATTACHMENTS"), 1);
        // No NULL MSGID means no row was blanked, since blanking is what nulls that column.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS WHERE MSGID IS NULL"), 0);
    }

    void deleteInsideTheTrashBlanksAndQueues() {
        TestDb db;
        const QString c = db.connectionName();
        // Two accounts delete from the server after a Trash deletion and one keeps the messages
        // there, so the expected queue can show which accounts are left out.
        const qint64 deleting = accountDeletingAfterTrash(c, QStringLiteral("Deleting"), true);
        const qint64 keeping = accountDeletingAfterTrash(c, QStringLiteral("Keeping"), false);
        const qint64 other = accountDeletingAfterTrash(c, QStringLiteral("Other"), true);
        // Selected in list order, the accounts mixed: the lines come grouped by account key.
        QList<qint64> keys{trashMessage(c, other, QStringLiteral("o-1")),
                           trashMessage(c, deleting, QStringLiteral("d-1")),
                           trashMessage(c, keeping, QStringLiteral("k-1")),
                           trashMessage(c, deleting, QStringLiteral("d-2")),
                           trashMessage(c, deleting, QStringLiteral("gone"), 1), // deleted on its server already
                           trashMessage(c, deleting, QString())};                // written here: no UIDL
        // Each selected message gets a file, so the final count proves that all of their
        // attachments went.
        for (qint64 key : keys)
            MailTables::insertAttachment(c, key, QStringLiteral("f.txt"), "x", false);
        // Same account and also in the Trash, but not selected: its row and its file must survive.
        // That is the one attachment left at the count below.
        const qint64 untouched = trashMessage(c, deleting, QStringLiteral("d-3"));
        MailTables::insertAttachment(c, untouched, QStringLiteral("f.txt"), "x", false);

        // With true the selected Trash rows are blanked in place, and deletions are queued for the
        // accounts that ask for them.
        const Cmd::Deleted deleted = Cmd::deleteMessages(c, keys, true);
        QCOMPARE(deleted.rows, int(keys.size()));
        // Expected queue: an "ACCOUNT_NUMBER:<key>" line, then that account's UIDLs. The deleting
        // account's group comes first although "o-1" was selected first. Only d-1 and d-2 are
        // listed for it, because "gone" is already off its server and the empty-UIDL message was
        // never on one. The keeping account adds no lines at all.
        QCOMPARE(deleted.serverDeletions, (QStringList{QStringLiteral("ACCOUNT_NUMBER:%1").arg(deleting), "d-1", "d-2",
                                                       QStringLiteral("ACCOUNT_NUMBER:%1").arg(other), "o-1"}));
        for (qint64 key : keys) {
            QCOMPARE(folderOf(c, key).toString(), QStringLiteral("Trash")); // the folder stays
            // MSGID and SUBJECT are among the columns that blanking nulls.
            QVERIFY(Db::scalar(c, "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", key}}).isNull());
            QVERIFY(Db::scalar(c, "SELECT SUBJECT FROM EMAILS WHERE MSGAA = :K", {{"K", key}}).isNull());
        }
        // Six selected messages each had one file and all six are gone. The one left belongs to
        // the untouched message.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM ATTACHMENTS"), 1);
        // Blanking touched only the listed keys, even though the untouched row shares the account
        // and the folder.
        QVERIFY(!Db::scalar(c, "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", untouched}}).isNull());
        // The keys stay for the deletion thread: it finds the rows by them.
        QCOMPARE(Db::scalar(c, "SELECT UIDL FROM EMAILS WHERE MSGAA = :K", {{"K", keys[1]}}).toString(),
                 QStringLiteral("d-1"));
    }

    // A trigger makes the update of the second row fail. The expected outcome is that nothing from
    // the first row sticks either: the attachment stays and no MSGID is nulled.
    void failedDeleteChangesNothing() {
        TestDb db;
        const QString c = db.connectionName();
        const qint64 a = addMessage(c, {.folder = QStringLiteral("Trash")});
        const qint64 b = addMessage(c, {.folder = QStringLiteral("Trash"), .subject = QStringLiteral("stop")});
        MailTables::insertAttachment(c, a, QStringLiteral("f.txt"), "x", false);
        Db::exec(c, "CREATE EXCEPTION STOPPED 'stopped'");
        // The trigger fires before any update of the row whose subject is 'stop', so both the
        // blanking and the move hit it.
        Db::exec(c, "CREATE TRIGGER STOP_AT FOR EMAILS BEFORE UPDATE AS BEGIN "
                    "IF (OLD.SUBJECT = 'stop') THEN EXCEPTION STOPPED; END");
        // The blanking path throws DbError. The counts that follow show the first row's blanking
        // and attachment deletion were undone as well.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)Cmd::deleteMessages(c, {a, b}, true));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM ATTACHMENTS"), 1);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS WHERE MSGID IS NULL"), 0);
        // The move path fails the same way and leaves both rows still in the Trash.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)Cmd::deleteMessages(c, {a, b}, false));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Trash'"), 2);
    }

    // ---- the read state ----

    void readStateOfMany() {
        TestDb db;
        const QString c = db.connectionName();
        QList<qint64> keys;
        for (int i = 0; i < 3; ++i)
            keys << addMessage(c, {});
        // Returns the number of keys updated: two of the three.
        QCOMPARE(Cmd::setRead(c, keys.mid(0, 2), true), 2);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS WHERE ISREAD = '1'"), 2);
        // EMAILS_UNREAD follows ISREAD, so one unread row is left after two are marked read.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS_UNREAD"), 1);
        // Returns 3, not 2: the message that was already unread still counts among the updated
        // rows.
        QCOMPARE(Cmd::setRead(c, keys, false), 3);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM EMAILS_UNREAD"), 3);
    }

    // ---- attached files ----

    void attachedFileByStoredName() {
        TestDb db;
        const QString c = db.connectionName();
        const qint64 key = addMessage(c, {});
        MailTables::insertAttachment(c, key, QStringLiteral("report.pdf"), "attached", false);
        MailTables::insertAttachment(c, key, QStringLiteral("inline.png"), "inline", true);
        // Only files stored as attached (not inline) are returned, found by their stored name.
        QCOMPARE(Cmd::attachedFile(c, key, QStringLiteral("report.pdf")), std::optional<QByteArray>("attached"));
        QCOMPARE(Cmd::attachedFile(c, key, QStringLiteral("inline.png")), std::nullopt); // not an attached one
        // A wildcard that would match "report.pdf" in a LIKE finds nothing, so the name is
        // compared exactly.
        QCOMPARE(Cmd::attachedFile(c, key, QStringLiteral("%.pdf")), std::nullopt);
        // The message blanked meanwhile (the Trash emptied): nothing to open.
        Db::exec(c, "UPDATE EMAILS SET MSGID = NULL WHERE MSGAA = :K", {{"K", key}});
        // The attachment row still exists, but the message's NULL MSGID makes the lookup return
        // nothing.
        QCOMPARE(Cmd::attachedFile(c, key, QStringLiteral("report.pdf")), std::nullopt);
        // The " (-12 KB-)" size suffix of a shown name is cut off. A name without one comes back
        // unchanged.
        QCOMPARE(Cmd::storedNameOf(QStringLiteral("report.pdf (-12 KB-)")), QStringLiteral("report.pdf"));
        QCOMPARE(Cmd::storedNameOf(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    // Each row pairs a file name with its content and says whether runsAsProgram must answer true.
    // The rows cover a harmless name holding a script, program names with program content, and
    // ordinary documents.
    void programsAreToldByType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("program");
        QTest::newRow("pdf") << "report.pdf" << QByteArray("%PDF-1.4\n") << false;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello\n") << false;
        QTest::newRow("picture") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
        QTest::newRow("desktop-entry") << "invoice.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << true;
        QTest::newRow("shell-script") << "run.sh" << QByteArray("#!/bin/sh\necho\n") << true;
        // A ".txt" name does not make this harmless: the content alone is enough to count it as a
        // program.
        QTest::newRow("script-named-as-text") << "readme.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << true;
        QTest::newRow("elf") << "tool"
                             << QByteArray("\x7f"
                                           "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0",
                                           18)
                             << true;
        QTest::newRow("java-archive") << "app.jar" << QByteArray("PK\x03\x04", 4) << true;
        QTest::newRow("appimage") << "tool.AppImage"
                                  << QByteArray("\x7f"
                                                "ELF",
                                                4)
                                  << true;
    }
    void programsAreToldByType() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, program);
        // Both the name and the content are passed, since either one can make a file a program.
        QCOMPARE(Cmd::runsAsProgram(name, content), program);
    }

    // Stored names that point elsewhere (parent paths, absolute paths, backslash paths, a bare
    // "..") must all end up as a file directly in the given folder.
    void writeForOpeningStaysInsideAndPrivate_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "letter.odt";
        QTest::newRow("parent-path") << "../../editor/contentEditable.js";
        QTest::newRow("absolute") << "/home/user/.bashrc";
        QTest::newRow("windows-path") << "..\\..\\x.exe";
        QTest::newRow("dot-dot") << "..";
    }
    void writeForOpeningStaysInsideAndPrivate() {
        QFETCH(QString, stored);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("attachments/tmp")); // made when missing
        QString error;
        // On failure the path is empty and `error` holds the reason, which QVERIFY2 prints.
        const QString path = Cmd::writeForOpening(folder, stored, "content", &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // The written file's folder is exactly `folder`, so no path part of the stored name
        // escaped it.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        // Masking with 0x7777 keeps only the permission bits. The file must be readable and
        // writable by its owner only, with no execute bit and no group or other access.
        QCOMPARE(QFileInfo(path).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content"));
        // Opening it again overwrites the earlier copy.
        QCOMPARE(Cmd::writeForOpening(folder, stored, "again", &error), path);
        // Reopened because the earlier readAll left the read position at the end of the old
        // content.
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("again"));
    }

    void saveToWritesAllOrNothing() {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("saved.pdf"));
        QString error;
        // Saving twice to one path replaces the content rather than appending to it.
        QVERIFY(Cmd::saveTo(path, "first", &error));
        QVERIFY(Cmd::saveTo(path, "second", &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        // A place that cannot be written (its folder is a file): the reason, and no partial file beside it.
        QFile blocker(root.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!Cmd::saveTo(root.filePath(QStringLiteral("blocker/saved.pdf")), "content", &error));
        // The reason given names the file that could not be written.
        QVERIFY(error.contains(QStringLiteral("saved.pdf")));
        // Only the two files made above are in the folder, so the failed save left no temporary or
        // partial file behind.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"blocker", "saved.pdf"}));
    }

    // ---- check and send ----

    void progressTexts() {
        QCOMPARE(Cmd::receiveProgressText(2, 5, 40), QStringLiteral("Receiving 2 from 5: 40%"));
        QCOMPARE(Cmd::sendProgressText(1, 3, 100), QStringLiteral("Sending 1 from 3: 100%"));
    }

    void timerTagFollowsTheThreads_data() {
        QTest::addColumn<bool>("receiving");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<int>("tag");
        // Expected tags: 0 with no thread, 1 for receiving only, 3 for sending only, and 2 when
        // both exist.
        QTest::newRow("none") << false << false << 0;
        QTest::newRow("receiving") << true << false << 1;
        QTest::newRow("sending") << false << true << 3;
        // A check made the receiving thread while the sending one exists: both stay resumed.
        QTest::newRow("both") << true << true << 2;
    }
    void timerTagFollowsTheThreads() {
        QFETCH(bool, receiving);
        QFETCH(bool, sending);
        QFETCH(int, tag);
        QCOMPARE(Cmd::mailTimerTag(receiving, sending), tag);
    }

    void accountEntriesKeepTheirKeys() {
        QList<MailAccount> accounts(3);
        accounts[0].aa = 4;
        accounts[0].accountName = QStringLiteral("Work & Home");
        accounts[1].aa = 7;
        accounts[1].accountName = QStringLiteral("Same");
        accounts[2].aa = 9;
        accounts[2].accountName = QStringLiteral("Same");
        // The suffix is appended to the object names, giving "account<index><suffix>".
        const QList<Cmd::AccountEntry> entries = Cmd::accountEntries(accounts, QStringLiteral("_check"));
        QCOMPARE(entries.size(), 3);
        // The object name is built from the position in the list, not the account key: the account
        // with aa 4 becomes "account0".
        QCOMPARE(entries[0].objectName, QStringLiteral("account0_check"));
        // A single '&' in a Qt caption marks a shortcut letter, so the name's '&' is doubled to
        // show as text.
        QCOMPARE(entries[0].caption, QStringLiteral("Work && Home"));
        QCOMPARE(entries[2].objectName, QStringLiteral("account2_check"));
        // Two accounts of one name are two entries, each with its own key.
        QCOMPARE(entries[1].accountAa, 7);
        QCOMPARE(entries[2].accountAa, 9);
    }
};

// Runs the tests without a GUI application, since none of these commands need a window.
QTEST_GUILESS_MAIN(TestMailPageCommands)
#include "tst_mailpagecommands.moc"
