#include "app/layoutstore.h"
#include "app/startup.h"
#include "platform/autostart.h"
#include "platform/inifile.h"
#include "platform/paths.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstRunCopiesAreByteIdentical();
    void laterStartCopiesNothing();
    void missingSourceFails();
    void scratchFolderCleanup();
    void langCode_data();
    void langCode();
    void mailTimerTag_data();
    void mailTimerTag();
    void gridLayoutRoundTrip();
    void gridWidthNotANumberStops();
    void messageListLayout();
    void autostartEntry();
};

void TestStartup::firstRunCopiesAreByteIdentical()
{
    TestDataDirs dirs;
    for (const QString &name : Startup::firstRunFiles())
        Startup::copyFirstRunFile(name);
    QCOMPARE(Startup::firstRunFiles(), (QStringList{"addr_form_stngs.conf", "app_stngs.conf", "melvarodb.iad", "rcntaddr.txt"}));
    for (const QString &name : Startup::firstRunFiles()) {
        const QString copy = dirs.userDir() + name;
        QVERIFY2(QFile::exists(copy), qPrintable(name));
        QCOMPARE(readAll(copy), readAll(Paths::programFile("initial/" + name)));
        QCOMPARE(QFile::permissions(copy) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }
}

void TestStartup::laterStartCopiesNothing()
{
    TestDataDirs dirs;
    const QString settings = dirs.userDir() + "app_stngs.conf";
    writeFile(settings, "[App_stngs]\nLANG=ru\n");
    {
        QFile f(settings);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addYears(-5), QFileDevice::FileModificationTime));
    }
    Startup::copyFirstRunFile("app_stngs.conf");
    QCOMPARE(readAll(settings), QByteArray("[App_stngs]\nLANG=ru\n"));
}

void TestStartup::missingSourceFails()
{
    TestDataDirs dirs;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Startup::copyFirstRunFile("no-such-file.conf"));
    QVERIFY(!QFile::exists(dirs.userDir() + "no-such-file.conf"));
}

void TestStartup::scratchFolderCleanup()
{
    TestDataDirs dirs;
    const QString temp = dirs.commonDir() + "temp/";
    for (const char *name : {"a.txt", "no_dot", ".hidden", "attachments/kept.pdf", "sub/also kept"})
        writeFile(temp + name, "x");
    Startup::clearScratchFolder();
    QVERIFY(!QFile::exists(temp + "a.txt"));
    QVERIFY(!QFile::exists(temp + "no_dot"));
    QVERIFY(!QFile::exists(temp + ".hidden"));
    QVERIFY(QFile::exists(temp + "attachments/kept.pdf"));
    QVERIFY(QFile::exists(temp + "sub/also kept"));
}

void TestStartup::langCode_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing-on-greek") << QString() << "el_GR" << "el";
    QTest::newRow("default-on-greek") << "default" << "el_GR" << "el";
    QTest::newRow("default-on-german") << "default" << "de_DE" << "de";
    QTest::newRow("russian") << "ru" << "en_US" << "ru";
    QTest::newRow("three-letters") << "ast" << "en_US" << "ast";
    QTest::newRow("uppercase") << "EL" << "en_US" << "en";
    QTest::newRow("path-like") << "../x" << "en_US" << "en";
    QTest::newRow("too-long") << "english" << "el_GR" << "en";
    QTest::newRow("c-locale") << "default" << "C" << "en";
}

void TestStartup::langCode()
{
    QFETCH(QString, setting);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    QCOMPARE(Startup::langCodeFrom(setting, system), expected);
}

void TestStartup::mailTimerTag_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("send");
    QTest::addColumn<int>("tag");
    QTest::newRow("none") << false << false << 0;
    QTest::newRow("check-only") << true << false << 1;
    QTest::newRow("both") << true << true << 2;
    QTest::newRow("send-only") << false << true << 3;
}

void TestStartup::mailTimerTag()
{
    QFETCH(bool, check);
    QFETCH(bool, send);
    QFETCH(int, tag);
    QCOMPARE(Startup::mailTimerTag(check, send), tag);
}

void TestStartup::gridLayoutRoundTrip()
{
    TestDataDirs dirs;
    QList<ColumnState> columns{{true, 150, 1}, {false, 333, 0}, {true, 90, 2}};
    QVERIFY(LayoutStore::writeGridColumns(columns));
    IniFile ini(LayoutStore::layoutFilePath());
    QCOMPARE(ini.readString(LayoutStore::GridSection, "Item1_Visible"), QString("0"));
    QCOMPARE(ini.readString(LayoutStore::GridSection, "Item1_Width"), QString("100"));
    const auto back = LayoutStore::readGridColumns(4);
    QCOMPARE(back[0].width, 150);
    QCOMPARE(back[0].position, 1);
    QCOMPARE(back[1].visible, false);
    QCOMPARE(back[1].width, 100);
    QCOMPARE(back[2].position, 2);
    QCOMPARE(back[3].visible, true); // defaults for a column never saved
    QCOMPARE(back[3].width, 379);
    QCOMPARE(back[3].position, 3);
}

void TestStartup::gridWidthNotANumberStops()
{
    TestDataDirs dirs;
    writeFile(LayoutStore::layoutFilePath(), "[Form2.dbGrid2_Columns]\nItem0_Width=wide\n");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, LayoutStore::readGridColumns(2));
}

void TestStartup::messageListLayout()
{
    TestDataDirs dirs;
    writeFile(LayoutStore::layoutFilePath(), "[Form2.VirtualStringTree1_Columns]\nItem0_Width=5\nItem1_Visible=true\n"
                                             "Item2_Visible=0\nItem3_Visible=7\nItem4_Width=64\nItem4_Position=2\n");
    const auto cols = LayoutStore::readMessageListColumns(9);
    QCOMPARE(cols[0].width, 0); // column 0 keeps its design state
    QCOMPARE(cols[1].visible, true);
    QCOMPARE(cols[2].visible, false);
    QCOMPARE(cols[3].visible, true);
    QCOMPARE(cols[4].width, 64);
    QCOMPARE(cols[4].position, 2);
    QCOMPARE(cols[5].width, 200);
    writeFile(LayoutStore::layoutFilePath(), "[Form2.VirtualStringTree1_Columns]\nItem2_Visible=maybe\n");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, LayoutStore::readMessageListColumns(9));
}

void TestStartup::autostartEntry()
{
    TestDataDirs dirs;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dirs.root() + "/config"));
    QString error;
    QVERIFY(Autostart::apply(false, &error)); // nothing there: only the setting changes
    QVERIFY(Autostart::apply(true, &error));
    QVERIFY(QFile::exists(Autostart::entryPath()));
    const QByteArray entry = readAll(Autostart::entryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]"));
    QVERIFY2(entry.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"), entry.constData());
    QVERIFY(Autostart::apply(true, &error)); // already there: left as it is
    QVERIFY(Autostart::apply(false, &error));
    QVERIFY(!QFile::exists(Autostart::entryPath()));
    // An entry that cannot be removed (here a folder in its place) is reported, not taken as removed.
    QVERIFY(QDir().mkpath(Autostart::entryPath() + "/inside"));
    error.clear();
    QVERIFY(!Autostart::apply(false, &error));
    QVERIFY2(error.contains(Autostart::entryPath()), qPrintable(error));
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
