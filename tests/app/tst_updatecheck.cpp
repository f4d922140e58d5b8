// The update check without windows: the PAD scan and the version comparison, the progress caption, and the
// PAD fetch, the streamed download and the signature check against a loopback HTTP server.
#include "app/updatecheck.h"

#include "httpfolder.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace UpdateCheck;

// Tests the update check's parsing and version rules directly, and its network and signature steps
// against a loopback HTTP server and a test signing key. initTestCase starts the HttpFolder server
// and checks the key, and the network tests place files on that server with put() and reach them
// through its url(). cleanup runs after every test: it puts the default locale back to C, which
// offer changes, and unsets the update-address variable that addressesFollowTheSetting sets.
// keyFile writes the public key to a file, because verifyInstaller takes the key as a path.
class TestUpdateCheck : public QObject {
    Q_OBJECT
    TestDataDirs m_dirs;
    HttpFolder m_server;
    TestSigningKey m_key;

    // Writes the key's public PEM to update-key.pem under the data root, replacing any earlier
    // copy, and returns that path. The path is returned even when the file could not be opened for
    // writing.
    QString keyFile()
    {
        const QString path = m_dirs.root() + QStringLiteral("/update-key.pem");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(m_key.publicKeyPem());
        return path;
    }

private slots:
    void initTestCase()
    {
        // QVERIFY2 reports the server's own error text; a failure in initTestCase stops QtTest
        // from running any test in the class.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QVERIFY(m_key.isValid());
    }

    void cleanup()
    {
        // Puts back the C locale after offer has set de_DE or el_GR, so later tests do not read
        // numbers with a comma separator.
        QLocale::setDefault(QLocale::c());
        // Without the variable, padUrl falls back to its built-in https address, which
        // addressesFollowTheSetting checks first.
        qunsetenv("MELVARO_UPDATE_URL");
    }

    // Each row scans a PAD file built by padFile and compares it with a current version. An empty
    // offered column means no offer is expected, and the size column is then 0 and never compared.
    void offer_data()
    {
        QTest::addColumn<QByteArray>("pad");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered"); // empty: no offer
        QTest::addColumn<qint64>("size");
        QTest::newRow("newer") << padFile("3.5", "1000") << "3.4" << "3.5" << qint64(1000);
        QTest::newRow("same") << padFile("3.4", "1000") << "3.4" << "" << qint64(0);
        QTest::newRow("older") << padFile("3.3", "1000") << "3.4" << "" << qint64(0);
        // 3.10 gives no offer against 3.4, so the version is compared as one decimal number (3.10
        // as 3.1) and not part by part.
        QTest::newRow("3.10 reads below 3.4") << padFile("3.10", "1000") << "3.4" << "" << qint64(0);
        QTest::newRow("4.0") << padFile("4.0", "7") << "3.4" << "4.0" << qint64(7);
        // With the size line ahead of the version the scan stops before it ever reads a version,
        // as scanStopsAtTheSizeLine shows, so there is nothing to offer.
        QTest::newRow("size before version") << padFile("3.5", "1000", true) << "3.4" << "" << qint64(0);
        QTest::newRow("no size") << padFile("3.5", QString()) << "3.4" << "" << qint64(0);
        // The size must be a whole number above zero: 0 here, -5 and 12.5 in the next rows all
        // give no offer.
        QTest::newRow("size 0") << padFile("3.5", "0") << "3.4" << "" << qint64(0);
        QTest::newRow("negative size") << padFile("3.5", "-5") << "3.4" << "" << qint64(0);
        QTest::newRow("size not whole") << padFile("3.5", "12.5") << "3.4" << "" << qint64(0);
        QTest::newRow("no version") << padFile(QString(), "1000") << "3.4" << "" << qint64(0);
        // Only a plain number counts as a version: a text with slashes, or 1e3 that would read as
        // a number in exponent form, is refused.
        QTest::newRow("version with a path") << padFile("9.9/../../x", "1000") << "3.4" << "" << qint64(0);
        QTest::newRow("version as exponent") << padFile("1e3", "1000") << "3.4" << "" << qint64(0);
        // Blanks around the version are dropped, so the offer's version is "3.5" without them.
        QTest::newRow("version with blanks") << padFile(" 3.5 ", "1000") << "3.4" << "3.5" << qint64(1000);
        QTest::newRow("error page") << QByteArray("<html><body>404 Not Found</body></html>") << "3.4" << ""
                                    << qint64(0);
        // A current version that cannot be read gives no offer instead of treating every PAD
        // version as newer.
        QTest::newRow("current unreadable") << padFile("3.5", "1000") << "x" << "" << qint64(0);
    }

    void offer()
    {
        QFETCH(QByteArray, pad);
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(qint64, size);
        for (const char *locale : {"C", "de_DE", "el_GR"}) {
            // A locale whose decimal separator is "," reads the versions with "." all the same.
            QLocale::setDefault(QLocale(QLatin1String(locale)));
            // scanPad yields the PAD's raw fields as text, and offerOf turns them into a version
            // and a qint64 size or no value.
            const std::optional<Offer> offer = offerOf(scanPad(pad), current);
            QCOMPARE(offer.has_value(), !offered.isEmpty());
            if (offer) {
                QCOMPARE(offer->version, offered);
                QCOMPARE(offer->size, size);
            }
        }
    }

    void scanStopsAtTheSizeLine()
    {
        const Pad pad = scanPad(padFile("3.5", "1000"));
        QCOMPARE(pad.version, QStringLiteral("3.5"));
        QCOMPARE(pad.size, QStringLiteral("1000"));
        QCOMPARE(pad.downloadUrl, QString()); // the scan ended before the URL line
        // Without a size line the scan goes on and reaches the download URL, which padFile writes
        // after the size.
        const Pad noSize = scanPad(padFile("3.5", QString()));
        QCOMPARE(noSize.downloadUrl, QStringLiteral("https://www.example.org/melvaro.deb"));
    }

    void currentVersionIsTheCaptionsTail()
    {
        // The current version is the caption's text after the blank; a caption with no version
        // part gives a null QString.
        QCOMPARE(versionOfCaption(QStringLiteral("Melvaro 3.4")), QStringLiteral("3.4"));
        QCOMPARE(versionOfCaption(QStringLiteral("Melvaro")), QString());
    }

    void progressCaption_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("caption");
        QTest::newRow("start") << qint64(0) << qint64(1000) << "Downloading new version...0%";
        QTest::newRow("half") << qint64(500) << qint64(1000) << "Downloading new version...50%";
        // The percentage is cut down, not rounded: 999 of 1000 gives 99, not 100.
        QTest::newRow("truncated") << qint64(999) << qint64(1000) << "Downloading new version...99%";
        QTest::newRow("whole") << qint64(1000) << qint64(1000) << "Downloading new version...100%";
        // 3'000'000'000 times 100 is far beyond a 32-bit int, so the expected 75 holds only if the
        // percentage is worked out in 64 bits.
        QTest::newRow("large file") << qint64(3'000'000'000) << qint64(4'000'000'000)
                                    << "Downloading new version...75%";
    }

    void progressCaption()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, size);
        QFETCH(QString, caption);
        const int percent = progressPercent(received, size);
        // The caption keeps its text up to the first "..." at every step.
        const QString once = UpdateCheck::progressCaption(QStringLiteral("Downloading new version..."), percent);
        QCOMPARE(once, caption);
        // Fed its own output, the caption still carries one percentage: the old one after "..." is
        // replaced, not added to.
        QCOMPARE(UpdateCheck::progressCaption(once, percent), caption);
    }

    void addressesFollowTheSetting()
    {
        QCOMPARE(padUrl().scheme(), QStringLiteral("https"));
        // The address is given with a trailing slash; the expected PAD address has one slash
        // before products_padfiles, so the slash is not doubled.
        qputenv("MELVARO_UPDATE_URL", m_server.url().toString().toUtf8() + '/');
        QCOMPARE(padUrl(), QUrl(m_server.url().toString() + QStringLiteral("/products_padfiles/melvaro/pad_file.xml")));
        // The offered version goes into the installer's file name on the server.
        QCOMPARE(installerUrl(QStringLiteral("3.5")).path(), QStringLiteral("/phocadownload/melvaro_3.5.deb"));
        // The installer is saved under the test's common data directory, not in a fixed system
        // place.
        QVERIFY(installerPath().startsWith(m_dirs.commonDir()));
    }

    void padFetch()
    {
        m_server.put(QStringLiteral("pad.xml"), padFile("3.5", "10"));
        // fetchPad gives the body only for a good answer; any failure gives no value.
        const std::optional<QByteArray> pad = fetchPad(QUrl(m_server.url().toString() + QStringLiteral("/pad.xml")));
        QVERIFY(pad);
        QCOMPARE(scanPad(*pad).version, QStringLiteral("3.5"));
        // An error status, an answer longer than any PAD file and no server at all are no answer.
        QVERIFY(!fetchPad(QUrl(m_server.url().toString() + QStringLiteral("/missing.xml"))));
        // One byte more than MaxPadBytes is enough to have the answer refused.
        m_server.put(QStringLiteral("huge.xml"), QByteArray(MaxPadBytes + 1, 'x'));
        QVERIFY(!fetchPad(QUrl(m_server.url().toString() + QStringLiteral("/huge.xml"))));
        // Nothing listens on port 1 of the loopback address, so the fetch must fail; the second
        // argument is passed as 3000.
        QVERIFY(!fetchPad(QUrl(QStringLiteral("http://127.0.0.1:1/pad.xml")), 3000));
    }

    void downloadStreamsAndStopsPastTheSize()
    {
        const QByteArray package(300000, 'p');
        m_server.put(QStringLiteral("p.deb"), package);
        const QUrl url(m_server.url().toString() + QStringLiteral("/p.deb"));
        const QString path = m_dirs.commonDir() + QStringLiteral("Melvaro_Setup.deb");
        QList<qint64> seen;
        QString error;
        // The callback receives the number of bytes received so far; the error text is shown if
        // the download fails.
        QVERIFY2(download(url, path, package.size(), [&seen](qint64 n) { seen << n; }, &error), qPrintable(error));
        QCOMPARE(QFileInfo(path).size(), package.size());
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), package.size());
        // The saved installer has no read permission for group or others.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // Larger than announced: stopped and removed.
        QVERIFY(!download(url, path, package.size() - 1, {}, &error));
        QVERIFY(!QFile::exists(path));
        // An error status leaves nothing either.
        QVERIFY(!download(QUrl(m_server.url().toString() + QStringLiteral("/none.deb")), path, 100, {}, &error));
        QVERIFY(!QFile::exists(path));
    }

    // A quarter arrives in a burst (a byte, then the rest at once) and the server pauses: the progress shows
    // the quarter during the pause, not only the burst's first bytes.
    void progressShowsABurstBeforeAPause()
    {
        // A hand-written server, so the test can choose when each byte is sent instead of serving
        // the file at once.
        constexpr qint64 size = 400000;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        qint64 seenAtThePause = -1;
        qint64 last = 0;
        // The lambdas run after this connection handler returns; the QPointer and the socket as
        // the timers' context keep a timer from firing on a socket already destroyed.
        QPointer<QTcpSocket> peer;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            // The headers announce all 400000 bytes, but only one body byte follows at first.
            peer->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\nx");
            peer->flush();
            // After 20 ms the rest of the quarter follows in one write: 100000 - 1 = 99999 bytes.
            QTimer::singleShot(20, peer, [&] { peer->write(QByteArray(size / 4 - 1, 'x')); });
            // After three seconds the last count the callback reported is recorded, then the
            // connection is cut, which makes the download fail.
            QTimer::singleShot(3000, peer, [&] {
                seenAtThePause = last;
                peer->abort();
            });
        });
        QTemporaryDir dir;
        QString error;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/p.deb").arg(server.serverPort()));
        QVERIFY(!download(url, dir.filePath(QStringLiteral("p.deb")), size, [&last](qint64 n) { last = n; }, &error));
        // 400000 / 4 = 100000: the single first byte plus the 99999 of the burst, reported while
        // nothing more was arriving.
        QCOMPARE(seenAtThePause, size / 4);
    }

    void signatureIsChecked()
    {
        // Package content that the test signs itself, so each later case changes exactly one
        // thing.
        const QByteArray package = QByteArray(5000, 'a') + "end";
        const QString path = m_dirs.commonDir() + QStringLiteral("pkg.deb");
        const QString sig = path + QStringLiteral(".sig");
        const auto write = [](const QString &p, const QByteArray &b) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b);
        };
        write(path, package);
        write(sig, m_key.sign(package));
        const QString key = keyFile();
        // verifyInstaller takes the file, the announced size, the signature file and the key file,
        // and accepts this untouched set.
        QVERIFY(verifyInstaller(path, package.size(), sig, key));
        // The announced size must match, the signature must be of this file, under this key.
        QVERIFY(!verifyInstaller(path, package.size() + 1, sig, key));
        write(sig, m_key.sign(package + "x"));
        QVERIFY(!verifyInstaller(path, package.size(), sig, key));
        // A newly made TestSigningKey is a different key, so its signature of the same bytes must
        // be refused.
        write(sig, TestSigningKey().sign(package));
        QVERIFY(!verifyInstaller(path, package.size(), sig, key));
        // A signature file that is too short to be a signature is refused.
        write(sig, "short");
        QVERIFY(!verifyInstaller(path, package.size(), sig, key));
        // A key path where no file exists is refused.
        QVERIFY(!verifyInstaller(path, package.size(), sig, m_dirs.root() + QStringLiteral("/no-key.pem")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
