// The start-up update check end to end against a loopback HTTP server: the question, the download with its
// window, the signature check and the hand-over, with the threads joined before the program ends.
#include "app/addr.h"
#include "app/appupdate.h"
#include "app/localization.h"
#include "app/updatecheck.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/threads.h"

#include "httpfolder.h"
#include "startupwindows.h"
#include "testdb.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QTest>

using L10n::Key;

// Each test begins with a fresh database and the start-up windows, and cleanup stops and joins
// every thread before those are freed, so no worker outlives what it reads. initTestCase points
// MELVARO_UPDATE_URL at the loopback server for the whole run, and noServer sets it back after its
// own call.
class TestAppUpdate : public QObject {
    Q_OBJECT
    TestProgramDir m_program; // holds the test's public key as update-key.pem
    // offer() fills this server. The pad file always goes to the same path, and the package and
    // its signature are named after the version.
    HttpFolder m_server;
    // Signs the packages unless a row asks for another key. Its public half is written into the
    // program folder, so a signature by any other key is expected to fail (the "bad signature"
    // row).
    TestSigningKey m_key;
    std::unique_ptr<TestDb> m_db;
    // Every URL the program asked the desktop to open, cleared before each test. The opener set in
    // initTestCase appends here and answers with m_openerWorks.
    QList<QUrl> m_opened;
    bool m_openerWorks = true;

    // The server offers `version` with a package of `bytes`, announced as `announced` bytes, signed by `signer`.
    void offer(const QString &version, const QByteArray &bytes, const QString &announced,
               const TestSigningKey *signer = nullptr)
    {
        // The announced size is a string, so rows can give "0" or none at all. It need not match
        // bytes.size(), which is how the size checks are tested.
        m_server.put(QStringLiteral("products_padfiles/melvaro/pad_file.xml"), padFile(version, announced));
        const QString package = QStringLiteral("phocadownload/melvaro_") + version + QStringLiteral(".deb");
        m_server.put(package, bytes);
        // The signature covers exactly the bytes served, so a different signer gives one that the
        // program's public key must refuse.
        m_server.put(package + QStringLiteral(".sig"), (signer ? signer : &m_key)->sign(bytes));
    }

    // Looks for the download window by object name among the top-level widgets, so a window that
    // the program made on its own is found too.
    bool updateWindowOpen() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form20"))
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY(m_key.isValid());
        // Both are set before any check runs: the check reads the key from the program folder and
        // the server address from MELVARO_UPDATE_URL.
        m_program.setFile(QStringLiteral("update-key.pem"), m_key.publicKeyPem());
        qputenv("MELVARO_UPDATE_URL", m_server.url().toString().toUtf8());
        Shell::setOpener([this](const QUrl &url) {
            m_opened << url;
            return m_openerWorks;
        });
    }

    void init()
    {
        // AppExitState is shared by the whole process, and a hand-over sets it to 2, so each test
        // starts it at 0.
        AppExitState = 0;
        m_opened.clear();
        m_openerWorks = true;
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        // The checks take their title from Form2, so the start-up windows must exist before any
        // test calls them.
        createStartupWindows();
    }

    void cleanup()
    {
        (void)Threads::stopAndJoinAll();
        destroyStartupWindows();
        m_db.reset();
        AppExitState = 0;
    }

    // Yes: the verified package goes to the desktop, and every thread has ended before the program does.
    void acceptedUpdateIsHandedOver()
    {
        const QByteArray package(200000, 'd');
        offer(QStringLiteral("3.5"), package, QString::number(package.size()));
        Prompts::Script prompts;
        // Some thread already runs before the check, so the count of 0 below shows that the
        // accepted update ended every thread before the hand-over.
        QVERIFY(Threads::runningCount() > 0);
        QVERIFY(AppUpdate::checkAtStartup(Form2->windowTitle()));
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].title, QStringLiteral("Melvaro New version"));
        // The question joins the localized text and the version line with CR LF.
        QCOMPARE(prompts.asked()[0].text, L10n::str(Key::form2createnewversiondialogtext) +
                                              QStringLiteral("\r\nNew version: 3.5"));
        const QString installer = UpdateCheck::installerPath();
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(installer)});
        QCOMPARE(QFileInfo(installer).size(), package.size());
        QCOMPARE(Threads::runningCount(), 0);
        // 2 is the state a hand-over leaves; every other test expects it to stay 0.
        QCOMPARE(AppExitState.load(), 2);
        QVERIFY(!updateWindowOpen());
    }

    // Nothing offered, nothing started, nothing asked or shown, and no file left behind.
    void nothingHappens_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<bool>("otherSigner");
        QTest::addColumn<bool>("asked");
        // Same version and a size of 0 or none end before any question. A bad signature, or a size
        // that differs from the 5000 bytes served, shows only after the download, so those rows
        // expect one question.
        QTest::newRow("same version") << "3.4" << "5000" << false << false;
        QTest::newRow("size 0") << "3.6" << "0" << false << false;
        QTest::newRow("no size") << "3.6" << QString() << false << false;
        QTest::newRow("bad signature") << "3.7" << "5000" << true << true;
        QTest::newRow("larger than announced") << "3.8" << "4000" << false << true;
        QTest::newRow("smaller than announced") << "3.9" << "6000" << false << true;
    }

    void nothingHappens()
    {
        QFETCH(QString, version);
        QFETCH(QString, announced);
        QFETCH(bool, otherSigner);
        QFETCH(bool, asked);
        const TestSigningKey other;
        offer(version, QByteArray(5000, 'x'), announced, otherSigner ? &other : nullptr);
        Prompts::Script prompts;
        QVERIFY(!AppUpdate::checkAtStartup(Form2->windowTitle()));
        QCOMPARE(prompts.asked().size(), asked ? 1 : 0);
        QVERIFY(m_opened.isEmpty());
        // Neither the package nor its signature may stay at the installer path after a refused
        // download.
        QVERIFY(!QFile::exists(UpdateCheck::installerPath()));
        QVERIFY(!QFile::exists(UpdateCheck::installerPath() + QStringLiteral(".sig")));
        QVERIFY(!updateWindowOpen());
        QCOMPARE(AppExitState.load(), 0);
    }

    void answeredNo()
    {
        offer(QStringLiteral("3.5"), QByteArray(5000, 'n'), QStringLiteral("5000"));
        Prompts::Script prompts;
        // The other tests keep the script's default answer, which acceptedUpdateIsHandedOver shows
        // to be an acceptance.
        prompts.answer(false);
        QVERIFY(!AppUpdate::checkAtStartup(Form2->windowTitle()));
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!QFile::exists(UpdateCheck::installerPath()));
        QVERIFY(!updateWindowOpen());
        QCOMPARE(AppExitState.load(), 0);
    }

    void noServer()
    {
        // Port 1 on loopback gives no answer: the check must return false without asking anything.
        qputenv("MELVARO_UPDATE_URL", "http://127.0.0.1:1");
        Prompts::Script prompts;
        QVERIFY(!AppUpdate::checkAtStartup(Form2->windowTitle()));
        qputenv("MELVARO_UPDATE_URL", m_server.url().toString().toUtf8());
        QVERIFY(prompts.asked().isEmpty());
    }

    // The desktop could not take the package: start-up goes on, and the message names the file.
    void handOverFails()
    {
        offer(QStringLiteral("3.5"), QByteArray(5000, 'f'), QStringLiteral("5000"));
        m_openerWorks = false;
        Prompts::Script prompts;
        QVERIFY(!AppUpdate::checkAtStartup(Form2->windowTitle()));
        // Two prompts: the update question, then the message about the failed hand-over.
        QCOMPARE(prompts.asked().size(), 2);
        QVERIFY(prompts.asked()[1].text.contains(UpdateCheck::installerPath()));
        QCOMPARE(AppExitState.load(), 0);
    }

    void progressWindow()
    {
        TForm20 window;
        // The size is set before any progress, so 500 of 1000 bytes gives 50% in the title and in
        // the bar; the bar also keeps the size in its Tag property.
        window.setInstallerSize(1000);
        window.show();
        QCOMPARE(window.Label1->text(), L10n::str(Key::form20label1caption));
        window.showReceived(250);
        window.showReceived(500);
        QCOMPARE(window.windowTitle(), QStringLiteral("Downloading new version...50%"));
        QCOMPARE(window.ProgressBar1->value(), 50);
        QCOMPARE(window.ProgressBar1->property("Tag").toLongLong(), 1000);
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            window.grab().save(dir + QStringLiteral("/update.png"));
    }
};

QTEST_MAIN(TestAppUpdate)
#include "tst_appupdate.moc"
