// The backups window on real embedded databases: a backup while the caller-ID listener polls a simulated
// modem, the failures it reports, and restores of a current backup, of a file that is no database of this
// program and of an old backup that an upgrade script brings up to date.
#include "app/addr.h"
#include "app/backups.h"
#include "app/databasebackup.h"
#include "app/localization.h"
#include "app/programstart.h"
#include "calls/wcall.h"
#include "data/database.h"
#include "data/maindata.h"
#include "platform/appsettings.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/threads.h"

#include "modemsimulator.h"
#include "startupwindows.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using L10n::Key;

namespace {

// Inserts one contact on the given connection and returns its AA key through the RETURNING clause.
qint64 addContact(const QString &connection, const QString &name)
{
    return Db::insertReturning(connection, QStringLiteral("INSERT INTO EPAFES (ONOMA) VALUES (:N) RETURNING AA"),
                               {{QStringLiteral("N"), name}})
        .toLongLong();
}

// Reads the file at `path` through a connection of its own, made from the name "look", and lists
// the names in AA order, so tests compare contacts in the order they were added.
QStringList contactNames(const QString &path)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("look"), path);
    QSqlQuery q(Db::database(c.name()));
    q.exec(QStringLiteral("SELECT ONOMA FROM EPAFES ORDER BY AA"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// The table name is joined into the SQL rather than bound, so callers pass only plain table names.
int rowCount(const QString &path, const QString &table)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("look"), path);
    return Db::scalar(c.name(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Looks the field up in the engine's system table of fields and is true only when exactly one row
// matches. Callers pass the upper-case names under which unquoted identifiers are stored.
bool hasColumn(const QString &path, const QString &table, const QString &column)
{
    const DbConnection c = DbConnection::unique(QStringLiteral("look"), path);
    return Db::scalar(c.name(), QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                               "RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :C"),
                      {{QStringLiteral("T"), table}, {QStringLiteral("C"), column}})
               .toInt() == 1;
}

} // namespace

// Each test gets a fresh database, the start-up windows and a shown backups window whose restarts
// are counted instead of done. cleanup joins every thread before freeing these, resets the upgrade
// script and lifts the fixed clock.
class TestBackups : public QObject {
    Q_OBJECT
    // Before any connection: the engine's root is reached through this folder from the start.
    TestProgramDir m_program;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TForm6> m_form;
    // How many times the window asked to restart the program: once after a restore that succeeded,
    // never after a refused one.
    int m_restarts = 0;

    // A backup of the live database as the window makes it, named for `version`, with `prepare` run on it.
    QString backupOfLive(const QString &version, const std::function<void(const QString &)> &prepare = {})
    {
        // The restore takes the version from the name after "v."; a name without it is refused
        // (see restoreOfAFileThatIsNoDatabase).
        const QString file = m_db->dirs().root() + QStringLiteral("/melvarodb 1_1_2009, 10_00_00v.") + version +
                             QStringLiteral(".iad");
        QString error;
        // A failed backup is only logged here; the test using the file then fails on its own
        // checks.
        if (!Backups::DatabaseBackup(m_db->connectionName(), m_db->path()).run(file, &error))
            qWarning("%s", qPrintable(error));
        if (prepare) {
            // `prepare` works on the backup file through a connection of its own, so the live
            // database is not changed.
            const DbConnection c = DbConnection::unique(QStringLiteral("prepare"), file);
            prepare(c.name());
        }
        return file;
    }

private slots:
    void init()
    {
        AppExitState = 0;
        m_restarts = 0;
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        createStartupWindows();
        m_form = std::make_unique<TForm6>();
        m_form->FormCreate();
        // Replaced so that a successful restore counts a restart and returns true instead of
        // ending the test process.
        m_form->restartProgram = [this] {
            ++m_restarts;
            return true;
        };
        m_form->show();
    }

    void cleanup()
    {
        (void)Threads::stopAndJoinAll();
        m_form.reset();
        destroyStartupWindows();
        m_db.reset();
        // Resets the upgrade script that restoreOfAnOldBackup writes into the program folder.
        m_program.setFile(QStringLiteral("1.0to1.1.txt"), QByteArray());
        // Lifts the fixed time that backupWhileTheListenerPolls sets.
        Clock::setFixed({});
        AppExitState = 0;
    }

    void windowShowsItsTexts()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Melvaro - BackUps"));
        // The default target is the Backups folder under the user folder, with the path cleaned.
        QCOMPARE(m_form->DirectoryEdit1->text(), QDir::cleanPath(m_db->dirs().userDir() + QStringLiteral("Backups")));
        QCOMPARE(m_form->BitBtn25->text(), QStringLiteral("BACKUP"));
        QCOMPARE(m_form->BitBtn26->text(), QStringLiteral("RESTORE"));
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            m_form->grab().save(dir + QStringLiteral("/backups.png"));
    }

    // The listener is held while the file is copied: a call played meanwhile is recorded once it goes on.
    void backupWhileTheListenerPolls()
    {
        ModemSimulator modem;
        QVERIFY2(modem.start(), qPrintable(modem.error()));
        // The listener finds the simulated modem through the MODEMPORT setting.
        QVERIFY(AppSettings().setValue(SettingsKeys::MODEMPORT, modem.portPath()));
        auto *listener = new TMyThread1(&Form2->data(), CallerIdWindows{});
        listener->setTimings(ModemStart::Timings{20, 20, 10, 50}, ModemSimulator::AnswerTimeoutMs);
        listener->setAutoDelete(true);
        // Made the program's caller-ID thread, so the backup finds it and holds it during the
        // copy.
        CallerIdThread = listener;
        listener->start();
        // Three AT commands seen mean the listener is already polling before the backup starts.
        QVERIFY(modem.waitForCommandCount(QStringLiteral("AT"), 3));

        Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)));
        addContact(m_db->connectionName(), QStringLiteral("In the backup"));
        QStringList messages;
        bool pausedAtTheEnd = false;
        int callsDuringPause = -1;
        Prompts::setHandler([&](const Prompts::Request &r) {
            messages << r.text;
            // The second message comes after the copy. The handler runs while that message is up,
            // which is when the listener is still held.
            if (messages.size() == 2) {
                // The copy is done; the listener still waits: the call stays in the modem's buffer.
                pausedAtTheEnd = listener->isListeningPaused();
                modem.play(ModemSimulator::callSteps({"DATE=0301", "TIME=1200", "NMBR=2101234567"}));
                QTest::qWait(400);
                // After 400 ms the call must not yet be in INCOMING: the held listener leaves it
                // in the modem's buffer.
                callsDuringPause = rowCount(m_db->path(), QStringLiteral("INCOMING"));
            }
            return true;
        });
        m_form->BitBtn25->click();
        Prompts::setHandler({});
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1], L10n::str(Key::form6bitbtn25clickshowmessage2));
        QVERIFY(pausedAtTheEnd);
        QCOMPARE(callsDuringPause, 0);
        // Once the message is closed the listener goes on and records the call; up to 10 seconds
        // are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(m_db->path(), QStringLiteral("INCOMING")), 1, 10000);
        QVERIFY(!listener->isListeningPaused());

        const QString target = m_form->backupTarget();
        QVERIFY(QFile::exists(target));
        QCOMPARE(contactNames(target), QStringList{QStringLiteral("In the backup")});
        // The backup holds the contact added before the copy and not the call recorded after it.
        QCOMPARE(rowCount(target, QStringLiteral("INCOMING")), 0);
        // Asks the listener to stop; cleanup's stopAndJoinAll then waits for it.
        listener->Terminate();
    }

    void backupIntoAMissingFolder()
    {
        Prompts::Script script;
        m_form->DirectoryEdit1->setText(m_db->dirs().root() + QStringLiteral("/no/such/folder"));
        m_form->BitBtn25->click();
        QCOMPARE(script.texts().size(), 2);
        // The second message is the write error for the folder that does not exist, and the folder
        // is not created.
        QVERIFY2(script.texts()[1].startsWith(QStringLiteral("Error!\nCannot write")), qPrintable(script.texts()[1]));
        QVERIFY(!QDir(m_db->dirs().root() + QStringLiteral("/no")).exists());
        // The database goes on as before.
        addContact(Db::mainConnectionName, QStringLiteral("Still writes"));
    }

    void restoreWithoutAFile()
    {
        Prompts::Script script;
        m_form->BitBtn26->click();
        // With no file named, the restore shows one message and restarts nothing.
        QCOMPARE(script.texts(), QStringList{L10n::str(Key::form6bitbtn26clickshowmessage3)});
        QCOMPARE(m_restarts, 0);
    }

    // A backup of this version goes in without a question; the program restarts on it.
    void restoreOfACurrentBackup()
    {
        addContact(m_db->connectionName(), QStringLiteral("Backed up"));
        const QString file = backupOfLive(QStringLiteral("3.4"));
        // This contact goes only into the live database, so finding just "Backed up" after the
        // restore shows that the file replaced it.
        addContact(m_db->connectionName(), QStringLiteral("Made later"));
        Prompts::Script script;
        m_form->FileNameEdit1->setText(file);
        m_form->BitBtn26->click();
        QCOMPARE(m_restarts, 1);
        // No question is asked for a backup of the running version.
        for (const Prompts::Request &r : script.asked())
            QVERIFY(r.kind != Prompts::Kind::Question);
        QCOMPARE(script.texts().last(), L10n::str(Key::form6bitbtn26clickshowmessage2));
        QCOMPARE(Threads::runningCount(), 0);
        // Every thread has ended and every database connection is closed before the restart, so
        // nothing holds the live file as it is replaced.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        QCOMPARE(contactNames(Db::databasePath()), QStringList{QStringLiteral("Backed up")});
        QVERIFY(!QFile::exists(Db::databasePath() + QStringLiteral(".restore")));
    }

    // A backup made by the program's first builds goes in brought up to today's schema; one of a newer
    // version is refused, and the database stays as it was.
    void restoreOfAnotherSchemaVersion_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::newRow("first builds") << false;
        QTest::newRow("newer version") << true;
    }

    void restoreOfAnotherSchemaVersion()
    {
        QFETCH(bool, newer);
        addContact(m_db->connectionName(), QStringLiteral("Mine"));
        // Both rows name the file 3.4; what decides the outcome is the schema inside the file.
        QString file = m_db->dirs().root() + QStringLiteral("/melvarodb 1_1_2024, 10_00_00v.3.4.iad");
        if (newer)
            file = backupOfLive(QStringLiteral("3.4"), [](const QString &c) {
                // One above the live schema's version, so the restore must refuse it as newer.
                Db::exec(c, QStringLiteral("UPDATE SCHEMA_VERSION SET VERSION = VERSION + 1"));
            });
        else
            QVERIFY(QFile::copy(QStringLiteral(EARLY_DB), file));
        Prompts::Script script;
        m_form->FileNameEdit1->setText(file);
        m_form->BitBtn26->click();
        const QString live = Db::databasePath();
        QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));
        if (newer) {
            QCOMPARE(m_restarts, 0);
            QCOMPARE(script.texts().last(), L10n::str(Key::form6restorenewer).arg(QFileInfo(file).fileName()));
            // Refused before the live database is touched: the main data stays connected and holds
            // only "Mine".
            QVERIFY(Form2->data().isConnected());
            QCOMPARE(contactNames(live), QStringList{QStringLiteral("Mine")});
            return;
        }
        QCOMPARE(m_restarts, 1);
        // The early file's own contacts show that its data came through the upgrade.
        QCOMPARE(contactNames(live), (QStringList{QStringLiteral("Παπαδόπουλος Γιώργος"), QStringLiteral("Иванов Иван")}));
        QCOMPARE(rowCount(live, QStringLiteral("EMAILS_UNREAD")), 1);
        QCOMPARE(rowCount(live, QStringLiteral("SCHEMA_VERSION")), 1);
    }

    // Offered for a database that cannot be opened: only the restore shows, and the file it replaces is kept
    // beside the restored one.
    void restoreOnlyKeepsTheReplacedFile()
    {
        addContact(m_db->connectionName(), QStringLiteral("Backed up"));
        const QString file = backupOfLive(QStringLiteral("3.4"));
        addContact(m_db->connectionName(), QStringLiteral("Only in the replaced file"));
        // Restore-only hides the backup button and the folder field, and keeps the restore button.
        m_form->setRestoreOnly(true);
        QVERIFY(!m_form->BitBtn25->isVisible());
        QVERIFY(!m_form->DirectoryEdit1->isVisible());
        QVERIFY(m_form->BitBtn26->isVisible());
        Prompts::Script script;
        m_form->FileNameEdit1->setText(file);
        m_form->BitBtn26->click();
        QCOMPARE(m_restarts, 1);
        const QString live = Db::databasePath();
        QCOMPARE(contactNames(live), QStringList{QStringLiteral("Backed up")});
        // The replaced file is kept beside the live one as <name>.damaged-<suffix>. There must be
        // exactly one, holding both contacts.
        const QStringList kept = QDir(QFileInfo(live).absolutePath())
                                     .entryList({QFileInfo(live).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(contactNames(QFileInfo(live).absolutePath() + QLatin1Char('/') + kept.first()),
                 (QStringList{QStringLiteral("Backed up"), QStringLiteral("Only in the replaced file")}));
    }

    void restoreOfAFileThatIsNoDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Both files are 64 KiB of filler. The first is named like a 3.4 backup but is no
        // database; the second has no "v.<version>" in its name.
        QTest::newRow("not a database") << "junk v.3.4.iad" << "is not a Melvaro database";
        QTest::newRow("no version") << "melvarodb.iad.bak" << "does not tell which version";
    }

    void restoreOfAFileThatIsNoDatabase()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        addContact(m_db->connectionName(), QStringLiteral("Mine"));
        const QString file = m_db->dirs().root() + QLatin1Char('/') + name;
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(65536, 'j'));
        junk.close();
        Prompts::Script script;
        m_form->FileNameEdit1->setText(file);
        m_form->BitBtn26->click();
        // The last message gives the reason, and the live database stays connected and unchanged,
        // with no .restore file left.
        QVERIFY2(script.texts().last().contains(expected), qPrintable(script.texts().last()));
        QCOMPARE(m_restarts, 0);
        QVERIFY(Form2->data().isConnected());
        QCOMPARE(contactNames(Db::databasePath()), QStringList{QStringLiteral("Mine")});
        QVERIFY(!QFile::exists(Db::databasePath() + QStringLiteral(".restore")));
    }

    // A backup named for 1.0 lacks a column; the upgrade question decides, and the script runs on a copy.
    void restoreOfAnOldBackup_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("script"); // null: none in the program folder
        QTest::addColumn<bool>("restored");
        QTest::newRow("yes") << true << QByteArray("ALTER TABLE EPAFES ADD AFM VARCHAR(30);\n") << true;
        QTest::newRow("no") << false << QByteArray("ALTER TABLE EPAFES ADD AFM VARCHAR(30);\n") << false;
        // Its second statement names a table that does not exist, so the engine rejects that line.
        QTest::newRow("rejected line") << true
                                       << QByteArray("ALTER TABLE EPAFES ADD AFM VARCHAR(30);\nALTER TABLE NOSUCH "
                                                     "ADD X INTEGER;\n")
                                       << false;
        QTest::newRow("no script") << true << QByteArray() << false;
    }

    void restoreOfAnOldBackup()
    {
        QFETCH(bool, yes);
        QFETCH(QByteArray, script);
        QFETCH(bool, restored);
        addContact(m_db->connectionName(), QStringLiteral("Old"));
        const QString file = backupOfLive(QStringLiteral("1.0"), [](const QString &c) {
            // Dropping AFM makes the backup match a 1.0 database; the upgrade script adds the
            // column back.
            Db::exec(c, QStringLiteral("ALTER TABLE EPAFES DROP AFM"));
        });
        addContact(m_db->connectionName(), QStringLiteral("Current"));
        // The upgrade from 1.0 reads 1.0to1.1.txt from the program folder.
        m_program.setFile(QStringLiteral("1.0to1.1.txt"), script);
        Prompts::Script prompts;
        prompts.answer(yes);
        m_form->FileNameEdit1->setText(file);
        m_form->BitBtn26->click();
        const QList<Prompts::Request> asked = prompts.asked();
        QCOMPARE(asked.size() >= 2, true);
        // The upgrade question is the second prompt.
        QCOMPARE(asked[1].kind, Prompts::Kind::Question);
        QCOMPARE(asked[1].title, QStringLiteral("Melvaro Database upgrade"));
        // A restore happens only after "yes" with a script whose every line is accepted.
        QCOMPARE(m_restarts, restored ? 1 : 0);
        const QString live = Db::databasePath();
        QVERIFY(!QFile::exists(live + QStringLiteral(".restore")));
        if (restored) {
            QCOMPARE(contactNames(live), QStringList{QStringLiteral("Old")});
            // The restored file holds only the backed-up contact, plus the AFM column that the
            // script added.
            QVERIFY(hasColumn(live, QStringLiteral("EPAFES"), QStringLiteral("AFM")));
            return;
        }
        QVERIFY(Form2->data().isConnected());
        // Any refusal or failure leaves the live database connected with both contacts.
        QCOMPARE(contactNames(live), (QStringList{QStringLiteral("Old"), QStringLiteral("Current")}));
        if (yes)
            QVERIFY2(asked.last().text.contains(script.isNull() ? QStringLiteral("1.0to1.1.txt")
                                                                : QStringLiteral("Line 2")),
                     qPrintable(asked.last().text));
    }
};

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
