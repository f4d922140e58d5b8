// Storing a written message on a real database file: the row's columns, a stored message stored again in
// place, files taken over from their source rows (not from the scratch copies), files of one name kept apart,
// and every failure leaving the database as it was.
#include "accountsamples.h"
#include "testdb.h"

#include "data/dataset.h"
#include "mail/mailtables.h"
#include "mail/messagestore.h"
#include "mail/mimebuilder.h"
#include "mail/mimewalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One attachment row as read back, compared field by field through the defaulted ==.
struct Row {
    QString name;
    QByteArray content;
    // ISINLINE read as 0 or 1.
    int isInline;
    bool operator==(const Row &) const = default;
};

// The attachment rows of one message. The query has no ORDER BY, and the expected lists give the
// rows in the order they were stored.
QList<Row> attachments(const QString &c, qint64 msgaa) {
    Dataset d(QStringLiteral("A"), c);
    d.setSql(QStringLiteral("SELECT FILENAME, FILECONTENT, ISINLINE FROM ATTACHMENTS WHERE MSGAA = :K"));
    d.setParam(QStringLiteral("K"), msgaa);
    d.open();
    QList<Row> out;
    for (d.first(); !d.eof(); d.next())
        out.append({d.text("FILENAME"), d.bytes("FILECONTENT"), int(d.asInt("ISINLINE"))});
    return out;
}

// The whole EMAILS row, so a failed store can be checked to leave every column as it was.
QVariantMap row(const QString &c, qint64 msgaa) {
    return queryRow(c, QStringLiteral("SELECT * FROM EMAILS WHERE MSGAA = :K"), {{QStringLiteral("K"), msgaa}});
}

// The query's single value as an int, used for row counts.
int count(const QString &c, const QString &sql) {
    return Db::scalar(c, sql).toInt();
}

MailAccount account(qint64 aa, const QString &name) {
    MailAccount a = completeAccount(name, aa);
    a.email = name.toLower() + QStringLiteral("@example.gr");
    a.org = QStringLiteral("Org ") + name;
    a.replyTo = QStringLiteral("reply@") + name.toLower() + QStringLiteral(".gr");
    return a;
}

} // namespace

class tst_MessageStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Lives as long as the test object, so files written by one test stay for the next. file()
    // overwrites any path written before.
    QTemporaryDir m_files;

    QString c() const { return m_db->connectionName(); }

    // Writes content to a path under the temporary folder, creating any missing folders first, and
    // returns the full path. A failed write ends the whole run.
    QString file(const QString &relative, const QByteArray &content) {
        const QString path = m_files.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write a fixture file");
        return path;
    }

    // The baseline message: account 1 "Home", two To addresses, one Bcc, priority 3, an HTML body
    // of 3000 bytes, the Drafts folder and a time that has seconds.
    WrittenMessage message(const QString &subject) {
        WrittenMessage m;
        m.account = account(1, QStringLiteral("Home"));
        m.to = {QStringLiteral("Иван Петров <ivan@example.ru>"), QStringLiteral("b@x.gr")};
        m.bcc = {QStringLiteral("hidden@x.gr")};
        m.subject = subject;
        m.priority = 3;
        m.body = WrittenMessage::Body::Html;
        m.bodyBytes = QByteArray(3000, 'h');
        m.folder = QStringLiteral("Drafts");
        m.when = QDateTime(QDate(2024, 12, 15), QTime(17, 28, 45));
        return m;
    }

private slots:
    void init() { m_db = std::make_unique<TestDb>(); }
    void cleanup() { m_db.reset(); }

    void newRowColumns() {
        // The subject carries a line break followed by header-like text, and the line break must
        // not reach the stored subject.
        WrittenMessage m = message(QStringLiteral("Θέμα\r\nBcc: x@y"));
        m.inReplyTo = QStringLiteral("SRC@host");
        m.attachmentPaths = {file("a/report.pdf", QByteArray(5000, 'p'))};
        const StoredResult r = MessageStore::store(c(), m);
        const QVariantMap stored = row(c(), r.msgaa);
        QCOMPARE(stored.value("ACC_AA").toLongLong(), 1);
        QCOMPARE(stored.value("MSGID").toString(), r.messageId);
        QVERIFY(r.messageId.contains(QLatin1Char('@')));
        QCOMPARE(stored.value("INREPLYTO").toString(), QStringLiteral("SRC@host"));
        QCOMPARE(stored.value("SENDER").toString(), QStringLiteral("Home <home@example.gr>"));
        QCOMPARE(stored.value("ORG").toString(), QStringLiteral("Org Home"));
        QCOMPARE(stored.value("REPLYTO").toString(), QStringLiteral("reply@home.gr"));
        // Each recipient is followed by CRLF, the last one included.
        QCOMPARE(stored.value("TO_RCVRS").toString(), QStringLiteral("Иван Петров <ivan@example.ru>\r\nb@x.gr\r\n"));
        // No Cc addresses gives an empty text.
        QCOMPARE(stored.value("CC_RCVRS").toString(), QString());
        QCOMPARE(stored.value("BCC_RCVRS").toString(), QStringLiteral("hidden@x.gr\r\n"));
        QCOMPARE(stored.value("SUBJECT").toString(), QStringLiteral("ΘέμαBcc: x@y"));
        // Stored to the minute, so the 45 seconds are dropped.
        QCOMPARE(stored.value("IMEROM").toDateTime(), QDateTime(QDate(2024, 12, 15), QTime(17, 28)));
        QCOMPARE(stored.value("MSGHTMLPART").toByteArray(), QByteArray(3000, 'h'));
        // An HTML body leaves the text part empty but not NULL.
        QCOMPARE(stored.value("MSGTEXTPART").toByteArray(), QByteArray());
        QVERIFY(!stored.value("MSGTEXTPART").isNull());
        // The 3000-byte body gives 2 and the 5000-byte file gives 4, making 6. Summing the bytes
        // first would give 8000 bytes and 7.
        QCOMPARE(stored.value("MSGSIZE").toInt(), 2 + 4); // each file rounded down on its own
        // A written message is stored as read "0".
        QCOMPARE(stored.value("ISREAD").toString(), QStringLiteral("0"));
        // Priority 3 is stored as MP_high.
        QCOMPARE(stored.value("PRIORITY").toString(), QStringLiteral("MP_high"));
        QCOMPARE(stored.value("FOLDER").toString(), QStringLiteral("Drafts"));
        // The file is stored under its bare name, not its path, as an attached file rather than an
        // inline one.
        QCOMPARE(attachments(c(), r.msgaa), (QList<Row>{{"report.pdf", QByteArray(5000, 'p'), 0}}));
    }

    // A stored message stored again (the second Save, Send of a draft): the same row, its files replaced,
    // its account and sender those of the window's account now.
    void storedAgainInPlace() {
        // The first Save makes the row. Its key and message id, put back into the message, make
        // the next store an update.
        WrittenMessage m = message(QStringLiteral("first"));
        m.attachmentPaths = {file("one.txt", "1")};
        const StoredResult first = MessageStore::store(c(), m);
        m.storedMsgaa = first.msgaa;
        m.storedMessageId = first.messageId;
        // The window's account changes to 2 "Work" between the two stores.
        m.account = account(2, QStringLiteral("Work"));
        m.subject = QStringLiteral("second");
        m.folder = QStringLiteral("Outgoing");
        m.attachmentPaths = {file("two.txt", "2")};
        const StoredResult second = MessageStore::store(c(), m);
        // The same key and the same message id, so no new row was made.
        QCOMPARE(second.msgaa, first.msgaa);
        QCOMPARE(second.messageId, first.messageId);
        QCOMPARE(count(c(), "SELECT COUNT(*) FROM EMAILS"), 1);
        const QVariantMap stored = row(c(), first.msgaa);
        QCOMPARE(stored.value("SUBJECT").toString(), QStringLiteral("second"));
        QCOMPARE(stored.value("FOLDER").toString(), QStringLiteral("Outgoing"));
        QCOMPARE(stored.value("ACC_AA").toLongLong(), 2);
        QCOMPARE(stored.value("SENDER").toString(), QStringLiteral("Work <work@example.gr>"));
        // The first store's one.txt is gone and only the new file remains.
        QCOMPARE(attachments(c(), first.msgaa), (QList<Row>{{"two.txt", "2", 0}}));
    }

    // A failure after the row and some files: the stored message keeps its row and files as they were.
    void failureStoresNothing_data() {
        // Runs once for a failed new message and once for a failed update of the stored one.
        QTest::addColumn<bool>("update");
        QTest::newRow("new row") << false;
        QTest::newRow("stored message") << true;
    }
    void failureStoresNothing() {
        QFETCH(bool, update);
        WrittenMessage m = message(QStringLiteral("kept"));
        m.attachmentPaths = {file("keep.txt", "keep")};
        const StoredResult first = MessageStore::store(c(), m);
        const QVariantMap before = row(c(), first.msgaa);
        if (update) {
            m.storedMsgaa = first.msgaa;
            m.storedMessageId = first.messageId;
        }
        m.subject = QStringLiteral("changed");
        // Never written, so reading it fails during the store.
        const QString gone = m_files.filePath(QStringLiteral("vanished.pdf"));
        // new.txt comes first, so one file is read before the failure. The checks below show that
        // nothing of it stays.
        m.attachmentPaths = {file("new.txt", "new"), gone};
        try {
            (void)MessageStore::store(c(), m);
            QFAIL("stored with a vanished file");
        } catch (const StoreError &e) {
            // The error names the missing path.
            QVERIFY2(e.message().contains(gone), qPrintable(e.message()));
        }
        // Still one message row: the failed new store added none, and the failed update changed
        // none.
        QCOMPARE(count(c(), "SELECT COUNT(*) FROM EMAILS"), 1);
        QCOMPARE(row(c(), first.msgaa), before);
        QCOMPARE(attachments(c(), first.msgaa), (QList<Row>{{"keep.txt", "keep", 0}}));
        // One attachment row overall, so new.txt was not left behind.
        QCOMPARE(count(c(), "SELECT COUNT(*) FROM ATTACHMENTS"), 1);
    }

    // The same picture inserted twice into the body (its path listed twice) is one inline row.
    void samePictureTwiceIsOneRow() {
        // 2048 bytes, exactly 2 kilobytes.
        const QString picture = file("pictures/sun.png", QByteArray(2048, 's'));
        const QString other = file("pictures/moon.png", "PNG of the moon");
        WrittenMessage m = message(QStringLiteral("pictures"));
        m.inlinePaths = {picture, other, picture};
        const StoredResult r = MessageStore::store(c(), m);
        // One row per distinct path, in order of first appearance, both inline.
        QCOMPARE(attachments(c(), r.msgaa),
                 (QList<Row>{{"sun.png", QByteArray(2048, 's'), 1}, {"moon.png", "PNG of the moon", 1}}));
        // Inline files count toward the size, and the moon's 15 bytes round down to 0.
        QCOMPARE(row(c(), r.msgaa).value("MSGSIZE").toInt(), 2 + 2); // the body's 3000 bytes, the sun's 2048

        // Stored again in place: still one row of it.
        m.storedMsgaa = r.msgaa;
        m.storedMessageId = r.messageId;
        (void)MessageStore::store(c(), m);
        // Storing again replaces the inline rows rather than adding to them, leaving one sun row.
        QCOMPARE(count(c(), "SELECT COUNT(*) FROM ATTACHMENTS WHERE ISINLINE = 1 AND FILENAME = 'sun.png'"), 1);
    }

    // A forward's files come from the source rows, also when the scratch copies show another message now;
    // two files of one name keep their own contents and the names they were stored under, a later one
    // of the same name stored as "name (2).ext".
    void takenOverFromSourceRows() {
        // The source message: two files named doc.pdf with different contents, and one inline
        // picture.
        const qint64 source = MailTables::insertMessage(c(), {{"MSGID", "S@h"}, {"FOLDER", "Inbox"}});
        MailTables::insertAttachment(c(), source, QStringLiteral("doc.pdf"), "first doc", false);
        MailTables::insertAttachment(c(), source, QStringLiteral("doc.pdf"), "second doc", false);
        MailTables::insertAttachment(c(), source, QStringLiteral("pic.png"), "picture", true);
        // Scratch copies holding other contents. A store that read these files instead of the
        // source rows would fail the check below.
        const QString scratch1 = file("temp/attachments/doc.pdf", "another message's file");
        const QString scratch2 = file("temp/attachments/doc (1).pdf", "another message's file");
        const QString image = file("temp/pic.png", "another message's picture");
        // A file of the user's own, also named doc.pdf.
        const QString own = file("mine/doc.pdf", "my own doc");

        WrittenMessage m = message(QStringLiteral("FW: x"));
        m.attachmentPaths = {scratch1, scratch2, own};
        m.inlinePaths = {image};
        // Each entry ties a scratch path to the source row it came from: the source key, the
        // stored name, which of that name's rows it is (0 first, 1 second), and whether it is
        // inline.
        m.takenOver = {{scratch1, source, "doc.pdf", 0, false},
                       {scratch2, source, "doc.pdf", 1, false},
                       {image, source, "pic.png", 0, true}};
        const StoredResult r = MessageStore::store(c(), m);
        // The second doc.pdf gets "doc (2).pdf", not its scratch name "doc (1).pdf". The user's
        // own file becomes "doc (3).pdf".
        QCOMPARE(attachments(c(), r.msgaa), (QList<Row>{{"doc.pdf", "first doc", 0},
                                                        {"doc (2).pdf", "second doc", 0},
                                                        {"doc (3).pdf", "my own doc", 0},
                                                        {"pic.png", "picture", 1}}));

        // The source blanked meanwhile: refused, naming the file.
        (void)MailTables::blankMessages(c(), {source}, MailTables::Folder::Keep);
        try {
            (void)MessageStore::store(c(), m);
            QFAIL("stored without the source's file");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("doc.pdf")), qPrintable(e.message()));
        }
        // Only the first store's Drafts row exists, because the refused store added none.
        QCOMPARE(count(c(), "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Drafts'"), 1);
    }

    // What the editor stores is what goes out: the stored row read back for sending, built and parsed again,
    // gives every header, body and file name as typed.
    void storedRowBuildsTheMessageTyped() {
        // Set up before any message is built or read.
        Mime::init();
        WrittenMessage m = message(QStringLiteral("Προσφορά για το 2025"));
        m.to = {QStringLiteral("Иван Петров <ivan@example.ru>")};
        m.cc = {QStringLiteral("b@x.gr")};
        m.inReplyTo = QStringLiteral("SRC@host");
        // The sender shows the full name, which contains a full stop.
        m.account.senderField = QStringLiteral("FULLNAME");
        m.account.fullName = QStringLiteral("Γιώργος Π.");
        m.bodyBytes = QStringLiteral("<html><body><p>Καλημέρα, Иван!</p><img src=\"logo.png\"></body></html>").toUtf8();
        m.attachmentPaths = {file(QStringLiteral("Έγγραφο.pdf"), "%PDF greek")};
        m.inlinePaths = {file("logo.png", "PNG bytes")};
        const StoredResult r = MessageStore::store(c(), m);
        // The row read back for sending is built into raw message bytes, dated with the written
        // time.
        const QByteArray raw = MimeBuilder::build(MimeBuilder::readStored(c(), r.msgaa), m.when);
        const QString path = m_files.filePath(QStringLiteral("out.eml"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(raw) == raw.size());
        out.close();
        // Parses the written file back into its fields.
        const ReceivedMessage back = MimeWalker(QStringLiteral("el")).read(path);
        QCOMPARE(back.subject, m.subject);
        QCOMPARE(back.sender, QStringLiteral("\"Γιώργος Π.\" <home@example.gr>")); // quoted for its full stop
        QCOMPARE(back.to, m.to.first());
        QCOMPARE(back.cc, QStringLiteral("b@x.gr"));
        QCOMPARE(back.messageId, r.messageId);
        // The stored id gains angle brackets in the header.
        QCOMPARE(back.inReplyTo, QStringLiteral("<SRC@host>"));
        QCOMPARE(back.priority, QStringLiteral("MP_high"));
        QVERIFY(QString::fromUtf8(back.html).contains(QStringLiteral("Καλημέρα, Иван!")));
        // Two files: the inline logo first, then the attached document, each under its own name.
        QCOMPARE(back.files.size(), 2);
        QCOMPARE(back.files.at(0).name, QStringLiteral("logo.png"));
        QVERIFY(back.files.at(0).isInline);
        QCOMPARE(back.files.at(1).name, QStringLiteral("Έγγραφο.pdf"));
        QCOMPARE(back.files.at(1).content, QByteArray("%PDF greek"));
        // The Bcc address appears nowhere in the built message.
        QVERIFY(!raw.contains("hidden@x.gr"));
    }
};

QTEST_GUILESS_MAIN(tst_MessageStore)
#include "tst_messagestore.moc"
