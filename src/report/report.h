#pragma once
// The program's one printing path: a template of our own format (reporttemplate.h) filled from row sources
// that the caller hands in by data-set name (reportrows.h), laid out into pages once, and painted with QPainter
// on any QPagedPaintDevice: the printer of the print preview, a PDF writer. Window-free (QtGui only); the modal
// preview with "Save as PDF" is ReportPreview in the GUI library (report/reportpreview.h).
//
// How a window prints a list, for instance the calls page over its INCOMING dataset:
//
//     if (data.INCOMING.isEmpty()) { ...the page's own message...; return; }
//     const ReportRowsOf<Dataset> calls(data.INCOMING);  // the dataset as it stands; nothing copied
//     Report report;
//     report.setRows(QStringLiteral("INCOMING"), &calls); // every data set the template may name, before loading
//     if (!report.loadTemplate(QStringLiteral("incoming"), mainWindow()->langCode())) {
//         Prompts::error(report.errorString());           // malformed, another root, unknown data set or field
//         return;                                         // (the message names file, line and column)
//     }
//     if (periodFilter)                                   // a named text object shows this text instead of its
//         report.setText(QStringLiteral("Memo10"), title); // own; the template names it <text name="Memo10">
//     ReportPreview::exec(report, this);                  // modal: zoom, print, "Save as PDF", close
//
// loadTemplate() reads "<program folder>/<base>.<LangCode>.lrf". A missing file is no error: the report is one
// page naming the file looked for, and that page is previewed. A language code other than letters, digits, "_"
// and "-" names no file, so its template counts as missing.
//
// Pictures: a <picture> object asks the picture source set with setPictureSource() for the picture of the row
// being printed (the data band's data set and row; outside data bands an empty name and row 0), at the size it
// is painted; the contact reports use ContactReportRows::pictures() (contacts/contactreport.h), which gives each
// printed contact its own picture.
// Rows and the picture source must outlive the report's painting; the report does not own them.

#include "report/reportrows.h"
#include "report/reporttemplate.h"

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

class Report {
public:
    using PictureSource = std::function<QImage(const QString &dataSet, int row, const QSize &pixels)>;

    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // "<base>.<langCode>.lrf" in the program folder.
    static QString templatePath(const QString &base, const QString &langCode);
    // Letters, digits, "_" and "-" only (and not empty): a code that may become part of a file name.
    static bool isSafeLanguageCode(const QString &langCode);

    // The rows printed for a data set's name (compared without regard to letter case); not owned.
    void setRows(const QString &dataSet, const ReportRows *rows);
    void setPictureSource(PictureSource source);

    // Reads the template and checks every data set and field it names against the rows handed in. False with
    // errorString() when the file cannot be used; a missing file is loaded as the one-page notice.
    bool load(const QString &path);
    bool loadTemplate(const QString &base, const QString &langCode);
    QString errorString() const { return m_error; }
    bool isMissing() const { return m_missing; }
    QString path() const { return m_path; }

    // The text object of that name shows `text` (plain, no references) instead of its own.
    void setText(const QString &objectName, const QString &text);

    // The template's page, without printer margins (the template's own margins lie inside it).
    QPageLayout pageLayout() const;
    // Pages of the report; it is laid out at the first call after a load or a change of texts.
    int pageCount() const;
    // Paints one page (0-based) into `target`, a rectangle of the painter's coordinates with the page's
    // proportions.
    void paintPage(QPainter &painter, int page, const QRectF &target) const;
    // Paints every page on the device, each on its own sheet, scaled to fit the device's page.
    bool print(QPagedPaintDevice &device, QString *error = nullptr) const;
    // Writes the report as a PDF file; a file that cannot be written completely is not left behind (nor a
    // file of the same name replaced).
    bool writePdf(const QString &path, QString *error) const;

private:
    struct Placed {
        const ReportObject *object;
        QPointF origin; // the band's top-left corner on the page, millimetres
        QString text;   // resolved text (without page counters)
        const ReportBand *band;
        int row;
    };
    struct Page {
        std::vector<Placed> items;
    };

    void reset();
    bool bind();
    void layOut() const;
    QString resolve(const ReportObject &object, const ReportBand *band, int row, int page, int pages) const;
    const ReportRows *rowsOf(const ReportBand *band) const;

    QHash<QString, const ReportRows *> m_rows;
    PictureSource m_pictures;
    QHash<QString, QString> m_texts;
    ReportTemplate m_template;
    QString m_path;
    QString m_error;
    bool m_missing = false;
    bool m_loaded = false;
    mutable bool m_laidOut = false;
    mutable std::vector<Page> m_pages;
};
