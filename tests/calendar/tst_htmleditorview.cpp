// The real editing page in the real browser, under an X server: the browser engine is mapped only once a view
// is shown or used, commands from the toolbar reach the document, saving takes it back without the script line,
// a document from outside runs nothing and loads nothing remote, and without the web-view library the view says
// so and saves nothing.

#include "calendar/editordocument.h"
#include "calendar/htmleditorbar.h"
#include "calendar/htmleditorview.h"

#include "platform/paths.h"
#include "eventwait.h"
#include "testenv.h"
#include "webscript.h"
#include "webview/webviewfactory.h"
#include "webview/webviews.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Script run in the editing page that reaches the document in its frame.
const QString kDoc = QStringLiteral("document.getElementById('document').contentDocument");

// Runs a script in the editing page's top-level document and waits for its result. The kDoc prefix
// is needed to reach the document in its frame.
QVariant js(HtmlEditorView &view, const QString &script) {
    return runScriptAndWait(view, script);
}

// Result of one saveDocument call. If the callback never runs, ok stays false and bytes stays
// empty.
struct Saved {
    bool ok = false;
    QByteArray bytes;
    QString error;
};

// saveDocument answers through a callback, so this waits up to 10 s for it while events run. On
// timeout it only warns and returns the defaults, so the caller's check on ok fails instead.
Saved save(HtmlEditorView &view) {
    Saved saved;
    bool done = false;
    view.saveDocument([&](bool ok, const QByteArray &bytes, const QString &error) {
        saved = {ok, bytes, error};
        done = true;
    });
    if (!waitUntil([&] { return done; }, 10000))
        qWarning("the document was not taken back");
    return saved;
}

// Linux-only check: the engine counts as loaded once the WebEngine core library appears in this
// process's memory map. If the map cannot be opened, the engine counts as not mapped.
bool engineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Returns an empty array if the file cannot be opened, the same result as an empty file.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Selects the contents of the element with id `id` in the document.
void select(HtmlEditorView &view, const QString &id) {
    // Builds a range over the element's contents and makes it the frame document's only selection,
    // so a toolbar command acts on exactly that element. The id is placed inside single quotes, so
    // callers pass plain ids.
    js(view, QStringLiteral("(function(){var d=%1;var r=d.createRange();r.selectNodeContents(d.getElementById('%2'));"
                            "var s=d.getSelection();s.removeAllRanges();s.addRange(r);})()")
                 .arg(kDoc, id));
}

} // namespace

// Runs against a real browser page, so every test that calls openEditor needs a display and the
// installed editor files.
class TestHtmlEditorView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void engineMappedOnFirstUseOnly();
    void boldIsSavedWithoutTheScriptLine();
    void markingColourConfirmedInTheDialogIsApplied();
    void blankDocumentIsSavedAsUtf8();
    void documentRunsNoScriptAndLoadsNothingRemote();
    void linkWithQuotesIsStoredAsThatAddress();
    void navigationAwayIsRefused();
    void windowsSavingAtOnceKeepTheirDocuments();
    void preparedPageShowsOnlyItsOwnDocument_data();
    void preparedPageShowsOnlyItsOwnDocument();
    void saveBeforeThePageIsThereFails();
    void withoutTheLibrary();

private:
    // A window with a toolbar over a browser on the editing page, showing the document written now.
    void openEditor(const QByteArray &stored);

    // Fresh data folders for each test, created in init and dropped in cleanup.
    std::unique_ptr<TestDataDirs> m_dirs;
    // The window owns the bar and the view as Qt children. The two raw pointers below are valid
    // only while it lives.
    std::unique_ptr<QWidget> m_window;
    HtmlEditorView *m_view = nullptr;
    HtmlEditorBar *m_bar = nullptr;
};

void TestHtmlEditorView::init() {
    m_dirs = std::make_unique<TestDataDirs>();
    m_dirs->createFolders();
    // Both files the editing page needs must exist before any test opens an editor.
    QVERIFY2(QFile::exists(EditorDocument::editorPagePath()), "editor.htm was not installed from the program folder");
    QVERIFY(QFile::exists(Paths::commonFile("editor/contentEditable.js")));
}

void TestHtmlEditorView::cleanup() {
    // The window goes first, so the view and bar are destroyed while the data folders still exist.
    // Then the pointers are cleared, and the folders go last.
    m_window.reset();
    m_view = nullptr;
    m_bar = nullptr;
    m_dirs.reset();
}

void TestHtmlEditorView::openEditor(const QByteArray &stored) {
    // The folder is emptied and the stored document written before the view exists. This is the
    // file the page shows.
    EditorDocument::emptyFolder();
    QVERIFY(EditorDocument::writeStored(stored));
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 500);
    m_bar = new HtmlEditorBar(HtmlEditorBar::Kind::Appointment, m_window.get());
    m_view = new HtmlEditorView(m_window.get());
    // The bar is a 32-pixel strip at the top of the 900×500 window, and the view takes the
    // remaining 468 pixels.
    m_bar->setGeometry(0, 0, 900, 32);
    m_view->setGeometry(0, 32, 900, 468);
    // Binding ties the bar to this view, so clicks on the bar in the tests act on this view's
    // document.
    m_bar->bindTo(m_view);
    m_window->show();
    // The spy is created before loadEditorPage, so a quick finish is not missed.
    QSignalSpy loaded(m_view, &HtmlEditorView::loadFinished);
    m_view->loadEditorPage();
    // Allows 20 s for the engine's first start. The loadFinished argument must be true.
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    // The end of the page load is not enough. The check retries until the frame document is in
    // design mode, meaning it is editable.
    QTRY_COMPARE(js(*m_view, kDoc + ".designMode").toString(), QStringLiteral("on"));
}

void TestHtmlEditorView::engineMappedOnFirstUseOnly() {
    // Runs only when the plugin-folder variable is empty. withoutTheLibrary needs the opposite
    // setting, so one process runs only one of the two.
    if (!qEnvironmentVariableIsEmpty("MELVARO_PLUGIN_DIR"))
        QSKIP("runs where the library is found");
    // An editor window made at start-up and never opened costs no browser engine.
    QWidget window;
    auto *view = new HtmlEditorView(&window);
    auto *bar = new HtmlEditorBar(HtmlEditorBar::Kind::Appointment, &window);
    bar->bindTo(view);
    // Before the window is shown there is no browser, the web-view library is not loaded and the
    // engine is not in memory.
    QVERIFY(!view->hasBrowser());
    QVERIFY(!WebViews::isLoaded());
    QVERIFY(!engineMapped());
    // Showing the window, with no load call, is enough to create the browser and map the engine.
    window.show();
    QVERIFY(view->hasBrowser());
    QVERIFY(WebViews::isLoaded());
    QVERIFY(engineMapped());
}

void TestHtmlEditorView::boldIsSavedWithoutTheScriptLine() {
    openEditor("<html><head><title>note</title></head><body><p id=\"p1\">Hello world</p>"
               "<p>Καλημέρα κόσμε</p></body></html>");
    // The file written for the view holds the script line. The saved bytes checked below must not.
    QVERIFY(readFile(EditorDocument::documentPath()).contains(EditorDocument::scriptLine()));
    select(*m_view, "p1");
    // Button 8 is Bold.
    m_bar->button(8)->click();
    // QTRY_VERIFY retries because the command runs in the page after the click returns.
    QTRY_VERIFY(js(*m_view, kDoc + ".body.innerHTML").toString().contains("<b>Hello world</b>"));

    const Saved saved = save(*m_view);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QVERIFY(saved.bytes.contains("<b>Hello world</b>"));
    QVERIFY(saved.bytes.contains("Καλημέρα κόσμε"));
    // The lower-cased check finds a reference to contentEditable.js in any letter case.
    QVERIFY(!saved.bytes.toLower().contains("contenteditable.js"));
    // Saving also rewrites the document file with the same bytes it returns.
    QCOMPARE(readFile(EditorDocument::documentPath()), saved.bytes);
}

// "Marking text color" opens the colour dialog on the yellow it holds; confirming that yellow with Enter, as a
// user takes what is offered, marks the selection, the first time as every time.
void TestHtmlEditorView::markingColourConfirmedInTheDialogIsApplied() {
    openEditor("<html><head></head><body><p id=\"p1\">first</p><p id=\"p2\">second</p></body></html>");
    auto *marking = m_bar->findChild<QToolButton *>(QStringLiteral("ColorButton2"));
    QVERIFY(marking);
    // The marking may land on a span or font element inside the paragraph, or on the paragraph
    // itself. The computed background of the first match is read. %1 is the document and %2 the
    // id.
    const QString background = QStringLiteral("getComputedStyle(%1.querySelector('#%2 span, #%2 font') || "
                                              "%1.getElementById('%2')).backgroundColor");
    for (const QString &id : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        select(*m_view, id);
        QColor offered;
        // The click below blocks inside the modal dialog's event loop. The dialog is therefore
        // driven from a zero-delay timer, which waits up to 5 s for it, records the colour offered
        // and confirms with Return. If the dialog never appears, offered stays invalid and the
        // compare fails.
        QTimer::singleShot(0, [&offered] {
            QColorDialog *dialog = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())); }, 5000))
                return;
            offered = dialog->currentColor();
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        // A real mouse click through the event system, as a user would make.
        QTest::mouseClick(marking, Qt::LeftButton);
        QCOMPARE(offered, QColor(Qt::yellow));
        // Yellow reads as rgb(255, 255, 0) in computed style. Both paragraphs must get it: the
        // first on the first confirmation, the second after yellow was already confirmed once.
        QTRY_COMPARE(js(*m_view, background.arg(kDoc, id)).toString(), QStringLiteral("rgb(255, 255, 0)"));
    }
    QCOMPARE(m_bar->markingColour(), QColor(Qt::yellow));
}

void TestHtmlEditorView::blankDocumentIsSavedAsUtf8() {
    EditorDocument::emptyFolder();
    QVERIFY(EditorDocument::writeBlank());
    // The blank file is read back without its script line and handed to openEditor, which writes
    // it again as the stored document.
    openEditor(readFile(EditorDocument::documentPath()).replace(EditorDocument::scriptLine(), ""));
    // insertText on the focused body adds text the way typing would.
    js(*m_view, kDoc + ".body.focus(); " + kDoc + ".execCommand('insertText', false, 'Ευχαριστώ')");
    const Saved saved = save(*m_view);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    // The saved output must start with the XHTML 1.0 Transitional doctype and declare the XHTML
    // namespace and utf-8.
    QVERIFY(saved.bytes.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"));
    QVERIFY(saved.bytes.contains("xmlns=\"http://www.w3.org/1999/xhtml\""));
    QVERIFY(saved.bytes.contains("charset=utf-8"));
    QVERIFY(saved.bytes.contains("Ευχαριστώ"));
    QVERIFY(!saved.bytes.toLower().contains("<script"));

    // A document that declared another code page is stored as UTF-8, and says so.
    openEditor("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1253\">"
               "</head><body>\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1</body></html>");
    // The stored bytes above are in the declared code page. Only the UTF-8 output is compared.
    const Saved converted = save(*m_view);
    QVERIFY(converted.ok);
    QVERIFY(converted.bytes.contains("Καλημέρα"));
    QVERIFY(converted.bytes.contains("charset=utf-8"));
    // The old charset declaration must be gone, not kept beside the new one.
    QVERIFY(!converted.bytes.contains("windows-1253"));
}

void TestHtmlEditorView::documentRunsNoScriptAndLoadsNothingRemote() {
    QTcpServer remote;
    // A listening local server stands in for a remote host. Any attempt by the document to fetch
    // from it would leave a pending connection.
    QVERIFY(remote.listen(QHostAddress::LocalHost));
    // far is the server's base URL. The stylesheet, an image and a frame all point at it.
    const QByteArray far = "http://127.0.0.1:" + QByteArray::number(remote.serverPort());
    openEditor("<html><head><link rel=\"stylesheet\" href=\"" + far +
               "/style.css\">"
               "<script>parent.document.title='document script ran';"
               "document.documentElement.setAttribute('data-ran','script');</script></head>"
               "<body onload=\"document.body.setAttribute('data-ran','onload')\">"
               "<img src=\"missing.png\" onerror=\"parent.document.title='handler ran'\">"
               "<img src=\"" +
               far + "/track.png\"><iframe src=\"" + far +
               "/frame.htm\"></iframe>"
               "<p id=\"p1\">text</p></body></html>");
    // The fixed 500 ms wait gives any load or script time to happen before the checks for their
    // absence.
    QTest::qWait(500);
    // The document's inline script and its onerror handler would both change the outer title, so
    // "Editor" shows that neither ran.
    QCOMPARE(js(*m_view, "document.title").toString(), QStringLiteral("Editor"));
    // The inline script and the onload handler would each set data-ran, so its absence on both
    // elements shows neither ran.
    QCOMPARE(js(*m_view, kDoc + ".documentElement.hasAttribute('data-ran')").toBool(), false);
    QCOMPARE(js(*m_view, kDoc + ".body.hasAttribute('data-ran')").toBool(), false);
    QVERIFY2(!remote.hasPendingConnections(), "the document reached a remote server");
    // The editing page's own script does run, and still edits the document.
    QCOMPARE(js(*m_view, "typeof cmnd").toString(), QStringLiteral("function"));
    select(*m_view, "p1");
    // Button 9 is Italic.
    m_bar->button(9)->click();
    QTRY_VERIFY(js(*m_view, kDoc + ".getElementById('p1').innerHTML").toString().contains("<i>text</i>"));
}

void TestHtmlEditorView::linkWithQuotesIsStoredAsThatAddress() {
    openEditor("<html><head></head><body><p id=\"p1\">link text</p></body></html>");
    // Pasted between quotes into a script this would end the value and run the rest.
    const QString address = "http://example.test/it's\"x');parent.document.title='injected';('";
    m_bar->askLinkAddress = [&] { return address; };
    select(*m_view, "p1");
    m_bar->button(28)->click();
    // The expression returns '' until an a element exists, so QTRY_COMPARE keeps retrying instead
    // of failing on a null.
    QTRY_COMPARE(js(*m_view, kDoc + ".querySelector('a') ? " + kDoc + ".querySelector('a').getAttribute('href') : ''")
                     .toString(),
                 address);
    // An unchanged title shows that the text after the quote was not run.
    QCOMPARE(js(*m_view, "document.title").toString(), QStringLiteral("Editor"));
    const Saved saved = save(*m_view);
    QVERIFY(saved.ok);
    // In the saved HTML the double quote in the attribute is written as &quot;, while the
    // apostrophes stay literal.
    const QByteArray stored = R"(href="http://example.test/it's&quot;x');parent.document.title='injected';('")";
    QVERIFY(saved.bytes.contains(stored));
}

void TestHtmlEditorView::navigationAwayIsRefused() {
    // A real file outside the editor folder, so a navigation to it would visibly succeed if it
    // were allowed.
    const QString elsewhere = m_dirs->root() + "/elsewhere.htm";
    QFile f(elsewhere);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>elsewhere</title></head><body>elsewhere</body></html>");
    f.close();

    openEditor("<html><head></head><body><p id=\"p1\">stay</p></body></html>");
    const QUrl page = m_view->url();
    // Two attempts are made: one on the top-level location and one on the frame's src.
    js(*m_view, "location.href = " + QUrl::fromLocalFile(elsewhere).toString().prepend('"').append('"'));
    js(*m_view, "document.getElementById('document').src = " +
                    QUrl::fromLocalFile(elsewhere).toString().prepend('"').append('"'));
    QTest::qWait(500);
    // The URL, the page title and the frame text must all be unchanged.
    QCOMPARE(m_view->url(), page);
    QCOMPARE(js(*m_view, "document.title").toString(), QStringLiteral("Editor"));
    QCOMPARE(js(*m_view, kDoc + ".body.textContent").toString(), QStringLiteral("stay"));

    // A reload would read the file again, which another window may have replaced: refused as well.
    EditorDocument::emptyFolder();
    // The file on disk now holds other content, yet after the reload the frame must still show
    // "stay".
    QVERIFY(EditorDocument::writeStored("<html><head></head><body>other window</body></html>"));
    m_view->reload();
    QTest::qWait(500);
    QCOMPARE(js(*m_view, kDoc + ".body.textContent").toString(), QStringLiteral("stay"));
}

void TestHtmlEditorView::preparedPageShowsOnlyItsOwnDocument_data() {
    QTest::addColumn<bool>("preparedLoaded");
    QTest::newRow("taken over loaded") << true;
    QTest::newRow("taken over while loading") << false;
}

void TestHtmlEditorView::preparedPageShowsOnlyItsOwnDocument() {
    // Each view made starts the page of the next one, which the next view takes over: it must show that view's
    // document alone, whether its own load had ended or not, and report the end of the view's load only.
    QFETCH(bool, preparedLoaded);
    // The shared factory prepares the page for the next view, and the test watches it through
    // hasPreparedEditingSurface.
    WebViewFactory *factory = WebViews::factory();
    QVERIFY(factory);
    const QByteArray first = "<html><head></head><body><p id=\"old\">the first window's text</p></body></html>";
    if (preparedLoaded) {
        openEditor(first);
        // Waits up to 20 s until the factory holds a finished prepared page. Closing the first
        // window then lets the next openEditor take over a page that has already loaded.
        QVERIFY(waitUntil([factory] { return factory->hasPreparedEditingSurface(); }, 20000));
        m_window.reset();
    } else {
        // A view shown and closed at once: the page it started is still loading when the next view takes it.
        EditorDocument::emptyFolder();
        QVERIFY(EditorDocument::writeStored(first));
        QWidget window;
        // Owned by the local window, which is destroyed at the end of this branch.
        new HtmlEditorView(&window);
        window.show();
        // One pass of events starts the prepared page without letting it finish loading.
        QCoreApplication::processEvents();
        QVERIFY(!factory->hasPreparedEditingSurface());
    }
    openEditor("<html><head></head><body><p id=\"own\">the second window's text</p></body></html>");
    // No element from the first document may remain in the taken-over page.
    QCOMPARE(js(*m_view, kDoc + ".getElementById('old') === null").toBool(), true);
    QCOMPARE(js(*m_view, kDoc + ".getElementById('own').textContent").toString(),
             QStringLiteral("the second window's text"));
    const Saved saved = save(*m_view);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QVERIFY(saved.bytes.contains("the second window's text"));
    QVERIFY(!saved.bytes.contains("the first window's text"));
}

void TestHtmlEditorView::windowsSavingAtOnceKeepTheirDocuments() {
    openEditor("<html><head></head><body><p>first window</p></body></html>");
    // Moving the window out keeps the first editor alive after the next openEditor replaces
    // m_window.
    std::unique_ptr<QWidget> first = std::move(m_window);
    HtmlEditorView *firstView = m_view;
    // A second window opens: it empties the folder and writes its own document over the first one's.
    openEditor("<html><head></head><body><p>second window</p></body></html>");
    // At this point the folder holds only the second document.
    HtmlEditorView *secondView = m_view;

    Saved a, b;
    int done = 0;
    // Both saves are started before either finishes. Each must still return its own view's
    // content.
    firstView->saveDocument([&](bool ok, const QByteArray &bytes, const QString &error) {
        a = {ok, bytes, error};
        ++done;
    });
    secondView->saveDocument([&](bool ok, const QByteArray &bytes, const QString &error) {
        b = {ok, bytes, error};
        ++done;
    });
    // done reaches 2 only after both callbacks have run.
    QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000);
    QVERIFY(a.ok && b.ok);
    QVERIFY(a.bytes.contains("first window") && !a.bytes.contains("second window"));
    QVERIFY(b.bytes.contains("second window") && !b.bytes.contains("first window"));
}

// A view that never loaded a page must fail to save, give an error message and write no document
// file.
void TestHtmlEditorView::saveBeforeThePageIsThereFails() {
    HtmlEditorView view;
    const Saved saved = save(view);
    QVERIFY(!saved.ok);
    QVERIFY(!saved.error.isEmpty());
    QVERIFY(!EditorDocument::documentExists());
}

void TestHtmlEditorView::withoutTheLibrary() {
    // Runs only when the plugin-folder variable is set, in a process whose library folder holds no
    // library.
    if (qEnvironmentVariableIsEmpty("MELVARO_PLUGIN_DIR"))
        QSKIP("runs in a process of its own whose library folder holds no library");
    QWidget window;
    auto *view = new HtmlEditorView(&window);
    window.show();
    QVERIFY(!view->hasBrowser());
    // The notice label is found by its object name and must name the missing library file.
    auto *notice = view->findChild<QLabel *>("webViewUnavailable");
    QVERIFY(notice);
    QVERIFY(notice->text().contains("libmelvaro_webview.so"));
    const Saved saved = save(*view);
    QVERIFY(!saved.ok);
    QVERIFY(saved.error.contains("libmelvaro_webview.so"));
    // A command sent to a view without a browser must not load the engine either, which the last
    // check confirms.
    view->sendCommand(EditorCommand(QStringLiteral("bold")));
    QVERIFY(!engineMapped());
}

// A hand-written main builds the QApplication the widgets and the browser need, then runs the test
// object.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestHtmlEditorView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_htmleditorview.moc"
