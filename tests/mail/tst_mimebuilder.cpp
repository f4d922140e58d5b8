// Message-IDs and the MIME builder of written mail: the folding on its worked examples, ids unique within a
// second and across threads, and built messages parsed back with GMime: every header, body and file name as
// written, no raw 8-bit header byte, no line over 998 octets, CR LF only, no Bcc.
#include "encodedmail.h"
#include "testdb.h"

#include "data/dataset.h"
#include "mail/mailtables.h"
#include "mail/messageid.h"
#include "mail/mimebuilder.h"
#include "mail/mimewalk.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The bytes of a literal, embedded NULs included, without its terminator.
template <std::size_t N> QByteArray bytes(const char (&literal)[N]) {
    // N counts the terminator, so N - 1 keeps embedded NULs that a plain const char* constructor
    // would stop at. For example, "GIF89a\xff\x00" gives 8 bytes.
    return QByteArray(literal, N - 1);
}

// Every field is filled, with Greek, Cyrillic and quoted-comma names and a Bcc. The HTML names
// photo.png twice in differing case, and the inline images and attachments hold NUL and high
// bytes.
OutgoingMessage greekMessage() {
    OutgoingMessage m;
    m.sender = QStringLiteral("Γιώργος Παπαδόπουλος <giorgos@example.gr>");
    m.org = QStringLiteral("Εταιρεία Α.Ε.");
    m.replyTo = QStringLiteral("apantisi@example.gr");
    m.inReplyTo = QStringLiteral("ABCDEF@host.example");
    m.subject = QStringLiteral("Καλημέρα σας, ένα θέμα με «εισαγωγικά» και πολλές λέξεις ώστε να διπλωθεί η γραμμή");
    m.priority = QStringLiteral("MP_high");
    m.messageId = QStringLiteral("HROMLIIH72ZXXUOL@PC1");
    m.to = {QStringLiteral("Иван Петров <ivan@example.ru>"), QStringLiteral("ann@example.org")};
    m.cc = {QStringLiteral("\"Smith, John\" <john@example.com>")};
    m.bcc = {QStringLiteral("hidden@example.net")};
    m.text = QStringLiteral("Привет, Иван!\r\nВторая строка.\r\n").toUtf8();
    m.html = QStringLiteral("<html><body><p>Γεια σου</p><img src=\"photo.png\"><img src=\"PHOTO.PNG\">"
                            "<img src=\"logo.gif\"></body></html>")
                 .toUtf8();
    m.inlineImages = {{QStringLiteral("photo.png"), bytes("\x89PNG\r\n\x1a\n\0\x01\x02")},
                      {QStringLiteral("logo.gif"), bytes("GIF89a\xff\x00")}};
    m.attachments = {{QStringLiteral("Έγγραφο.pdf"), bytes("%PDF-1.4\n\0\xff\xfe binary")},
                     {QStringLiteral("Отчёт за 2024 год, окончательный вариант.txt"), QByteArray("report\n")}};
    return m;
}

} // namespace

// Each parse writes the raw message into m_dir under a new name numbered by m_count, so no round
// trip reads another's file.
class tst_MimeBuilder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    ReceivedMessage parse(const QByteArray &raw) {
        // Files are named b1.eml, b2.eml and so on; the pre-increment means numbering starts at 1.
        return readBack(raw, m_dir.filePath(QStringLiteral("b%1.eml").arg(++m_count)));
    }

private slots:
    void initTestCase() { Mime::init(); }

    // The rows share a date, time and host and vary one input at a time. Separator-free date and
    // time give the same id as the first row. A 12-hour "05:28:45 PM" gives an id different from
    // "17:28:45", so the marker is dropped, not converted. Twice the date digits give an empty id.
    void messageIdFolding_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<quint64>("handle");
        QTest::addColumn<QString>("id");
        QTest::newRow("three-digit handle whole") << "15/12/2024"
                                                  << "17:28:45" << quint64(123) << "HROMLIIH72ZXXUOL@PC1";
        QTest::newRow("seven-digit handle first four") << "15/12/2024"
                                                       << "17:28:45" << quint64(1234567) << "OHOIFLIHE90430QQE@PC1";
        QTest::newRow("afternoon marker dropped") << "15/12/2024"
                                                  << "05:28:45 PM" << quint64(1234567) << "LGGIGH9K0F624ZQQE@PC1";
        QTest::newRow("fixed digit formats") << "15122024"
                                             << "172845" << quint64(123) << "HROMLIIH72ZXXUOL@PC1";
        QTest::newRow("too many digits for 64 bits") << "15/12/2024 15/12/2024"
                                                     << "17:28:45" << quint64(1) << "";
    }
    void messageIdFolding() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(quint64, handle);
        QFETCH(QString, id);
        QCOMPARE(MessageId::make(date, time, handle, QStringLiteral("PC1")), id);
    }

    // The test checks two worked folds: 1000 folds to two characters and 34 to none. The largest
    // qint64 is then checked to fold only into characters of MessageId::Alphabet.
    void messageIdFoldingSteps() {
        QCOMPARE(MessageId::fold(1000), QStringLiteral("CC"));
        QCOMPARE(MessageId::fold(34), QString());
        for (const QChar c : MessageId::fold(std::numeric_limits<qint64>::max()))
            QVERIFY(QByteArray(MessageId::Alphabet).contains(char(c.unicode())));
    }

    // Many ids within one second, from several threads at once: every one differs, each names this host.
    void freshIdsAreUnique() {
        // All 500 ids share one timestamp, so they can differ only through what MessageId::next
        // adds beyond the time.
        const QDateTime second = QDateTime::currentDateTime();
        QSet<QString> ids;
        for (int i = 0; i < 500; ++i)
            ids.insert(MessageId::next(second));
        QCOMPARE(ids.size(), 500);

        QList<QStringList> made(4);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread appends only to its own made[t], and made[t] is read only after that
            // thread's wait() returns, so the lists need no lock.
            threads.emplace_back(QThread::create([&made, t, second] {
                for (int i = 0; i < 200; ++i)
                    made[t] << MessageId::next(second.addSecs(5));
            }));
            threads.back()->start();
        }
        QSet<QString> threaded;
        for (int t = 0; t < 4; ++t) {
            QVERIFY(threads[t]->wait(10000));
            for (const QString &id : std::as_const(made[t])) {
                QVERIFY(id.endsWith(QLatin1Char('@') + QSysInfo::machineHostName()));
                threaded.insert(id);
            }
        }
        // 4 threads × 200 ids = 800; any repeat across threads shrinks the set.
        QCOMPARE(threaded.size(), 800);
    }

    // Names pair by index with ID0, ID1 and so on, and only whole attribute values equal to a
    // name, ignoring case, become cid: references. So aa.png is not cut to "a" plus ID0, 11.png
    // keeps its value, and visible text and alt are untouched. Single-quoted, unquoted and spaced
    // attributes, including background, are covered too.
    void contentIdReferences_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every occurrence, case ignored")
            << "<img src=\"a.png\"><img src=\"A.PNG\">" << QStringList{"a.png"}
            << "<img src=\"cid:ID0\"><img src=\"cid:ID0\">";
        QTest::newRow("first and last image")
            << "<img src=\"x.gif\">text<img src=\"y.gif\">" << QStringList{"x.gif", "y.gif"}
            << "<img src=\"cid:ID0\">text<img src=\"cid:ID1\">";
        QTest::newRow("longer name not cut by a shorter one")
            << "<img src=\"aa.png\"><img src=\"a.png\">" << QStringList{"a.png", "aa.png"}
            << "<img src=\"cid:ID1\"><img src=\"cid:ID0\">";
        QTest::newRow("no name used") << "<p>plain</p>" << QStringList{"z.png"} << "<p>plain</p>";
        QTest::newRow("non-ASCII name") << "<img src=\"Φωτό.jpg\">" << QStringList{"φωτό.JPG"}
                                        << "<img src=\"cid:ID0\">";
        QTest::newRow("visible text and alt stay")
            << "<p>see a.png</p><img alt=\"a.png\" src=\"a.png\">" << QStringList{"a.png"}
            << "<p>see a.png</p><img alt=\"a.png\" src=\"cid:ID0\">";
        QTest::newRow("name inside a longer name")
            << "<img src=\"11.png\"><img src=\"1.png\">" << QStringList{"1.png"}
            << "<img src=\"11.png\"><img src=\"cid:ID0\">";
        QTest::newRow("background, single quotes, bare, spaced")
            << "<td background='b.gif'><img SRC = c.gif>" << QStringList{"b.gif", "c.gif"}
            << "<td background='cid:ID0'><img SRC = cid:ID1>";
        QTest::newRow("name with a blank") << "<img src=\"my photo.png\">" << QStringList{"my photo.png"}
                                           << "<img src=\"cid:ID0\">";
    }
    void contentIdReferences() {
        QFETCH(QString, html);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QStringList ids;
        // The ids follow the names' order, so names[i] maps to "ID" followed by i.
        for (int i = 0; i < names.size(); ++i)
            ids << QStringLiteral("ID%1").arg(i);
        QCOMPARE(QString::fromUtf8(MimeBuilder::referToContentIds(html.toUtf8(), names, ids)), expected);
    }

    // The whole message parsed back: what was written comes out, in the encoded form mail needs.
    void builtMessageRoundTrip() {
        const OutgoingMessage m = greekMessage();
        const QDateTime date(QDate(2024, 12, 15), QTime(17, 28));
        int made = 0;
        const QByteArray raw = MimeBuilder::build(
            m, date, [&made](const QString &name) { return QStringLiteral("CID%1@PC1_").arg(++made) + name; });
        // An empty formFault result is required before anything else is compared.
        QCOMPARE(formFault(raw), QString());
        // The Bcc address may appear nowhere in the bytes, header or body.
        QVERIFY(!raw.contains("hidden@example.net"));
        QVERIFY(headerValue(raw, "Bcc").isEmpty());
        QCOMPARE(headerValue(raw, "Message-ID"), QByteArray("<HROMLIIH72ZXXUOL@PC1>"));
        QCOMPARE(headerValue(raw, "In-Reply-To"), QByteArray("<ABCDEF@host.example>"));
        QCOMPARE(headerValue(raw, "MIME-Version"), QByteArray("1.0"));
        // Priority MP_high must give an X-Priority value starting with 1.
        QVERIFY(headerValue(raw, "X-Priority").startsWith('1'));
        QVERIFY(!headerValue(raw, "Date").isEmpty());
        QVERIFY(headerValue(raw, "Content-Type").startsWith("multipart/mixed"));
        // The PDF attachment's name must appear as an RFC 2231 percent-encoded UTF-8 parameter.
        QVERIFY2(raw.contains("filename*=UTF-8''%CE%88%CE%B3%CE%B3%CF%81%CE%B1%CF%86%CE%BF.pdf"),
                 "file names as RFC 2231 parameters in UTF-8");
        // Every encoded-word in the header must declare UTF-8 as its charset.
        for (const QByteArray &line : headerLines(raw))
            if (line.contains("=?"))
                QVERIFY2(line.contains("=?UTF-8?"), line.constData());

        const ReceivedMessage back = parse(raw);
        QVERIFY(back.built);
        QCOMPARE(back.subject, m.subject);
        QCOMPARE(back.sender, m.sender);
        QCOMPARE(back.fromAddress, QStringLiteral("giorgos@example.gr"));
        // Parsed recipients come back as one text with CR LF between addresses, so the written
        // list is joined the same way.
        QCOMPARE(back.to, m.to.join(QStringLiteral("\r\n")));
        QCOMPARE(back.cc, m.cc.join(QStringLiteral("\r\n")));
        QCOMPARE(back.messageId, m.messageId);
        // In-Reply-To was written bare but comes back inside angle brackets.
        QCOMPARE(back.inReplyTo, QStringLiteral("<ABCDEF@host.example>"));
        QCOMPARE(back.priority, m.priority);
        QCOMPARE(back.date, date);
        QCOMPARE(back.text, m.text);
        QCOMPARE(headerValue(raw, "Organization").contains("=?"), true);
        // The expected four files are two inline images plus two attachments. Each is matched by
        // name, and its content is compared byte for byte, NULs included.
        QCOMPARE(back.files.size(), 4);
        for (const OutgoingFile &f : m.inlineImages + m.attachments) {
            const auto it = std::find_if(back.files.cbegin(), back.files.cend(),
                                         [&f](const ReceivedFile &r) { return r.name == f.name; });
            QVERIFY2(it != back.files.cend(), qPrintable(f.name));
            QCOMPARE(it->content, f.content);
        }
        // The HTML part refers to its inline parts by their Content-IDs.
        QVERIFY(raw.contains("Content-Id: <CID1@PC1_photo.png>") || raw.contains("Content-ID: <CID1@PC1_photo.png>"));
        const QString html = QString::fromUtf8(back.html);
        QVERIFY(html.contains(QStringLiteral("Γεια σου")));
        // The upper-case PHOTO.PNG reference must have been replaced by a cid: reference like the
        // lower-case one.
        QVERIFY(!html.contains(QStringLiteral("PHOTO.PNG")));
    }

    // Header values of every kind come back exactly as written, in a form with no 8-bit byte or long line.
    void headerValuesRoundTrip_data() {
        // The rows cover 60 short words that must fold at blanks, and 995 x's with no blank at
        // which to fold. There is also ASCII text that only looks like an encoded-word and must
        // come back literally, a display name needing quoting and escapes, and Greek with a
        // four-byte emoji.
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("recipient");
        QTest::newRow("ascii folded at blanks")
            << QStringLiteral("word ").repeated(60).trimmed() << QStringLiteral("plain@example.org");
        QTest::newRow("ascii without blanks") << QString(995, QLatin1Char('x')) << QStringLiteral("a@example.org");
        QTest::newRow("looks encoded") << QStringLiteral("=?UTF-8?B?eA==?= stays") << QStringLiteral("a@example.org");
        QTest::newRow("russian name") << QStringLiteral("Отчёт") << QStringLiteral("Иван Петров <ivan@example.ru>");
        QTest::newRow("specials in name")
            << QStringLiteral("Re: a; b") << QStringLiteral("\"Doe, J. \\\"JD\\\"\" <jd@example.com>");
        QTest::newRow("long greek name and emoji")
            << QStringLiteral("Χρόνια πολλά 🎉 ").repeated(8).trimmed()
            << QStringLiteral("Κωνσταντίνος Παπαδημητρόπουλος-Καραγιαννόπουλος <k@example.gr>");
    }
    void headerValuesRoundTrip() {
        QFETCH(QString, subject);
        QFETCH(QString, recipient);
        OutgoingMessage m;
        // One string serves as both sender and recipient, so both address headers are checked on
        // the same value.
        m.sender = recipient;
        m.to = {recipient};
        m.subject = subject;
        m.text = "x\r\n";
        const QByteArray raw = MimeBuilder::build(m, QDateTime::currentDateTime());
        QCOMPARE(formFault(raw), QString());
        const ReceivedMessage back = parse(raw);
        QCOMPARE(back.subject, subject);
        QCOMPARE(back.to, recipient);
        QCOMPARE(back.sender, recipient);
    }

    // Every byte of a built message is 7-bit, so that it needs no 8BITMIME of any server on its way: a text
    // part of other bytes or of long lines says in its Content-Transfer-Encoding how it is encoded, and comes
    // back as it was written.
    void textPartsAreSevenBit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("html");
        // Non-ASCII text, or a 3000-byte line, may use quoted-printable or base64, while short
        // plain ASCII must stay 7bit.
        QTest::addColumn<QByteArrayList>("encodings"); // of the plain part, then the HTML part, as allowed
        const QByteArrayList encoded{"quoted-printable", "base64"};
        QTest::newRow("greek plain") << QStringLiteral("Καλημέρα σας,\r\nτα λέμε αύριο.\r\n").toUtf8() << QByteArray()
                                     << encoded;
        QTest::newRow("russian html") << QByteArray() << QStringLiteral("<p>Привет, Иван!</p>").toUtf8() << encoded;
        QTest::newRow("both, mixed") << QStringLiteral("Ann & Γιώργος\r\n").toUtf8()
                                     << QStringLiteral("<p>Ann &amp; Γιώργος</p>").toUtf8() << encoded;
        QTest::newRow("short ascii") << QByteArray("plain words\r\n") << QByteArray() << QByteArrayList{"7bit"};
        QTest::newRow("long ascii line") << QByteArray(3000, 'a') + "\r\n" << QByteArray() << encoded;
    }
    void textPartsAreSevenBit() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, html);
        QFETCH(QByteArrayList, encodings);
        OutgoingMessage m;
        m.sender = QStringLiteral("Γιώργος <g@example.gr>");
        m.to = {QStringLiteral("b@example.org")};
        m.subject = QStringLiteral("Θέμα");
        m.text = text;
        m.html = html;
        const QByteArray raw = MimeBuilder::build(m, QDateTime::currentDateTime());
        QCOMPARE(formFault(raw), QString());
        // The whole raw message is scanned, and the failure message gives the offset of the first
        // byte at or above 0x80.
        const auto eightBit = std::find_if(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) >= 0x80; });
        QVERIFY2(eightBit == raw.cend(), qPrintable(QStringLiteral("8-bit byte at %1").arg(eightBit - raw.cbegin())));
        for (const QByteArray &type : {QByteArray("text/plain"), QByteArray("text/html")}) {
            const qsizetype at = raw.indexOf("Content-Type: " + type);
            // A part's Content-Type header is present exactly when its text was non-empty.
            QCOMPARE(at >= 0, !(type == "text/plain" ? text : html).isEmpty());
            if (at < 0)
                continue;
            // The part's header block runs from its Content-Type up to the blank line ending it.
            const QByteArray part = raw.mid(at, raw.indexOf("\r\n\r\n", at) - at);
            QVERIFY2(part.contains("charset=utf-8"), part.constData());
            // No Content-Transfer-Encoding says 7bit.
            const qsizetype cte = part.indexOf("Content-Transfer-Encoding: ");
            // 27 is the length of "Content-Transfer-Encoding: ", and the value ends at the CR. A
            // missing header is counted as 7bit.
            const QByteArray encoding = cte < 0 ? QByteArray("7bit") : part.mid(cte + 27).split('\r').first();
            QVERIFY2(encodings.contains(encoding), part.constData());
        }
        const ReceivedMessage back = parse(raw);
        QCOMPARE(back.text, text);
        if (!html.isEmpty())
            QCOMPARE(back.html.mid(3), html + "\r\n");
    }

    // Bodies with lines longer than mail allows, CR LF or LF alike, and header values that hold line breaks.
    void encodedFormLimits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("html");
        // 5000 bytes on one line is far over the 998-octet line limit that formFault checks.
        QTest::newRow("long plain line") << QByteArray(5000, 'x') + "\r\nend\r\n" << QByteArray();
        QTest::newRow("long greek html line")
            << QByteArray() << "<p>" + QStringLiteral("λέξη ").repeated(600).toUtf8() + "</p>";
        QTest::newRow("bare LF lines") << QByteArray("one\ntwo\n") << QByteArray("<p>a</p>\n<p>b</p>\n");
    }
    void encodedFormLimits() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, html);
        OutgoingMessage m;
        m.sender = QStringLiteral("a@example.org");
        m.to = {QStringLiteral("b@example.org")};
        // CR LF inside the subject and In-Reply-To is followed by header-like text. None of it may
        // begin a header line of its own.
        m.subject = QStringLiteral("Subject\r\nBcc: victim@example.org");
        m.inReplyTo = QStringLiteral("x@y\r\nX-Injected: 1");
        m.text = text;
        m.html = html;
        const QByteArray raw = MimeBuilder::build(m, QDateTime::currentDateTime());
        QCOMPARE(formFault(raw), QString());
        for (const QByteArray &line : headerLines(raw)) {
            QVERIFY2(!line.startsWith("Bcc:"), line.constData());
            QVERIFY2(!line.startsWith("X-Injected:"), line.constData());
        }
        const ReceivedMessage back = parse(raw);
        // This builds the expected body: every line ends in CR LF, and a final line break is added
        // if missing. For example, "one\ntwo\n" becomes "one\r\ntwo\r\n", while CR LF input is
        // unchanged.
        auto crlf = [](QByteArray t) {
            t.replace("\r\n", "\n");
            if (!t.isEmpty() && !t.endsWith('\n'))
                t += '\n';
            return t.replace("\n", "\r\n");
        };
        QCOMPARE(back.text, crlf(text));
        if (!html.isEmpty())
            QCOMPARE(back.html.mid(3), crlf(html));
    }

    // The stored row as the sending run reads it: recipients by lines, the Bcc apart, files by kind.
    void readsStoredRow() {
        TestDb db;
        const QString c = db.connectionName();
        // Recipients are stored one per line with a trailing CR LF, and the lists read back hold
        // no empty entry for it.
        const qint64 key = MailTables::insertMessage(c, {{"ACC_AA", 3},
                                                         {"MSGID", "ID@PC"},
                                                         {"SENDER", "Me <me@x.gr>"},
                                                         {"TO_RCVRS", "a@x.gr\r\nb@x.gr\r\n"},
                                                         {"CC_RCVRS", "c@x.gr\r\n"},
                                                         {"BCC_RCVRS", "d@x.gr\r\n"},
                                                         {"SUBJECT", "Θέμα"},
                                                         {"MSGHTMLPART", QByteArray("<p>x</p>")},
                                                         {"PRIORITY", "MP_low"},
                                                         {"FOLDER", "Outgoing"}});
        // The boolean sorts files: a.png, stored with true, must come back among the inline
        // images, and the PDF, stored with false, among the attachments.
        MailTables::insertAttachment(c, key, QStringLiteral("a.png"), "PNG", true);
        MailTables::insertAttachment(c, key, QStringLiteral("Έγγραφο.pdf"), "PDF", false);
        const OutgoingMessage m = MimeBuilder::readStored(c, key);
        QCOMPARE(m.accountAa, 3);
        QCOMPARE(m.to, (QStringList{"a@x.gr", "b@x.gr"}));
        QCOMPARE(m.cc, QStringList{"c@x.gr"});
        QCOMPARE(m.bcc, QStringList{"d@x.gr"});
        QCOMPARE(m.subject, QStringLiteral("Θέμα"));
        QCOMPARE(m.inlineImages.size(), 1);
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments.first().name, QStringLiteral("Έγγραφο.pdf"));
        QCOMPARE(m.attachments.first().content, QByteArray("PDF"));
        // Reading a key with no stored row must throw DbError rather than return an empty message.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)MimeBuilder::readStored(c, key + 100));
    }
};

// A GUI-less application is enough here, since nothing is shown on screen.
QTEST_GUILESS_MAIN(tst_MimeBuilder)
#include "tst_mimebuilder.moc"
