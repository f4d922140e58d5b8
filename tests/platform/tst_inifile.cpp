/*
 * Tests IniFile's round trips, name matching, file permissions, parsing, concurrent writers and
 * failure reporting. Most slots write through one IniFile and read back through a second one on
 * the same path, so what is checked is what reached the file rather than the writer object's
 * state. The full-disk cases put the file on a SmallFileSystem, filled after the old content is
 * written. Those cases skip when it cannot be mounted. All slots share one temporary folder and
 * each uses its own file name in it.
 */
#include "platform/inifile.h"

#include "smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void valuesKeptByteForByte_data();
    void valuesKeptByteForByte();
    void namesCaseInsensitive();
    void fileIsPrivate();
    void parsesForeignFiles();
    void twoThreadsWritingDifferentKeysLoseNothing();
    void unwritableFileReportsFailure();
    void fullDiskKeepsTheOldContent_data();
    void fullDiskKeepsTheOldContent();

private:
    // Lives for the whole test run and is removed with the test object. The distinct file names
    // keep one slot's file from feeding another's result.
    QTemporaryDir m_dir;
};

void TestIniFile::valuesKeptByteForByte_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("commas") << QStringLiteral("a,b, c");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" 'single'");
    QTest::newRow("equals-sign") << QStringLiteral("x=y=z");
    QTest::newRow("greek") << QStringLiteral("Καλημέρα");
    QTest::newRow("cyrillic-and-spaces") << QStringLiteral("  Привет  ");
    QTest::newRow("semicolon") << QStringLiteral(";not a comment");
    // A null value must read back as empty rather than as the "dflt" fallback, so an empty value
    // counts as a present key.
    QTest::newRow("empty") << QString();
}

void TestIniFile::valuesKeptByteForByte()
{
    QFETCH(QString, value);
    const QString path = m_dir.filePath(QStringLiteral("values.conf"));
    IniFile ini(path);
    QVERIFY(ini.writeString(QStringLiteral("App_stngs"), QStringLiteral("K"), value));
    // A fresh IniFile on the same path reads from the file, so the comparison covers the written
    // bytes.
    QCOMPARE(IniFile(path).readString(QStringLiteral("App_stngs"), QStringLiteral("K"), QStringLiteral("dflt")), value);
}

void TestIniFile::namesCaseInsensitive()
{
    const QString path = m_dir.filePath(QStringLiteral("case.conf"));
    IniFile ini(path);
    QVERIFY(ini.writeString(QStringLiteral("App_stngs"), QStringLiteral("LANG"), QStringLiteral("el")));
    // The same section and key in other case must replace the first value. The result is one
    // section, one key, and the value "ru".
    QVERIFY(ini.writeString(QStringLiteral("app_STNGS"), QStringLiteral("lang"), QStringLiteral("ru")));
    IniFile again(path);
    QCOMPARE(again.sections().size(), 1);
    QCOMPARE(again.keys(QStringLiteral("App_stngs")).size(), 1);
    QCOMPARE(again.readString(QStringLiteral("APP_STNGS"), QStringLiteral("Lang")), QStringLiteral("ru"));
    QVERIFY(!again.hasKey(QStringLiteral("App_stngs"), QStringLiteral("MISSING")));
}

void TestIniFile::fileIsPrivate()
{
    const QString path = m_dir.filePath(QStringLiteral("private.conf"));
    QVERIFY(IniFile(path).writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    // Only owner bits may remain: the mask over group and other read and write bits must come out
    // empty.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestIniFile::parsesForeignFiles()
{
    // The input mixes a UTF-8 byte order mark, a ';' comment line, CRLF and bare LF line ends, a
    // repeated key and a line without '='.
    const QByteArray text = "\xEF\xBB\xBF; comment\r\n[Form2.dbGrid2_Columns]\r\nItem0_Visible=-1\r\nItem0_Width = 120\r\n"
                            "\r\n[Other]\nkey=v1\nkey=v2\nno equals line\n";
    const auto sections = IniFile::parse(text);
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections[0].name, QStringLiteral("Form2.dbGrid2_Columns"));
    QCOMPARE(sections[0].values.size(), 2);
    QCOMPARE(sections[0].values[1].first, QStringLiteral("Item0_Width"));
    // The key loses its trailing space but the value keeps its leading one.
    QCOMPARE(sections[0].values[1].second, QStringLiteral(" 120"));
    QCOMPARE(sections[1].values.size(), 1);
    // The repeated key gives one entry holding the later value, and the line without '=' adds
    // nothing.
    QCOMPARE(sections[1].values[0].second, QStringLiteral("v2"));
}

void TestIniFile::twoThreadsWritingDifferentKeysLoseNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("threads.conf"));
    auto writer = [path](const QString &prefix) {
        return QThread::create([path, prefix] {
            for (int i = 0; i < 50; ++i)
                (void)IniFile(path).writeString(QStringLiteral("App_stngs"), prefix + QString::number(i), QString::number(i));
        });
    };
    QThread *a = writer(QStringLiteral("A"));
    QThread *b = writer(QStringLiteral("B"));
    a->start();
    b->start();
    QVERIFY(a->wait(20000));
    QVERIFY(b->wait(20000));
    // Threads from QThread::create have no parent, so they are deleted here after wait has
    // returned.
    delete a;
    delete b;
    IniFile ini(path);
    QCOMPARE(ini.keys(QStringLiteral("App_stngs")).size(), 100);
}

void TestIniFile::unwritableFileReportsFailure()
{
    // The folder does not exist, so the write must fail and leave a non-null lastError.
    IniFile ini(m_dir.filePath(QStringLiteral("missing-folder/x.conf")));
    QVERIFY(!ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!ini.lastError().isNull());
}

void TestIniFile::fullDiskKeepsTheOldContent_data()
{
    QTest::addColumn<bool>("manyKeys");
    QTest::newRow("settings-toggle") << false; // one key, as the Settings menu writes
    QTest::newRow("layout-save") << true;      // a section of keys in one write, as the exit saves the layout
}

// The file written over an empty one that Qt 6.4's QSaveFile reports as done: the old content stays, readers
// still see it, and the caller learns the file and the system's reason.
void TestIniFile::fullDiskKeepsTheOldContent()
{
    QFETCH(bool, manyKeys);
    SmallFileSystem disk(m_dir.filePath(QStringLiteral("full")), 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = disk.folder() + QStringLiteral("/app_stngs.conf");
    const QByteArray old = "[App_stngs]\nLANG=el\nSTARTUP=1\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), old.size());
    }
    QVERIFY(disk.fill());

    IniFile ini(path);
    const QString grid = QStringLiteral("Form2.dbGrid2_Columns");
    const bool written = manyKeys ? ini.writeMany({{grid, QStringLiteral("Item0_Width"), QStringLiteral("120")},
                                                   {grid, QStringLiteral("Item0_Visible"), QStringLiteral("-1")}})
                                  : ini.writeString(QStringLiteral("App_stngs"), QStringLiteral("STARTUP"),
                                                    QStringLiteral("0"));
    QVERIFY(!written);
    QCOMPARE(ini.lastError().path, path);
    QCOMPARE(ini.lastError().reason, qt_error_string(ENOSPC));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // The object still answers with the old "1", not the "0" it failed to write.
    QCOMPARE(ini.readString(QStringLiteral("App_stngs"), QStringLiteral("STARTUP")), QStringLiteral("1"));
    // The only file left is the target, so no temporary copy remains.
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files), QStringList{"app_stngs.conf"});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
