/*
 * Runs poppler's pdftotext and pdfinfo as child processes, waiting up to a minute each, and reads
 * what they print.
 */
#include "testpdf.h"

#include <QProcess>
#include <QStringList>

QString pdfText(const QString &path, int page)
{
    QStringList args{QStringLiteral("-layout")};
    // A page of 0 or less keeps the whole file; page 3 gives "-f 3 -l 3", just that page.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The trailing "-" sends pdftotext's text to standard output.
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}
