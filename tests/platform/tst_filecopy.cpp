// The never-overwriting copy of the first-run files and the files made with it (the key file): an existing
// file is never replaced, a copy cut short never has the target's name, and the copy reaches the disk before
// its name does (watched with strace in a process of its own: the copied bytes synced, then the rename, then
// the folder synced), so a crash after the first run cannot leave an empty database that is then kept.
#include "platform/paths.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *copyArgument = "--copy";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestFileCopy : public QObject {
    Q_OBJECT
private slots:
    void existingFileIsNeverReplaced();
    void missingSourceLeavesNothing();
    void copyReachesTheDiskBeforeItsName();

private:
    QTemporaryDir m_dir;
};

void TestFileCopy::existingFileIsNeverReplaced()
{
    const QString from = m_dir.filePath("source"), to = m_dir.filePath("kept");
    write(from, "new contents");
    write(to, "the user's file");
    QString error;
    QVERIFY(Paths::copyFileIfMissing(from, to, 1, &error));
    QCOMPARE(readAll(to), QByteArray("the user's file"));
    bool madeHere = true;
    QVERIFY(Paths::createFileIfMissing(to, [](QIODevice &d) { return d.write("x") == 1; }, &error, &madeHere));
    QVERIFY(!madeHere);
    QCOMPARE(readAll(to), QByteArray("the user's file"));
}

void TestFileCopy::missingSourceLeavesNothing()
{
    const QString to = m_dir.filePath("never");
    QString error;
    QVERIFY(!Paths::copyFileIfMissing(m_dir.filePath("no such source"), to, 3, &error));
    QVERIFY(error.startsWith(QStringLiteral("Cannot open file")));
    // A writer that fails half-way leaves neither the target nor its part file.
    QVERIFY(!Paths::createFileIfMissing(to, [](QIODevice &d) { d.write("half"); return false; }, &error));
    QVERIFY(error.startsWith(QStringLiteral("Cannot write file")));
    QCOMPARE(QDir(m_dir.path()).entryList({"never*"}, QDir::Files), QStringList());
}

void TestFileCopy::copyReachesTheDiskBeforeItsName()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    const QString from = m_dir.filePath("melvarodb.iad.source"), to = m_dir.filePath("melvarodb.iad");
    write(from, QByteArray(256 * 1024, 'd'));
    const QString log = m_dir.filePath("syscalls");
    QProcess traced;
    traced.setProcessChannelMode(QProcess::ForwardedChannels);
    traced.start(strace, {"-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat", "-o", log,
                          QCoreApplication::applicationFilePath(), QString::fromLatin1(copyArgument), from, to});
    QVERIFY(traced.waitForFinished(30000));
    if (traced.exitCode() != 0 && !QFile::exists(to))
        QSKIP("strace cannot trace here (no ptrace)");
    QCOMPARE(traced.exitCode(), 0);
    QCOMPARE(readAll(to), readAll(from));

    // The calls in their order. The copy is written unnamed (or under a part name) and given the target's name
    // by a rename or a link that never replaces: its bytes must be synced before that, its folder after.
    const QStringList lines = QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts);
    const QString folder = QRegularExpression::escape(QDir::cleanPath(m_dir.path()));
    const QRegularExpression syncOfFolder(QStringLiteral("f(data)?sync\\(\\d+<") + folder + QStringLiteral(">\\) = 0"));
    const QRegularExpression syncOfAFile(QStringLiteral("f(data)?sync\\(\\d+<.*\\) = 0"));
    const QRegularExpression namedTarget(QStringLiteral("(rename|renameat2?|linkat?)\\(.*\"") +
                                         QRegularExpression::escape(to) + QStringLiteral("\".*\\) = 0"));
    int fileSynced = -1, named = -1, folderSynced = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (named < 0 && namedTarget.match(lines[i]).hasMatch())
            named = i;
        else if (named < 0 && syncOfAFile.match(lines[i]).hasMatch() && !syncOfFolder.match(lines[i]).hasMatch())
            fileSynced = i;
        else if (named >= 0 && syncOfFolder.match(lines[i]).hasMatch())
            folderSynced = i;
    }
    const QByteArray calls = lines.join('\n').toUtf8();
    QVERIFY2(named >= 0, calls.constData());
    QVERIFY2(fileSynced >= 0, calls.constData());
    QVERIFY2(folderSynced > named, calls.constData());
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], copyArgument) == 0) {
        QString error;
        return Paths::copyFileIfMissing(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), 1, &error)
                   ? 0
                   : 1;
    }
    QCoreApplication app(argc, argv);
    TestFileCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filecopy.moc"
