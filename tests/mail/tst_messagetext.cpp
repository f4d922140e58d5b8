// The message editor's text work without its window: the reply document and its quoted header, both format
// switches, subjects, reply to all, recent addresses and suggestions, the address layout and the stored
// values, each as a table of cases.
#include "calendar/editorcommand.h"
#include "calendar/editordocument.h"
#include "mail/accountstore.h"
#include "mail/messagetext.h"

#include <QTest>

using namespace MessageText;

namespace {
// The editor script tag that withEditorScript and textToHtmlDocument put into a document's head.
const QByteArray Script = R"(<script type="text/javascript" src="../contentEditable.js"></script>)";
}

class tst_MessageText : public QObject {
    Q_OBJECT
private slots:
    // Only < and > are escaped while & stays, and unescaping gives back the original text.
    void brackets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("address") << "Ann <ann@x.gr>"
                                 << "Ann &lt;ann@x.gr&gt;";
        QTest::newRow("ampersand stays") << "A & B <a@b>"
                                         << "A & B &lt;a@b&gt;";
        QTest::newRow("nothing") << "plain"
                                 << "plain";
    }
    void brackets() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(escapeHtmlBrackets(text), escaped);
        QCOMPARE(unescapeHtmlBrackets(escaped), text);
    }

    void entities_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("amp") << "A &amp; B"
                             << "A & B";
        QTest::newRow("brackets and quotes") << "&lt;b&gt; &quot;q&quot; &apos;"
                                             << "<b> \"q\" '";
        // Decimal, hex with a lower-case x and hex with an upper-case X all decode.
        QTest::newRow("numeric") << "&#945;&#x3B2;&#X3b3;"
                                 << "αβγ";
        QTest::newRow("named") << "&euro;5&nbsp;&mdash;&laquo;x&raquo;"
                               << "€5\u00a0—«x»";
        // An unknown name, a bare &, bad hex digits and an empty name all stay unchanged.
        QTest::newRow("unknown and bare stay") << "&bogus; & &#xZZ; &;"
                                               << "&bogus; & &#xZZ; &;";
        // 128512 is above 65535, so it decodes to two UTF-16 code units.
        QTest::newRow("astral") << "&#128512;" << QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void entities() {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(decodeEntities(text), decoded);
    }

    // The script goes in front of the head's closing tag, which is found whatever its case.
    // Otherwise it goes into a new head.
    void editorScript_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("head closes on a later line")
            << QByteArray("<html>\r\n<HEAD>\r\n<title>t</title></head>\r\n<body>x</body></html>")
            << "<html>\r\n<HEAD>\r\n<title>t</title>" + Script + "</head>\r\n<body>x</body></html>";
        // An input ending with a bare LF comes out with CRLF.
        QTest::newRow("head and body on one line") << QByteArray("<html><head></head><body>x</body></html>\n")
                                                   << "<html><head>" + Script + "</head><body>x</body></html>\r\n";
        // With no head, a new head holding the script is put before the body tag, and the tag's
        // attributes are kept.
        QTest::newRow("no head: one before the body")
            << QByteArray("<html>\r\n<body bgcolor=\"#fff\">x</body></html>")
            << "<html>\r\n<head>" + Script + "</head><body bgcolor=\"#fff\">x</body></html>";
        // An opening head without a closing tag is kept as it is, and a new head is added before
        // the body.
        QTest::newRow("head never closed falls through to html")
            << QByteArray("<html><head>\r\n<body>x</body></html>")
            << "<html><head>\r\n<head>" + Script + "</head><body>x</body></html>";
    }
    void editorScript() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, expected);
        QCOMPARE(withEditorScript(document), expected);
    }

    // Neither a closed head nor an html tag with a body after it: the blank document's start and end.
    void editorScriptWholeDocument_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("bare fragment") << QByteArray("<p>hello</p>");
        QTest::newRow("html without body") << QByteArray("<html>\r\n<p>hello</p>");
    }
    // Such a document is wrapped in the blank editor document: its start up to two characters past
    // "<body>", then the document, then the closing lines.
    void editorScriptWholeDocument() {
        QFETCH(QByteArray, document);
        const QByteArray out = withEditorScript(document);
        const QByteArray blank = EditorDocument::blankDocument();
        // indexOf gives the start of "<body>". Adding 8 takes its 6 characters plus the 2 after
        // them.
        const QByteArray start = blank.left(blank.indexOf("<body>") + 8);
        QVERIFY(out.startsWith(start));
        QVERIFY(out.endsWith(document + "\r\n</body>\r\n</html>"));
    }

    // Fields are trimmed, brackets are escaped while & stays, the line break in To is kept, and
    // the subject's tags are shown as text.
    void quotedHeader() {
        const QuotedHeader h{QStringLiteral("  Ann & Co <ann@x.gr> \t"), QStringLiteral("bob@y.gr\r\n<c@z.gr>"),
                             QStringLiteral("15/12/2024 17:28:45"), QStringLiteral(" <b>Offer</b> & more ")};
        // The header goes right after the body tag, whose case and attributes stay, and the
        // original body follows it.
        const QByteArray out =
            withQuotedHeader("<html><head></head><BODY class=\"m\">Hello<br>world</body></html>", h, "utf-8");
        const QByteArray expected =
            "<html><head></head>\r\n<BODY class=\"m\">\r\n"
            "<br /><div><font face=\"Arial\" size=\"2\">\r\n<hr size=\"1\">\r\n"
            "<span style=\"font-weight:bold;\">From: </span>Ann & Co &lt;ann@x.gr&gt;<br>\r\n"
            "<span style=\"font-weight: bold;\">To: </span>bob@y.gr\r\n&lt;c@z.gr&gt;<br>\r\n"
            "<span style=\"font-weight: bold;\">Sent: </span>15/12/2024 17:28:45<br>\r\n"
            "<span style=\"font-weight: bold;\">Subject: </span>&lt;b&gt;Offer&lt;/b&gt; & more<br>\r\n"
            "</font></div><br>\r\nHello<br>world</body></html>";
        QCOMPARE(out, expected);
    }

    // From goes into the shown message's charset only when the document is in it.
    void quotedHeaderCharset_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("from");
        const QByteArray utf8 = QStringLiteral("Γιώργος").toUtf8();
        // A windows-1253 page gets From in that charset's bytes.
        QTest::newRow("greek page") << QByteArray("<body>x</body>") << QByteArray("windows-1253")
                                    << QByteArray("\xc3\xe9\xfe\xf1\xe3\xef\xf2");
        // A UTF-8 byte-order mark marks the document as UTF-8, so From stays UTF-8 whatever the
        // charset says.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF<body>x</body>") << QByteArray("windows-1253")
                                         << utf8;
        QTest::newRow("utf-8 page") << QByteArray("<body>x</body>") << QByteArray("UTF-8") << utf8;
        QTest::newRow("no charset") << QByteArray("<body>x</body>") << QByteArray() << utf8;
    }
    void quotedHeaderCharset() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, from);
        const QByteArray out = withQuotedHeader(document, {QStringLiteral("Γιώργος"), {}, {}, {}}, charset);
        QVERIFY2(out.contains("From: </span>" + from + "<br>"), out.constData());
    }

    // A body tag spread over two lines ends at its first ">"; a document without a body stays as it is.
    void quotedHeaderBodyTagForms() {
        // CRLF is added before the body tag and after it, ahead of the header.
        const QByteArray split = withQuotedHeader("<body\r\nstyle=\"a\">text</body>", {}, {});
        QVERIFY(split.startsWith("\r\n<body\r\nstyle=\"a\">\r\n<br /><div>"));
        QVERIFY(split.endsWith("</font></div><br>\r\ntext</body>"));
        QCOMPARE(withQuotedHeader("<p>no body</p>", {}, {}), QByteArray("<p>no body</p>"));
    }

    // The separator line and the header come first. Then comes the body, with every break form
    // turned into CRLF and entities left encoded.
    void plainReplies() {
        const QByteArray page = "<html><head><meta charset=\"x\" /></head>\r\n<body>\r\nline one<br>\r\nline "
                                "&lt;two&gt;<BR>three<br />\r\n</body></html>";
        const QuotedHeader h{QStringLiteral(" Ann <ann@x.gr> "), QStringLiteral("bob@y.gr"), QStringLiteral("D"),
                             QStringLiteral(" S ")};
        QCOMPARE(plainReply(page, &h),
                 QByteArray("\r\n\r\n-------Original message-------\r\n\r\nFrom: Ann <ann@x.gr>\r\n"
                            "To: bob@y.gr\r\nSent: D\r\nSubject: S\r\n\r\n\r\n\r\n"
                            "\r\nline one\r\nline &lt;two&gt;\r\nthree\r\n"));
        // With no header, only the body text remains.
        QCOMPARE(plainReply(page, nullptr), QByteArray("\r\nline one\r\nline &lt;two&gt;\r\nthree\r\n"));
    }

    // A line ending in CRLF gets <br>. A last line without one gets only CRLF. Empty text gives an
    // empty body.
    void toHtml_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("lines") << QByteArray("a <b>\r\nc\r\n") << QByteArray("a &lt;b&gt;<br>\r\nc<br>\r\n");
        QTest::newRow("blank lines stay as breaks") << QByteArray("a\r\n\r\nb") << QByteArray("a<br>\r\n<br>\r\nb\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void toHtml() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, body);
        const QByteArray doc = textToHtmlDocument(text);
        // Everything after this start is the converted text.
        const QByteArray start = "<body>\r\n<br><hr size=\"1\">\r\n";
        QVERIFY(doc.contains(R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8" />)"));
        QVERIFY(doc.contains(Script));
        // The start is found after the head, never at position 0.
        const qsizetype at = doc.indexOf(start);
        QVERIFY(at > 0);
        QCOMPARE(doc.mid(at + start.size()), body + "</body>\r\n</html>\r\n");
    }

    // Every result starts with two CRLFs and ends with one.
    void toPlain_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        const QByteArray head = "<html><head>\r\n<meta charset=\"utf-8\" />\r\n</head>\r\n";
        // A rule after the text becomes the original-message line, and the bold tags are dropped.
        QTest::newRow("rule becomes the original-message line")
            << head + "<body>Hi<br>\r\n<hr size=\"1\">\r\n<b>From:</b> a</body></html>"
            << "\r\n\r\nHi\r\n-------Original message-------\r\nFrom: a\r\n";
        // If the document already has that line, the rules are dropped instead of adding a second
        // line.
        QTest::newRow("existing original-message line: rules dropped")
            << head + "<body>-------Original message-------<HR SIZE=\"1\">x</body>"
            << "\r\n\r\n-------Original message-------x\r\n";
        QTest::newRow("entities decoded") << head + "<body>A &amp; B &lt;c&gt; &euro;</body>"
                                          << "\r\n\r\nA & B <c> €\r\n";
        // A tag spread over lines is skipped up to its > on a later line, and the text on both
        // sides is kept.
        QTest::newRow("tag split over lines keeps the text before it")
            << head + "<body>keep this <span\r\nstyle=\"x\"\r\n>and this</span></body>"
            << "\r\n\r\nkeep this and this\r\n";
        // An unclosed tag drops the rest of the document.
        QTest::newRow("tag never closed stops at the end") << head + "<body>text before <img src=\"a\r\nnever closed"
                                                           << "\r\n\r\ntext before \r\n";
        // Lines left empty once their tags are gone are dropped.
        QTest::newRow("empty lines dropped") << head + "<body>\r\n\r\na\r\n<p></p>\r\nb</body>"
                                             << "\r\n\r\na\r\nb\r\n";
        // With no body tag, only the line breaks remain.
        QTest::newRow("no body") << QByteArray("<p>x</p>") << "\r\n\r\n\r\n";
        // Tags are removed in place without adding breaks, so the cell text and the next div join.
        // The & inside the link's attribute goes with its tag.
        QTest::newRow("many tags on one line")
            << head + "<body><table><tr><td><a href=\"x?a=1&b=2\">Προσφορά</a> &amp; <b>έκπτωση</b></td></tr>"
                      "</table><div>next</div></body></html>"
            << "\r\n\r\nΠροσφορά & έκπτωσηnext\r\n";
        // A > or & that is not part of a tag or a known entity stays.
        QTest::newRow("a lone > and & stay") << head + "<body>a > b & c; d &bogus; e &#x263A;</body>"
                                             << "\r\n\r\na > b & c; d &bogus; e ☺\r\n";
        QTest::newRow("two tags split over lines")
            << head + "<body>one <b\r\nclass=\"x\">two</b> <i\r\n>three</i></body>"
            << "\r\n\r\none two three\r\n";
    }
    void toPlain() {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        QCOMPARE(htmlToPlainText(document), text);
    }

    // A subject already starting with the capital prefix keeps it, while Re: or fw: gets another
    // prefix. A forward adds FW: even to a reply's subject.
    void subjects_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reply") << "Hello" << 1 << "RE: Hello";
        QTest::newRow("reply keeps RE:") << "RE:Hello" << 2 << "RE:Hello";
        QTest::newRow("reply to Re: in other case") << "Re: Hello" << 1 << "RE: Re: Hello";
        QTest::newRow("forward") << "Hello" << 3 << "FW: Hello";
        QTest::newRow("forward keeps FW:") << "FW: x" << 3 << "FW: x";
        QTest::newRow("forward of fw:") << "fw: x" << 3 << "FW: fw: x";
        QTest::newRow("forward of a reply") << "RE: x" << 3 << "FW: RE: x";
        QTest::newRow("stored keeps") << "x" << 4 << "x";
        QTest::newRow("empty reply") << "" << 1 << "RE: ";
    }
    void subjects() {
        QFETCH(QString, subject);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(editorSubject(subject, mode), expected);
    }

    // Entries containing the own address in any case are dropped, even when it sits in the display
    // name.
    void replyAll_data() {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("own address in any case and in a name")
            << "a@x.gr\r\nMe <ME@Own.gr>\r\nb@x.gr\r\n\"me@own.gr\" <alias@x.gr>\r\n"
            << "me@own.gr" << QStringList{"a@x.gr", "b@x.gr"};
        QTest::newRow("substring skips a longer address") << "joann@x.gr\r\nann@x.gr"
                                                          << "ann@x.gr" << QStringList{};
        // An empty own address drops nothing.
        QTest::newRow("empty own skips none") << "a@x.gr\r\nb@x.gr"
                                              << "" << QStringList{"a@x.gr", "b@x.gr"};
        // Control characters are removed, and entries left blank or holding only spaces are
        // dropped.
        QTest::newRow("control characters out") << "a@x.gr\x01\r\n\r\n  \r\n"
                                                << "" << QStringList{"a@x.gr"};
    }
    void replyAll() {
        QFETCH(QString, recipients);
        QFETCH(QString, own);
        QFETCH(QStringList, expected);
        QCOMPARE(otherRecipients(recipients, own), expected);
    }

    // The recent list after an address is used: a listed entry moves to the front, and a new one
    // is added there.
    void recent_data() {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("after");
        // Matched ignoring case, but the stored spelling stays.
        QTest::newRow("stored spelling moves up")
            << QStringList{"bob@x.com", "ann@y.gr"} << "ANN@Y.GR" << QStringList{"ann@y.gr", "bob@x.com"};
        QTest::newRow("new goes first") << QStringList{"bob@x.com"} << "Ann <a@y.gr>"
                                        << QStringList{"Ann <a@y.gr>", "bob@x.com"};
        // An address that is already first leaves the list as it is.
        QTest::newRow("first stays") << QStringList{"a@b", "c@d"} << "a@b" << QStringList{"a@b", "c@d"};
        QTest::newRow("empty list") << QStringList{} << "a@b" << QStringList{"a@b"};
    }
    void recent() {
        QFETCH(QStringList, recent);
        QFETCH(QString, used);
        QFETCH(QStringList, after);
        QCOMPARE(recentAfterUse(recent, used), after);
    }

    // Suggestions are the recent entries that start with the typed text, matched with case, in
    // list order.
    void suggest_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // "a" matches the two lower-case entries, not Anna.
        QTest::newRow("lower case") << "a" << QStringList{"ann@y.gr", "alex@z.gr"};
        QTest::newRow("capital matches only capitals") << "A" << QStringList{"Anna <an@x.gr>"};
        QTest::newRow("longer prefix") << "ale" << QStringList{"alex@z.gr"};
        // Empty input suggests nothing.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void suggest() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QCOMPARE(suggestions({"ann@y.gr", "bob@x.com", "Anna <an@x.gr>", "alex@z.gr"}, typed), expected);
    }

    // Each item is 15 high. Items on a row are 20 apart, and rows are 22 apart.
    void layout_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<QList<QRect>>("places");
        QTest::newRow("one row") << QList<int>{50, 60} << 200
                                 << QList<QRect>{QRect(0, 0, 50, 15), QRect(70, 0, 60, 15)};
        // After 100 at x 0, the next item would start at 120, leaving 80. So 81 wraps to y 22, and
        // 80 then fits at x 101, since 101 + 80 = 181.
        QTest::newRow("wraps when the room less 20 is narrower")
            << QList<int>{100, 81, 80} << 200
            << QList<QRect>{QRect(0, 0, 100, 15), QRect(0, 22, 81, 15), QRect(101, 22, 80, 15)};
        // 120 + 80 = 200 fits exactly, so the item stays on the row.
        QTest::newRow("exact fit joins") << QList<int>{100, 80} << 200
                                         << QList<QRect>{QRect(0, 0, 100, 15), QRect(120, 0, 80, 15)};
        // An item wider than the list still gets a row of its own at x 0.
        QTest::newRow("wider than the list")
            << QList<int>{300, 300} << 200 << QList<QRect>{QRect(0, 0, 300, 15), QRect(0, 22, 300, 15)};
    }
    void layout() {
        QFETCH(QList<int>, widths);
        QFETCH(int, listWidth);
        QFETCH(QList<QRect>, places);
        QCOMPARE(arrangeAddressItems(widths, 15, listWidth), places);
    }

    // For one row the height depends on the reason: 32 after adding, 20 after adding attachments,
    // 25 after removing. For three rows both reasons give 68, and no items give 0.
    void heights() {
        const QList<QRect> one{QRect(0, 0, 50, 15)};
        const QList<QRect> three{QRect(0, 0, 50, 15), QRect(0, 22, 50, 15), QRect(0, 44, 50, 15)};
        QCOMPARE(listHeight(one, LayoutReason::Added), 32);
        QCOMPARE(listHeight(one, LayoutReason::AttachmentsAdded), 20);
        QCOMPARE(listHeight(one, LayoutReason::Removed), 25);
        QCOMPARE(listHeight(three, LayoutReason::Added), 68);
        QCOMPARE(listHeight(three, LayoutReason::Removed), 68);
        QCOMPARE(listHeight({}, LayoutReason::Removed), 0);
    }

    // The sender field picks which account value comes before the email in angle brackets.
    void storedValues() {
        MailAccount a;
        a.accountName = QStringLiteral("Work");
        a.fullName = QStringLiteral("Ann Smith");
        a.org = QStringLiteral("ACME");
        a.email = QStringLiteral("ann@acme.gr");
        for (const auto &[field, text] :
             {std::pair{"ACCOUNT_NAME", "Work <ann@acme.gr>"}, std::pair{"FULLNAME", "Ann Smith <ann@acme.gr>"},
              std::pair{"ORG", "ACME <ann@acme.gr>"}}) {
            a.senderField = QString::fromLatin1(field);
            QCOMPARE(senderText(a), QString::fromLatin1(text));
        }
        a.senderField = QStringLiteral("FULLNAME");
        a.fullName = QStringLiteral("Ann\r\nBcc: x@y");
        // Line breaks in the name are taken out of the sender text.
        QVERIFY(!senderText(a).contains(QLatin1Char('\n')));
        // Each recipient is followed by CRLF, and no recipients give an empty string.
        QCOMPARE(recipientsText({"a@b", "c@d"}), QStringLiteral("a@b\r\nc@d\r\n"));
        QCOMPARE(recipientsText({}), QString());
        // 0 to 3 map to unknown, low, normal and high.
        QCOMPARE(priorityText(0), QStringLiteral("MP_unknown"));
        QCOMPARE(priorityText(1), QStringLiteral("MP_low"));
        QCOMPARE(priorityText(2), QStringLiteral("MP_normal"));
        QCOMPARE(priorityText(3), QStringLiteral("MP_high"));
        // Bytes become kilobytes by rounding down, so 2047 gives 1.
        QCOMPARE(kilobytes(2047), 1);
        // Surrounding spaces, tabs and line breaks are trimmed.
        QCOMPARE(cleanRecipient(QStringLiteral(" a@b\r\n\t")), QStringLiteral("a@b"));
    }

    // The stored document names its images by their bare names: the address each was inserted under is
    // replaced whatever its letter case, an image deleted from the body is dropped, the last kept as the first.
    void bareImageNames() {
        const QString a = QStringLiteral("/home/u/Pictures/a.png");
        const QString b = QStringLiteral("/home/u/b b.jpg");
        const QString gone = QStringLiteral("/tmp/gone.gif");
        // The second image uses a's address in capitals, which must still be replaced.
        const QString doc = QStringLiteral("<img src=\"%1\"><p>x</p><IMG SRC=\"%2\"><img src=\"%3\">")
                                .arg(EditorCommand::imageAddress(a), EditorCommand::imageAddress(a).toUpper(),
                                     EditorCommand::imageAddress(b));
        // gone.gif is in the list but not in the document, so it is dropped from the list.
        QStringList paths{a, gone, b};
        const QByteArray out = withBareImageNames(doc.toUtf8(), &paths);
        // Each address becomes the bare file name, keeping the tag's own case and any spaces in
        // the name.
        QCOMPARE(out, QByteArray("<img src=\"a.png\"><p>x</p><IMG SRC=\"a.png\"><img src=\"b b.jpg\">"));
        // The remaining paths keep their order.
        QCOMPARE(paths, (QStringList{a, b}));
    }
};

QTEST_GUILESS_MAIN(tst_MessageText)
#include "tst_messagetext.moc"
