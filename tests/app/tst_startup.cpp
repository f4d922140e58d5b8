/*
 * Tests the start-up helpers one by one, in-process: the first-run copies into the user folder,
 * the clearing of the scratch folder, the choice of language code and mail timer tag, the reading
 * and writing of the layout files, and the autostart entry. Each test that touches files makes its
 * own TestDataDirs, whose userDir, commonDir and root give the folders the helpers work in. Files
 * are laid down with writeFile, the helper under test is called, and what it left on disk or
 * returned is compared with fixed values.
 */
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

// A file that cannot be opened reads as an empty array, so a missing copy only shows up through
// the separate existence check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first, so nested names such as "attachments/kept.pdf" can be written; a
// failed open makes QVERIFY return from this helper alone, which records the failure while the
// calling test goes on.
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
    void nonsenseLayoutValuesTakeTheDefaults_data();
    void nonsenseLayoutValuesTakeTheDefaults();
    void layoutValuesAtTheEndsOfTheirRanges();
    void messageListLayout();
    void autostartEntry();
};

void TestStartup::firstRunCopiesAreByteIdentical()
{
    TestDataDirs dirs;
    for (const QString &name : Startup::firstRunFiles())
        Startup::copyFirstRunFile(name);
    // The list is compared in this exact order, so a new first-run file or a reordering changes
    // this line.
    QCOMPARE(Startup::firstRunFiles(), (QStringList{"addr_form_stngs.conf", "app_stngs.conf", "melvarodb.iad", "rcntaddr.txt"}));
    for (const QString &name : Startup::firstRunFiles()) {
        const QString copy = dirs.userDir() + name;
        QVERIFY2(QFile::exists(copy), qPrintable(name));
        // Each copy must match the file under the program's "initial/" folder byte for byte.
        QCOMPARE(readAll(copy), readAll(Paths::programFile("initial/" + name)));
        // Only the group and other read bits are kept by the mask, and both must be clear.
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
        // The existing settings file is backdated five years, so the check shows that even an old
        // file is left as it is.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addYears(-5), QFileDevice::FileModificationTime));
    }
    Startup::copyFirstRunFile("app_stngs.conf");
    QCOMPARE(readAll(settings), QByteArray("[App_stngs]\nLANG=ru\n"));
}

void TestStartup::missingSourceFails()
{
    TestDataDirs dirs;
    // A missing source must throw std::runtime_error and leave no partial copy behind.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Startup::copyFirstRunFile("no-such-file.conf"));
    QVERIFY(!QFile::exists(dirs.userDir() + "no-such-file.conf"));
}

void TestStartup::scratchFolderCleanup()
{
    TestDataDirs dirs;
    const QString temp = dirs.commonDir() + "temp/";
    // The top-level files, including one without a dot and a hidden one, must go; files inside
    // subfolders must stay.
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
    // An empty or "default" setting takes the language of the system locale; a valid lowercase
    // code of two or three letters is kept; uppercase, path-like or over-long settings fall back
    // to "en", not to the system language, and the C locale also gives "en".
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
    // The tags are not bit flags: check alone is 1 and send alone is 3, yet both together give 2.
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
    // Column 1 is saved hidden with width 333, but the file holds width 100 for it and 100 is what
    // reads back.
    QList<ColumnState> columns{{true, 150, 1}, {false, 333, 0}, {true, 90, 2}};
    QVERIFY(LayoutStore::writeGridColumns(columns));
    IniFile ini(LayoutStore::layoutFilePath());
    QCOMPARE(ini.readString(LayoutStore::GridSection, "Item1_Visible"), QString("0"));
    QCOMPARE(ini.readString(LayoutStore::GridSection, "Item1_Width"), QString("100"));
    // Four columns are asked for while three were written, so column 3 must come back with the
    // defaults: visible, width 379 and its own index as position.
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

void TestStartup::nonsenseLayoutValuesTakeTheDefaults_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("coordinate"); // a window may stand there: the name-day window takes it
    QTest::newRow("negative") << QByteArray("-500") << true;
    QTest::newRow("beyond-32-bits") << QByteArray("99999999999") << false;
    QTest::newRow("text") << QByteArray("abc") << false;
    QTest::newRow("2^31") << QByteArray("2147483648") << false;
    QTest::newRow("2^31-1") << QByteArray("2147483647") << false;
    QTest::newRow("-2^31") << QByteArray("-2147483648") << false;
    QTest::newRow("fraction") << QByteArray("1.5") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

// Every number of both layout files holds the value: each reads as its default, and nothing throws.
void TestStartup::nonsenseLayoutValuesTakeTheDefaults()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, coordinate);
    TestDataDirs dirs;
    QByteArray layout = "[Form2.dbGrid2_Columns]\n";
    // The grid section gets width and position for four items and the message list section gets
    // width, position and visible for nine, all set to the same row value.
    for (int i = 0; i < 4; ++i)
        layout += "Item" + QByteArray::number(i) + "_Width=" + value + "\nItem" + QByteArray::number(i) +
                  "_Position=" + value + "\n";
    layout += "[Form2.VirtualStringTree1_Columns]\n";
    for (int i = 0; i < 9; ++i)
        for (const char *key : {"_Width=", "_Position=", "_Visible="})
            layout += "Item" + QByteArray::number(i) + key + value + "\n";
    writeFile(LayoutStore::layoutFilePath(), layout);
    writeFile(LayoutStore::namedaysFilePath(),
              "[TApplication.Form21]\nForm21.Left=" + value + "\nForm21.Top=" + value + "\n");

    const auto grid = LayoutStore::readGridColumns(4);
    for (int i = 0; i < 4; ++i) {
        // Every grid column falls back to width 379 and its index as position; for instance column
        // 2 gets position 2.
        QCOMPARE(grid[i].width, 379);
        QCOMPARE(grid[i].position, i);
    }
    const auto messages = LayoutStore::readMessageListColumns(9);
    // Column 0 is skipped here because it keeps its design state, as messageListLayout checks.
    for (int i = 1; i < 9; ++i) {
        QCOMPARE(messages[i].width, 200);
        QCOMPARE(messages[i].position, 0);
        QVERIFY(messages[i].visible);
    }
    const LayoutStore::StoredPosition position = LayoutStore::readNamedaysPosition();
    // Of all the rows, only "-500" lies inside the coordinate range (-32768 to 32767) and is read
    // back; every other value, 2147483647 included, reads as no position.
    const std::optional<int> stored = coordinate ? std::optional<int>(value.toInt()) : std::nullopt;
    QCOMPARE(position.left, stored);
    QCOMPARE(position.top, stored);
}

void TestStartup::layoutValuesAtTheEndsOfTheirRanges()
{
    TestDataDirs dirs;
    writeFile(LayoutStore::layoutFilePath(), "[Form2.dbGrid2_Columns]\n"
                                             "Item0_Width=0\nItem0_Position=3\n"
                                             "Item1_Width=10000\nItem1_Position=4\n"
                                             "Item2_Width=10001\nItem2_Position=0\n"
                                             "[Form2.VirtualStringTree1_Columns]\n"
                                             "Item1_Width=10000\nItem1_Position=8\nItem1_Visible=false\n"
                                             "Item2_Width=-1\nItem2_Position=9\nItem2_Visible=maybe\n");
    const auto grid = LayoutStore::readGridColumns(4);
    // A width of 0 is accepted as it stands, and position 3 is still valid among four columns.
    QCOMPARE(grid[0].width, 0);
    QCOMPARE(grid[0].position, 3);
    // A width of 10000 is accepted as MaxColumnWidth, while 10001 on the next column is rejected
    // and reads as the default 379.
    QCOMPARE(grid[1].width, LayoutStore::MaxColumnWidth);
    QCOMPARE(grid[1].position, 1); // only 4 columns: 4 is no position
    QCOMPARE(grid[2].width, 379);
    QCOMPARE(grid[2].position, 0);
    const auto messages = LayoutStore::readMessageListColumns(9);
    QCOMPARE(messages[1].width, LayoutStore::MaxColumnWidth);
    // Position 8 is valid among nine message columns and "false" hides the column; width -1,
    // position 9 and "maybe" each fall to the defaults 200, 0 and visible.
    QCOMPARE(messages[1].position, 8);
    QVERIFY(!messages[1].visible);
    QCOMPARE(messages[2].width, 200);
    QCOMPARE(messages[2].position, 0);
    QVERIFY(messages[2].visible);

    // Each coordinate is checked on its own: -32768 is kept while 32768 on the same line is
    // dropped.
    writeFile(LayoutStore::namedaysFilePath(), "[TApplication.Form21]\nForm21.Left=-32768\nForm21.Top=32768\n");
    LayoutStore::StoredPosition position = LayoutStore::readNamedaysPosition();
    QCOMPARE(position.left, std::optional<int>(-32768));
    QCOMPARE(position.top, std::nullopt);
    // With the values swapped toward the other end, -32769 is dropped and 32767 is kept.
    writeFile(LayoutStore::namedaysFilePath(), "[TApplication.Form21]\nForm21.Left=-32769\nForm21.Top=32767\n");
    position = LayoutStore::readNamedaysPosition();
    QCOMPARE(position.left, std::nullopt);
    QCOMPARE(position.top, std::optional<int>(32767));
}

void TestStartup::messageListLayout()
{
    TestDataDirs dirs;
    // Visible "true" and "7" read as shown and "0" as hidden; the width of 5 given for column 0 is
    // ignored.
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
}

void TestStartup::autostartEntry()
{
    TestDataDirs dirs;
    // Setting XDG_CONFIG_HOME puts Autostart::entryPath under the test folder; it is unset at the
    // end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dirs.root() + "/config"));
    QString error;
    QVERIFY(Autostart::apply(false, &error)); // nothing there: only the setting changes
    QVERIFY(Autostart::apply(true, &error));
    QVERIFY(QFile::exists(Autostart::entryPath()));
    const QByteArray entry = readAll(Autostart::entryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]"));
    // The Exec line must hold the quoted path of the running binary, which here is the test
    // executable.
    QVERIFY2(entry.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"), entry.constData());
    QVERIFY(Autostart::apply(true, &error)); // already there: left as it is
    QVERIFY(Autostart::apply(false, &error));
    QVERIFY(!QFile::exists(Autostart::entryPath()));
    // An entry that cannot be removed (here a folder in its place) is reported, not taken as removed.
    QVERIFY(QDir().mkpath(Autostart::entryPath() + "/inside"));
    error.clear();
    // Removal fails because a folder with content stands at the entry path, and the error text
    // must name that path.
    QVERIFY(!Autostart::apply(false, &error));
    QVERIFY2(error.contains(Autostart::entryPath()), qPrintable(error));
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
