// The message viewer under an X server, with the real browser, over a real database file and a fake main window:
// "Open" from the e-mail page, the header fields with their copy lists, Previous, Next and Delete relative to the
// viewer's own message, a list rebuilt under an open viewer, the viewer's own copy of the files, and printing.

#include "mail/email.h"
#include "mail/foldertree.h"
#include "mail/mailpage.h"
#include "mail/messagelistmodel.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"
#include "mail/viewmail.h"

#include "app/localization.h"
#include "data/maindata.h"
#include "fakemainwindow.h"
#include "mail/delfldrdlg.h"
#include "mail/movetofolder.h"
#include "mailpagefixture.h"
#include "mailsamples.h"
#include "platform/dates.h"
#include "platform/prompts.h"
#include "testdb.h"
#include "testpdf.h"
#include "webscript.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using MailSamples::addMessage;
using MailSamples::folderOf;

namespace {

QDateTime minute(int i) {
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(-60 * i);
}

QList<TForm15 *> viewers() {
    QList<TForm15 *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *viewer = qobject_cast<TForm15 *>(w); viewer && viewer->objectName().startsWith("viewmailform"))
            found << viewer;
    return found;
}

QByteArray htmlPage(const QString &text) {
    return "<html><head><meta charset=\"utf-8\"></head><body><p>" + text.toUtf8() + "</p></body></html>";
}

} // namespace

class TestViewMail : public QObject {
    Q_OBJECT

    struct Fixture : MailPageFixture {
        explicit Fixture(const std::function<void(const QString &)> &fill) : MailPageFixture(fill, 10, 100000) {}
        ~Fixture() {
            for (TForm15 *viewer : viewers())
                delete viewer;
        }
        void focus(int row) {
            page.Timer1Tag = 1;
            page.VirtualStringTree1->selectionModel()->setCurrentIndex(
                page.messages->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        TForm15 *open(int row) {
            focus(row);
            const int before = int(viewers().size());
            page.MenuItem27->trigger();
            const QList<TForm15 *> now = viewers();
            if (now.size() != before + 1)
                return nullptr;
            for (TForm15 *viewer : now)
                if (viewer->shownKey() == page.messages->entry(row).MsgKey)
                    return viewer;
            return nullptr;
        }
    };

    // Five Inbox messages, newest first; the second with copies, the third plain text.
    static void fiveMessages(const QString &c, QList<qint64> *keys) {
        for (int i = 0; i < 5; ++i)
            *keys << addMessage(c, {.subject = "message " + QString::number(i),
                                    .date = minute(i),
                                    .html = i == 2 ? QByteArray() : htmlPage("page of message " + QString::number(i)),
                                    .text = "plain of message " + QByteArray::number(i) + "\r\n"});
        Db::exec(c, "UPDATE EMAILS SET CC_RCVRS = :CC, BCC_RCVRS = :BCC WHERE MSGAA = :K",
                 {{"CC", "a.longer.name@example.org\r\nb@example.org\r\nc.someone@example.org\r\n"
                         "d.more@example.org\r\ne@example.org\r\n"},
                  {"BCC", "x@example.org\r\ny@example.org\r\nz@example.org\r\n"},
                  {"K", (*keys)[1]}});
    }

private slots:
    void fieldsAndCopyLists() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Melvaro - message 0"));
        QCOMPARE(viewer->Label9->text(), QStringLiteral("message 0"));
        QCOMPARE(viewer->Label10->text(), QString::number(keys[0]));
        QVERIFY(!viewer->Label3->isVisible());
        QVERIFY(!viewer->ListView2->isVisible());
        QVERIFY(viewer->ComboBox1->isVisible());

        viewer->SpeedButton6->click();
        QCOMPARE(viewer->shownKey(), keys[1]);
        QVERIFY(viewer->Label3->isVisible());
        QCOMPARE(viewer->ListView2->count(), 5);
        QCOMPARE(viewer->ListView3->count(), 3);
        QCOMPARE(viewer->ListView3->item(2)->text(), QStringLiteral("z@example.org"));
        // Flowing rows: 20 pixels between neighbours, a new row lower down.
        const QRect a = viewer->ListView2->visualItemRect(viewer->ListView2->item(0));
        const QRect b = viewer->ListView2->visualItemRect(viewer->ListView2->item(1));
        QCOMPARE(b.top(), a.top());
        QCOMPARE(b.left(), a.left() + viewer->ListView2->item(0)->sizeHint().width() + 20);
        QVERIFY(viewer->ListView2->height() <= 68);
        // The main list followed.
        QCOMPARE(f.page.messages->entry(f.page.focusedRow()).MsgKey, keys[1]);

        viewer->SpeedButton6->click(); // to the plain-text message: no charset box
        QCOMPARE(viewer->shownKey(), keys[2]);
        QVERIFY(!viewer->ComboBox1->isVisible());
        QVERIFY(!viewer->Label3->isVisible());
    }

    void previousAndNextFromTheViewersOwnMessage() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *first = f.open(0);
        TForm15 *last = f.open(4);
        QVERIFY(first && last);
        first->SpeedButton5->click(); // Previous on the first: nothing
        QCOMPARE(first->shownKey(), keys[0]);
        last->SpeedButton6->click(); // Next on the last: nothing
        QCOMPARE(last->shownKey(), keys[4]);
        first->SpeedButton6->click();
        QCOMPARE(first->shownKey(), keys[1]);
        last->SpeedButton5->click();
        QCOMPARE(last->shownKey(), keys[3]);
        QCOMPARE(first->Label9->text(), QStringLiteral("message 1"));
        QCOMPARE(last->Label9->text(), QStringLiteral("message 3"));
    }

    void deleteFromAnInboxViewerMovesToTheTrash() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *viewer = f.open(3);
        QVERIFY(viewer);
        viewer->SpeedButton7->click();
        QCOMPARE(folderOf(f.c(), keys[3]).toString(), QStringLiteral("Trash"));
        QVERIFY(!Db::scalar(f.c(), "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", keys[3]}}).isNull());
        QCOMPARE(viewer->shownKey(), keys[4]); // the following one
        QCOMPARE(viewer->Label9->text(), QStringLiteral("message 4"));
        // The last one: the one before it follows.
        viewer->SpeedButton7->click();
        QCOMPARE(viewer->shownKey(), keys[2]);
    }

    void deleteDecidesByTheViewersOwnFolder() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        // The main window goes to the Trash: the list no longer holds the viewer's message.
        f.choose("Trash");
        QVERIFY(!viewer->SpeedButton7->isEnabled());
        QVERIFY(!viewer->SpeedButton6->isEnabled());
        viewer->SpeedButton7->click();
        QCOMPARE(folderOf(f.c(), keys[0]).toString(), QStringLiteral("Inbox"));
        // Back in the Inbox the message is found again by its key, and Delete moves it, never blanks it.
        f.choose("Inbox");
        QVERIFY(viewer->SpeedButton7->isEnabled());
        viewer->SpeedButton7->click();
        QCOMPARE(folderOf(f.c(), keys[0]).toString(), QStringLiteral("Trash"));
        QVERIFY(!Db::scalar(f.c(), "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", keys[0]}}).isNull());
    }

    void deletingTheLastEntryEmptiesTheViewer() {
        qint64 key = 0;
        Fixture f([&](const QString &c) {
            key = addMessage(c, {.folder = "Trash", .subject = "last one", .html = htmlPage("bye")});
            MailTables::insertAttachment(c, key, "a.pdf", "pdf", false);
        });
        f.choose("Trash");
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        QCOMPARE(viewer->ListView1->count(), 1);
        QCOMPARE(viewer->ListView1->item(0)->text(), QStringLiteral("a.pdf"));
        viewer->SpeedButton7->click();
        QVERIFY(Db::scalar(f.c(), "SELECT MSGID FROM EMAILS WHERE MSGAA = :K", {{"K", key}}).isNull());
        QCOMPARE(Db::scalar(f.c(), "SELECT COUNT(*) FROM ATTACHMENTS").toInt(), 0);
        QCOMPARE(viewer->shownKey(), 0);
        QCOMPARE(viewer->Label9->text(), QString());
        QCOMPARE(viewer->GeckoBrowser1->shownPage(), QStringLiteral("about:blank"));
        for (QToolButton *b : {viewer->SpeedButton1, viewer->SpeedButton4, viewer->SpeedButton5, viewer->SpeedButton7})
            QVERIFY(!b->isEnabled());
    }

    // Beside "To:" stand the message's recipients, received and written alike (not the account that received
    // it); beside "Sent at:" its date and time.
    void headerShowsRecipientsAndTime_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("account");
        QTest::newRow("received") << "Inbox"
                                  << "Home <home@example.org>";
        QTest::newRow("written") << "Sent"
                                 << "";
    }
    void headerShowsRecipientsAndTime() {
        QFETCH(QString, folder);
        QFETCH(QString, account);
        const QDateTime sent(QDate(2024, 3, 1), QTime(17, 45));
        Fixture f([&](const QString &c) {
            const qint64 key = addMessage(
                c, {.folder = folder, .subject = "one", .date = sent, .html = htmlPage("hi"), .account = account});
            Db::exec(c,
                     "UPDATE EMAILS SET TO_RCVRS = 'ann@example.org\r\n\r\n Bob <bob@example.org> \r\n' "
                     "WHERE MSGAA = :K",
                     {{"K", key}});
        });
        f.choose(folder);
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        QCOMPARE(viewer->Label8->text(), QStringLiteral("ann@example.org, Bob <bob@example.org>"));
        QCOMPARE(viewer->Label6->text(), Dates::formatShortDateTime(sent));
        QVERIFY(viewer->Label6->text().contains(Dates::formatShortTime(QTime(17, 45))));
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            viewer->grab().save(dir + QStringLiteral("/viewer_header_") + folder + QStringLiteral(".png"));
    }

    // The attached files' list reads as a list of small icons: each name on its item's one line right of its
    // icon, whole (not cut at half its height, no icon over it), in every language of the program.
    void attachmentListReadable_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("el") << "el";
        QTest::newRow("ru") << "ru";
    }
    void attachmentListReadable() {
        QFETCH(QString, language);
        QVERIFY(L10n::loadLanguage(language));
        const auto english = qScopeGuard([] { L10n::resetToEnglish(); });
        qint64 key = 0;
        Fixture f([&](const QString &c) {
            key = addMessage(c, {.subject = "files", .html = htmlPage("see the files")});
            for (const QString &name : {QStringLiteral("Quarterly report.pdf"),
                                        QStringLiteral("Φωτογραφίες γιορτής.jpg"), QStringLiteral("Отчёт за год.txt")})
                MailTables::insertAttachment(c, key, name, QByteArray(2048, 'x'), false);
        });
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        AddressList *list = viewer->ListView1;
        QCOMPARE(list->count(), 3);
        QVERIFY(list->isVisible());
        QTRY_VERIFY(list->viewport()->width() > 0);
        // One row that fits: no scroll bar over nothing.
        QVERIFY(!list->verticalScrollBar()->isVisible());
        const QFontMetrics metrics = list->fontMetrics();
        const QImage shot = list->viewport()->grab().toImage();
        for (int i = 0; i < list->count(); ++i) {
            const QRect item = list->visualItemRect(list->item(i));
            QVERIFY2(list->viewport()->rect().contains(item), qPrintable(list->item(i)->text()));
            QVERIFY(item.height() >= metrics.height());
            // The text's ink: dark pixels right of the icon, as tall as the font draws its letters.
            int top = item.bottom(), bottom = item.top(), left = item.right();
            for (int y = item.top(); y <= item.bottom(); ++y)
                for (int x = item.left(); x <= item.right(); ++x)
                    if (qGray(shot.pixel(x, y)) < 110) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                    }
            QVERIFY2(bottom - top + 1 >= metrics.capHeight() + metrics.descent() - 1,
                     qPrintable(QStringLiteral("%1: ink %2 px high").arg(list->item(i)->text()).arg(bottom - top + 1)));
            QVERIFY2(left >= item.left() + list->iconSize().width(),
                     qPrintable(QStringLiteral("%1: text at %2").arg(list->item(i)->text()).arg(left - item.left())));
        }
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            viewer->grab().save(dir + QStringLiteral("/viewer_attachments_") + language + QStringLiteral(".png"));
    }

    void viewerKeepsItsOwnPage() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        const QString page = viewer->GeckoBrowser1->shownPage();
        QVERIFY(!page.startsWith(PreviewFiles::htmlPagePath()));
        // The preview moves on; a charset change in the viewer rewrites the viewer's own page only.
        f.focus(3);
        QTRY_COMPARE(f.page.Label36->text(), QString::number(keys[3]));
        viewer->ComboBox1->setCurrentIndex(1);
        viewer->ComboBox1Change(1);
        QFile own(page);
        QVERIFY(own.open(QIODevice::ReadOnly));
        const QByteArray bytes = own.readAll();
        QVERIFY(bytes.contains("page of message 0"));
        QVERIFY(bytes.toUpper().contains("ISO-8859-7"));
        QFile preview(PreviewFiles::htmlPagePath());
        QVERIFY(preview.open(QIODevice::ReadOnly));
        QVERIFY(!preview.readAll().toUpper().contains("ISO-8859-7"));
        // Closing removes the copy.
        const QString folder = QFileInfo(page).absolutePath();
        viewer->close();
        QTRY_VERIFY(!QFileInfo::exists(folder));
    }

    void printsThePageWithItsTitle() {
        QList<qint64> keys;
        Fixture f([&](const QString &c) { fiveMessages(c, &keys); });
        TForm15 *viewer = f.open(0);
        QVERIFY(viewer);
        QTemporaryDir out;
        const QString pdf = out.filePath("printed.pdf");
        bool asked = false;
        MessageView::askPrinter = [&](QPrinter *printer) {
            asked = true;
            [&] { QCOMPARE(printer->docName(), QStringLiteral("Melvaro - message 0")); }();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setResolution(150); // the page is printed as a picture of this many dots per inch
            return true;
        };
        // The page must have loaded, its text and all, before it prints (a loaded machine takes seconds).
        QTRY_VERIFY_WITH_TIMEOUT(viewer->GeckoBrowser1->hasBrowser(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(runScriptAndWait(*viewer->GeckoBrowser1,
                                                  "document.readyState === 'complete' && !!document.body && "
                                                  "document.body.innerText.trim().length > 0")
                                     .toBool(),
                                 30000);
        viewer->SpeedButton4->click();
        QVERIFY(asked);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 20000);
        // The engine prints the page as a picture: one A4 page with the page's text drawn on it.
        QTRY_COMPARE_WITH_TIMEOUT(pdfPageCount(pdf), 1, 20000);
        QProcess render;
        render.start("pdftoppm", {"-r", "60", "-gray", "-png", "-singlefile", pdf, out.filePath("page")});
        QVERIFY(render.waitForFinished(20000));
        const QImage page(out.filePath("page.png"));
        QCOMPARE(page.size(), QSize(496, 702)); // A4 at 60 dots per inch
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(dark > 10, qPrintable(QString::number(dark)));
        QProcess info;
        info.start("pdfinfo", {pdf});
        QVERIFY(info.waitForFinished(10000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains("Melvaro - message 0"));
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestViewMail test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewmail.moc"
