// The shown message's page as bytes: the declared charset (and the UTF-8 declaration where none is), the page
// with another declared charset, and a plain part made into a page.

#include "mail/previewpage.h"

#include <QTest>

// Each `_data` slot adds columns and rows. The slot of the same name without `_data` then runs
// once per row, reads the row with QFETCH, and checks one static function of PreviewPage against
// it.
class TestPreviewPage : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a page, the charset name detectCharset should report in upper case, and the
    // page it should leave behind. An empty "after" means the page must come back unchanged, byte
    // for byte.
    void declaredCharset_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("after"); // the page once detected; empty: unchanged
        QTest::newRow("meta-charset") << QByteArray("<html><head><meta charset=\"utf-8\"></head><body>x</body></html>")
                                      << "UTF-8" << QByteArray();
        QTest::newRow("meta-charset-apostrophes")
            << QByteArray("<head><meta charset='iso-8859-7'></head>") << "ISO-8859-7" << QByteArray();
        QTest::newRow("xhtml-form-of-this-program")
            << QByteArray("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                          "</head>\r\n<body>\r\n")
            << "UTF-8" << QByteArray();
        QTest::newRow("http-equiv-upper-case")
            << QByteArray("<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1253\">")
            << "WINDOWS-1253" << QByteArray();
        // The attribute values carry no quotes, so the name has to end at the blank before
        // http-equiv. The expected result is KOI8-R, not KOI8-R followed by the rest of the tag.
        QTest::newRow("unquoted-then-blank")
            << QByteArray("<meta content=text/html;charset=koi8-r http-equiv=Content-Type>") << "KOI8-R"
            << QByteArray();
        QTest::newRow("after-a-byte-order-mark")
            << QByteArray("\xEF\xBB\xBF<html><head><meta charset=\"UTF-8\"></head>") << "UTF-8" << QByteArray();
        // The page has a head but declares no charset. UTF-8 is reported, and a UTF-8 meta tag is
        // written just before "</head>". The title and the line breaks stay where they were.
        QTest::newRow("head-without-charset")
            << QByteArray("<html>\n<head>\n<title>t</title>\n</head>\n<body>x</body></html>") << "UTF-8"
            << QByteArray("<html>\n<head>\n<title>t</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\"></head>\n<body>x</body></html>");
        // There is no head, but there is an html tag. A whole head holding the meta tag goes in
        // right after "<html>", and the upper-case BODY tag and its attribute are kept as they
        // are.
        QTest::newRow("html-without-head")
            << QByteArray("<html><BODY bgcolor=white>x</BODY></html>") << "UTF-8"
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                          "<BODY bgcolor=white>x</BODY></html>");
        // The "charset=koi8-r" text comes after the body line, so it is not taken as a
        // declaration. UTF-8 is reported, and a new head is placed before "<body>", where the line
        // break that followed "<html>" stays.
        QTest::newRow("declaration-past-the-body-line-is-not-read")
            << QByteArray("<html>\n<body>\n<p>charset=koi8-r</p>\n</body></html>") << "UTF-8"
            << QByteArray("<html>\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                          "<body>\n<p>charset=koi8-r</p>\n</body></html>");
        // With neither a head nor an html tag, the empty string is reported and nothing is added.
        QTest::newRow("neither-head-nor-html") << QByteArray("<p>just a fragment</p>") << "" << QByteArray();
    }
    // detectCharset may rewrite the page through its pointer. A copy is passed so that the
    // original stays available for the comparison in the "after is empty" case.
    void declaredCharset() {
        QFETCH(QByteArray, page);
        QFETCH(QString, charset);
        QFETCH(QByteArray, after);
        QByteArray detected = page;
        QCOMPARE(PreviewPage::detectCharset(&detected), charset);
        QCOMPARE(detected, after.isEmpty() ? page : after);
    }

    // Each row maps a detected name to the charset-box entry it selects. A name the box offers
    // picks its own entry, KOI8-R (which the box does not offer) falls back to the Western entry,
    // and an empty name picks the Unicode entry.
    void charsetBoxEntry_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("entry");
        QTest::newRow("utf-8") << "UTF-8" << "UTF-8 (Unicode)";
        QTest::newRow("windows-1253") << "WINDOWS-1253" << "WINDOWS-1253 (Greek)";
        QTest::newRow("not-offered") << "KOI8-R" << "ISO-8859-1 (Western)";
        QTest::newRow("none-found") << "" << "UTF-8 (Unicode)";
    }
    void charsetBoxEntry() {
        QFETCH(QString, charset);
        QFETCH(QString, entry);
        // entryFor gives an index into charsetEntries. QList::value returns an empty string for an
        // index out of range, so a bad index fails the comparison instead of reading past the
        // list.
        QCOMPARE(PreviewPage::charsetEntries().value(PreviewPage::entryFor(charset)), entry);
    }

    // In the expected pages, only the declared name differs from the input, apart from the leading
    // byte-order mark of the first row, which is no longer there.
    void otherCharsetChangesTheNameOnly_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("changed");
        // One line, as many received pages are: text and image names keep their letter case.
        QTest::newRow("one-line-page-with-mixed-case-image")
            << QByteArray("\xEF\xBB\xBF<html><head><meta charset=\"UTF-8\"></head><body><img src=\"Photo_01.JPG\">"
                          "Hello World</body></html>")
            << "ISO-8859-7"
            << QByteArray("<html><head><meta charset=\"ISO-8859-7\"></head><body><img src=\"Photo_01.JPG\">"
                          "Hello World</body></html>");
        // In the XHTML form, only the text after "charset=" changes: the " />" end and the CR LF
        // breaks stay as they were.
        QTest::newRow("xhtml-form-keeps-its-end")
            << QByteArray("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n")
            << "WINDOWS-1251"
            << QByteArray("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=WINDOWS-1251\" "
                          "/>\r\n");
    }
    // Each rewritten page is fed back to detectCharset. Each row therefore also checks that a
    // later detection reports the new name as given.
    void otherCharsetChangesTheNameOnly() {
        QFETCH(QByteArray, page);
        QFETCH(QString, name);
        QFETCH(QByteArray, changed);
        // An empty optional means there was no declaration to rewrite, so the result is checked
        // before it is dereferenced.
        const std::optional<QByteArray> result = PreviewPage::withCharset(page, name);
        QVERIFY(result);
        QCOMPARE(*result, changed);
        QByteArray again = *result;
        QCOMPARE(PreviewPage::detectCharset(&again), name);
    }

    // Unlike detectCharset, which inserts a UTF-8 declaration where there is none, withCharset
    // adds nothing and returns no page at all.
    void pageWithoutDeclarationStaysAsItIs() {
        QVERIFY(!PreviewPage::withCharset("<p>no declaration</p>", "ISO-8859-7"));
    }

    // Every line of the expected body ends in "<br>" plus CR LF, whatever break it had. The
    // characters <, > and & become entities, bytes outside ASCII pass through untouched, and empty
    // text gives an empty body.
    void plainTextPages_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("body"); // between "<body>" CR LF and "</body>"
        QTest::newRow("three-lines") << QByteArray("one\r\ntwo\r\nthree\r\n")
                                     << QByteArray("one<br>\r\ntwo<br>\r\nthree<br>\r\n");
        QTest::newRow("markup-is-text")
            << QByteArray("Ann <ann@x.gr> & co\r\n<img src=http://x/t.gif>\r\n")
            << QByteArray("Ann &lt;ann@x.gr&gt; &amp; co<br>\r\n&lt;img src=http://x/t.gif&gt;<br>\r\n");
        // In "a\n\nb" the blank line gives a bare "<br>", and the unterminated last line still
        // gets "<br>" plus CR LF, so there are three breaks in all.
        QTest::newRow("blank-line-and-no-final-break") << QByteArray("a\n\nb") << QByteArray("a<br>\r\n<br>\r\nb<br>\r\n");
        QTest::newRow("greek-bytes-as-they-are") << QByteArray("Καλημέρα\r\n") << QByteArray("Καλημέρα<br>\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    // The expected page is the fixed head with its upper-case UTF-8 declaration, then the body,
    // then the closing tags. Any change to the head text therefore fails every row.
    void plainTextPages() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, body);
        const QByteArray head("<head>\r\n<META CONTENT=\"TEXT/HTML; CHARSET=UTF-8\" HTTP-EQUIV=\"CONTENT-TYPE\" />\r\n"
                              "</head>\r\n<body>\r\n");
        QCOMPARE(PreviewPage::plainTextPage(text), head + body + "</body>\r\n</html>\r\n");
    }
};

// The tests need no widgets, so they run with a QCoreApplication.
QTEST_GUILESS_MAIN(TestPreviewPage)
#include "tst_previewpage.moc"
