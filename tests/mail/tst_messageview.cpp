// The preview's browser for real, under an X server: a received page runs none of its scripts, reaches nothing
// outside the machine, loads no local file but the message's own, and hands only a clicked web or mail link to the
// desktop, the page staying. The shared MIME corpus is stored as received and shown without a crash or a hang,
// the messages with embedded images with their images.

#include "mail/messageview.h"
#include "mail/mimewalk.h"
#include "mail/previewfiles.h"
#include "mail/receivedstore.h"

#include "accountsamples.h"
#include "platform/shell.h"
#include "testdb.h"
#include "webscript.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using PreviewFiles::StoredFile;
using PreviewFiles::StoredMessage;

namespace {

// Builds a square PNG of one colour in memory. Its side becomes the image's naturalWidth in the
// page, so the tests tell images apart by width: the message's own logo is 5, the data URL 3, and
// the planted files 7.
QByteArray png(int side, QColor colour) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariant js(MessageView &view, const QString &script) {
    return runScriptAndWait(view, script);
}

// Every image of the page finished (loaded or failed), as "name:width" in document order.
QString imageWidths(MessageView &view) {
    // The first script returns null until every image reports complete, and null reads back as an
    // empty string. An empty result is therefore ambiguous, and the second check lets a page with
    // no images end the wait. If ten seconds pass first, qWaitFor's result is ignored and the last
    // reading is returned, possibly empty.
    QString widths;
    QTest::qWaitFor(
        [&] {
            widths = js(view, QStringLiteral("Array.from(document.images).every(i => i.complete) ? "
                                             "Array.from(document.images).map(i => i.id + ':' + i.naturalWidth)"
                                             ".join(' ') : null"))
                         .toString();
            return !widths.isEmpty() || js(view, QStringLiteral("document.images.length")).toInt() == 0;
        },
        10000);
    return widths;
}

} // namespace

// Each test gets a fresh TestDb and a fresh, exposed MessageView from init(), both released in
// cleanup(). The opener installed once in initTestCase() records into m_opened every URL the view
// hands to the desktop.
class TestMessageView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageView> m_view;
    // Every URL passed to the desktop opener during one test, cleared in init() so each test
    // starts with none.
    QList<QUrl> m_opened;

    // Writes the message as the preview does and shows it; true once the page has loaded.
    bool show(const StoredMessage &message) {
        // The page and its files are written exactly as the preview writes them, and only
        // written.allowedFiles() is passed on as loadable besides the page.
        const PreviewFiles::Written written = PreviewFiles::write(message);
        // The spy is attached before showPage so that a loadFinished emitted at once is still
        // caught.
        QSignalSpy loaded(m_view.get(), &MessageView::loadFinished);
        m_view->showPage(written.page, written.allowedFiles());
        // Requiring the view's URL to be the written page means a load that ended elsewhere, such
        // as after a refresh, does not count as shown.
        return loaded.wait(20000) && QUrl::fromLocalFile(written.page) == m_view->url();
    }
    bool showHtml(const QByteArray &html, const QList<StoredFile> &files = {}) {
        return show({html, QByteArray(), files});
    }

    // Clicks the element with this id as a user does, with the mouse in the middle of it.
    void click(const QString &id) {
        // getBoundingClientRect gives viewport coordinates, so the centre maps straight onto
        // widget pixels. For the 300x60 block at margin 0 in the link test, this yields (150, 30).
        const QVariantList box =
            js(*m_view, QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                       "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                            .arg(id))
                .toList();
        QCOMPARE(box.size(), 2);
        // Mouse events go to the browser's focus proxy when it has one, and otherwise to the
        // browser itself.
        QWidget *browser = m_view->findChild<QWidget *>();
        QVERIFY(browser);
        QWidget *target = browser->focusProxy() ? browser->focusProxy() : browser;
        const QPoint at(int(box.at(0).toDouble()), int(box.at(1).toDouble()));
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

private slots:
    // The opener records the URL and returns true, so a clicked link is reported as opened while
    // nothing is actually launched on the desktop.
    void initTestCase() {
        Mime::init();
        Shell::setOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    // The database folders exist before the view is made. Waiting for the window to be exposed
    // lets synthetic clicks land on a visible widget.
    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        m_view = std::make_unique<MessageView>();
        m_view->resize(800, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_opened.clear();
    }
    void cleanup() {
        // The view goes first, before the database it was showing from.
        m_view.reset();
        m_db.reset();
    }

    // Five routes could change the title: an inline script, body onload, onerror of an image that
    // cannot load, onclick, and a script inside an iframe srcdoc. Any one of them running would
    // replace "kept".
    void pageScriptsDoNothing() {
        QVERIFY(showHtml("<html><head><title>kept</title>"
                         "<script>document.title = 'script ran';</script></head>"
                         "<body onload=\"document.title = 'onload ran'\">"
                         "<img id=\"broken\" src=\"missing.png\" onerror=\"document.title = 'onerror ran'\">"
                         "<p id=\"p\" onclick=\"document.title = 'onclick ran'\">text</p>"
                         "<iframe srcdoc=\"&lt;script&gt;parent.document.title = 'frame ran'&lt;/script&gt;\">"
                         "</iframe></body></html>"));
        // Waiting for the images lets the broken image fail first, so its onerror has had its
        // chance before the title is read.
        imageWidths(*m_view);
        click(QStringLiteral("p"));
        // Gives an onclick handler time to run before the title is checked.
        QTest::qWait(300);
        // The page's title is read from our own world, which runs while the page's does not.
        QCOMPARE(js(*m_view, QStringLiteral("document.title")).toString(), QStringLiteral("kept"));
    }

    void nothingLeavesTheMachine() {
        // A listener on localhost plays the outside host. Every remote reference in the page
        // points at it, so any request at all shows up as a pending connection.
        QTcpServer far;
        QVERIFY(far.listen(QHostAddress::LocalHost));
        const QByteArray at = "http://127.0.0.1:" + QByteArray::number(far.serverPort());
        QVERIFY(showHtml("<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + at + "/refresh\">"
                         "<link rel=\"stylesheet\" href=\"" + at + "/sheet.css\">"
                         "<link rel=\"prefetch\" href=\"" + at + "/prefetch\">"
                         "<link rel=\"dns-prefetch\" href=\"" + at + "\">"
                         "<style>@font-face { font-family: F; src: url(" + at + "/font.woff); }"
                         "body { font-family: F; background: url(" + at + "/back.png); }"
                         "@import url(" + at + "/imported.css);</style></head>"
                         "<body><img src=\"" + at + "/pixel.gif\"><iframe src=\"" + at + "/frame\"></iframe>"
                         "<object data=\"" + at + "/object\"></object><video poster=\"" + at + "/poster\"></video>"
                         "<a id=\"a\" href=\"" + at + "/link\" ping=\"" + at + "/ping\">text in F</a>"
                         "</body></html>"));
        // The meta refresh has a zero delay; the local-file check below shows the page was not
        // replaced by it.
        QTest::qWait(1500);
        QVERIFY2(!far.hasPendingConnections(), "the page reached a server");
        QVERIFY(m_view->url().isLocalFile());
    }

    void onlyTheMessagesOwnFilesLoad() {
        // One image beside the scratch folder and one planted in a sub-folder of it: neither is the message's.
        const QString outside = m_db->dirs().root() + QStringLiteral("/outside.png");
        // This file sits inside the scratch folder, so the page's relative path kept/planted.png
        // reaches it; it is still not one of the message's files.
        const QString planted = PreviewFiles::scratchFolder() + QStringLiteral("/kept/planted.png");
        QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
        for (const QString &path : {outside, planted}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(png(7, Qt::red));
        }
        QVERIFY(showHtml("<html><body><img id=\"own\" src=\"logo.png\">"
                         "<img id=\"outside\" src=\"" + QUrl::fromLocalFile(outside).toEncoded() + "\">"
                         "<img id=\"planted\" src=\"kept/planted.png\">"
                         "<img id=\"data\" src=\"data:image/png;base64," + png(3, Qt::blue).toBase64() + "\">"
                         "</body></html>",
                         {{QStringLiteral("logo.png"), png(5, Qt::green), true}}));
        // A failed image has naturalWidth 0. The expected result is the own file (5), both foreign
        // files failed, and the inline data URL decoded (3).
        QCOMPARE(imageWidths(*m_view), QStringLiteral("own:5 outside:0 planted:0 data:3"));
    }

    // Each row holds an href and the URL the desktop should receive, where an empty string means
    // nothing may be handed over. The new-window row closes the quote and adds target="_blank", so
    // a link asking for a new window still has to go to the desktop.
    void linksGoToTheDesktopOnlyWhenWebOrMail_data() {
        QTest::addColumn<QByteArray>("href");
        QTest::addColumn<QString>("opened");
        QTest::newRow("http") << QByteArray("http://example.org/a?b=c") << QStringLiteral("http://example.org/a?b=c");
        QTest::newRow("https") << QByteArray("https://example.org/") << QStringLiteral("https://example.org/");
        QTest::newRow("mailto") << QByteArray("mailto:ann@example.org") << QStringLiteral("mailto:ann@example.org");
        QTest::newRow("new-window") << QByteArray("https://example.org/\" target=\"_blank")
                                    << QStringLiteral("https://example.org/");
        QTest::newRow("file") << QByteArray("file:///etc/hostname") << QString();
        QTest::newRow("own-file") << QByteArray("htmlfile.htm") << QString();
        QTest::newRow("javascript") << QByteArray("javascript:document.title='link ran'") << QString();
        QTest::newRow("other-scheme") << QByteArray("ftp://example.org/") << QString();
    }
    void linksGoToTheDesktopOnlyWhenWebOrMail() {
        QFETCH(QByteArray, href);
        QFETCH(QString, opened);
        QVERIFY(showHtml("<html><head><title>kept</title></head><body style=\"margin:0\">"
                         "<a id=\"l\" href=\"" + href + "\" style=\"display:block;width:300px;height:60px\">link</a>"
                         "</body></html>"));
        const QUrl page = m_view->url();
        click(QStringLiteral("l"));
        // When nothing should open, there is no event to wait on, so a fixed pause gives a wrong
        // hand-off time to show. Otherwise the test polls until exactly one URL has arrived.
        if (opened.isEmpty())
            QTest::qWait(800);
        else
            QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 5000);
        QCOMPARE(m_opened.isEmpty() ? QString() : m_opened.first().toString(), opened);
        // Whatever the link, the page must stay, and the title check shows the javascript: row ran
        // nothing.
        QCOMPARE(m_view->url(), page);
        QCOMPARE(js(*m_view, QStringLiteral("document.title")).toString(), QStringLiteral("kept"));
    }

    void corpusShowsWithoutCrashOrHang_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("imagesExpected");
        const QString corpus = TestDataDirs::testData(QStringLiteral("mime"));
        // An absent corpus still gives one row, with an empty path, so the test reports a skip
        // instead of having no data.
        if (corpus.isEmpty()) {
            QTest::newRow("corpus-absent") << QString() << false;
            return;
        }
        // Corpus-relative paths of the messages whose HTML embeds images; only these are checked
        // for loaded images.
        const QStringList embedded{QStringLiteral("thunderbird/mailnews__05-HTML+embedded-image.eml"),
                                   QStringLiteral("mail-parser/legacy/015.eml")};
        QDirIterator it(corpus, {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // Sorting fixes the row order whatever order the file system lists.
        paths.sort();
        for (const QString &path : paths) {
            const QString relative = QDir(corpus).relativeFilePath(path);
            QTest::newRow(qPrintable(relative)) << path << embedded.contains(relative);
        }
    }
    void corpusShowsWithoutCrashOrHang() {
        QFETCH(QString, path);
        QFETCH(bool, imagesExpected);
        if (path.isEmpty())
            QSKIP("the MIME corpus is not here");
        const MailAccount account = completeAccount(QStringLiteral("corpus"), 1);
        MimeWalker walker(QStringLiteral("en"));
        // The file is read as received mail and stored through a StoreBatch, then read back from
        // the database, following the same path a received message takes to the preview.
        const ReceivedMessage received = walker.read(path);
        ReceivedStore::StoreBatch batch(m_db->connectionName());
        batch.add(account, QStringLiteral("key"), received, QFileInfo(path).size());
        batch.commit();
        // The highest MSGAA in this test's fresh database is taken as the row just committed.
        const qint64 msgaa =
            Db::scalar(m_db->connectionName(), QStringLiteral("SELECT MAX(MSGAA) FROM EMAILS")).toLongLong();
        QVERIFY(show(PreviewFiles::read(m_db->connectionName(), msgaa)));
        const QString widths = imageWidths(*m_view);
        if (imagesExpected) {
            QVERIFY2(!widths.isEmpty(), "the message shows no image");
            // Any entry with width 0, written as ":0", is an embedded image that failed to load.
            QVERIFY2(!widths.contains(QLatin1String(":0")), qPrintable(widths));
        }
    }
};

int main(int argc, char **argv) {
    // A QApplication rather than a GUI-less one, since the view is a widget shown on screen.
    QApplication app(argc, argv);
    TestMessageView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_messageview.moc"
