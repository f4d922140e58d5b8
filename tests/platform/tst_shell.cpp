// Starting a path that comes from stored data: a real executable in a folder whose name holds blanks and shell
// characters is started as that very file with no arguments; a document goes to the desktop's handler; URLs,
// relative paths, folders, missing files and names looked up on PATH start nothing.

#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void executableStartedAsThatFile();
    void documentOpenedByTheDesktop();
    void nothingStarted_data();
    void nothingStarted();

private:
    QString write(const QString &name, const QByteArray &text, bool executable);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QList<QUrl> m_opened;
};

void TestShell::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A shell would split, expand or run parts of this name.
    m_folder = m_dir->filePath(QStringLiteral("my tools; $(touch pwned) `id` & 'x'"));
    QVERIFY(QDir().mkpath(m_folder));
    m_opened.clear();
    Shell::setOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

void TestShell::cleanup() {
    Shell::setOpener({});
    Shell::setProgramStarter({});
    m_dir.reset();
}

QString TestShell::write(const QString &name, const QByteArray &text, bool executable) {
    const QString path = m_folder + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

void TestShell::executableStartedAsThatFile() {
    // The script writes its own name and its arguments beside itself.
    const QString marker = m_folder + QStringLiteral("/marker.txt");
    const QString script =
        write(QStringLiteral("remind me.sh"),
              "#!/bin/sh\nprintf '%s|%s' \"$(basename \"$0\")\" \"$*\" > \"$(dirname \"$0\")/marker.txt\"\n", true);
    QVERIFY(!script.isEmpty());
    QVERIFY(Shell::startStoredFile(script));
    const auto written = [&marker] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("remind me.sh|"), 10000);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

void TestShell::documentOpenedByTheDesktop() {
    const QString document = write(QStringLiteral("agenda #1.txt"), "Agenda\n", false);
    QStringList started;
    Shell::setProgramStarter([&started](const QString &path) {
        started << path;
        return true;
    });
    QVERIFY(Shell::startStoredFile(document));
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(document)});
    QVERIFY(started.isEmpty());
}

void TestShell::nothingStarted_data() {
    QTest::addColumn<QString>("path"); // "@" stands for the test's folder
    QTest::newRow("a web address") << "https://example.invalid/run.sh";
    QTest::newRow("a file address") << "file://@/present.sh";
    QTest::newRow("a name looked up on PATH") << "sh";
    QTest::newRow("a relative path") << "present.sh";
    QTest::newRow("a relative path upwards") << "../present.sh";
    QTest::newRow("the folder") << "@";
    QTest::newRow("a missing file") << "@/gone.sh";
    QTest::newRow("empty") << "";
}

void TestShell::nothingStarted() {
    QFETCH(QString, path);
    QVERIFY(!write(QStringLiteral("present.sh"), "#!/bin/sh\n", true).isEmpty());
    QStringList started;
    Shell::setProgramStarter([&started](const QString &p) {
        started << p;
        return true;
    });
    path.replace(QLatin1Char('@'), m_folder);
    QVERIFY(QDir::setCurrent(m_folder));
    QVERIFY(!Shell::startStoredFile(path));
    QVERIFY(started.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
