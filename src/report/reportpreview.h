#pragma once
// The modal print preview of a report: zoom, page setup, print, "Save as PDF" and close. The report is laid out
// once; the preview, the printer and the PDF paint that one layout.

#include <QString>

#include <functional>

class Report;
class QWidget;

namespace ReportPreview {

// Shows the report modally until the user closes the preview.
void exec(const Report &report, QWidget *parent);

// Test support: previews go to the handler instead of a window (an empty function: the window again).
using Handler = std::function<void(const Report &)>;
void setHandler(Handler handler);
// Test support: the file name "Save as PDF" writes to, in place of the file dialog (empty: cancelled).
using FileChooser = std::function<QString(QWidget *parent)>;
void setPdfFileChooser(FileChooser chooser);

} // namespace ReportPreview
