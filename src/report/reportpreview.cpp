/*
 * Shows a report in Qt's print preview dialog: the printer takes the report's own page layout as a
 * full page, and each paintRequested signal has the report print itself onto the printer it
 * passes. Two actions are added to the dialog's toolbar: one asks for a file name and writes the
 * report as a PDF, the other closes the dialog. The two file-scope functions, set through
 * setHandler() and setPdfFileChooser(), take the place of the preview window and of the file
 * dialog whenever they are not empty.
 */
#include "report/reportpreview.h"

#include "platform/prompts.h"
#include "report/report.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace {

// When set, exec() hands the report to this function and opens no window.
ReportPreview::Handler handler;
// When set, its result replaces the file dialog; an empty string counts as cancelled.
ReportPreview::FileChooser pdfChooser;

QString choosePdfFile(QWidget *parent, const Report &report)
{
    if (pdfChooser)
        return pdfChooser(parent);
    QFileDialog dialog(parent, QStringLiteral("Save as PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Proposes the template's name with its last suffix replaced, e.g. "incoming.en.lrf" becomes
    // "incoming.en.pdf".
    dialog.selectFile(QFileInfo(report.path()).completeBaseName() + QStringLiteral(".pdf"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void savePdf(const Report &report, QWidget *parent)
{
    const QString path = choosePdfFile(parent, report);
    // An empty path means the dialog was cancelled, so nothing is written and nothing is shown.
    if (path.isEmpty())
        return;
    QString error;
    if (!report.writePdf(path, &error))
        Prompts::error(error);
}

} // namespace

namespace ReportPreview {

void exec(const Report &report, QWidget *parent)
{
    if (handler) {
        handler(report);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The template's margins lie inside its page: the printer adds none of its own.
    printer.setFullPage(true);
    printer.setPageLayout(report.pageLayout());
    printer.setDocName(QFileInfo(report.path()).completeBaseName());

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    // The same lambda serves both the preview and real printing; a failure shows a message, and
    // the dialog stays open.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report](QPrinter *p) {
        QString error;
        if (!report.print(*p, &error))
            Prompts::error(error);
    });
    // If no toolbar is found, the preview still works, only without "Save as PDF" and "Close".
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *save = bar->addAction(QStringLiteral("Save as PDF"));
        save->setObjectName(QStringLiteral("SaveAsPdf"));
        QObject::connect(save, &QAction::triggered, &dialog, [&report, &dialog] { savePdf(report, &dialog); });
        QAction *close = bar->addAction(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("ClosePreview"));
        // Rejecting the dialog ends the dialog.exec() call below, which is how exec() returns.
        QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    }
    dialog.resize(900, 700);
    dialog.exec();
}

void setHandler(Handler h)
{
    handler = std::move(h);
}

void setPdfFileChooser(FileChooser chooser)
{
    pdfChooser = std::move(chooser);
}

} // namespace ReportPreview
