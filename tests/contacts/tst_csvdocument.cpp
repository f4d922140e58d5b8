// The CSV reader without a database: rows, cells and the line each row begins on for a table of inputs, the
// encodings a file is decoded in, and every input that is refused, with the line it is refused at.

#include "contacts/csvdocument.h"
#include "testenv.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

namespace {

// Turns the document into lists of strings, row by row. It uses each row's own colCount, so short
// and long rows keep their lengths.
Rows rowsOf(const CsvDocument &doc)
{
    Rows rows;
    for (int r = 0; r < doc.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < doc.colCount(r); ++c)
            cells << doc.cell(c, r).toString();
        rows << cells;
    }
    return rows;
}

// lineOf(r) is the line of the file on which row r begins. A quoted line break inside an earlier
// row moves later rows onto higher line numbers.
QList<int> linesOf(const CsvDocument &doc)
{
    QList<int> lines;
    for (int r = 0; r < doc.rowCount(); ++r)
        lines << doc.lineOf(r);
    return lines;
}

QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    // WriteBom makes the bytes start with a byte order mark. Rows built with this helper rely on
    // the mark to pick UTF-16, even though UTF-8 is the encoding they pass.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// UTF-16LE bytes of single code units, without a mark.
QByteArray utf16le(std::initializer_list<char16_t> units)
{
    QByteArray out;
    for (const char16_t u : units) {
        // Low byte first, then high byte. This lets a test place any single code unit, including a
        // lone surrogate or a mark, anywhere in the bytes.
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

// An exact choice is used as named unless a byte order mark at the start says otherwise, as the
// utf8-mark-wins row shows.
const CsvEncoding asUtf8 = CsvEncoding::exactly("UTF-8");
const CsvEncoding detectWestern = CsvEncoding::detected("windows-1252");

} // namespace

// Each data-driven slot pairs with a _data slot that supplies its rows. The other slots check one
// behaviour each.
class TestCsvDocument : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void detects_data();
    void detects();
    void thunderbirdExportInWindows1252ReadsAsTheUtf8Original();
    void messagesNameTheLineAndTheRemedy();
    void unreadableFileGivesTheSystemsReason();
    void delimiterAppliesAtTheNextLoad();
    void cellsPastTheEndOfARowAreEmpty();
};

void TestCsvDocument::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<int>>("lines");
    // encodingRead is the name encoding() reports after the load. It follows a byte order mark
    // over the encoding that was passed.
    QTest::addColumn<QString>("encodingRead");

    const QChar semi(u';'), comma(u',');
    const QByteArray utf8("UTF-8");
    const QString u8 = QStringLiteral("UTF-8");
    // lines holds the line on which each row begins, in row order.
    QTest::newRow("semicolon") << QByteArray("a;b\n1;2\n") << semi << utf8 << Rows{{"a", "b"}, {"1", "2"}}
                               << QList<int>{1, 2} << u8;
    // With a comma delimiter, a semicolon is ordinary text, and a CR LF ending closes the row.
    QTest::newRow("comma-leaves-semicolons") << QByteArray("a,b;c\r\n") << comma << utf8 << Rows{{"a", "b;c"}}
                                             << QList<int>{1} << u8;
    QTest::newRow("quoted-delimiter") << QByteArray("\"x;y\";z\n") << semi << utf8 << Rows{{"x;y", "z"}}
                                      << QList<int>{1} << u8;
    // A doubled quote inside a quoted cell stands for one quote. The second cell, written as four
    // quotes, is a quoted cell that holds a single quote.
    QTest::newRow("doubled-quote") << QByteArray("\"say \"\"hi\"\"\";\"\"\"\"\n") << semi << utf8
                                   << Rows{{"say \"hi\"", "\""}} << QList<int>{1} << u8;
    QTest::newRow("lf-inside-quotes") << QByteArray("a;\"1\n2\"\nb;c\n") << semi << utf8
                                      << Rows{{"a", "1\n2"}, {"b", "c"}} << QList<int>{1, 3} << u8;
    QTest::newRow("cr-inside-quotes") << QByteArray("a;\"1\r2\"\r\nb;c\r\n") << semi << utf8
                                      << Rows{{"a", "1\r2"}, {"b", "c"}} << QList<int>{1, 3} << u8;
    QTest::newRow("crlf-inside-quotes") << QByteArray("a;\"1\r\n2\r\n3\"\nb\n") << semi << utf8
                                        << Rows{{"a", "1\r\n2\r\n3"}, {"b"}} << QList<int>{1, 4} << u8;
    QTest::newRow("every-break-kept-inside-quotes-of-a-crlf-file")
        << QByteArray("h\r\n\"x\ry\nz\"\r\nb\r\n") << semi << utf8 << Rows{{"h"}, {"x\ry\nz"}, {"b"}}
        << QList<int>{1, 2, 5} << u8;
    QTest::newRow("final-line-end-makes-no-row") << QByteArray("a\nb\n") << semi << utf8 << Rows{{"a"}, {"b"}}
                                                 << QList<int>{1, 2} << u8;
    QTest::newRow("no-final-line-end") << QByteArray("a\nb") << semi << utf8 << Rows{{"a"}, {"b"}}
                                       << QList<int>{1, 2} << u8;
    QTest::newRow("empty-lines-make-no-rows") << QByteArray("\na;b\n\n\n1;2\n\n") << semi << utf8
                                              << Rows{{"a", "b"}, {"1", "2"}} << QList<int>{2, 5} << u8;
    QTest::newRow("cr-file") << QByteArray("a;b\r1;2\r") << semi << utf8 << Rows{{"a", "b"}, {"1", "2"}}
                             << QList<int>{1, 2} << u8;
    // A trailing delimiter adds an empty cell, so "1;;" gives three cells.
    QTest::newRow("trailing-delimiter-is-an-empty-cell") << QByteArray("a;b;\n1;;\n") << semi << utf8
                                                         << Rows{{"a", "b", ""}, {"1", "", ""}} << QList<int>{1, 2}
                                                         << u8;
    // A line of delimiters only is a row of empty cells, unlike an empty line, which gives no row.
    QTest::newRow("only-delimiters-is-a-row") << QByteArray("a;b\n;\n") << semi << utf8 << Rows{{"a", "b"}, {"", ""}}
                                              << QList<int>{1, 2} << u8;
    // Rows are not padded or cut to the width of the first row.
    QTest::newRow("short-and-long-rows") << QByteArray("a;b;c\n1\n1;2;3;4\n") << semi << utf8
                                         << Rows{{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}
                                         << QList<int>{1, 2, 3} << u8;
    // A quote counts only when it opens a cell. A quote later in a cell, or after a leading blank,
    // is plain text.
    QTest::newRow("quote-inside-an-unquoted-cell-is-text") << QByteArray("5\" disk; x \"y\"\n") << semi << utf8
                                                            << Rows{{"5\" disk", " x \"y\""}} << QList<int>{1} << u8;
    // Blanks around a cell are kept, whether the cell is quoted or not.
    QTest::newRow("blanks-kept") << QByteArray(" a ;\" b \"\n") << semi << utf8 << Rows{{" a ", " b "}}
                                 << QList<int>{1} << u8;
    // The mark is removed before parsing, so the quote that follows it still opens a quoted cell.
    QTest::newRow("utf8-mark-is-no-part-of-the-first-cell")
        << QByteArray("\xEF\xBB\xBF\"Name\";x\n") << semi << utf8 << Rows{{"Name", "x"}} << QList<int>{1} << u8;
    QTest::newRow("utf8-greek-russian-without-mark")
        << QStringLiteral("Όνομα;Город\nΆννα Παπά;Москва\n").toUtf8() << semi << utf8
        << Rows{{"Όνομα", "Город"}, {"Άννα Παπά", "Москва"}} << QList<int>{1, 2} << u8;
    QTest::newRow("utf8-mark-wins-over-the-chosen-encoding")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Άννα\n").toUtf8() << semi << QByteArray("ISO-8859-7")
        << Rows{{"Άννα"}} << QList<int>{1} << u8;
    // A UTF-16LE file with a mark is read as UTF-16LE although UTF-8 was passed. Its quoted CR LF
    // stays in the cell.
    QTest::newRow("utf16le-mark") << encoded(QStringConverter::Utf16LE, QStringLiteral("Όνομα;x\r\n\"Ж\r\nЖ\";1\r\n"))
                                  << semi << utf8 << Rows{{"Όνομα", "x"}, {"Ж\r\nЖ", "1"}} << QList<int>{1, 2}
                                  << QStringLiteral("UTF-16LE");
    // A character above U+FFFF, written as a surrogate pair in UTF-16BE, must come back whole in
    // one cell.
    QTest::newRow("utf16be-mark") << encoded(QStringConverter::Utf16BE, QStringLiteral("a,\U0001F600\n"))
                                  << comma << utf8 << Rows{{"a", QStringLiteral("\U0001F600")}} << QList<int>{1}
                                  << QStringLiteral("UTF-16BE");
    // Without a mark, the bytes are decoded in the encoding that was chosen, and the expected text
    // is given in the row.
    QTest::newRow("chosen-encoding-greek-legacy")
        << QByteArray("\xC1\xED\xED\xE1;\xC1\xE8\xDE\xED\xE1\n") << semi << QByteArray("ISO-8859-7")
        << Rows{{"Αννα", "Αθήνα"}} << QList<int>{1} << QStringLiteral("ISO-8859-7");
    QTest::newRow("chosen-encoding-cyrillic-legacy")
        << QByteArray("\xC8\xE2\xE0\xED;1\n") << semi << QByteArray("windows-1251") << Rows{{"Иван", "1"}}
        << QList<int>{1} << QStringLiteral("windows-1251");
    // Empty input loads successfully and gives no rows.
    QTest::newRow("empty-file") << QByteArray() << semi << utf8 << Rows{} << QList<int>{} << u8;
}

void TestCsvDocument::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QChar, delimiter);
    QFETCH(QByteArray, encoding);
    CsvDocument doc(delimiter);
    // On failure, the message of the refused load is printed with the test failure.
    QVERIFY2(doc.loadFromBytes(bytes, CsvEncoding::exactly(encoding)), qPrintable(doc.errorString()));
    QTEST(rowsOf(doc), "rows");
    QTEST(linesOf(doc), "lines");
    QTEST(doc.encoding(), "encodingRead");
}

void TestCsvDocument::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<CsvProblem>("problem");
    QTest::addColumn<int>("line");

    const QByteArray utf8("UTF-8");
    // An unclosed quote is reported at the line where it opened, here 2, not at the end of the
    // file.
    QTest::newRow("unclosed-quote-names-the-line-it-opened") << QByteArray("a;b\n1;\"open\n2;3\n4;5\n") << utf8
                                                              << CsvProblem::UnclosedQuote << 2;
    QTest::newRow("unclosed-quote-at-the-end") << QByteArray("a\n\"x") << utf8 << CsvProblem::UnclosedQuote << 2;
    // Text between a closing quote and the next delimiter is refused.
    QTest::newRow("text-after-closing-quote") << QByteArray("a;b\n\"x\"y;z\n") << utf8 << CsvProblem::TextAfterQuote
                                              << 2;
    QTest::newRow("text-after-a-quote-closed-on-a-later-line")
        << QByteArray("a;b\n\"x\ny\" ;z\n") << utf8 << CsvProblem::TextAfterQuote << 3;
    QTest::newRow("lf-in-a-crlf-file") << QByteArray("a;b\r\n1;2\r\n3\n4;5\r\n") << utf8 << CsvProblem::MixedLineEnds
                                       << 3;
    // A lone CR outside quotes in an LF file counts as a mixed ending, even in the middle of a
    // cell.
    QTest::newRow("cr-in-an-lf-file") << QByteArray("a;b\n1;x\ry\n") << utf8 << CsvProblem::MixedLineEnds << 2;
    QTest::newRow("crlf-in-a-cr-file") << QByteArray("a\rb\r\nc\r") << utf8 << CsvProblem::MixedLineEnds << 2;
    QTest::newRow("empty-line-of-another-kind") << QByteArray("a\r\n\nb\r\n") << utf8 << CsvProblem::MixedLineEnds
                                                << 2;
    QTest::newRow("invalid-utf8") << QByteArray("a;b\n1;\xC3(\n") << utf8 << CsvProblem::InvalidText << 2;
    QTest::newRow("invalid-utf8-inside-quotes-after-cr-lines")
        << QByteArray("a\r\"x\ry\xFFz\"\r") << utf8 << CsvProblem::InvalidText << 3;
    QTest::newRow("overlong-utf8") << QByteArray("\xC0\x80") << utf8 << CsvProblem::InvalidText << 1;
    // A multi-byte sequence cut off by the end of the file is refused on the line where it starts.
    QTest::newRow("utf8-cut-at-the-end") << QByteArray("a\nb\xCE") << utf8 << CsvProblem::InvalidText << 2;
    QTest::newRow("latin1-bytes-read-as-utf8") << QByteArray("Name\nJos\xE9\n") << utf8 << CsvProblem::InvalidText << 2;
    // The line of the first bad byte, not the file's last line.
    QTest::newRow("invalid-utf8-on-line-2-of-10")
        << QByteArray("Name\nJos\xE9\n3\n4\n5\n6\n7\n8\n9\n10\n") << utf8 << CsvProblem::InvalidText << 2;
    QTest::newRow("greek-legacy-chosen-as-utf8-on-line-3-of-5")
        << QByteArray("a;b\r\n1;2\r\n\xA2\xED\xED\xE1;3\r\n4;\xC1\r\n5;6\r\n") << utf8 << CsvProblem::InvalidText << 3;
    QTest::newRow("windows-1253-undefined-byte-on-line-2")
        << QByteArray("\xCF\xED\xEF\xEC\xE1\n\xC1\xD2\n\xC2\n\xC3\n") << QByteArray("windows-1253")
        << CsvProblem::InvalidText << 2;
    // The length is passed because the literal holds a NUL, which would otherwise end the array. A
    // NUL is refused as text even though it is valid UTF-8.
    QTest::newRow("nul") << QByteArray("a\nb\0c\n", 6) << utf8 << CsvProblem::InvalidText << 2;
    QTest::newRow("nul-inside-quotes") << QByteArray("a\n\"b\n\0\"\n", 8) << utf8 << CsvProblem::InvalidText << 3;
    QTest::newRow("byte-undefined-in-the-legacy-encoding") << QByteArray("a\n\xC1\xAE\n") << QByteArray("ISO-8859-7")
                                                            << CsvProblem::InvalidText << 2;
    QTest::newRow("utf16-lone-surrogate") << QByteArray("\xFF\xFE") + utf16le({u'a', u'\n', u'b', 0xD800, u'\n'})
                                          << utf8 << CsvProblem::InvalidText << 2;
    // A single trailing byte cannot form a UTF-16 code unit, so the file is refused.
    QTest::newRow("utf16-odd-byte-count") << QByteArray("\xFF\xFE") + utf16le({u'a', u'\n', u'b'}) + QByteArray(1, '\0')
                                          << utf8 << CsvProblem::InvalidText << 2;
    // A NUL code unit in UTF-16 is refused just as a NUL byte is in UTF-8.
    QTest::newRow("utf16-nul") << QByteArray("\xFF\xFE") + utf16le({u'a', u'\r', u'\n', 0, u'\r', u'\n'}) << utf8
                               << CsvProblem::InvalidText << 2;
    // A second mark, as left by joining two files, is refused at the line where it appears, here
    // 3.
    QTest::newRow("second-utf8-mark-of-joined-files")
        << QByteArray("\xEF\xBB\xBFName\nAnna\n\xEF\xBB\xBFName\nBob\n") << utf8 << CsvProblem::LateByteOrderMark << 3;
    // A mark anywhere but the very start is refused, even inside quotes and when the file has no
    // first mark.
    QTest::newRow("mark-without-a-first-one") << QByteArray("Name\n\"x\xEF\xBB\xBF\"\n") << utf8
                                              << CsvProblem::LateByteOrderMark << 2;
    QTest::newRow("second-utf16-mark") << QByteArray("\xFF\xFE") + utf16le({u'a', u'\n', 0xFEFF, u'b', u'\n'}) << utf8
                                       << CsvProblem::LateByteOrderMark << 2;
    QTest::newRow("unknown-encoding") << QByteArray("a\n") << QByteArray("no-such-encoding")
                                      << CsvProblem::InvalidText << 1;
}

void TestCsvDocument::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    CsvDocument doc;
    // A valid file is loaded first, so each refused load below must also clear the rows it held.
    QVERIFY(doc.loadFromBytes("held;before\n1;2\n", asUtf8));
    QVERIFY(!doc.loadFromBytes(bytes, CsvEncoding::exactly(encoding)));
    QTEST(doc.error().problem, "problem");
    QTEST(doc.error().line, "line");
    // Nothing of the refused file, nor of the one before, is left to import.
    QCOMPARE(doc.rowCount(), 0);
    QVERIFY(doc.cell(0, 0).isEmpty());
}

QByteArray fixture(const QString &name)
{
    // The whole file is read from the CONTACTS_TEST_DATA directory. If the file is missing, qFatal
    // ends the run instead of skipping the test.
    QFile f(QStringLiteral(CONTACTS_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

void TestCsvDocument::detects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("encodingRead");
    // byMark tells whether encodingByMark() reports that a byte order mark chose the encoding.
    QTest::addColumn<bool>("byMark");
    QTest::addColumn<CsvProblem>("problem");
    QTest::addColumn<int>("line");

    const QChar semi(u';'), comma(u',');
    const QByteArray greek("windows-1253"), western("windows-1252");
    const QString u8 = QStringLiteral("UTF-8");
    // Greek text that is valid UTF-8 is read as UTF-8, although the legacy page is windows-1253.
    QTest::newRow("utf8-on-a-greek-program")
        << QStringLiteral("Όνομα;Πόλη\nΆννα;Αθήνα\n").toUtf8() << semi << greek
        << Rows{{"Όνομα", "Πόλη"}, {"Άννα", "Αθήνα"}} << u8 << false << CsvProblem::None << 0;
    QTest::newRow("utf8-mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Όνομα\n").toUtf8() << semi << western
                               << Rows{{"Όνομα"}} << u8 << true << CsvProblem::None << 0;
    // The length is passed because of the NUL bytes. The FF FE mark selects UTF-16LE over the
    // legacy page.
    QTest::newRow("utf16le-mark") << QByteArray("\xFF\xFE"
                                                "a\0;\0\x16\x04\n\0",
                                                10)
                                  << semi << greek << Rows{{"a", "Ж"}} << QStringLiteral("UTF-16LE") << true
                                  << CsvProblem::None << 0;
    // The semicolon inside the last row's quoted address stays in that cell.
    QTest::newRow("windows-1253-spreadsheet-file")
        << fixture(QStringLiteral("contacts_windows-1253.csv")) << semi << greek
        << Rows{{"Όνομα", "Διεύθυνση", "Πόλη", "Τ.Κ.", "Κινητό", "Σημειώσεις"},
                {"Άννα Παπαδοπούλου", "Ακαδημίας 12", "Αθήνα", "10679", "6941234567", "«Πελάτισσα» από το 2019"},
                {"Σπυρίδων Ευαγγέλου", "Ερμού 5", "Κέρκυρα", "49100", "6977654321", "Ώρες 9–5"},
                {"Ευάγγελος Ζαφειρίου", "Τσιμισκή 40", "Θεσσαλονίκη", "54623", "", "Γιορτάζει του Ευαγγελισμού"},
                {"Ιωάννα Καραϊσκάκη", "Πλατεία Συντάγματος 1; 2ος όροφος", "Ναύπλιο", "21100", "6900000001",
                 "Αδελφή του Νίκου"}}
        << QStringLiteral("windows-1253") << false << CsvProblem::None << 0;
    QTest::newRow("windows-1252-file") << QByteArray("Name,Town\r\nJos\xE9 M\xFCller,K\xF6ln\r\n") << comma << western
                                       << Rows{{"Name", "Town"}, {"José Müller", "Köln"}}
                                       << QStringLiteral("windows-1252") << false << CsvProblem::None << 0;
    QTest::newRow("windows-1251-file")
        << QByteArray("\xC8\xEC\xFF;\xC3\xEE\xF0\xEE\xE4\n\xC8\xE2\xE0\xED;\xCC\xEE\xF1\xEA\xE2\xE0\n") << semi
        << QByteArray("windows-1251") << Rows{{"Имя", "Город"}, {"Иван", "Москва"}} << QStringLiteral("windows-1251")
        << false << CsvProblem::None << 0;
    QTest::newRow("text-in-neither-names-the-line-of-the-first-bad-byte")
        << QByteArray("\xCF\xED\xEF\xEC\xE1\n\xC1\n\xC2\xAA\n\xC3\n\xC4\n") << semi << greek << Rows{}
        << QStringLiteral("windows-1253") << false << CsvProblem::InvalidText << 3;
}

// Without a choice of the user a file is UTF-8 when it is valid UTF-8, and else it is read in the legacy code
// page of the program's language.
void TestCsvDocument::detects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QChar, delimiter);
    QFETCH(QByteArray, legacy);
    QFETCH(CsvProblem, problem);
    CsvDocument doc(delimiter);
    QCOMPARE(doc.loadFromBytes(bytes, CsvEncoding::detected(legacy)), problem == CsvProblem::None);
    QCOMPARE(doc.isLoaded(), problem == CsvProblem::None);
    QCOMPARE(doc.error().problem, problem);
    QTEST(doc.error().line, "line");
    QTEST(rowsOf(doc), "rows");
    QTEST(doc.encoding(), "encodingRead");
    QTEST(doc.encodingByMark(), "byMark");
}

// A real export saved in windows-1252 reads as the UTF-8 original does, "…" included.
void TestCsvDocument::thunderbirdExportInWindows1252ReadsAsTheUtf8Original()
{
    const QString original = TestDataDirs::testData(QStringLiteral("csv/thunderbird_addrbook_export.csv"));
    // testData returns an empty path when the sample exports cannot be found. In that case the
    // test is skipped rather than failed.
    if (original.isEmpty())
        QSKIP("the sample exports are not here");
    CsvDocument utf8Doc(QLatin1Char(',')), legacyDoc(QLatin1Char(','));
    // The original file is detected as UTF-8, even though windows-1252 is the fallback.
    QVERIFY2(utf8Doc.loadFromFile(original, detectWestern), qPrintable(utf8Doc.errorString()));
    QCOMPARE(utf8Doc.encoding(), QStringLiteral("UTF-8"));
    QVERIFY2(
        legacyDoc.loadFromBytes(fixture(QStringLiteral("thunderbird_addrbook_export_windows-1252.csv")), detectWestern),
        qPrintable(legacyDoc.errorString()));
    QCOMPARE(legacyDoc.encoding(), QStringLiteral("windows-1252"));
    // Every cell of every row must match, not just the row count.
    QCOMPARE(rowsOf(legacyDoc), rowsOf(utf8Doc));
    // The ellipsis is outside Latin-1, so this cell checks that the legacy bytes map to the same
    // character as the original.
    QCOMPARE(legacyDoc.cell(legacyDoc.colCount(2) - 1, 2).toString(), QStringLiteral("here's some unicode text…"));
}

void TestCsvDocument::messagesNameTheLineAndTheRemedy()
{
    CsvDocument doc;
    // The message names the line, the encoding that was tried, and what the user can do about it.
    QVERIFY(!doc.loadFromBytes("a\nb\nc\xE9\n", asUtf8));
    QCOMPARE(doc.errorString(),
             QStringLiteral("Line 3 of the file holds bytes that are not text in the encoding UTF-8. "
                            "Choose the file's encoding in the list, or save the file as UTF-8 "
                            "and choose it again."));
    // In detected mode, the message names the legacy page, because that is the last encoding
    // tried.
    QVERIFY(!doc.loadFromBytes("a\n\xC1\xAA\nc\nd\n", CsvEncoding::detected("windows-1253")));
    QCOMPARE(doc.errorString(), QStringLiteral("Line 2 of the file holds bytes that are not text in the encoding "
                                               "windows-1253. Choose the file's encoding in the list, or save the file "
                                               "as UTF-8 and choose it again."));
    QVERIFY(!doc.loadFromBytes("a\r\nb\nc\r\n", asUtf8));
    QCOMPARE(doc.errorString(),
             QStringLiteral("Line 2 of the file ends with LF, but the file's first line ends with CR LF: a line break "
                            "outside quotes would shift the columns of the lines after it."));
    QVERIFY(!doc.loadFromBytes("a\n\n\"b\nc", asUtf8));
    QCOMPARE(doc.errorString(), QStringLiteral("The quoted cell that begins in line 3 of the file is not closed."));
}

void TestCsvDocument::unreadableFileGivesTheSystemsReason()
{
    QTemporaryDir dir;
    // The directory exists, but the file is never created, so opening it fails.
    const QString path = dir.filePath(QStringLiteral("gone.csv"));
    CsvDocument doc;
    QVERIFY(!doc.loadFromFile(path, detectWestern));
    QCOMPARE(doc.error().problem, CsvProblem::Unreadable);
    // The reason reported by the system is added after the path. This test expects its English
    // wording.
    QCOMPARE(doc.errorString(), QStringLiteral("The file \"%1\" can't be read: No such file or directory").arg(path));
}

void TestCsvDocument::delimiterAppliesAtTheNextLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a,b;c\n");
    f.close();

    CsvDocument doc;
    // A document built without a delimiter splits on semicolons.
    QCOMPARE(doc.delimiter(), QChar(u';'));
    QVERIFY(doc.loadFromFile(path, detectWestern));
    QCOMPARE(rowsOf(doc), (Rows{{"a,b", "c"}}));
    // setDelimiter does not split the loaded rows again. The new delimiter takes effect only at
    // the next load.
    doc.setDelimiter(QLatin1Char(','));
    QCOMPARE(rowsOf(doc), (Rows{{"a,b", "c"}}));
    QVERIFY(doc.loadFromFile(path, detectWestern));
    QCOMPARE(rowsOf(doc), (Rows{{"a", "b;c"}}));
}

void TestCsvDocument::cellsPastTheEndOfARowAreEmpty()
{
    CsvDocument doc;
    // The second row holds one cell while the first holds three.
    QVERIFY(doc.loadFromBytes("a;b;c\nx\n", asUtf8));
    QCOMPARE(doc.colCount(1), 1);
    QCOMPARE(doc.cell(0, 1).toString(), QStringLiteral("x"));
    // A cell past the end of a row, or in a row past the last one, reads as empty. colCount of a
    // row that does not exist is 0.
    QVERIFY(doc.cell(2, 1).isEmpty());
    QVERIFY(doc.cell(0, 2).isEmpty());
    QCOMPARE(doc.colCount(2), 0);
}

// Builds main on a QCoreApplication with no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCsvDocument)
#include "tst_csvdocument.moc"
