// The preview's scratch files in a private data folder: what a shown message leaves there, stored names that would
// reach outside the folder or over the pages, links planted in the folder, a page that cannot be written, and the
// stored message read back byte for byte.

#include "mail/mailtables.h"
#include "mail/previewfiles.h"
#include "mail/previewpage.h"

#include "data/database.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using PreviewFiles::StoredFile;
using PreviewFiles::StoredMessage;

namespace {

QByteArray contentOf(const QString &path) {
    QFile f(path);
    // Yields "<missing>" when the file cannot be opened, so a comparison with expected content
    // fails visibly instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Everything below a folder, by relative path, with what each holds (links as "-> target").
QMap<QString, QByteArray> tree(const QString &folder) {
    QMap<QString, QByteArray> out;
    QDir dir(folder);
    // Hidden and system entries are included, so dot-files and dangling links are listed too. A
    // link is recorded by its target name and never followed, so a planted link shows up as a
    // link.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (info.isSymLink())
            out.insert(name, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            for (auto [sub, bytes] : tree(info.filePath()).asKeyValueRange())
                out.insert(name + "/" + sub, bytes);
        else
            out.insert(name, contentOf(info.filePath()));
    }
    return out;
}

int modeOf(const QString &path) {
    struct stat st {};
    // lstat reports a link's own mode, not its target's. A missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
}

} // namespace

class TestPreviewFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDataDirs> m_dirs;
    QString temp() const { return PreviewFiles::scratchFolder(); }

private slots:
    // Fresh data folders for every test, so files one test leaves in the scratch folder cannot
    // reach the next.
    void init() {
        m_dirs = std::make_unique<TestDataDirs>();
        m_dirs->createFolders();
    }
    void cleanup() { m_dirs.reset(); }

    // Each row gives a stored attachment name, whether it is inline, and the leaf name expected in
    // the scratch folder.
    void storedNamesBecomeLeaves_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isInline");
        QTest::addColumn<QString>("leaf");
        QTest::newRow("relative-path") << "../editor/contentEditable.js" << true << "contentEditable.js";
        QTest::newRow("absolute-path") << "/home/u/.profile" << false << ".profile";
        QTest::newRow("windows-path") << "..\\editor\\editor.htm" << true << "editor.htm";
        // Names reserved for the kind of file get a leading underscore: the pages and the files
        // folder for inline files, "tmp" for the others.
        QTest::newRow("the-page") << "htmlfile.htm" << true << "_htmlfile.htm";
        QTest::newRow("the-plain-page") << "txtfile.htm" << true << "_txtfile.htm";
        QTest::newRow("the-files-folder") << "attachments" << true << "_attachments";
        QTest::newRow("a-page-name-among-files-is-fine") << "htmlfile.htm" << false << "htmlfile.htm";
        QTest::newRow("the-open-copies-folder") << "tmp" << false << "_tmp";
        // A name with no usable leaf (empty, ".", "dir/..", a bare folder) falls back to
        // "attachment".
        QTest::newRow("empty") << "" << false << "attachment";
        QTest::newRow("dot") << "." << false << "attachment";
        QTest::newRow("dot-dot") << "dir/.." << false << "attachment";
        QTest::newRow("folder-only") << "dir/" << false << "attachment";
        // Each control character becomes one underscore: \x01 and \n give "__".
        QTest::newRow("control-characters") << "a\x01\nb.png" << true << "a__b.png";
        QTest::newRow("greek") << "Φωτογραφία.jpg" << true << "Φωτογραφία.jpg";
    }
    void storedNamesBecomeLeaves() {
        QFETCH(QString, stored);
        QFETCH(bool, isInline);
        QFETCH(QString, leaf);
        const QStringList reserved = isInline
                                         ? QStringList{"htmlfile.htm", "txtfile.htm", "attachments"}
                                         : QStringList{"tmp"};
        QCOMPARE(PreviewFiles::scratchName(stored, reserved, {}), leaf);
    }

    void longAndRepeatedNames() {
        // 200 omegas take 400 bytes in UTF-8, beyond the 255-byte limit checked below. The leaf is
        // shortened yet keeps its ".png".
        const QString longName = QString(200, QChar(u'ω')) + ".png";
        const QString leaf = PreviewFiles::scratchName(longName, {}, {});
        QVERIFY(leaf.toUtf8().size() <= 255);
        QVERIFY(leaf.endsWith(".png"));
        // A name already taken gets " (2)" inserted before the extension.
        QCOMPARE(PreviewFiles::scratchName("a.png", {}, {"a.png"}), QStringLiteral("a (2).png"));
    }

    void htmlMessageLeavesItsFiles() {
        // Leftovers of an earlier message. All of them must be gone after write, except the opened
        // copy under attachments/tmp.
        writeFile(temp() + "/left.png", "earlier message");
        writeFile(temp() + "/attachments/left.pdf", "earlier message");
        QVERIFY(QDir().mkpath(temp() + "/attachments/tmp"));
        writeFile(temp() + "/attachments/tmp/opened.pdf", "an opened copy");

        const StoredMessage message{"<html><head></head><body><img src=\"logo.png\"></body></html>",
                                    "plain twin\r\n",
                                    {StoredFile{"logo.png", "PNG", true}, StoredFile{"report.pdf", "PDF", false},
                                     StoredFile{"empty.txt", QByteArray(), false}}};
        const PreviewFiles::Written written = PreviewFiles::write(message);

        QVERIFY(written.html);
        QCOMPARE(written.page, PreviewFiles::htmlPagePath());
        QCOMPARE(written.charset, QStringLiteral("UTF-8")); // declaration inserted into the head
        QVERIFY(contentOf(written.page).contains("charset=utf-8\"></head>"));
        // The whole folder is compared: inline files sit beside the pages, the others under
        // attachments. Nothing from the earlier message remains except attachments/tmp.
        QCOMPARE(tree(temp()),
                 (QMap<QString, QByteArray>{{"htmlfile.htm", contentOf(written.page)},
                                            {"txtfile.htm", "plain twin\r\n"},
                                            {"logo.png", "PNG"},
                                            {"attachments/report.pdf", "PDF"},
                                            {"attachments/empty.txt", ""},
                                            {"attachments/tmp/opened.pdf", "an opened copy"}}));
        // Files keep message order, so report.pdf is the second entry, with its 3 bytes.
        QCOMPARE(written.files.size(), 3);
        QCOMPARE(written.files[1].path, temp() + "/attachments/report.pdf");
        QCOMPARE(written.files[1].size, 3);
        // The allowed list holds the page first, then every file in order. txtfile.htm is not in
        // it.
        QCOMPARE(written.allowedFiles(),
                 (QStringList{written.page, temp() + "/logo.png", temp() + "/attachments/report.pdf",
                              temp() + "/attachments/empty.txt"}));
        // Every allowed file may be read and written only by its owner (mode 0600).
        for (const QString &path : written.allowedFiles())
            QCOMPARE(modeOf(path) & 0777, 0600);
    }

    void plainMessageBecomesAPage_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("three-lines") << QByteArray("a\r\nb\r\nc\r\n");
        // With neither an HTML nor a text part, a page is still written from the empty text.
        QTest::newRow("neither-part") << QByteArray();
    }
    void plainMessageBecomesAPage() {
        QFETCH(QByteArray, text);
        const PreviewFiles::Written written = PreviewFiles::write({QByteArray(), text, {}});
        QVERIFY(!written.html);
        QCOMPARE(written.page, PreviewFiles::textPagePath());
        QCOMPARE(contentOf(written.page), PreviewPage::plainTextPage(text));
        // A plain message writes no HTML page.
        QVERIFY(!QFile::exists(PreviewFiles::htmlPagePath()));
    }

    void hostileNamesAndPlantedLinksStayInside() {
        QTemporaryDir outside;
        const QString victim = outside.filePath("victim.txt");
        writeFile(victim, "precious");
        const QString outsideFolder = outside.filePath("folder");
        QVERIFY(QDir().mkpath(outsideFolder));
        // Links left in the scratch folder by someone else: over the page, an image's name, the files' folder.
        QVERIFY(QDir(temp() + "/attachments").removeRecursively());
        QVERIFY(QFile::link(victim, temp() + "/htmlfile.htm"));
        QVERIFY(QFile::link(victim, temp() + "/logo.png"));
        QVERIFY(QFile::link(outsideFolder, temp() + "/attachments"));
        // A snapshot of the outside folder: the write must leave it exactly as it is.
        const QMap<QString, QByteArray> before = tree(outside.path());
        // A stored name beginning "../editor" would reach this script if it were not cut to its
        // leaf.
        const QString editor = m_dirs->commonDir() + "editor/contentEditable.js";
        const QByteArray editorScript = contentOf(editor);

        const StoredMessage message{"<p>hi</p>",
                                    {},
                                    {StoredFile{"../editor/contentEditable.js", "evil()", true},
                                     StoredFile{outside.filePath("victim.txt"), "overwritten", true},
                                     StoredFile{"logo.png", "PNG", true},
                                     StoredFile{"htmlfile.htm", "<script>evil()</script>", true},
                                     StoredFile{"../../../victim.txt", "overwritten", false},
                                     StoredFile{"report.pdf", "PDF", false}}};
        const PreviewFiles::Written written = PreviewFiles::write(message);

        QCOMPARE(tree(outside.path()), before);
        QCOMPARE(contentOf(editor), editorScript);
        QCOMPARE(contentOf(PreviewFiles::htmlPagePath()), QByteArray("<p>hi</p>"));
        // The stored name "htmlfile.htm" becomes "_htmlfile.htm", so the page itself keeps the
        // message's HTML.
        QCOMPARE(contentOf(temp() + "/_htmlfile.htm"), QByteArray("<script>evil()</script>"));
        QCOMPARE(contentOf(temp() + "/contentEditable.js"), QByteArray("evil()"));
        // The absolute path is cut to its leaf and written inside the scratch folder, not over the
        // outside file.
        QCOMPARE(contentOf(temp() + "/victim.txt"), QByteArray("overwritten"));
        QCOMPARE(contentOf(temp() + "/attachments/victim.txt"), QByteArray("overwritten"));
        // Checked with lstat, each allowed file is a regular file and not a link, and its resolved
        // path lies inside the scratch folder.
        for (const QString &path : written.allowedFiles()) {
            QVERIFY2(S_ISREG(modeOf(path)), qPrintable(path));
            QVERIFY2(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(temp()).canonicalFilePath() + "/"),
                     qPrintable(path));
        }
        // The planted link for the files' folder has been replaced by a real directory.
        QVERIFY(S_ISDIR(modeOf(temp() + "/attachments")));
    }

    void unwritablePageKeepsTheShownFiles() {
        const PreviewFiles::Written first =
            PreviewFiles::write({"<p>first</p>", {}, {StoredFile{"a.png", "A", true}}});
        // The folder as the first message left it. A failed second write must leave it unchanged.
        const QMap<QString, QByteArray> shown = tree(temp());
        // Where the next page would be written beside its place, something that is no file stands.
        QVERIFY(QDir().mkpath(temp() + "/.htmlfile.htm.part/x"));

        // The obstruction makes the second write throw ScratchError instead of returning a partial
        // result.
        QVERIFY_THROWS_EXCEPTION(PreviewFiles::ScratchError,
                                 (void)PreviewFiles::write({"<p>second</p>", {}, {StoredFile{"b.png", "B", true}}}));

        // Apart from the obstructing folder, the contents match the first write, so no file of the
        // shown message was touched.
        QMap<QString, QByteArray> after = tree(temp());
        after.remove(".htmlfile.htm.part/x");
        QCOMPARE(after, shown);
        QCOMPARE(contentOf(first.page), QByteArray("<p>first</p>"));
    }

    void storedMessageReadsByteForByte() {
        TestDb db;
        // The byte-order mark and the line ends come back as they were stored.
        const QByteArray html = "\xEF\xBB\xBF<p>\xCE\xB1\r\n\xF0\x9F\x98\x80</p>\n";
        const qint64 key = MailTables::insertMessage(
            db.connectionName(), {{"FOLDER", "Inbox"}, {"MSGHTMLPART", html}, {"MSGTEXTPART", QByteArray("t\r\n")}});
        MailTables::insertAttachment(db.connectionName(), key, "i.png", "PNG", true);
        MailTables::insertAttachment(db.connectionName(), key, "f.pdf", "PDF", false);
        // Inserted with raw SQL to get an attachment whose content is NULL. It reads back as an
        // empty byte array.
        Db::exec(db.connectionName(), "INSERT INTO ATTACHMENTS (MSGAA, FILENAME, FILECONTENT, ISINLINE) "
                                      "VALUES (:K, 'null.bin', NULL, 0)",
                 {{"K", key}});

        const StoredMessage m = PreviewFiles::read(db.connectionName(), key);
        QCOMPARE(m.html, html);
        QCOMPARE(m.text, QByteArray("t\r\n"));
        QCOMPARE(m.files.size(), 3);
        // Files come back in insertion order, each with its inline flag as stored.
        QCOMPARE(m.files[0].name, QStringLiteral("i.png"));
        QVERIFY(m.files[0].isInline);
        QVERIFY(!m.files[1].isInline);
        QCOMPARE(m.files[2].content, QByteArray());
        // Reading a key with no stored message throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)PreviewFiles::read(db.connectionName(), key + 100));
    }
};

QTEST_GUILESS_MAIN(TestPreviewFiles)
#include "tst_previewfiles.moc"
