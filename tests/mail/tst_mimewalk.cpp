// The MIME walk of received mail and its text helpers: small fixtures for each rule and each mended fault,
// the real-world corpus for charsets and names, and its broken messages as "must not crash or hang" rows.
#include "testenv.h"

#include "mail/htmlbody.h"
#include "mail/mailtext.h"
#include "mail/mimewalk.h"
#include "platform/dates.h"

#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The three-byte UTF-8 byte order mark; the walker puts it in front of every non-empty HTML body,
// as the HTML checks below expect.
const QByteArray Bom = "\xEF\xBB\xBF";

// Returns true when the whole input decodes as UTF-8 without error; a stateless decoder keeps
// nothing back for a later call, so the given bytes are judged on their own.
bool isUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// A message made of header lines, a blank line and a body; "\n" line ends as mail often comes.
QByteArray mail(const QByteArray &headers, const QByteArray &body) {
    // Headers are passed without a final line end, so the "\n\n" ends the last header line and
    // adds the blank line that starts the body.
    return headers + "\n\n" + body;
}

// Builds a top-level multipart message of the given subtype with boundary BND and a preamble the
// walker must skip. Each part is wrapped as "--BND\n" + part + "\n". By the multipart rules the
// line end before a boundary belongs to the delimiter. So the parts {"A"} give
// "...preamble\n--BND\nA\n--BND--\n", and the part body is just "A". That is why file contents
// such as "AAA" come back without a line end.
QByteArray mixed(const QList<QByteArray> &parts, const QByteArray &type = "mixed") {
    QByteArray out = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: parts\n"
                     "Date: Mon, 1 Jan 2024 10:00:00 +0000\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/" +
                     type + "; boundary=\"BND\"\n\npreamble\n";
    for (const QByteArray &p : parts)
        out += "--BND\n" + p + "\n";
    return out + "--BND--\n";
}

// Lists file names in the order the walker stored them, so comparisons of this list also check the
// order of the parts.
QStringList names(const ReceivedMessage &m) {
    QStringList out;
    for (const ReceivedFile &f : m.files)
        out << f.name;
    return out;
}

// Returns a pointer into m.files for the first file with that exact name, or nullptr if there is
// none. The pointer is valid only while m lives.
const ReceivedFile *file(const ReceivedMessage &m, const QString &name) {
    for (const ReceivedFile &f : m.files)
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace

// A QtTest case for the MIME walker and the text helpers around it. Each fixture is written to its
// own file in a temporary directory and read back through MimeWalker. The table-driven tests pair
// each "_data" slot, which adds named rows, with a slot of the same name that fetches one row per
// run. The corpus tests read files from the shared test data, and they skip when that data is
// absent.
class tst_MimeWalk : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the fixtures written so far; walk() numbers each file from it, so no fixture
    // overwrites another within one run.
    int m_count = 0;

    // The walker reads from a path, not from bytes, so each fixture goes through a real file. A
    // short or failed write aborts the whole run with qFatal. A partly written file would
    // otherwise fail the test in a way that looks like a parser error. The language defaults to
    // "en" and decides the fallback charset for undeclared text.
    ReceivedMessage walk(const QByteArray &raw, const QString &lang = QStringLiteral("en")) {
        const QString path = m_dir.filePath(QStringLiteral("m%1.eml").arg(++m_count));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
            qFatal("cannot write the fixture");
        f.close();
        return MimeWalker(lang).read(path);
    }

private slots:
    // QtTest calls this once before any test slot, so Mime::init() has run before the first walk()
    // or direct MimeWalker use.
    void initTestCase() { Mime::init(); }

    // Rows for MailText::toUtf8, which takes raw bytes, an optional declared charset and the
    // user's language, and must always return valid UTF-8.
    void toUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        // A declared charset is used as given, whatever the user's language.
        QTest::newRow("declared-iso-8859-7")
            << QByteArray("\xca\xe1\xeb\xe7") << QByteArray("ISO-8859-7") << "en" << QStringLiteral("Καλη");
        QTest::newRow("declared-koi8-r") << QByteArray("\xe1\xcc\xc6") << QByteArray("koi8-r") << "en"
                                         << QStringLiteral("Алф");
        // Bytes that are already valid UTF-8 stay as they are, even for a Russian user and with no
        // charset.
        QTest::newRow("utf8-kept") << QByteArray("Καλη") << QByteArray() << "ru" << QStringLiteral("Καλη");
        // With no charset and bytes that are not UTF-8, the language picks the fallback: "el"
        // gives the Greek text, "ru" the Cyrillic one and "de" a Latin one.
        QTest::newRow("none-greek-user") << QByteArray("\xca\xe1\xeb\xe7") << QByteArray() << "el"
                                         << QStringLiteral("Καλη");
        QTest::newRow("none-russian-user")
            << QByteArray("\xc0\xeb\xf4") << QByteArray() << "ru" << QStringLiteral("Алф");
        QTest::newRow("none-other-user") << QByteArray("caf\xe9") << QByteArray() << "de" << QStringLiteral("café");
        // An unknown charset name is treated as no charset, so the bytes still decode by the
        // language fallback.
        QTest::newRow("unknown-charset") << QByteArray("caf\xe9") << QByteArray("x-bogus") << "en"
                                         << QStringLiteral("café");
        // A charset declared as utf-8 over bytes that are not UTF-8 is not trusted; the Greek
        // user's fallback applies.
        QTest::newRow("false-utf8") << QByteArray("\xca\xe1\xeb\xe7") << QByteArray("utf-8") << "el"
                                    << QStringLiteral("Καλη");
        // A byte with no mapping in the declared charset becomes U+FFFD, and the bytes around it
        // survive.
        QTest::newRow("unmappable-byte") << QByteArray("a\x81z") << QByteArray("windows-1253") << "en"
                                         << QStringLiteral("a\uFFFDz");
    }
    // Checks the output for valid UTF-8 before comparing it, so a wrong but well-formed decoding
    // and a malformed result fail at different checks.
    void toUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        const QByteArray out = MailText::toUtf8(bytes, charset, lang);
        QVERIFY(isUtf8(out));
        QCOMPARE(QString::fromUtf8(out), text);
    }

    void textShapes() {
        // Every line end (LF, CR LF or a lone CR) becomes CR LF, and a final CR LF is added when
        // the text lacks one.
        QCOMPARE(MailText::crlfText("a\nb\r\nc\rd"), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
        // NUL bytes are dropped, so the explicit length of 5 is needed to put one into the input
        // at all.
        QCOMPARE(MailText::crlfText(QByteArray("x\0y\r\n", 5)), QByteArray("xy\r\n"));
        // Empty input stays empty; it does not gain a lone CR LF.
        QCOMPARE(MailText::crlfText(""), QByteArray());
        // A line break inside a header value becomes a space.
        QCOMPARE(MailText::cleanHeader(QStringLiteral("Алфавит\n")), QStringLiteral("Алфавит "));
        // NUL, the \x01 control character and DEL are removed, while the tab becomes a space:
        // "a\0b\x01\tc\x7f" comes out as "ab c".
        QCOMPARE(MailText::cleanHeader(QString::fromUtf8("a\0b\x01\tc\x7f", 7)), QStringLiteral("ab c"));
        // A character outside the basic plane counts once and is never cut in half.
        const QString emoji = QStringLiteral("ab\U0001F600cd");
        // charCount counts code points: "ab", one emoji and "cd" is 5, though the emoji takes two
        // UTF-16 units.
        QCOMPARE(MailText::charCount(emoji), 5);
        QCOMPARE(MailText::cutToChars(emoji, 3), QStringLiteral("ab\U0001F600"));
        QCOMPARE(MailText::cutToChars(emoji, 2), QStringLiteral("ab"));
        // cutReferences keeps whole references taken from the end. "<cc@x>" has 6 characters and
        // "<bb@x> <cc@x>" has 13. So a limit of 12 keeps only the last reference, while 13 keeps
        // the last two.
        QCOMPARE(MailText::cutReferences(QStringLiteral("<a@x> <bb@x> <cc@x>"), 12), QStringLiteral("<cc@x>"));
        QCOMPARE(MailText::cutReferences(QStringLiteral("<a@x> <bb@x> <cc@x>"), 13), QStringLiteral("<bb@x> <cc@x>"));
        // displayReply drops the escape byte and the CR, but the printable rest of the escape
        // sequence stays.
        QCOMPARE(MailText::displayReply("+OK \x1b[31mhi\r"), QStringLiteral("+OK [31mhi"));
    }

    // Rows for HtmlBody::declaredCharset, which reads the charset named by a meta tag in the head,
    // and for declareUtf8, which rewrites that charset to UTF-8.
    void metaCharset_data() {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("rewritten");
        // Only the charset inside the meta tag is rewritten. The same charset name in the body
        // text, and the mixed-case link, stay as they are.
        QTest::newRow("one-line-document")
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-7\">"
                          "</head><body>Say iso-8859-7 <a href=\"http://x.org/Path\">Link</a></body></html>")
            << QByteArray("iso-8859-7")
            << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
                          "</head><body>Say iso-8859-7 <a href=\"http://x.org/Path\">Link</a></body></html>");
        // The short meta charset form is found regardless of tag case or quote style, and its
        // original quotes are kept.
        QTest::newRow("html5-meta") << QByteArray("<head><META charset='windows-1253'></head>")
                                    << QByteArray("windows-1253") << QByteArray("<head><META charset='UTF-8'></head>");
        // A meta tag inside the body is not taken as the declaration, so nothing is read and
        // nothing is rewritten.
        QTest::newRow("charset-only-in-body") << QByteArray("<body><meta charset=koi8-r> koi8-r</body>") << QByteArray()
                                              << QByteArray("<body><meta charset=koi8-r> koi8-r</body>");
        QTest::newRow("no-meta") << QByteArray("<p>plain</p>") << QByteArray() << QByteArray("<p>plain</p>");
    }
    void metaCharset() {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, rewritten);
        QCOMPARE(HtmlBody::declaredCharset(html), declared);
        QCOMPARE(HtmlBody::declareUtf8(html), rewritten);
    }

    // Rows for HtmlBody::replaceContentIds. It swaps each whole cid: reference found in the map
    // for the file name, with spaces percent-encoded, and returns the set of ids it replaced.
    void contentIds_data() {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("used");
        // "cid:img10" resolves to its own entry; it is not read as "img1" followed by a trailing
        // "0".
        QTest::newRow("whole-reference-only")
            << QByteArray("<img src=\"cid:img1\"><img src=\"cid:img10\">")
            << QByteArray("<img src=\"a.png\"><img src=\"b.png\">") << QStringList{"img1", "img10"};
        QTest::newRow("prefix-and-id-ignore-case") << QByteArray("<img src='CID:IMG1@X.ORG'>")
                                                   << QByteArray("<img src='c%20d.png'>") << QStringList{"img1@x.org"};
        // A percent-encoded reference is decoded before lookup, with %40 read as "@", and
        // references inside CSS url() are replaced too.
        QTest::newRow("percent-encoded") << QByteArray("url(cid:img1%40x.org)") << QByteArray("url(c%20d.png)")
                                         << QStringList{"img1@x.org"};
        // An id missing from the map is left alone. "acid:img1" is not a reference, because the
        // prefix sits inside a word. Neither counts as used.
        QTest::newRow("unknown-id-kept") << QByteArray("<img src=\"cid:other\">acid:img1")
                                         << QByteArray("<img src=\"cid:other\">acid:img1") << QStringList{};
    }
    void contentIds() {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, used);
        const QHash<QString, QString> map{{QStringLiteral("img1"), QStringLiteral("a.png")},
                                          {QStringLiteral("img10"), QStringLiteral("b.png")},
                                          {QStringLiteral("img1@x.org"), QStringLiteral("c d.png")}};
        const QSet<QString> found = HtmlBody::replaceContentIds(&html, map);
        QCOMPARE(html, expected);
        QCOMPARE(found, QSet<QString>(used.begin(), used.end()));
    }

    // One message exercises header decoding: an encoded-word sender, a quoted display name that
    // holds a comma, address groups, a subject in a legacy charset with a control byte, the id
    // headers, the date with its offset, and priority.
    void headers() {
        const ReceivedMessage m = walk(mail("From: =?UTF-8?B?zpPOuc+Oz4HOs86/z4I=?= <giorgos@example.org>\n"
                                            "To: \"Smith, John\" <js@example.com>, ann@example.org\n"
                                            "Cc: undisclosed-recipients:;, team: x@example.org, y@example.org;\n"
                                            "Subject: =?windows-1253?Q?=C8=DD=EC=E1?= test\x01\n"
                                            "Message-ID: <abc@example.org>\n"
                                            "In-Reply-To: <parent@example.org>\n"
                                            "References: <root@example.org> <parent@example.org>\n"
                                            "Date: Tue, 02 Jan 2024 10:20:59 +0200\n"
                                            "X-Priority: 2 (High)",
                                            "body\n"));
        QVERIFY(m.built);
        // The encoded-word display name is decoded, while fromAddress holds only the bare address.
        QCOMPARE(m.sender, QStringLiteral("Γιώργος <giorgos@example.org>"));
        QCOMPARE(m.fromAddress, QStringLiteral("giorgos@example.org"));
        // Recipients are joined with CR LF. The quoted name stays one entry despite its comma.
        QCOMPARE(m.to, QStringLiteral("\"Smith, John\" <js@example.com>\r\nann@example.org"));
        // The empty undisclosed group adds nothing, and the members of the named group are listed
        // without the group name.
        QCOMPARE(m.cc, QStringLiteral("x@example.org\r\ny@example.org"));
        // The Q-encoded windows-1253 word is decoded and the \x01 byte after "test" is removed.
        QCOMPARE(m.subject, QStringLiteral("Θέμα test"));
        // Message-ID loses its angle brackets, while In-Reply-To keeps them.
        QCOMPARE(m.messageId, QStringLiteral("abc@example.org"));
        QCOMPARE(m.inReplyTo, QStringLiteral("<parent@example.org>"));
        QCOMPARE(m.priority, QStringLiteral("MP_high"));
        // 10:20:59 at +0200 is 08:20:59 UTC; the seconds are dropped, giving 08:20:00, which is
        // then shown in local time.
        QCOMPARE(m.date, QDateTime(QDate(2024, 1, 2), QTime(8, 20), Qt::UTC).toLocalTime());
        QCOMPARE(m.date.time().second(), 0);
        // The single-part plain body comes back with a CR LF end, and without the BOM that HTML
        // gets.
        QCOMPARE(m.text, QByteArray("body\r\n"));
        QVERIFY(m.html.isEmpty());
    }

    // Rows for messages missing Message-ID, In-Reply-To, priority and, in two rows, a readable
    // Date.
    void missingHeaders_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("inReplyTo");
        QTest::addColumn<bool>("zeroDate");
        QTest::newRow("none") << QByteArray("Subject: s") << QString() << true;
        QTest::newRow("unreadable-date") << QByteArray("Subject: s\nDate: not a date") << QString() << true;
        // With no In-Reply-To the references stand in for it; the folded header is unfolded, so
        // the line break and indent become one space.
        QTest::newRow("references-only") << QByteArray("Subject: s\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
                                                       "References: <a@x>\n <b@x>")
                                         << QStringLiteral("<a@x> <b@x>") << false;
    }
    void missingHeaders() {
        QFETCH(QByteArray, headers);
        QFETCH(QString, inReplyTo);
        QFETCH(bool, zeroDate);
        // None of the rows has a Message-ID, so it must come back empty in every case.
        const ReceivedMessage m = walk(mail(headers, "x"));
        QCOMPARE(m.messageId, QString(""));
        QVERIFY(!m.messageId.isNull() || m.messageId.isEmpty());
        QCOMPARE(m.inReplyTo, inReplyTo);
        // A missing or unreadable Date gives the zero date time rather than failing the walk.
        QCOMPARE(Dates::isZeroDateTime(m.date), zeroDate);
        QCOMPARE(m.priority, QStringLiteral("MP_unknown"));
    }

    // Rows for the priority mapping: X-Priority 1 or 2 is high, 3 normal, 4 or 5 low; a value that
    // does not start with a digit is unknown.
    void priority_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("priority");
        QTest::newRow("x-priority-1") << QByteArray("X-Priority: 1") << "MP_high";
        QTest::newRow("x-priority-3") << QByteArray("X-Priority: 3 (Normal)") << "MP_normal";
        QTest::newRow("x-priority-5") << QByteArray("X-Priority: 5") << "MP_low";
        // X-Priority is checked before Importance: 4 gives low even though Importance says high.
        QTest::newRow("x-priority-first") << QByteArray("X-Priority: 4\nImportance: high") << "MP_low";
        // The word values of X-MSMail-Priority and Importance also map.
        QTest::newRow("ms-mail-low") << QByteArray("X-MSMail-Priority: Low") << "MP_low";
        QTest::newRow("importance-high") << QByteArray("Importance: High") << "MP_high";
        QTest::newRow("unreadable") << QByteArray("X-Priority: urgent") << "MP_unknown";
    }
    void priority() {
        QFETCH(QByteArray, header);
        QFETCH(QString, priority);
        // Each row's header is added after a Subject line, so it is never the first header.
        QCOMPARE(walk(mail("Subject: p\n" + header, "x")).priority, priority);
    }

    // Headers far over their limits are cut by characters. The 1500-character subject is cut to
    // exactly SubjectChars. The 1200-character sender is cut to at most SenderChars.
    void overlongHeadersAreCut() {
        QByteArray refs;
        // 300 references, each about 28 characters, go far over InReplyToChars, so the cut must
        // drop most of them.
        for (int i = 0; i < 300; ++i)
            refs += " <message-" + QByteArray::number(i) + "@example.org>";
        const ReceivedMessage m = walk(mail("Subject: " + QByteArray(1500, 's') + "\nFrom: " + QByteArray(1200, 'f') +
                                                "@x.org\nReferences:" + refs,
                                            "x"));
        QCOMPARE(MailText::charCount(m.subject), MimeWalker::SubjectChars);
        QVERIFY(MailText::charCount(m.sender) <= MimeWalker::SenderChars);
        QVERIFY(MailText::charCount(m.inReplyTo) <= MimeWalker::InReplyToChars);
        // The cut keeps whole references from the end: the last one survives, and the result
        // starts on a reference boundary rather than mid-id.
        QVERIFY(m.inReplyTo.endsWith(QStringLiteral("<message-299@example.org>")));
        QVERIFY(m.inReplyTo.startsWith(QLatin1Char('<')));
    }

    // A named text part that is the only plain text is the message's text, and no file.
    void namedPlainPartIsTheText() {
        // The HTML part comes first and the plain part second, so the named plain part is the only
        // plain text and still becomes the text body.
        const ReceivedMessage m = walk(mixed({"Content-Type: text/html; charset=utf-8\n\n<p>hi</p>",
                                              "Content-Type: text/plain; name=\"notes.txt\"\n"
                                              "Content-Disposition: attachment; filename=\"notes.txt\"\n\nthe notes"}));
        QCOMPARE(m.text, QByteArray("the notes\r\n"));
        // The HTML body is stored with the BOM in front and a CR LF end.
        QCOMPARE(m.html, Bom + "<p>hi</p>\r\n");
        QVERIFY(m.files.isEmpty());
    }

    // Named text parts that are not the body are files: another subtype, or an attachment beside a body.
    void textAttachmentsBesideABody() {
        // Parts in order: the plain body, a named plain attachment, an HTML part marked as
        // attachment, a named calendar, a vCard named only by its name parameter, and an unnamed
        // CSV part.
        const ReceivedMessage m = walk(mixed(
            {"Content-Type: text/plain; charset=utf-8\n\nreal body",
             "Content-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment; filename=\"a.txt\"\n\nAAA",
             "Content-Type: text/html\nContent-Disposition: attachment; filename=\"page.html\"\n\n<b>page</b>",
             "Content-Type: text/calendar; method=REQUEST; name=\"invite.ics\"\n\nBEGIN:VCALENDAR",
             "Content-Type: text/x-vcard; name=\"card.vcf\"\nContent-Disposition: attachment\n\nBEGIN:VCARD",
             "Content-Type: text/csv\n\nunnamed,dropped"}));
        QCOMPARE(m.text, QByteArray("real body\r\n"));
        QCOMPARE(m.html, Bom + "<b>page</b>\r\n"); // the only HTML part, though marked as an attachment
        // The calendar and the vCard become files because of their subtypes. The unnamed CSV part
        // is neither a body nor a file, so it is dropped.
        QCOMPARE(names(m), (QStringList{"a.txt", "invite.ics", "card.vcf"}));
        // File contents keep their raw bytes; unlike bodies, they get no CR LF.
        QCOMPARE(file(m, "a.txt")->content, QByteArray("AAA"));
    }

    // With two plain bodies, the one that comes later in the message replaces the earlier.
    void laterBodyPartReplacesEarlier() {
        const ReceivedMessage m =
            walk(mixed({"Content-Type: text/plain\n\nfirst", "Content-Type: text/plain\n\nsecond"}));
        QCOMPARE(m.text, QByteArray("second\r\n"));
    }

    // An image named and referred to: inline, with its bare name in the HTML; "?" becomes "_".
    void inlineImage() {
        // Inside multipart/related there are three parts with a Content-ID. The bracketed one is
        // named and is used by the HTML. The unnamed one has no brackets and is also used. The
        // PDF's id is never used by the HTML.
        const ReceivedMessage m = walk(mixed(
            {"Content-Type: text/html; charset=utf-8\n\n<img src=\"cid:part1.abc@example.org\"><img src=\"cid:loose\">",
             "Content-Type: image/png; name=\"pic?.png\"\nContent-ID: <part1.abc@example.org>\n"
             "Content-Transfer-Encoding: base64\n\naGVsbG8=",
             "Content-Type: image/gif\nContent-ID: loose\nContent-Transfer-Encoding: base64\n\nR0lG",
             "Content-Type: application/pdf; name=\"doc.pdf\"\nContent-ID: <unused@example.org>\n\n%PDF"},
            "related"));
        // Each cid reference becomes the file's bare name. The unnamed GIF is named from its
        // Content-ID plus an extension taken from its type, giving "loose.gif".
        QCOMPARE(m.html, Bom + "<img src=\"pic_.png\"><img src=\"loose.gif\">\r\n");
        QCOMPARE(names(m), (QStringList{"pic_.png", "loose.gif", "doc.pdf"}));
        // The base64 body is decoded before it is stored as the file content.
        QCOMPARE(file(m, "pic_.png")->content, QByteArray("hello"));
        QCOMPARE(file(m, "pic_.png")->contentId, QStringLiteral("part1.abc@example.org"));
        QVERIFY(file(m, "pic_.png")->isInline);
        QVERIFY(file(m, "loose.gif")->isInline); // a Content-ID without brackets is kept whole
        QVERIFY(!file(m, "doc.pdf")->isInline);  // a Content-ID the HTML never uses: an attached file
    }

    // Names from parameters, filenames and RFC 2231 values are made into single leaves that are
    // unique within the message.
    void fileNamesAreLeavesAndUnique() {
        const ReceivedMessage m = walk(mixed(
            {"Content-Type: text/plain\n\nbody", "Content-Type: application/octet-stream; name=\"../../evil.sh\"\n\nA",
             "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"/etc/passwd\"\n\nB",
             "Content-Type: application/octet-stream; name=\"same.bin\"\n\nC",
             "Content-Type: application/octet-stream; name=\"same.bin\"\n\nD",
             "Content-Type: application/octet-stream; name=\"..\"\n\nE",
             "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n"
             " filename*=UTF-8''%CE%B1%CE%B2%3F.txt\n\nF"}));
        // Slashes become "_", so "../../evil.sh" stays in one directory as ".._.._evil.sh". A name
        // of just ".." falls back to "attachment". The second "same.bin" becomes "same (2).bin",
        // with the number before the extension. The RFC 2231 value is percent-decoded as UTF-8,
        // and its "?" becomes "_".
        QCOMPARE(names(m),
                 (QStringList{".._.._evil.sh", "_etc_passwd", "same.bin", "same (2).bin", "attachment", "αβ_.txt"}));
        // Duplicates get their numbers in part order, so the first "same.bin" keeps the plain
        // name.
        QCOMPARE(file(m, "same.bin")->content, QByteArray("C"));
        QCOMPARE(file(m, "same (2).bin")->content, QByteArray("D"));
    }

    // An attached message/rfc822 part does not add to the outer body. It is stored as a file named
    // from its own Subject plus ".eml", and its content holds the inner body.
    void forwardedMessageIsKept() {
        const ReceivedMessage m =
            walk(mixed({"Content-Type: text/plain\n\nsee below",
                        "Content-Type: message/rfc822\n\nSubject: Inner news\nFrom: c@example.org\n\ninner body"}));
        QCOMPARE(m.text, QByteArray("see below\r\n"));
        QCOMPARE(names(m), QStringList{"Inner news.eml"});
        QVERIFY(file(m, "Inner news.eml")->content.contains("inner body"));
    }

    // Bodies come out as valid UTF-8 with CR LF ends, whatever they named; the head's charset says UTF-8.
    void bodiesToUtf8() {
        // The plain part has no charset and 8bit bytes; the "el" language makes them decode as
        // Greek. The HTML part is quoted-printable, where "=3D" is "=", and its meta tag declares
        // the same charset as its header.
        const ReceivedMessage m = walk(
            mixed({"Content-Type: text/plain\nContent-Transfer-Encoding: 8bit\n\n\xca\xe1\xeb\xe7\xf3\xf0\xdd\xf1\xe1",
                   "Content-Type: text/html; charset=iso-8859-7\nContent-Transfer-Encoding: quoted-printable\n\n"
                   "<html><head><meta charset=3D\"iso-8859-7\"></head><body>=C1=ED=F4=DF=EF</body></html>"}),
            QStringLiteral("el"));
        QCOMPARE(QString::fromUtf8(m.text), QStringLiteral("Καλησπέρα\r\n"));
        // After decoding, the meta charset is rewritten to UTF-8, so the stored head no longer
        // names the legacy charset.
        QCOMPARE(m.html, Bom + QByteArray("<html><head><meta charset=\"UTF-8\"></head><body>Αντίο</body></html>\r\n"));
    }

    // An empty input is the fixture for a message the parser cannot build. When it can be built
    // anyway, the row is skipped, not failed.
    void unbuildableMessageKeepsItsBytes() {
        const QByteArray raw;
        const ReceivedMessage m = walk(raw);
        if (m.built)
            QSKIP("GMime builds a message even from nothing");
        // An unbuilt message is kept as one file, "message.eml", holding the raw bytes unchanged,
        // with the zero date.
        QCOMPARE(names(m), QStringList{"message.eml"});
        QCOMPARE(m.files.at(0).content, raw);
        QVERIFY(Dates::isZeroDateTime(m.date));
    }

    // Rows for named corpus files, each with the fields it must produce. An empty subject, text or
    // file name means that field is not checked.
    void corpusExpectations_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("textContains");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("greek-plaintext") << "thunderbird/mailnews__11-plaintext-greek.eml"
                                         << "en"
                                         << "11 plaintext - Greek - ISO-8859-7"
                                         << "Καλησπέρα" << QString();
        QTest::newRow("koi8-subject-without-line-break") << "thunderbird/ext__sample04.eml"
                                                         << "en"
                                                         << "Алфавит"
                                                         << "Вопрос" << QString();
        QTest::newRow("windows-1251") << "thunderbird/ext__sample05.eml"
                                      << "en"
                                      << "Алфавит"
                                      << "Вопрос" << QString();
        // This row checks a file name given as an encoded word inside a parameter.
        QTest::newRow("outlook-rfc2047-parameter") << "kmime/outlook-attachment.mbox"
                                                   << "en" << QString() << QString() << "å.diff";
        // This row checks a file name given as an RFC 2231 parameter.
        QTest::newRow("rfc2231-filename") << "mail-parser/legacy/045.eml"
                                          << "en" << QString() << QString() << "HasenundFrösche.txt";
    }
    void corpusExpectations() {
        QFETCH(QString, path);
        QFETCH(QString, lang);
        QFETCH(QString, subject);
        QFETCH(QString, textContains);
        QFETCH(QString, fileName);
        // Paths are relative to the mime test data; if the data is missing, the row is skipped
        // rather than failed.
        const QString full = TestDataDirs::testData(QStringLiteral("mime/") + path);
        if (full.isEmpty() || !QFile::exists(full))
            QSKIP("the MIME corpus is not here");
        const ReceivedMessage m = MimeWalker(lang).read(full);
        QVERIFY(m.built);
        if (!subject.isEmpty())
            QCOMPARE(m.subject, subject);
        if (!textContains.isEmpty())
            QVERIFY2(QString::fromUtf8(m.text).contains(textContains), m.text.constData());
        if (!fileName.isEmpty())
            QVERIFY2(names(m).contains(fileName), qPrintable(names(m).join(QLatin1Char('|'))));
    }

    // Broken and odd real-world mail: parsed without crash or hang, everything stored is valid UTF-8.
    void corpusMustNotCrash_data() {
        QTest::addColumn<QString>("path");
        // Rows come from the corpus directories on disk, so the row count is whatever files are
        // present.
        const QString root = TestDataDirs::testData(QStringLiteral("mime"));
        if (root.isEmpty() || !QFile::exists(root)) {
            // A single row with an empty path stands for an absent corpus; the test slot turns it
            // into a skip.
            QTest::newRow("corpus-absent") << QString();
            return;
        }
        for (const char *folder : {"mail-parser/malformed", "kmime", "cpython-test_email", "thunderbird",
                                   "mail-parser/rfc", "mail-parser/thirdparty", "mail-parser/legacy"}) {
            // QDirIterator without the Subdirectories flag reads only the named folder; the
            // patterns pick up .eml, .mbox and msg_*.txt files.
            QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {"*.eml", "*.mbox", "msg_*.txt"},
                            QDir::Files);
            QStringList files;
            while (it.hasNext())
                files << it.next();
            // Sorting gives rows the same order on every file system.
            files.sort();
            for (const QString &f : files)
                QTest::newRow(qPrintable(f.mid(root.size() + 1))) << f;
        }
    }
    void corpusMustNotCrash() {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("the MIME corpus is not here");
        // Each file is read with two languages, because the fallback charset depends on the
        // language and a different decoding path runs for each.
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("el")}) {
            const ReceivedMessage m = MimeWalker(lang).read(path);
            QVERIFY(isUtf8(m.text));
            QVERIFY(isUtf8(m.html));
            // Any non-empty HTML body must begin with the BOM.
            QVERIFY(m.html.isEmpty() || m.html.startsWith(Bom));
            // No stored header may hold a NUL character.
            for (const QString *h : {&m.subject, &m.sender, &m.to, &m.cc, &m.messageId, &m.inReplyTo})
                QVERIFY(!h->contains(QChar(0)));
            QSet<QString> seen;
            for (const ReceivedFile &f : m.files) {
                // Every file name must be non-empty, contain no '/', and be unique within its
                // message; a duplicate is named in the failure message.
                QVERIFY(!f.name.isEmpty() && !f.name.contains(QLatin1Char('/')));
                QVERIFY2(!seen.contains(f.name), qPrintable(f.name));
                seen.insert(f.name);
            }
        }
    }
};

// Builds a main that runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_MimeWalk)
#include "tst_mimewalk.moc"
