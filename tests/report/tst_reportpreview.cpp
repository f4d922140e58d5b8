// The report's modal preview offscreen: every page of the one layout is shown, "Save as PDF" writes the file
// the user chose (or shows why it cannot), and "Close" ends the modal run.

#include "platform/prompts.h"
#include "report/report.h"
#include "report/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// A single slot drives the modal preview from a timer. A modal run blocks the slot until the
// dialog closes.
class TestReportPreview : public QObject {
    Q_OBJECT

private slots:
    void previewShowsEveryPageAndSavesPdf();
};

// Writes a template of one row band, 20 mm high, on a 148×105 mm page. The twelve rows with N from
// 1 to 12 fill three pages.
void TestReportPreview::previewShowsEveryPageAndSavesPdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.en.lrf"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(<melvaro-report><page width="148" height="105" left="5" top="5" right="5" bottom="5"/>
            <data dataset="R" height="20"><text x="0" y="0" width="100" height="8">Row [N]</text></data>
            </melvaro-report>)");
    }
    ReportTable rows({QStringLiteral("N")});
    for (int i = 1; i <= 12; ++i)
        rows.addRow({i});
    Report report;
    report.setRows(QStringLiteral("R"), &rows);
    QVERIFY(report.load(path));
    QCOMPARE(report.pageCount(), 3); // 95 mm of body: 4 rows a page

    const QString good = dir.filePath(QStringLiteral("out.pdf"));
    const QString bad = dir.filePath(QStringLiteral("no-such-folder/out.pdf"));
    QString chosen = good;
    // The chooser returns whatever `chosen` holds when Save is triggered, so the timer can change
    // the answer between triggers.
    ReportPreview::setPdfFileChooser([&chosen](QWidget *) { return chosen; });
    // Collects the prompts raised while it lives. asked() is read once the preview has ended.
    Prompts::Script prompts;

    int shownPages = -1;
    bool closed = false;
    // A zero-delay timer runs inside exec's modal loop, once the dialog is the active modal
    // widget. It saves three times: to the good path, which writes the file; to the bad path,
    // which raises one error; and with an empty choice, which does nothing. Then Close ends exec.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *view = dialog->findChild<QPrintPreviewWidget *>())
            shownPages = view->pageCount();
        auto *save = dialog->findChild<QAction *>(QStringLiteral("SaveAsPdf"));
        auto *close = dialog->findChild<QAction *>(QStringLiteral("ClosePreview"));
        if (!save || !close)
            return;
        save->trigger();
        chosen = bad;
        save->trigger();
        chosen.clear(); // the file dialog cancelled
        save->trigger();
        close->trigger();
        closed = true;
    });
    ReportPreview::exec(report, nullptr);
    // Resets the chooser so that later code gets the default file dialog again.
    ReportPreview::setPdfFileChooser({});

    QVERIFY(closed);
    QCOMPARE(shownPages, 3);
    QFile pdf(good);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF-"));
    // A single prompt only: the cancelled choice must ask nothing.
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.asked().first().kind, Prompts::Kind::Error);
    QVERIFY2(prompts.asked().first().text.startsWith(QStringLiteral("Cannot write ") + bad),
             qPrintable(prompts.asked().first().text));
    QVERIFY(!QFile::exists(bad));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
