// How the bytes of a file that another program may have written become text: UTF-8 when they are valid UTF-8,
// a byte-order mark where the reader takes it, else the legacy code page of the program's language, and a
// refusal with the line of the first bad byte when they are text in neither.
#include "platform/textdecoding.h"

#include <QTest>

using TextDecoding::Marks;

// Registers Marks with the meta-type system so it can be a data column and be read with QFETCH.
Q_DECLARE_METATYPE(TextDecoding::Marks)

class TestTextDecoding : public QObject {
    Q_OBJECT
private slots:
    void legacyCodePageOfTheLanguage_data();
    void legacyCodePageOfTheLanguage();
    void decode_data();
    void decode();
    void decodeAs_data();
    void decodeAs();
};

// Rows for a language with no entry, such as "de", and for an empty code both expect windows-1252.
void TestTextDecoding::legacyCodePageOfTheLanguage_data() {
    QTest::addColumn<QString>("langCode");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("greek") << "el" << QByteArray("windows-1253");
    QTest::newRow("russian") << "ru" << QByteArray("windows-1251");
    QTest::newRow("english") << "en" << QByteArray("windows-1252");
    QTest::newRow("system-language-without-a-file") << "de" << QByteArray("windows-1252");
    QTest::newRow("empty") << "" << QByteArray("windows-1252");
}

void TestTextDecoding::legacyCodePageOfTheLanguage() {
    QFETCH(QString, langCode);
    // QTEST compares the result with the row's codePage column.
    QTEST(TextDecoding::legacyCodePage(langCode), "codePage");
}

void TestTextDecoding::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("legacy");
    // marks sets which byte-order marks decode honours; a UTF-16 mark is taken under Utf8AndUtf16
    // and not under Utf8.
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    // badLine is 0 on success and otherwise the 1-based line of the first byte that fails.
    // encoding names the decoding used or last tried, even on failure.
    QTest::addColumn<int>("badLine");

    const QByteArray greek("windows-1253"), cyrillic("windows-1251"), western("windows-1252");
    const QByteArray utf8("UTF-8");
    // Valid UTF-8 is taken even when the legacy page is Greek, and CR LF pairs stay in the text.
    QTest::newRow("valid-utf8-greek") << QStringLiteral("Άννα\r\nΠαϊσία\r\n").toUtf8() << greek << Marks::Utf8 << true
                                      << QStringLiteral("Άννα\r\nΠαϊσία\r\n") << utf8 << false << 0;
    QTest::newRow("ascii-is-utf8") << QByteArray("Name=1/1/2026\n") << western << Marks::Utf8 << true
                                   << QStringLiteral("Name=1/1/2026\n") << utf8 << false << 0;
    // Empty input counts as valid UTF-8 and gives an empty text.
    QTest::newRow("empty") << QByteArray() << greek << Marks::Utf8 << true << QString() << utf8 << false << 0;
    QTest::newRow("utf8-mark-dropped") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Νίκη").toUtf8() << greek
                                       << Marks::Utf8 << true << QStringLiteral("Νίκη") << utf8 << true << 0;
    // Once a UTF-8 mark is present there is no fallback to the legacy page. The rest fails as
    // UTF-8, with the line of the bad byte.
    QTest::newRow("utf8-mark-decides-even-when-the-rest-is-not-utf8")
        << QByteArray("\xEF\xBB\xBF"
                      "a\n\xC1\n")
        << greek << Marks::Utf8 << false << QString() << utf8 << true << 2;
    QTest::newRow("utf16le-mark-taken") << QByteArray("\xFF\xFE\xA3\x03\x0A\x00", 6) << western << Marks::Utf8AndUtf16
                                        << true << QStringLiteral("Σ\n") << QByteArray("UTF-16LE") << true << 0;
    QTest::newRow("utf16be-mark-taken") << QByteArray("\xFE\xFF\x04\x16", 4) << western << Marks::Utf8AndUtf16 << true
                                        << QStringLiteral("Ж") << QByteArray("UTF-16BE") << true << 0;
    QTest::newRow("utf16-mark-not-taken-is-no-text")
        << QByteArray("\xFF\xFE"
                      "A\0",
                      4)
        << western << Marks::Utf8 << false << QString() << western << false << 1;
    // "Άννα Παπά" and "Αθήνα", as a Greek Windows program saves them; 0xA2 is "Ά" only in windows-1253.
    QTest::newRow("windows-1253-greek") << QByteArray("\xA2\xED\xED\xE1 \xD0\xE1\xF0\xDC\r\n\xC1\xE8\xDE\xED\xE1\r\n")
                                        << greek << Marks::Utf8 << true << QStringLiteral("Άννα Παπά\r\nΑθήνα\r\n")
                                        << greek << false << 0;
    QTest::newRow("windows-1251-russian")
        << QByteArray("\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2;\xCC\xEE\xF1\xEA\xE2\xE0") << cyrillic << Marks::Utf8
        << true << QStringLiteral("Иван Петров;Москва") << cyrillic << false << 0;
    QTest::newRow("windows-1252-western") << QByteArray("Jos\xE9 M\xFCller \x80 \x85") << western << Marks::Utf8 << true
                                          << QStringLiteral("José Müller € …") << western << false << 0;
    // A byte the legacy page leaves undefined refuses the whole text. The line counts LF and CR LF
    // endings alike.
    QTest::newRow("windows-1253-undefined-AA-line-3") << QByteArray("\xC1\n\xC2\r\n\xC3\xAA\n\xC4\n") << greek
                                                      << Marks::Utf8 << false << QString() << greek << false << 3;
    // CR alone separates these lines and the expected line is still 3, so a bare CR also ends a
    // line.
    QTest::newRow("windows-1253-undefined-D2-after-cr-lines")
        << QByteArray("\xC1\r\xC2\r\xD2\r") << greek << Marks::Utf8 << false << QString() << greek << false << 3;
    QTest::newRow("windows-1253-undefined-FF-line-1")
        << QByteArray("\xFF\n\xC1\n") << greek << Marks::Utf8 << false << QString() << greek << false << 1;
    QTest::newRow("windows-1251-undefined-98")
        << QByteArray("a\nb\nc\n\x98\n") << cyrillic << Marks::Utf8 << false << QString() << cyrillic << false << 4;
    QTest::newRow("windows-1252-undefined-9D")
        << QByteArray("a\n\x9D\n") << western << Marks::Utf8 << false << QString() << western << false << 2;
    // A NUL byte makes the bytes non-text even though UTF-8 and the western page both define it,
    // and it is reported on its own line.
    QTest::newRow("nul-is-no-text") << QByteArray("a\nb\0c\n", 6) << western << Marks::Utf8 << false << QString()
                                    << western << false << 2;
    QTest::newRow("unknown-legacy-encoding") << QByteArray("\xC1") << QByteArray("no-such-encoding") << Marks::Utf8
                                             << false << QString() << QByteArray("no-such-encoding") << false << 1;
}

void TestTextDecoding::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, legacy);
    QFETCH(Marks, marks);
    const TextDecoding::Text got = TextDecoding::decode(bytes, legacy, marks);
    QTEST(got.ok, "ok");
    QTEST(got.text, "text");
    QTEST(got.encoding, "encoding");
    QTEST(got.byteOrderMark, "byteOrderMark");
    QTEST(got.badLine, "badLine");
}

void TestTextDecoding::decodeAs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("badLine");

    // decodeAs uses the encoding it is given without judging whether it suits the bytes, so Greek
    // bytes come out as Latin letters.
    QTest::newRow("greek-bytes-as-western")
        << QByteArray("\xC1\xED\xED\xE1") << QByteArray("windows-1252") << true << QStringLiteral("Áííá") << 0;
    // A mark that matches the chosen encoding is dropped. Under another encoding the same bytes
    // are ordinary characters and stay in the text.
    QTest::newRow("own-mark-dropped") << QByteArray("\xEF\xBB\xBF"
                                                    "a")
                                      << QByteArray("UTF-8") << true << QStringLiteral("a") << 0;
    QTest::newRow("other-mark-kept-as-text") << QByteArray("\xEF\xBB\xBF"
                                                           "a")
                                             << QByteArray("windows-1252") << true << QStringLiteral("ï»¿a") << 0;
    // The line of the first bad byte, not the last line of the file.
    QTest::newRow("utf8-bad-byte-on-line-2-of-10")
        << QByteArray("h\nJos\xE9\n3\n4\n5\n6\n7\n8\n9\n10\n") << QByteArray("UTF-8") << false << QString() << 2;
    // Overlong forms and encoded surrogates count as invalid UTF-8, not as characters.
    QTest::newRow("utf8-overlong") << QByteArray("a\r\n\xC0\x80") << QByteArray("UTF-8") << false << QString() << 2;
    QTest::newRow("utf8-surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("UTF-8") << false << QString() << 1;
    // A sequence cut off by the end of the data fails on the line where it begins.
    QTest::newRow("utf8-cut-off-at-the-end")
        << QByteArray("a\nb\n\xCE") << QByteArray("UTF-8") << false << QString() << 3;
    QTest::newRow("utf8-cr-lf-before-the-bad-byte")
        << QByteArray("a\r\n\xFF") << QByteArray("UTF-8") << false << QString() << 2;
    QTest::newRow("utf16le-lone-surrogate")
        << QByteArray("a\0\n\0\0\xD8\n\0", 8) << QByteArray("UTF-16LE") << false << QString() << 2;
    // A trailing odd byte cannot form a code unit and fails on the line it falls in.
    QTest::newRow("utf16le-odd-byte-count")
        << QByteArray("a\0\n\0b", 5) << QByteArray("UTF-16LE") << false << QString() << 2;
}

void TestTextDecoding::decodeAs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    const TextDecoding::Text got = TextDecoding::decodeAs(bytes, encoding);
    QTEST(got.ok, "ok");
    QTEST(got.text, "text");
    QTEST(got.badLine, "badLine");
    // In every row the reported encoding is the one asked for, whether decoding succeeded or not.
    QCOMPARE(got.encoding, encoding);
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
