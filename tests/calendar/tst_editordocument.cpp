// The editor document's file operations and the command texts, without a browser.

#include "calendar/editorcommand.h"
#include "calendar/editordocument.h"

#include "platform/prompts.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QByteArray kScript = R"(<script type="text/javascript" src="../contentEditable.js"></script>)";

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets or clears the immutable flag, which keeps even root from deleting a file; false where the file
// system or the user's rights do not allow it.
bool setImmutable(const QString &path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

class TestEditorDocument : public QObject {
    Q_OBJECT

private slots:
    void blankDocumentBytes();
    void scriptLineInserted_data();
    void scriptLineInserted();
    void scriptLinesRemoved_data();
    void scriptLinesRemoved();
    void openersWriteTheDocument();
    void templateThatCannotBeRead();
    void savedDocumentIsWhatTheFileHolds();
    void savingToAnUnwritableFolderFails();
    void emptyingKeepsSubFolders();
    void emptyingGoesOnPastAnUndeletableFile_data();
    void emptyingGoesOnPastAnUndeletableFile();
    void commandTexts_data();
    void commandTexts();
    void colourTexts_data();
    void colourTexts();
    void openingsTakeTurns();
};

// The blank document is pinned byte for byte, including the CRLF after every line and the script
// tag as the last line inside head, so any change to blankDocument or to the tag's text shows up
// here first.
void TestEditorDocument::blankDocumentBytes() {
    const QByteArray expected = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
                                "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
                                "<head>\r\n"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                                "<script type=\"text/javascript\" src=\"../contentEditable.js\"></script>\r\n"
                                "</head>\r\n"
                                "<body>\r\n"
                                "</body>\r\n"
                                "</html>\r\n";
    QCOMPARE(EditorDocument::blankDocument(), expected);
    QCOMPARE(EditorDocument::scriptLine(), kScript);
}

// Each row pairs raw document bytes with the bytes withScriptLine must return. Both columns are
// QByteArray, so the comparison is of bytes and no text decoding takes part.
void TestEditorDocument::scriptLineInserted_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");

    // The tag goes straight before the closing head tag, whatever its letter case, and the rest of
    // the document is left untouched: "<TITLE>t</TITLE></HEAD>" becomes "<TITLE>t</TITLE>" + tag +
    // "</HEAD>".
    QTest::newRow("upper-case-head") << QByteArray("<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>x</BODY></HTML>")
                                     << "<HTML><HEAD><TITLE>t</TITLE>" + kScript + "</HEAD><BODY>x</BODY></HTML>";
    QTest::newRow("lower-case-head") << QByteArray("<html><head></head><body>x</body></html>")
                                     << "<html><head>" + kScript + "</head><body>x</body></html>";
    QTest::newRow("mixed-case-head") << QByteArray("<head>\r\n</HeAd>\r\n<body>")
                                     << "<head>\r\n" + kScript + "</HeAd>\r\n<body>";
    // Only the first closing head tag receives the script. The escaped "&lt;/head&gt;" and the
    // later literal "</head>" inside body stay as they were.
    QTest::newRow("only-the-first-head") << QByteArray("<head></head><body>&lt;/head&gt; </head></body>")
                                         << "<head>" + kScript + "</head><body>&lt;/head&gt; </head></body>";
    // Without any closing head tag, the tag and a CRLF go in front of the whole document. Empty
    // notes therefore yield exactly the tag followed by CRLF.
    QTest::newRow("no-head-first-line") << QByteArray("<p>Hello</p>\r\n") << kScript + "\r\n<p>Hello</p>\r\n";
    QTest::newRow("empty-notes") << QByteArray() << kScript + "\r\n";
    // A template in a single-byte code page keeps its bytes (Greek "Καλημέρα" in windows-1253).
    QTest::newRow("other-code-page") << QByteArray("<head></head><body>\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1</body>")
                                     << "<head>" + kScript + "</head><body>\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1</body>";
}

void TestEditorDocument::scriptLineInserted() {
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QCOMPARE(EditorDocument::withScriptLine(document), expected);
}

void TestEditorDocument::scriptLinesRemoved_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");

    // withoutScriptLines drops every copy of the tag, in head or in body, and matches letters of
    // any case: kScript.toUpper() and a "SCRIPT ... ContentEditable.JS" variant both go.
    QTest::newRow("one") << "<head>" + kScript + "</head><body>x</body>" << QByteArray("<head></head><body>x</body>");
    QTest::newRow("several-in-any-case")
        << "<head>" + kScript + "</head><body>" + kScript.toUpper() + "x" +
               R"(<SCRIPT type="text/javascript" src="../ContentEditable.JS"></script>)" + "</body>"
        << QByteArray("<head></head><body>x</body>");
    // Only the tag bytes are removed, never a line end. Two adjacent tags vanish, and the CRLF
    // that followed them stays at the start.
    QTest::newRow("back-to-back") << kScript + kScript + "\r\n<p>x</p>" << QByteArray("\r\n<p>x</p>");
    // A script whose src lacks "../" is not the editor's tag and survives. The match is on the
    // whole tag, not just on the script's file name.
    QTest::newRow("other-scripts-stay")
        << QByteArray(R"(<script type="text/javascript" src="contentEditable.js"></script><p>x</p>)")
        << QByteArray(R"(<script type="text/javascript" src="contentEditable.js"></script><p>x</p>)");
    QTest::newRow("none") << QByteArray("<p>x</p>") << QByteArray("<p>x</p>");
    // Stripping the blank document must equal a plain byte replace of the tag. The CRLF that
    // followed the tag therefore remains as an empty line in head.
    QTest::newRow("blank-document-round-trip")
        << EditorDocument::blankDocument()
        << QByteArray(EditorDocument::blankDocument()).replace(kScript, QByteArray());
}

void TestEditorDocument::scriptLinesRemoved() {
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    QCOMPARE(EditorDocument::withoutScriptLines(document), expected);
}

// Covers all three ways of producing the editor's document: blank, from stored notes, and from a
// template. All of them write the single path documentPath() returns.
void TestEditorDocument::openersWriteTheDocument() {
    TestDataDirs dirs;
    dirs.createFolders();
    const QString doc = EditorDocument::documentPath();
    // The document lives at a fixed name under the common data folder, in editor/message.
    QCOMPARE(doc, dirs.commonDir() + "editor/message/htmlfile.htm");

    QVERIFY(EditorDocument::writeBlank());
    QCOMPARE(readFile(doc), EditorDocument::blankDocument());

    // An entry stored without notes still gets a document: only the script line.
    QVERIFY(EditorDocument::writeStored(QByteArray()));
    QCOMPARE(readFile(doc), kScript + "\r\n");

    const QByteArray stored = "<html><head><title>n</title></head><body><b>note</b></body></html>";
    QVERIFY(EditorDocument::writeStored(stored));
    // Stored notes reach the file in exactly the form withScriptLine gives them: here the tag is
    // placed before "</head>".
    QCOMPARE(readFile(doc), EditorDocument::withScriptLine(stored));

    const QString templ = dirs.root() + "/template.htm";
    writeFile(templ, "<HTML><head></HEAD><body>From a template</body></HTML>");
    // The template is read, the tag is inserted before its upper-case "</HEAD>", and the result
    // becomes the document. The next check shows the template file itself is never rewritten.
    QVERIFY(EditorDocument::writeFromTemplate(templ));
    QCOMPARE(readFile(doc), "<HTML><head>" + kScript + "</HEAD><body>From a template</body></HTML>");
    QCOMPARE(readFile(templ), QByteArray("<HTML><head></HEAD><body>From a template</body></HTML>"));
}

// Folder is emptied first so no document is left over; documentExists() then proves that a failed
// template read writes nothing. The error text has to name the template it could not read.
void TestEditorDocument::templateThatCannotBeRead() {
    TestDataDirs dirs;
    dirs.createFolders();
    EditorDocument::emptyFolder();
    QString error;
    QVERIFY(!EditorDocument::writeFromTemplate(dirs.root() + "/no-such-template.htm", &error));
    QVERIFY(error.contains("no-such-template.htm"));
    QVERIFY(!EditorDocument::documentExists());
}

// storeTaken strips every editor tag from the page's bytes, writes the result, and returns those
// same bytes. The returned value and the file contents must agree exactly.
void TestEditorDocument::savedDocumentIsWhatTheFileHolds() {
    TestDataDirs dirs;
    dirs.createFolders();
    const QByteArray taken = "<!DOCTYPE html>\r\n<html><head>" + kScript + "</head><body><b>bold</b> " +
                             kScript.toUpper() + "text</body></html>";
    const auto stored = EditorDocument::storeTaken(taken);
    QVERIFY(stored);
    QCOMPARE(*stored, QByteArray("<!DOCTYPE html>\r\n<html><head></head><body><b>bold</b> text</body></html>"));
    QCOMPARE(readFile(EditorDocument::documentPath()), *stored);

    // The plain-text switch of the message editor stores the page's document under the other name.
    const auto text = EditorDocument::storeTaken("<p>plain</p>", nullptr, EditorDocument::textDocumentPath());
    QVERIFY(text);
    QCOMPARE(readFile(dirs.commonDir() + "editor/message/txtfile.htm"), QByteArray("<p>plain</p>"));
}

// No folders are created here: writing a regular file named "blocked" is enough to make the
// target's parent path impossible to create.
void TestEditorDocument::savingToAnUnwritableFolderFails() {
    TestDataDirs dirs;
    // A file where the folder should be: nothing can be written below it, even by root.
    writeFile(dirs.root() + "/blocked", "x");
    QString error;
    // Failure shows up twice: the empty optional result and a filled error string.
    QVERIFY(!EditorDocument::storeTaken("<p>x</p>", &error, dirs.root() + "/blocked/htmlfile.htm"));
    QVERIFY(!error.isEmpty());
}

// From the checks below, emptyFolder deletes files directly in the folder and in attachments,
// hidden files and the symlink included. Every subfolder stays, and files in images and in
// attachments/inner are kept.
void TestEditorDocument::emptyingKeepsSubFolders() {
    TestDataDirs dirs;
    dirs.createFolders();
    const QString folder = EditorDocument::folderPath();
    writeFile(folder + "htmlfile.htm", "<p>x</p>");
    writeFile(folder + "image001.png", "png");
    writeFile(folder + ".hidden", "h");
    writeFile(folder + "attachments/report.pdf", "pdf");
    writeFile(folder + "attachments/.hidden", "h");
    writeFile(folder + "images/kept.png", "png");
    writeFile(folder + "attachments/inner/kept.txt", "t");
    // The link's target is never created, so the link dangles. Deleting it must remove the link
    // entry itself.
    QVERIFY(QFile::link(folder + "gone-target", folder + "dangling-link"));

    Prompts::Script prompts;
    EditorDocument::emptyFolder();
    // A run with nothing stuck shows no prompt at all.
    QCOMPARE(prompts.texts(), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"attachments", "images"}));
    QCOMPARE(QDir(folder + "attachments").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"inner"}));
    QVERIFY(QFileInfo::exists(folder + "images/kept.png"));
    QVERIFY(QFileInfo::exists(folder + "attachments/inner/kept.txt"));
}

// Each row names which obstacle blocks one file: a read-only attachments folder, or the immutable
// flag on stuck.png.
void TestEditorDocument::emptyingGoesOnPastAnUndeletableFile_data() {
    QTest::addColumn<bool>("readOnlyFolder");
    // As root only the immutable flag keeps a file; as another user a folder without write permission does.
    QTest::newRow("immutable-file") << false;
    QTest::newRow("read-only-folder") << true;
}

void TestEditorDocument::emptyingGoesOnPastAnUndeletableFile() {
    QFETCH(bool, readOnlyFolder);
    TestDataDirs dirs;
    dirs.createFolders();
    const QString folder = EditorDocument::folderPath();
    writeFile(folder + "a.htm", "a");
    writeFile(folder + "stuck.png", "s");
    writeFile(folder + "z.htm", "z");
    writeFile(folder + "attachments/file.pdf", "f");

    QStringList expected;
    // The destructor runs the undo on every exit, including QSKIP and a failed comparison. That
    // leaves the blocked file removable afterwards. restore is declared after dirs, so it is
    // destroyed first.
    struct Restore {
        std::function<void()> undo;
        ~Restore() {
            if (undo)
                undo();
        }
    } restore;
    if (readOnlyFolder) {
        // Root ignores a folder's missing write permission, so this row would prove nothing there.
        if (::geteuid() == 0)
            QSKIP("root deletes files in a folder without write permission");
        const QString stuckFolder = folder + "attachments";
        // Dropping only the write bit keeps the folder listable while its files cannot be
        // unlinked.
        QVERIFY(QFile::setPermissions(stuckFolder, QFile::ReadOwner | QFile::ExeOwner));
        restore.undo = [stuckFolder] {
            QFile::setPermissions(stuckFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // The message names the file alone, without its folder.
        expected << "The file file.pdf can't be deleted!";
    } else {
        const QString stuck = folder + "stuck.png";
        if (!setImmutable(stuck, true))
            QSKIP("the immutable flag cannot be set here (not root, or the file system lacks it)");
        restore.undo = [stuck] { setImmutable(stuck, false); };
        expected << "The file stuck.png can't be deleted!";
    }

    Prompts::Script prompts;
    EditorDocument::emptyFolder();
    // Exactly one prompt, for the one file that stayed; the next check shows deletion went on past
    // it.
    QCOMPARE(prompts.texts(), expected);

    // Every other file went, in both folders.
    QStringList left = QDir(folder).entryList(QDir::Files);
    left += QDir(folder + "attachments").entryList(QDir::Files);
    QCOMPARE(left, QStringList(readOnlyFolder ? "file.pdf" : "stuck.png"));

    // A reporter of the caller's own receives the same text.
    QStringList reported;
    // A second call meets the same stuck file. With a callback given, the message goes to it, in
    // the same words.
    EditorDocument::emptyFolder([&](const QString &m) { reported << m; });
    QCOMPARE(reported, expected);
}

void TestEditorDocument::commandTexts_data() {
    QTest::addColumn<EditorCommand>("command");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("script");

    // Each command has two texts. The address is a javascript: URL with single-quoted arguments
    // pasted raw. The script uses double-quoted literals. A command with no value passes null in
    // both.
    QTest::newRow("no-value") << EditorCommand("bold") << "javascript: cmnd('bold',null)"
                              << R"(cmnd("bold",null))";
    QTest::newRow("mixed-case-name") << EditorCommand("FontSize", "3") << "javascript: cmnd('FontSize','3')"
                                     << R"(cmnd("FontSize","3"))";
    QTest::newRow("colour") << EditorCommand("hiliteColor", "#FFFF00") << "javascript: cmnd('hiliteColor','#FFFF00')"
                            << R"(cmnd("hiliteColor","#FFFF00"))";
    // The address pastes a value as it stands; the script keeps every character inside its literal.
    QTest::newRow("quote-in-link") << EditorCommand("createLink", "http://x.test/?q=it's')+alert(1)+('")
                                   << "javascript: cmnd('createLink','http://x.test/?q=it's')+alert(1)+('')"
                                   << R"(cmnd("createLink","http://x.test/?q=it's')+alert(1)+('"))";
    // In the script only, backslash and double quote are escaped: A "B" \C becomes "A \"B\" \\C".
    // The address keeps them unescaped.
    QTest::newRow("double-quote-backslash")
        << EditorCommand("fontname", "A \"B\" \\C") << "javascript: cmnd('fontname','A \"B\" \\C')"
        << R"(cmnd("fontname","A \"B\" \\C"))";
    // The raw-string expectation holds the two characters backslash and n in place of the line
    // break. The address keeps the real newline.
    QTest::newRow("line-break") << EditorCommand("createLink", "a\nb);x(")
                                << "javascript: cmnd('createLink','a\nb);x(')"
                                << R"(cmnd("createLink","a\nb);x("))";
    QTest::newRow("empty-link") << EditorCommand("createLink", "") << "javascript: cmnd('createLink','')"
                                << R"(cmnd("createLink",""))";
    // Non-ASCII text passes through both forms unchanged.
    QTest::newRow("greek") << EditorCommand("fontname", "Γραμματοσειρά")
                           << "javascript: cmnd('fontname','Γραμματοσειρά')"
                           << R"(cmnd("fontname","Γραμματοσειρά"))";
}

void TestEditorDocument::commandTexts() {
    QFETCH(EditorCommand, command);
    QFETCH(QString, address);
    QFETCH(QString, script);
    QCOMPARE(command.address(), address);
    QCOMPARE(command.script(), script);
}

// colourText writes '#' and then upper-case two-digit hex for red, green and blue in that order:
// (0x12, 0xab, 0xcd) gives "#12ABCD".
void TestEditorDocument::colourTexts_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("yellow") << QColor(Qt::yellow) << "#FFFF00";
    QTest::newRow("black") << QColor(Qt::black) << "#000000";
    QTest::newRow("order-red-green-blue") << QColor(0x12, 0xab, 0xcd) << "#12ABCD";
}

void TestEditorDocument::colourTexts() {
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QCOMPARE(EditorCommand::colourText(colour), text);
}

// takeTurn runs the first opening at once and queues the rest. A turn ends only when the page that
// holds it calls pageHasDocument. pageReading() is true while a turn is open.
void TestEditorDocument::openingsTakeTurns()
{
    QStringList ran;
    QObject first, second, third;
    EditorDocument::takeTurn(&first, [&] { ran << "first"; });
    EditorDocument::takeTurn(&second, [&] { ran << "second"; });
    QCOMPARE(ran, QStringList{"first"});
    QVERIFY(EditorDocument::pageReading());
    // Only the page that is reading ends its turn.
    EditorDocument::pageHasDocument(&second);
    // A short wait lets the event loop run, proving that a call from a page not holding the turn
    // starts nothing.
    QTest::qWait(20);
    QCOMPARE(ran, QStringList{"first"});
    EditorDocument::pageHasDocument(&first);
    // QTRY is used because the next turn may start later from the event loop rather than inside
    // pageHasDocument.
    QTRY_COMPARE(ran, (QStringList{"first", "second"}));

    // An opening whose window is gone before its turn never runs.
    auto closedEarly = std::make_unique<QObject>();
    EditorDocument::takeTurn(closedEarly.get(), [&] { ran << "never"; });
    closedEarly.reset();
    // A window closed while its page reads hands the turn on.
    auto closedReading = std::make_unique<QObject>();
    EditorDocument::takeTurn(closedReading.get(), [&] { ran << "closed while reading"; });
    EditorDocument::takeTurn(&third, [&] { ran << "third"; });
    // second holds the turn since its run above; ending it skips closedEarly, which was destroyed,
    // and starts closedReading.
    EditorDocument::pageHasDocument(&second);
    QTRY_COMPARE(ran, (QStringList{"first", "second", "closed while reading"}));
    closedReading.reset();
    // Destroying closedReading mid-turn passes the turn on to third without any pageHasDocument
    // call.
    QTRY_COMPARE(ran, (QStringList{"first", "second", "closed while reading", "third"}));
    EditorDocument::pageHasDocument(&third);
    // With third done and no one waiting, nobody is reading.
    QTRY_VERIFY(!EditorDocument::pageReading());
}

QTEST_GUILESS_MAIN(TestEditorDocument)
#include "tst_editordocument.moc"
