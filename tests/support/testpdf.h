#pragma once
// PDF files read back as a reader sees them, with poppler's pdftotext and pdfinfo.

#include <QString>

// The text of the file, or of one page (1-based), laid out as on the page; a text naming the failure when the
// tool fails.
QString pdfText(const QString &path, int page = 0);
// The number of pages; -1 when the file cannot be read.
int pdfPageCount(const QString &path);
