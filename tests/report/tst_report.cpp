// The report layer without windows: templates read with their faults reported by place, rows by data-set name,
// pages laid out with title, column titles, data rows and footers, named texts set by the caller, values shown
// as plain text, pictures from the caller's source, and PDF files read back with pdftotext, also when writing
// fails.

#include "testpdf.h"

#include "platform/dates.h"
#include "platform/paths.h"
#include "report/report.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes the bytes to a file of that name in the given folder and returns its path. If the file
// cannot be opened or not every byte is written, qFatal ends the whole test run, so no test goes
// on with a partial template.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A page of 210 by 100 mm with 10 mm margins. "Memo1" is the name setText aims at. NAMECOLUMN is a
// column title that each page must repeat. [NAME] and [BORN] are read from each row of the data
// set, and [PAGE] and [PAGES] in the footer give the page number and the page count. The data set
// is written "people", while most tests pass "PEOPLE" to setRows and still load, so data-set names
// match without regard to case.
const QByteArray listTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<melvaro-report version="1">
  <page width="210" height="100" left="10" top="10" right="10" bottom="10"/>
  <title height="10"><text name="Memo1" x="0" y="0" width="190" height="8" size="12">People list</text></title>
  <column-title height="6"><text x="0" y="0" width="90" height="6">NAMECOLUMN</text></column-title>
  <data dataset="people" height="10">
    <text x="0" y="0" width="90" height="8">[NAME]</text>
    <text x="95" y="0" width="90" height="8">[BORN]</text>
  </data>
  <footer height="8"><text x="0" y="0" width="190" height="6">Page [PAGE] of [PAGES]</text></footer>
</melvaro-report>
)";

// Builds a table with the columns NAME and BORN. Names are padded to three digits (Person000 …
// Person016), so searching for one name never also finds a longer one: Person1 would also be found
// inside Person10. BORN starts at 1 January 1980 and moves one day per row. A count of 0 gives the
// columns with no rows.
ReportTable people(int count)
{
    ReportTable t({QStringLiteral("NAME"), QStringLiteral("BORN")});
    for (int i = 0; i < count; ++i)
        t.addRow({QStringLiteral("Person%1").arg(i, 3, 10, QLatin1Char('0')), QDate(1980, 1, 1).addDays(i)});
    return t;
}

} // namespace

// Each slot loads its own template and rows. Only the temporary folder and the date locale are
// shared across the slots.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void faultyTemplates_data();
    void faultyTemplates();
    void missingTemplateIsANoticePage();
    void languageCodeNamesAFileOnlyWhenSafe_data();
    void languageCodeNamesAFileOnlyWhenSafe();
    void pagesOfAList();
    void namedTextSetByTheCaller();
    void valuesArePlainTextInTheirFormats();
    void picturesComeFromTheSourcePerRow();
    void pdfThatCannotBeWritten();
    void pdfCutShortLeavesNothingBehind();

private:
    // Holds every template and PDF the slots write, and is removed with the test object. A later
    // slot that uses the same file name writes over the earlier file.
    QTemporaryDir m_dir;
};

// Sets the English (UK) locale so dates print day first, as "23/04/2026", which
// valuesArePlainTextInTheirFormats expects.
void TestReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Dates::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestReport::cleanupTestCase()
{
    Dates::resetLocale();
}

void TestReport::faultyTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message"); // part of the message after the place
    QTest::addColumn<int>("line");

    QTest::newRow("not-well-formed") << QByteArray("<melvaro-report>\n  <title height=\"5\">\n</melvaro-report>\n")
                                     << QString("Opening and ending tag mismatch") << 3;
    QTest::newRow("another-root") << QByteArray("<?xml version=\"1.0\"?>\n<LazReport><Pages/></LazReport>")
                                  << QString("the root element is <LazReport>") << 2;
    QTest::newRow("unknown-element") << QByteArray("<melvaro-report>\n<script>run()</script>\n</melvaro-report>")
                                     << QString("unknown element <script>") << 2;
    QTest::newRow("unknown-attribute")
        << QByteArray("<melvaro-report>\n<title height=\"5\">\n<text x=\"0\" y=\"0\" width=\"5\" height=\"5\" "
                      "onclick=\"x\">a</text></title></melvaro-report>")
        << QString("unknown attribute \"onclick\" of <text>") << 3;
    QTest::newRow("no-number") << QByteArray("<melvaro-report>\n\n<title height=\"ten\"/></melvaro-report>")
                               << QString("height=\"ten\" is no number") << 3;
    // The template names a data set that was never given to setRows, which gets only PEOPLE.
    QTest::newRow("unknown-data-set")
        << QByteArray("<melvaro-report>\n<data dataset=\"EMAILS\" height=\"5\"/>\n</melvaro-report>")
        << QString("unknown data set \"EMAILS\"") << 2;
    QTest::newRow("unknown-field")
        << QByteArray("<melvaro-report>\n<data dataset=\"people\" height=\"5\">\n\n<text x=\"0\" y=\"0\" "
                      "width=\"5\" height=\"5\">[NAME] [SALARY]</text></data></melvaro-report>")
        << QString("unknown field \"SALARY\" in data set \"PEOPLE\"") << 4;
    // Field references may stand only in a data band. In the title, [NAME] has no row to take its
    // value from.
    QTest::newRow("field-outside-data")
        << QByteArray("<melvaro-report>\n<title height=\"5\"><text x=\"0\" y=\"0\" width=\"5\" "
                      "height=\"5\">[NAME]</text></title></melvaro-report>")
        << QString("the field [NAME] lies outside a data band") << 2;
    QTest::newRow("unclosed-reference")
        << QByteArray("<melvaro-report>\n<data dataset=\"people\" height=\"5\"><text x=\"0\" y=\"0\" "
                      "width=\"5\" height=\"5\">[NAME</text></data></melvaro-report>")
        << QString("a \"[\" without its \"]\"") << 2;
    QTest::newRow("empty-file") << QByteArray() << QString("Premature end of document") << 1;
}

// Each faulty template must fail to load with an error that starts "<path>, line N, column ".
// isMissing stays false, which tells a file that was read but rejected from one that is absent.
// pageCount is 0, so no layout is left for printing.
void TestReport::faultyTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QFETCH(int, line);
    const QString path = writeFile(m_dir, QStringLiteral("faulty.en.lrf"), xml);
    const ReportTable rows = people(1);
    Report report;
    // The rows are passed by address, and the table stays in scope until the report is done with
    // it.
    report.setRows(QStringLiteral("PEOPLE"), &rows);
    QVERIFY(!report.load(path));
    const QString error = report.errorString();
    QVERIFY2(error.startsWith(path + QStringLiteral(", line %1, column ").arg(line)), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!report.isMissing());
    QCOMPARE(report.pageCount(), 0);
}

// A template file that does not exist still loads. It becomes a single notice page that names the
// path it looked for, so that something can always be printed.
void TestReport::missingTemplateIsANoticePage()
{
    const QString path = m_dir.filePath(QStringLiteral("contacts.de.lrf"));
    Report report;
    QVERIFY(report.load(path));
    QVERIFY(report.isMissing());
    QCOMPARE(report.pageCount(), 1);
    const QString pdf = m_dir.filePath(QStringLiteral("missing.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    // simplified() turns the line breaks and runs of spaces in the extracted text into single
    // spaces, so the long path is found even if it wraps.
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(text.contains(QStringLiteral("Report template not found: ") + path), qPrintable(text));
}

// Plain codes with letters, "_" or "-" are read. Folder steps, absolute paths, a leading blank, an
// empty code and letters outside ASCII are refused.
void TestReport::languageCodeNamesAFileOnlyWhenSafe_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("read");
    QTest::newRow("el") << "el" << true;
    QTest::newRow("pt_BR") << "pt_BR" << true;
    QTest::newRow("sr-Latn") << "sr-Latn" << true;
    QTest::newRow("parent-folder") << "x/../../el" << false;
    QTest::newRow("absolute") << "/tmp/el" << false;
    QTest::newRow("blank") << " el" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("greek-letters") << "ελ" << false;
}

// MELVARO_PROGRAM_DIR points at a program folder of this test's own, and Paths::resetForTests
// makes that value take effect. templatePath builds the path even for refused codes. For
// "x/../../el" it gives program/tstreport.x/../../el.lrf, which resolves to root/el.lrf once
// tstreport.x exists.
void TestReport::languageCodeNamesAFileOnlyWhenSafe()
{
    QFETCH(QString, lang);
    QFETCH(bool, read);
    // A program folder of this test's own, with a faulty template wherever the code points: a template that is
    // read reports its fault, one that is never looked up counts as missing.
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    const QByteArray previous = qgetenv("MELVARO_PROGRAM_DIR");
    qputenv("MELVARO_PROGRAM_DIR", program.toUtf8());
    Paths::resetForTests();
    const QString path = Report::templatePath(QStringLiteral("tstreport"), lang);
    QCOMPARE(path, program + QStringLiteral("/tstreport.") + lang + QStringLiteral(".lrf"));
    QVERIFY(QDir().mkpath(program + QStringLiteral("/tstreport.x"))); // so that "x/../../el" leads somewhere
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile planted(path);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("<not-a-report/>");
    planted.close();

    // A safe code reads the planted file and fails on its root element. A refused code never looks
    // the file up, so the load returns true as a missing-template notice page. Either way, path()
    // is the computed path.
    QCOMPARE(Report::isSafeLanguageCode(lang), read);
    Report report;
    const bool loaded = report.loadTemplate(QStringLiteral("tstreport"), lang);
    // The environment is restored before the comparisons below, because a failing QCOMPARE returns
    // from the slot and would leave the test's folder in place for later tests.
    qputenv("MELVARO_PROGRAM_DIR", previous);
    Paths::resetForTests();
    QCOMPARE(loaded, !read);
    QCOMPARE(report.isMissing(), !read);
    QCOMPARE(report.errorString().contains(QStringLiteral("the root element is <not-a-report>")), read);
    QCOMPARE(report.path(), path);
}

void TestReport::pagesOfAList()
{
    // Rows end 8 mm (the footer) above the bottom margin, at 82 mm; the first page's rows start under the title
    // and the column titles at 26 mm, so 5 rows of 10 mm fit; the next pages' rows start at 16 mm: 6 rows.
    const QString path = writeFile(m_dir, QStringLiteral("list.en.lrf"), listTemplate);
    const ReportTable rows = people(17);
    Report report;
    report.setRows(QStringLiteral("people"), &rows);
    QVERIFY2(report.load(path), qPrintable(report.errorString()));
    QCOMPARE(report.pageCount(), 3); // 5 + 6 + 6

    const QString pdf = m_dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    QCOMPARE(pdfPageCount(pdf), 3);
    // Half-open row ranges per page: rows 0–4 on page 1, 5–10 on page 2, 11–16 on page 3.
    const QList<QPair<int, int>> rowsOfPage{{0, 5}, {5, 11}, {11, 17}};
    for (int page = 1; page <= 3; ++page) {
        const QString text = pdfText(pdf, page);
        QCOMPARE(text.contains(QStringLiteral("People list")), page == 1);
        QVERIFY2(text.contains(QStringLiteral("NAMECOLUMN")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Page %1 of 3").arg(page)), qPrintable(text));
        // Exactly this page's rows, in the order of the rows.
        qsizetype at = -1;
        // Every one of the 17 names must appear only on its own page. On that page, each position
        // found by indexOf must lie past the one before, which starts at -1.
        for (int i = 0; i < 17; ++i) {
            const QString name = QStringLiteral("Person%1").arg(i, 3, 10, QLatin1Char('0'));
            const bool here = i >= rowsOfPage[page - 1].first && i < rowsOfPage[page - 1].second;
            QCOMPARE(text.contains(name), here);
            if (here) {
                const qsizetype next = text.indexOf(name);
                QVERIFY2(next > at, qPrintable(name));
                at = next;
            }
        }
    }

    // No rows: one page with the title, the column titles and the footer.
    const ReportTable none = people(0);
    // A fresh report on the same template with an empty table.
    Report empty;
    empty.setRows(QStringLiteral("PEOPLE"), &none);
    QVERIFY(empty.load(path));
    QCOMPARE(empty.pageCount(), 1);
}

// Replaces the title text "Memo1" after the layout. References in the new text stay literal, and a
// name that no element has is ignored without an error.
void TestReport::namedTextSetByTheCaller()
{
    const QString path = writeFile(m_dir, QStringLiteral("named.en.lrf"), listTemplate);
    const ReportTable rows = people(2);
    Report report;
    report.setRows(QStringLiteral("PEOPLE"), &rows);
    QVERIFY(report.load(path));
    QCOMPARE(report.pageCount(), 1);
    // Set after the first layout: the next painting shows it, as plain text without references.
    report.setText(QStringLiteral("Memo1"), QStringLiteral("List from [NAME] to 5/6/2026"));
    report.setText(QStringLiteral("NoSuchMemo"), QStringLiteral("ignored"));
    const QString pdf = m_dir.filePath(QStringLiteral("named.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("List from [NAME] to 5/6/2026")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("People list")));
    QVERIFY(!text.contains(QStringLiteral("ignored")));
}

// The template covers several cases: "[[" prints a single "[", markup and entities show as typed,
// and Greek and Cyrillic letters are kept. A date prints in the locale's short form or in the
// format after "|", and a date-time prints its date and hh:mm. Dates::zeroDateTime and a null
// QVariant print nothing, and a QByteArray prints as its text.
void TestReport::valuesArePlainTextInTheirFormats()
{
    const QByteArray xml = R"(<melvaro-report>
  <data dataset="V" height="40">
    <text x="0" y="0" width="180" height="6" wrap="false">Name: [NAME] [[literal]</text>
    <text x="0" y="7" width="180" height="6" wrap="false">Day: [DAY] / [DAY|d MMMM yyyy]</text>
    <text x="0" y="14" width="180" height="6" wrap="false">When: [WHEN] Zero:[ZERO]! Null:[NOTHING]!</text>
    <text x="0" y="21" width="180" height="6" wrap="false">Notes: [NOTES]</text>
  </data>
</melvaro-report>)";
    const QString path = writeFile(m_dir, QStringLiteral("values.en.lrf"), xml);
    // Six columns, one for each reference in the template. The one row fills them in the same
    // order.
    ReportTable rows({QStringLiteral("NAME"), QStringLiteral("DAY"), QStringLiteral("WHEN"), QStringLiteral("ZERO"),
                      QStringLiteral("NOTHING"), QStringLiteral("NOTES")});
    rows.addRow({QStringLiteral("<b>Ann</b> &amp; Ζωή Петрова"), QDate(2026, 4, 23),
                 QDateTime(QDate(2026, 4, 23), QTime(9, 5)), Dates::zeroDateTime(), QVariant(),
                 QByteArray("text blob ά")});
    Report report;
    report.setRows(QStringLiteral("V"), &rows);
    QVERIFY2(report.load(path), qPrintable(report.errorString()));
    const QString pdf = m_dir.filePath(QStringLiteral("values.pdf"));
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Name: <b>Ann</b> &amp; Ζωή Петрова [literal]")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Day: 23/04/2026 / 23 April 2026")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("When: 23/04/2026 09:05 Zero:! Null:!")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Notes: text blob ά")), qPrintable(text));
}

// Pictures come from the caller, not from the template. The title's picture is asked for with an
// empty data-set name and row 0, and each data row's picture with "P" and its row index.
void TestReport::picturesComeFromTheSourcePerRow()
{
    const QByteArray xml = R"(<melvaro-report>
  <page width="100" height="100" left="0" top="0" right="0" bottom="0"/>
  <title height="20"><picture name="Logo" x="0" y="0" width="20" height="20"/></title>
  <data dataset="P" height="20"><picture name="Picture1" x="40" y="0" width="20" height="10"/></data>
</melvaro-report>)";
    const QString path = writeFile(m_dir, QStringLiteral("pictures.en.lrf"), xml);
    ReportTable rows({QStringLiteral("AA")});
    rows.addRow({1});
    rows.addRow({2});
    Report report;
    report.setRows(QStringLiteral("P"), &rows);
    QList<QPair<QString, int>> asked;
    QList<QSize> sizes;
    // Captures by reference and records each request. Only the first row of a data set gets red,
    // so the title and the second row are blue.
    report.setPictureSource([&](const QString &dataSet, int row, const QSize &pixels) {
        asked << qMakePair(dataSet, row);
        sizes << pixels;
        QImage image(40, 40, QImage::Format_RGB32); // square: drawn centred in the wide box of the rows
        image.fill(row == 0 && !dataSet.isEmpty() ? Qt::red : Qt::blue);
        return image;
    });
    QVERIFY(report.load(path));
    // With 100 mm across 1000 pixels, "Logo" (20×20 mm) asks for 200×200 pixels and "Picture1"
    // (20×10 mm) for 200×100.
    QImage page(1000, 1000, QImage::Format_RGB32); // 10 pixels per millimetre
    page.fill(Qt::white);
    {
        QPainter p(&page);
        report.paintPage(p, 0, QRectF(0, 0, 1000, 1000));
    }
    const QList<QPair<QString, int>> expected{{QString(), 0}, {QStringLiteral("P"), 0}, {QStringLiteral("P"), 1}};
    QCOMPARE(asked, expected);
    QCOMPARE(sizes.value(0), QSize(200, 200));
    QCOMPARE(sizes.value(1), QSize(200, 100));
    QCOMPARE(page.pixelColor(100, 100), QColor(Qt::blue));  // title picture
    // Row 0's box spans x 400–600 and y 200–300 below the 20 mm title. The 40×40 image, fitted
    // into it with its proportions kept, fills x 450–550, so x 420 stays white. Row 1 lies at y
    // 400–500.
    QCOMPARE(page.pixelColor(500, 250), QColor(Qt::red));   // first row, centre of its box
    QCOMPARE(page.pixelColor(420, 250), QColor(Qt::white)); // beside the kept proportions
    QCOMPARE(page.pixelColor(500, 450), QColor(Qt::blue));  // second row

    // A high-resolution device asks for no more than 300 dpi.
    sizes.clear();
    // 4000 pixels across 100 mm would be about 1016 dpi. Capped at 300 dpi, 20 mm asks for 20 /
    // 25.4 × 300 ≈ 236 pixels.
    QImage fine(4000, 4000, QImage::Format_RGB32);
    {
        QPainter p(&fine);
        report.paintPage(p, 0, QRectF(0, 0, 4000, 4000));
    }
    QCOMPARE(sizes.value(0), QSize(236, 236));
}

// A regular file is used as a folder. writePdf returns false, the error begins with "Cannot write
// " and the target path, and no file appears at that path.
void TestReport::pdfThatCannotBeWritten()
{
    const QString path = writeFile(m_dir, QStringLiteral("plain.en.lrf"), listTemplate);
    const ReportTable rows = people(3);
    Report report;
    report.setRows(QStringLiteral("PEOPLE"), &rows);
    QVERIFY(report.load(path));
    // A folder that is a file: nothing can be created below it.
    const QString blocker = writeFile(m_dir, QStringLiteral("blocker"), "x");
    const QString pdf = blocker + QStringLiteral("/out.pdf");
    QString error;
    QVERIFY(!report.writePdf(pdf, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + pdf), qPrintable(error));
    QVERIFY(!QFile::exists(pdf));
}

// 400 rows need 5 rows on the first page and 395 on pages of 6, which makes 67 pages, well past
// the 8 KiB limit. The old report.pdf must survive unchanged, and listing hidden files as well
// shows that no other file is left in the folder.
void TestReport::pdfCutShortLeavesNothingBehind()
{
    const QString path = writeFile(m_dir, QStringLiteral("big.en.lrf"), listTemplate);
    const ReportTable rows = people(400);
    Report report;
    report.setRows(QStringLiteral("PEOPLE"), &rows);
    QVERIFY(report.load(path));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("report.pdf"));
    writeFile(out, QStringLiteral("report.pdf"), "an earlier report");

    // The file system refuses every byte past 8 KiB, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered. The old limits are restored right after writePdf, before any
    // check that could return from the slot.
    small.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = report.writePdf(pdf, &error);
    setrlimit(RLIMIT_FSIZE, &previous);

    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ")), qPrintable(error));
    QFile kept(pdf);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an earlier report"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});

    // With room again the same report is written whole.
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));
    QVERIFY(pdfPageCount(pdf) > 50);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
