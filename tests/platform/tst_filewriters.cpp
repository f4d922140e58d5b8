// The platform's file writers on a full disk, a small file system of the test's own: the atomic writer keeps
// the old file whole and names the system's reason, whether the write fails at once, half-way or only at its
// last flush; the error log keeps its whole entries and nothing else, and makes no empty log.
#include "platform/atomicfile.h"
#include "platform/errorlog.h"

#include "smallfilesystem.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writePlain(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

const QString noSpace = qt_error_string(ENOSPC);

} // namespace

class TestFileWriters : public QObject {
    Q_OBJECT
private slots:
    void atomicWriteOnAFullDiskKeepsTheOldFile_data();
    void atomicWriteOnAFullDiskKeepsTheOldFile();
    void errorLogOnAFullDiskKeepsWholeEntries();
    void longestNameIsWritten();
};

void TestFileWriters::atomicWriteOnAFullDiskKeepsTheOldFile_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("pieces");
    // A settings file's few bytes stay in the buffer until the end: Qt 6.4's QSaveFile reports this one done.
    QTest::newRow("small-write-fails-at-its-flush") << QByteArray("[App_stngs]\nLANG=ru\n") << 1;
    QTest::newRow("large-write-fails-on-its-way") << QByteArray(512 * 1024, 'x') << 1;
    // A writer that looks at no result (QPdfWriter on the device): the failure still stops the commit.
    QTest::newRow("many-small-unchecked-writes") << QByteArray(100, 'y') << 5000;
}

void TestFileWriters::atomicWriteOnAFullDiskKeepsTheOldFile() {
    QFETCH(QByteArray, piece);
    QFETCH(int, pieces);
    QTemporaryDir dir;
    SmallFileSystem disk(dir.filePath(QStringLiteral("disk")), 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = disk.folder() + QStringLiteral("/app_stngs.conf");
    const QByteArray old = "[App_stngs]\nLANG=el\nSTARTUP=0\n";
    writePlain(path, old);
    QVERIFY(disk.fill());

    AtomicFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < pieces; ++i)
        (void)file.write(piece);
    QVERIFY(!file.commit());
    QCOMPARE(file.failure().path, path);
    QCOMPARE(file.failure().reason, noSpace);
    QCOMPARE(file.failure().text(), QStringLiteral("Cannot write file \"%1\": %2").arg(path, noSpace));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files), QStringList{"app_stngs.conf"}); // no part file left

    // With room again the same write goes through whole.
    disk.unfill();
    const QByteArray content = QByteArray(piece).repeated(pieces);
    FileError error;
    QVERIFY2(AtomicFile::write(path, content, &error), qPrintable(error.text()));
    QCOMPARE(readAll(path), content);
    QCOMPARE(QFile::permissions(path) & 0x0077, QFile::Permissions());
}

void TestFileWriters::errorLogOnAFullDiskKeepsWholeEntries() {
    TestDataDirs dirs;
    SmallFileSystem disk(dirs.userDir(), 1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    QVERIFY(disk.fill());
    QVERIFY(!ErrorLog::append(QStringLiteral("Receiving mail: no room")));
    QVERIFY(!QFile::exists(ErrorLog::filePath())); // not made empty

    disk.unfill();
    QVERIFY(ErrorLog::append(QStringLiteral("first")));
    QVERIFY(disk.fill());
    QVERIFY(!ErrorLog::append(QByteArray(256 * 1024, 'm'))); // fits the last page's rest in part only
    QCOMPARE(readAll(ErrorLog::filePath()), QByteArray("first\r\n"));
}

// The new file beside a target whose name takes all 255 bytes a name may have still fits its folder.
void TestFileWriters::longestNameIsWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(125, QChar(0x03b1)) + QStringLiteral(".epub"));
    QCOMPARE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
    FileError error;
    QVERIFY2(AtomicFile::write(path, "bytes", &error), qPrintable(error.text()));
    QCOMPARE(readAll(path), QByteArray("bytes"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestFileWriters)
#include "tst_filewriters.moc"
