// The sending thread end to end: a real Firebird file, an SMTP server of the test's own over SMTPS and
// STARTTLS, and the scripted SMTP server for what a real one will not do; what the main window would show is
// recorded through the thread's hooks.
#include "accountsamples.h"
#include "encodedmail.h"
#include "fakepop3server.h"
#include "fakesmtpserver.h"
#include "loopbackserver.h"
#include "testdb.h"
#include "threadruns.h"
#include "trustedsink.h"

#include "app/localization.h"
#include "data/database.h"
#include "data/dataset.h"
#include "mail/accountstore.h"
#include "mail/mailfolders.h"
#include "mail/mailsocket.h"
#include "mail/mimebuilder.h"
#include "mail/mimewalk.h"
#include "mail/sendmailmsg.h"
#include "mail/smtpsend.h"
#include "platform/errorlog.h"
#include "platform/workpause.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTest>

using Rule = FakeSmtpServer::Rule;

namespace {

// What the main window would have been told, in order.
struct Recorder {
    QObject guard; // queued hooks still on their way are dropped once the recorder is gone
    QStringList statuses;
    // Each entry is {message index, message count, percent}, in the order the thread reported
    // them.
    QList<QList<int>> progress;
    int shown = 0, hidden = 0, sent = 0, refreshes = 0;
    // When set, onSent runs inside the messageSent hook after the count goes up, so a test can
    // change the database partway through a run.
    std::function<void()> onSent;

    // Each lambda captures this, so the Recorder's address must stay fixed while the hooks are in
    // use. The test holds it behind a unique_ptr.
    SendHooks hooks() {
        SendHooks h;
        h.context = &guard;
        h.setStatus = [this](const QString &t) { statuses << t; };
        h.showProgress = [this] { ++shown; };
        h.updateProgress = [this](int i, int n, int p) { progress << QList<int>{i, n, p}; };
        h.hideProgress = [this] { ++hidden; };
        h.messageSent = [this] {
            ++sent;
            if (onSent)
                onSent();
        };
        h.refreshUnreadCounts = [this] { ++refreshes; };
        return h;
    }
};

using Sender = ThreadRuns<TMyThread3>;

// The defaults give a sender, the subject "Hello", normal priority and a one-line text part, with
// no recipients. Tests fill in recipients with designated initializers.
struct Queued {
    QString sender = QStringLiteral("Anna <anna@x.test>");
    QString to, cc, bcc;
    QString subject = QStringLiteral("Hello");
    QString priority = QStringLiteral("MP_normal");
    QByteArray text = "plain text\r\n";
    QByteArray html;
    QList<std::pair<QString, QByteArray>> inlineImages, attachments;
};

} // namespace

class tst_SendMail : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The one real server serves every test and is started once. Its deliveries pile up from test
    // to test, so each test compares against the count taken before its run.
    TrustedSmtpSink m_sink;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Recorder> m_recorder;

    QString conn() const { return m_db->connectionName(); }

    // The first account stored becomes the default one. accountOfTheRun relies on this.
    qint64 addAccount(const QString &name, const QString &server, const QString &port, bool ssl,
                      const QString &user = QStringLiteral("alice"),
                      const QString &password = QStringLiteral("secret")) {
        MailAccount a = peerAccount(name);
        a.email = QStringLiteral("anna@x.test");
        a.smtpServer = server;
        a.smtpPort = port;
        a.smtpSsl = ssl;
        a.smtpUser = user;
        a.smtpPassword = password;
        const qint64 aa = storeAccount(conn(), a);
        if (AccountStore::count(conn()) == 1)
            AccountStore::makeDefault(conn(), aa);
        return aa;
    }
    // The SMTPS port uses TLS from the start. The other port is plain, and queueToRealServer
    // expects the thread to reach TLS on it anyway.
    qint64 sinkAccount(bool smtps) {
        return addAccount(QStringLiteral("Home"), QStringLiteral("localhost"),
                          QString::number(smtps ? m_sink.smtpsPort() : m_sink.smtpPort()), smtps);
    }
    // The scripted server is reached without TLS from the start.
    qint64 fakeAccount(const FakeSmtpServer &server) {
        return addAccount(QStringLiteral("Fake"), QStringLiteral("localhost"), QString::number(server.port()), false);
    }

    // The row is inserted by SQL with ACC_AA 1, a fresh MSGID taken from m_ids, and ISREAD '1', in
    // Outgoing unless a folder is given. The key it returns is also used for the row's files.
    qint64 queue(const Queued &q, const QString &folder = MailFolders::fixedName(MailFolders::Outgoing)) {
        const qint64 key =
            Db::insertReturning(
                conn(),
                QStringLiteral("INSERT INTO EMAILS (ACC_AA, MSGID, SENDER, TO_RCVRS, CC_RCVRS, BCC_RCVRS, "
                               "SUBJECT, IMEROM, MSGTEXTPART, MSGHTMLPART, ISREAD, PRIORITY, FOLDER) "
                               "VALUES (1, :MSGID, :SENDER, :TO, :CC, :BCC, :SUBJECT, CURRENT_TIMESTAMP, "
                               ":TEXT, :HTML, '1', :PRIORITY, :FOLDER) RETURNING MSGAA"),
                {{"MSGID", QStringLiteral("ID%1@pc").arg(++m_ids)},
                 {"SENDER", q.sender},
                 {"TO", q.to},
                 {"CC", q.cc},
                 {"BCC", q.bcc},
                 {"SUBJECT", q.subject},
                 {"TEXT", q.text},
                 {"HTML", q.html},
                 {"PRIORITY", q.priority},
                 {"FOLDER", folder}})
                .toLongLong();
        // Inline images are stored with ISINLINE 1 and attachments with 0, each tied to the new
        // row's key.
        for (const auto &[name, bytes] : q.inlineImages)
            addFile(key, name, bytes, 1);
        for (const auto &[name, bytes] : q.attachments)
            addFile(key, name, bytes, 0);
        return key;
    }
    void addFile(qint64 key, const QString &name, const QByteArray &bytes, int isInline) {
        Db::exec(conn(),
                 QStringLiteral("INSERT INTO ATTACHMENTS (MSGAA, FILENAME, FILECONTENT, ISINLINE) "
                                "VALUES (:K, :N, :C, :I)"),
                 {{"K", key}, {"N", name}, {"C", bytes}, {"I", isInline}});
    }
    QString folderOf(qint64 key) const {
        return Db::scalar(conn(), QStringLiteral("SELECT FOLDER FROM EMAILS WHERE MSGAA = :K"), {{"K", key}})
            .toString();
    }
    static QString outgoing() { return MailFolders::fixedName(MailFolders::Outgoing); }
    static QString sent() { return MailFolders::fixedName(MailFolders::Sent); }
    // The log is read whole. If it cannot be opened the result is empty, so a test that expects an
    // empty log also passes when there is no log file.
    static QByteArray errorLog() {
        QFile f(ErrorLog::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns the commands the fake server received that begin with the given bytes, in the order
    // they arrived.
    static QByteArrayList commandsStarting(const FakeSmtpServer &server, const QByteArray &start) {
        QByteArrayList out;
        for (const QByteArray &c : server.commands())
            if (c.startsWith(start))
                out << c;
        return out;
    }
    // readBack parses through a file. m_ids is shared with the MSGIDs, so each file gets its own
    // name.
    ReceivedMessage parse(const QByteArray &raw) {
        return readBack(raw, m_dir.filePath(QStringLiteral("m%1.eml").arg(++m_ids)));
    }
    QString prefix() const { return QStringLiteral("Sending with \"Home\""); }

    int m_ids = 0;

private slots:
    // Mime is set up and the real server started once for all tests. An empty failure text means
    // the start succeeded.
    void initTestCase() {
        Mime::init();
        const QString failure = m_sink.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Each test gets a fresh database with its folders, a fresh recorder wired to the sending
    // thread's hooks, and English texts so statuses compare. The sink's CA is trusted again before
    // each test, since one test trusts another CA.
    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        m_recorder = std::make_unique<Recorder>();
        TMyThread3::setHooks(m_recorder->hooks());
        TestCa::trust(m_sink.ca().caFile());
        L10n::resetToEnglish();
    }

    // The hooks are cleared first, then posted events are delivered while the recorder still
    // exists. Only after that do the recorder and the database go.
    void cleanup() {
        TMyThread3::setHooks({});
        QCoreApplication::sendPostedEvents();
        m_recorder.reset();
        m_db.reset();
    }

    // The real server, TLS either way: each queued message to its own recipients only, Bcc in the envelope
    // alone, in key order, each moved to Sent; the steps shown as the run goes.
    void queueToRealServer_data() {
        QTest::addColumn<bool>("smtps");
        QTest::newRow("smtps") << true;
        QTest::newRow("starttls") << false;
    }
    void queueToRealServer() {
        QFETCH(bool, smtps);
        sinkAccount(smtps);
        Queued toOnly;
        // To holds two lines, one with a display name that contains a comma. The envelope must get
        // only the two bare addresses.
        toOnly.to = QStringLiteral("bob@y.test\r\nSales, Athens <sales@z.test>");
        Queued ccOnly;
        ccOnly.cc = QStringLiteral("carl@y.test");
        // An empty priority leaves out the X-Priority header; "MP_high" below gives a header value
        // starting with 1.
        ccOnly.priority = QString();
        Queued bccOnly;
        bccOnly.bcc = QStringLiteral("hidden@z.test");
        bccOnly.priority = QStringLiteral("MP_high");
        const qint64 k1 = queue(toOnly), k2 = queue(ccOnly), k3 = queue(bccOnly);
        // The same message queued in Drafts instead must not be sent.
        const qint64 draft = queue(toOnly, MailFolders::fixedName(MailFolders::Drafts));
        const qsizetype before = m_sink.deliveries().size();

        Sender sender;
        QVERIFY(sender.run());
        const QList<SmtpSinkPeer::Delivery> all = m_sink.deliveries();
        QCOMPARE(all.size(), before + 3);
        const QList<SmtpSinkPeer::Delivery> d = all.mid(before);
        QCOMPARE(d.at(0).to, (QStringList{"bob@y.test", "sales@z.test"}));
        QCOMPARE(d.at(1).to, QStringList{"carl@y.test"});
        QCOMPARE(d.at(2).to, QStringList{"hidden@z.test"});
        for (const SmtpSinkPeer::Delivery &one : d) {
            QCOMPARE(one.from, QStringLiteral("anna@x.test"));
            QVERIFY(one.tls);
            QVERIFY(one.authenticated);
        }
        QVERIFY(headerValue(d.at(1).message, "X-Priority").isEmpty());
        QVERIFY(headerValue(d.at(1).message, "To").isEmpty());
        QCOMPARE(headerValue(d.at(1).message, "Cc"), QByteArray("carl@y.test"));
        // The Bcc address appears only in the envelope, nowhere in the message text.
        QVERIFY(!d.at(2).message.contains("hidden@z.test"));
        QVERIFY(headerValue(d.at(2).message, "X-Priority").startsWith('1'));
        QVERIFY(headerValue(d.at(2).message, "Bcc").isEmpty());

        QCOMPARE(folderOf(k1), sent());
        QCOMPARE(folderOf(k2), sent());
        QCOMPARE(folderOf(k3), sent());
        QCOMPARE(folderOf(draft), MailFolders::fixedName(MailFolders::Drafts));

        // There are six statuses for each of the three messages, 18 in all, and then a final empty
        // status that clears the panel.
        const QStringList steps = {
            ": Preparing the message to send..",       ": Encoding message..", ": Sending..", ": Message sent!",
            ": Saving the message to the Sent folder", ": Completed."};
        QStringList expected;
        for (int i = 0; i < 3; ++i)
            for (const QString &step : steps)
                expected << prefix() + step;
        expected << QString();
        QCOMPARE(m_recorder->statuses, expected);
        // Progress is shown once and hidden once for the whole run, not once per message.
        QCOMPARE(m_recorder->shown, 1);
        QCOMPARE(m_recorder->hidden, 1);
        QCOMPARE(m_recorder->sent, 3);
        QCOMPARE(m_recorder->refreshes, 1);
        // Each message from 0 to 100 percent, as message i of 3.
        for (int i = 1; i <= 3; ++i) {
            QList<int> percents;
            for (const QList<int> &p : std::as_const(m_recorder->progress))
                if (p.at(0) == i && p.at(1) == 3)
                    percents << p.at(2);
            QVERIFY(percents.size() >= 2);
            QCOMPARE(percents.first(), 0);
            QCOMPARE(percents.last(), 100);
            QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        }

        // Nothing queued: the next run shows no progress and sends nothing.
        QVERIFY(sender.run());
        QCOMPARE(m_sink.deliveries().size(), before + 3);
        QCOMPARE(m_recorder->shown, 1);
        // The unread counts are refreshed at the end of every run, even one that sent nothing.
        QCOMPARE(m_recorder->refreshes, 2);
    }

    // What the built message carries, as the server received it: the inline image by "cid:", the HTML
    // without its byte-order mark, a line longer than mail allows in a form that keeps it whole.
    void builtMessageAsReceived() {
        sinkAccount(true);
        Queued q;
        q.to = QStringLiteral("bob@y.test");
        // The first line is 5000 octets, above the 998 that mail allows. The text read back must
        // equal it exactly, so the line's encoding must fold it in a way that restores it whole.
        q.text = QByteArray(5000, 'x') + "\r\nend\r\n";
        q.html = "\xEF\xBB\xBF<p>my photo.png and 11.png</p><img src=\"my photo.png\"><img src=\"11.png\">";
        q.inlineImages = {{QStringLiteral("my photo.png"), QByteArray("\x89PNG one", 8)},
                          {QStringLiteral("11.png"), QByteArray("\x89PNG two", 8)}};
        q.attachments = {{QStringLiteral("notes.txt"), QByteArray("attached")}};
        queue(q);
        const qsizetype before = m_sink.deliveries().size();
        Sender sender;
        QVERIFY(sender.run());
        QCOMPARE(m_sink.deliveries().size(), before + 1);
        const QByteArray raw = m_sink.deliveries().last().message;
        // Splitting on LF leaves each line's CR in place, so 999 allows 998 octets plus the CR.
        for (const QByteArray &line : raw.split('\n'))
            QVERIFY2(line.size() <= 999, "no line longer than 998 octets");
        QVERIFY(!raw.contains("\xEF\xBB\xBF"));

        const ReceivedMessage back = parse(raw);
        QCOMPARE(back.text, q.text);
        const QString html = QString::fromUtf8(back.html);
        QVERIFY2(html.contains(QStringLiteral("<p>my photo.png and 11.png</p>")), qPrintable(html));
        // Content-IDs of letters, digits and ".-_" alone, the image's index before its name.
        QRegularExpression cid(QStringLiteral("src=\"cid:([A-Za-z0-9.@_-]+)\""));
        QStringList ids;
        for (QRegularExpressionMatchIterator it = cid.globalMatch(QString::fromLatin1(raw)); it.hasNext();)
            ids << it.next().captured(1);
        QCOMPARE(ids.size(), 2);
        // The blank is dropped from the name and the image's index goes before it. "my photo.png",
        // the image at index 0, gives "_0myphoto.png", and "11.png", at index 1, gives "_111.png".
        QVERIFY2(ids.at(0).endsWith(QStringLiteral("_0myphoto.png")), qPrintable(ids.at(0)));
        QVERIFY2(ids.at(1).endsWith(QStringLiteral("_111.png")), qPrintable(ids.at(1)));
        // The header name is accepted in either letter case.
        for (const QString &id : ids)
            QVERIFY2(raw.contains("Content-Id: <" + id.toLatin1() + ">") ||
                         raw.contains("Content-ID: <" + id.toLatin1() + ">"),
                     qPrintable(id));
        // Three files: the two inline images and the attachment.
        QCOMPARE(back.files.size(), 3);
    }

    // A message goes out with the sending account's own name and address as its sender, in the header and the
    // envelope alike, whoever its row names (a received message moved to Outgoing names its original sender);
    // the copy in Sent names the sender it went with.
    void sentWithTheAccountsOwnSender_data() {
        QTest::addColumn<QString>("senderField");
        QTest::addColumn<QString>("from");
        QTest::newRow("account name") << "ACCOUNT_NAME"
                                      << "Home <anna@x.test>";
        QTest::newRow("full name") << "FULLNAME"
                                   << "Άννα Παππά <anna@x.test>";
    }
    void sentWithTheAccountsOwnSender() {
        QFETCH(QString, senderField);
        QFETCH(QString, from);
        const qint64 aa = sinkAccount(true);
        // SENDER_FIELD decides whether the account name or the full name goes before the address.
        // The full name is Greek, so the header must carry non-ASCII text.
        Db::exec(conn(), QStringLiteral("UPDATE MAIL_ACC_DET SET SENDER_FIELD = :F, FULLNAME = :N WHERE AA = :A"),
                 {{"F", senderField}, {"N", QStringLiteral("Άννα Παππά")}, {"A", aa}});
        Queued moved;
        moved.sender = QStringLiteral("Ann <ann@y.gr>");
        moved.to = QStringLiteral("anna@x.test");
        const qint64 key = queue(moved);
        const qsizetype before = m_sink.deliveries().size();
        Sender sender;
        QVERIFY(sender.run());
        QCOMPARE(m_sink.deliveries().size(), before + 1);
        const SmtpSinkPeer::Delivery d = m_sink.deliveries().last();
        QCOMPARE(d.from, QStringLiteral("anna@x.test"));
        // The row's own sender is replaced everywhere: its address appears nowhere in the message.
        QVERIFY2(!d.message.contains("ann@y.gr"), d.message.constData());
        QCOMPARE(parse(d.message).sender, from);
        QCOMPARE(folderOf(key), sent());
        // The row moved to Sent holds the sender the message actually went with.
        QCOMPARE(
            Db::scalar(conn(), QStringLiteral("SELECT SENDER FROM EMAILS WHERE MSGAA = :K"), {{"K", key}}).toString(),
            from);
    }

    // Greek and Russian text as a real server receives it: every byte 7-bit, each text part in the encoding
    // its header names, the same text read back.
    void nonAsciiTextGoesEncoded() {
        // This uses the plain port, so text goes through STARTTLS.
        sinkAccount(false);
        Queued q;
        q.subject = QStringLiteral("Καλημέρα");
        q.to = QStringLiteral("Иван <ivan@y.test>");
        q.text = QStringLiteral("Γεια σου, Ιβάν!\r\nПривет!\r\n").toUtf8();
        q.html = QStringLiteral("<p>Γεια σου, <b>Ιβάν</b>!</p>").toUtf8();
        queue(q);
        const qsizetype before = m_sink.deliveries().size();
        Sender sender;
        QVERIFY(sender.run());
        QCOMPARE(m_sink.deliveries().size(), before + 1);
        const QByteArray raw = m_sink.deliveries().last().message;
        // Every byte of the raw message is below 0x80.
        QVERIFY(std::none_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) >= 0x80; }));
        // Exactly two parts, the text and the HTML, carry either quoted-printable or base64.
        QCOMPARE(raw.count("Content-Transfer-Encoding: quoted-printable") +
                     raw.count("Content-Transfer-Encoding: base64"),
                 2);
        const ReceivedMessage back = parse(raw);
        QCOMPARE(back.subject, q.subject);
        QCOMPARE(back.text, q.text);
        QVERIFY(QString::fromUtf8(back.html).contains(QStringLiteral("<p>Γεια σου, <b>Ιβάν</b>!</p>")));
    }

    // A message the server refuses, at whatever step: it stays queued, and the status names it and the
    // server's reason (on one line) until the next run.
    void refusedMessageIsNamedUntilTheNextRun_data() {
        // Each rule has the fake server answer a command starting with the given text with the
        // given reply lines. "." is the end of the message data.
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too large for the server's SIZE")
            << Rule{"MAIL FROM", Rule::Reply, "552 5.3.4 Message size exceeds fixed maximum message size\r\n"}
            << "552 5.3.4 Message size exceeds fixed maximum message size";
        // The lines of a multi-line reply are joined by one blank in the status, so it stays on
        // one line.
        QTest::newRow("refused after the data")
            << Rule{".", Rule::Reply, "552-5.3.4 Message too big\r\n552 5.3.4 for this mailbox\r\n"}
            << "552-5.3.4 Message too big 552 5.3.4 for this mailbox";
        QTest::newRow("recipient refused")
            << Rule{"RCPT TO", Rule::Reply, "550 5.1.1 <bob@y.test>: Recipient address rejected\r\n"}
            << "550 5.1.1 <bob@y.test>: Recipient address rejected";
    }
    void refusedMessageIsNamedUntilTheNextRun() {
        QFETCH(Rule, rule);
        QFETCH(QString, reason);
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        server.addRule(rule);
        const qint64 aa = fakeAccount(server);
        Queued q;
        q.subject = QStringLiteral("Holiday photos");
        q.to = QStringLiteral("bob@y.test");
        const qint64 key = queue(q);
        // The run is for the fake server's account, given by its key.
        Sender run(aa);
        QVERIFY(run.run());
        QCOMPARE(folderOf(key), outgoing());
        QCOMPARE(m_recorder->statuses.last(),
                 QStringLiteral("Sending with \"Fake\": The server refused the message \"Holiday photos\": ") + reason);
        QVERIFY(errorLog().contains("REPLY: 552") || errorLog().contains("REPLY: 550"));

        // The next run has nothing to send: it clears what the last one said.
        Db::exec(conn(), QStringLiteral("UPDATE EMAILS SET FOLDER = 'Drafts' WHERE MSGAA = :K"), {{"K", key}});
        // With the row moved to Drafts, nothing is queued. The run still sets an empty status.
        QVERIFY(run.run());
        QCOMPARE(m_recorder->statuses.last(), QString());
    }

    // The real server: a failure on the second of three (a recipient no server may be given) leaves the first
    // delivered and in Sent, the second and third queued and undelivered.
    void failureOnSecondOfThreeWithRealServer() {
        sinkAccount(false);
        const qint64 k1 = queue(Queued{.to = QStringLiteral("one@y.test")});
        const qint64 k2 = queue(Queued{.to = QStringLiteral("two@y.test\r\nsecond one@y.test")});
        const qint64 k3 = queue(Queued{.to = QStringLiteral("three@y.test")});
        const qsizetype before = m_sink.deliveries().size();
        Sender sender;
        QVERIFY(sender.run());
        // Only the first message reached the server.
        QCOMPARE(m_sink.deliveries().size(), before + 1);
        QCOMPARE(m_sink.deliveries().last().to, QStringList{"one@y.test"});
        QCOMPARE(folderOf(k1), sent());
        QCOMPARE(folderOf(k2), outgoing());
        QCOMPARE(folderOf(k3), outgoing());
    }

    // A failure on the second of three: the first in Sent, the others queued; the error-log entry exactly;
    // the next run starts again at the second.
    void failureStopsTheRun() {
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        // Only the recipient starting with "carl@" is refused.
        server.addRule({"RCPT TO:<carl@", Rule::Reply, "550 5.1.1 <carl@y.test>: no such user\r\n"});
        const qint64 aa = fakeAccount(server);
        Queued one, two, three;
        one.to = QStringLiteral("bob@y.test");
        two.to = QStringLiteral("Carl <carl@y.test>\r\ndora@y.test");
        two.cc = QStringLiteral("erin@y.test");
        three.to = QStringLiteral("fay@y.test");
        const qint64 k1 = queue(one), k2 = queue(two), k3 = queue(three);
        Sender sender(aa);
        QVERIFY(sender.run());
        QCOMPARE(folderOf(k1), sent());
        QCOMPARE(folderOf(k2), outgoing());
        QCOMPARE(folderOf(k3), outgoing());
        // Only the first message reached DATA. The second stopped at RCPT TO.
        QCOMPARE(commandsStarting(server, "DATA").size(), 1);
        QCOMPARE(commandsStarting(server, "QUIT").size(), 2); // also after the refusal
        // Dora is never offered, because the message stops at its first refused recipient.
        QCOMPARE(commandsStarting(server, "RCPT TO:<dora@").size(), 0);
        // Which message did not go and why, in view until the next run.
        QCOMPARE(m_recorder->statuses.last(),
                 QStringLiteral("Sending with \"Fake\": The server refused the message \"Hello\": 550 5.1.1 "
                                "<carl@y.test>: no such user"));
        // The entry holds the server, the sender as account name and address, the To text as
        // stored with its CR LF, and the reply, each line ending in CR LF.
        QCOMPARE(errorLog(), QByteArray("SMTP SRVR: localhost\r\nMAIL FROM: Fake <anna@x.test>\r\n"
                                        "TO: Carl <carl@y.test>\r\ndora@y.test\r\n"
                                        "REPLY: 550 5.1.1 <carl@y.test>: no such user\r\n"));

        // The second run tries the second row again and is refused again, which makes three MAIL
        // FROM in all: one, two, then two again. The third row stays queued.
        QVERIFY(sender.run());
        QCOMPARE(commandsStarting(server, "MAIL FROM").size(), 3);
        QCOMPARE(folderOf(k3), outgoing());
    }

    // Failures found before or at the connection: the row and those after it stay queued, the reason logged, and
    // the status says why until the next run.
    void failsWithReason_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email"); // the account's address
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QList<Rule>>("rules");
        QTest::addColumn<QString>("status"); // after the account's prefix
        const QString good = QStringLiteral("bob@y.test");
        const QString anna = QStringLiteral("anna@x.test");
        // These are the verbs the server sees when a message gets as far as its data.
        const QByteArrayList throughData = {"EHLO", "AUTH", "MAIL", "RCPT", "DATA"};
        const QString noConnection = QStringLiteral("Can not connect to the host. Check your Internet conection or "
                                                    "authentication parameters (host name, username, password, "
                                                    "port...).");
        // A port that is not a number fails before any connection, so the server sees no command
        // and the status shows the general connection text.
        QTest::newRow("port no number") << "smtp"
                                        << "secret" << anna << good
                                        << QByteArray("ERROR: The server text names no host and port: localhost:smtp")
                                        << QByteArrayList{} << QList<Rule>{} << noConnection;
        // The stored password cannot be read, so nothing is sent to the server.
        QTest::newRow("password unreadable")
            << ""
            << "mvp1:AAAAdamaged" << anna << good
            << QByteArray("ERROR: The stored SMTP password cannot be read; enter it again in the accounts dialog")
            << QByteArrayList{} << QList<Rule>{} << noConnection;
        // A refused login is no refused message: the password text.
        QTest::newRow("wrong password, no QUIT")
            << ""
            << "wrong" << anna << good << QByteArray("REPLY: 535 5.7.8 Authentication credentials invalid")
            << QByteArrayList{"EHLO", "AUTH"}
            << QList<Rule>{{"AUTH PLAIN", Rule::Reply, "535 5.7.8 Authentication credentials invalid\r\n"}}
            << "Can not connect - the password is wrong!";
        // DATA is refused with two reply lines, after which the thread still says QUIT.
        QTest::newRow("data refused, multi-line")
            << ""
            << "secret" << anna << good << QByteArray("REPLY: 554-5.3.4 Too big\r\n554 5.3.4 Try later")
            << throughData + QByteArrayList{"QUIT"}
            << QList<Rule>{{"DATA", Rule::Reply, "554-5.3.4 Too big\r\n554 5.3.4 Try later\r\n"}}
            << "The server refused the message \"Hello\": 554-5.3.4 Too big 554 5.3.4 Try later";
        // Cut before the reply to the final ".": the row stays queued and goes again with the next run.
        const QString cut = QStringLiteral("The connection to the mail server \"localhost\" was broken off.");
        // The server closes the connection instead of answering the final ".", so no QUIT follows
        // the data.
        QTest::newRow("cut after the data") << ""
                                            << "secret" << anna << good << QByteArray("ERROR: ") + cut.toUtf8()
                                            << throughData << QList<Rule>{{".", Rule::Close, {}}} << cut;
        // The tab in the sender's address is written to the log as "\x09", and nothing is sent to
        // the server.
        QTest::newRow("sender tab") << ""
                                    << "secret"
                                    << "anna@x.test\tRCPT TO:<eve@z.test>" << good
                                    << QByteArray("ERROR: The sender's address can not be sent: "
                                                  "Fake <anna@x.test\\x09RCPT TO:<eve@z.test>>")
                                    << QByteArrayList{} << QList<Rule>{} << noConnection;
        // CR and LF are logged as "\x0d\x0a". The address is refused before any command goes out,
        // so its text never reaches the server as a command.
        QTest::newRow("sender cr lf") << ""
                                      << "secret"
                                      << "anna@x.test\r\nRCPT TO:<eve@z.test>" << good
                                      << QByteArray("ERROR: The sender's address can not be sent: "
                                                    "Fake <anna@x.test\\x0d\\x0aRCPT TO:<eve@z.test>>")
                                      << QByteArrayList{} << QList<Rule>{} << noConnection;
        // A blank inside a recipient's address is refused before connecting.
        QTest::newRow("recipient blank") << ""
                                         << "secret" << anna << "bob smith@y.test"
                                         << QByteArray("ERROR: A recipient's address can not be sent: bob smith@y.test")
                                         << QByteArrayList{} << QList<Rule>{} << noConnection;
    }
    void failsWithReason() {
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, email);
        QFETCH(QString, to);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArrayList, commands);
        QFETCH(QList<Rule>, rules);
        QFETCH(QString, status);
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        for (const Rule &rule : rules)
            server.addRule(rule);
        const qint64 aa = fakeAccount(server);
        // An empty port in the row keeps the account's working port.
        if (!port.isEmpty())
            Db::exec(conn(), QStringLiteral("UPDATE MAIL_ACC_DET SET SMTPPORT = :P WHERE AA = :A"),
                     {{"P", port}, {"A", aa}});
        Db::exec(conn(), QStringLiteral("UPDATE MAIL_ACC_DET SET SMTP_PASSWRD = :P, EMAIL = :E WHERE AA = :A"),
                 {{"P", password}, {"E", email}, {"A", aa}});
        Queued q;
        q.to = to;
        // The second row shows that a failure also leaves the rows after it queued.
        const qint64 k1 = queue(q), k2 = queue(Queued{.to = QStringLiteral("ok@y.test")});
        Sender run(aa);
        QVERIFY(run.run());
        QCOMPARE(folderOf(k1), outgoing());
        QCOMPARE(folderOf(k2), outgoing());
        QByteArrayList seen;
        // Only each command's verb, the text before its first blank, is kept, so arguments do not
        // affect the comparison.
        for (const QByteArray &c : server.commands())
            seen << c.left(c.indexOf(' ') < 0 ? c.size() : c.indexOf(' '));
        QCOMPARE(seen, commands);
        const QByteArray log = errorLog();
        QVERIFY2(log.startsWith("SMTP SRVR: localhost\r\nMAIL FROM: "), log.constData());
        QVERIFY2(log.contains(QByteArray("\r\n") + reason) && log.endsWith("\r\n"), log.constData());
        // The password never reaches the log.
        QVERIFY(!log.contains("secret"));
        QCOMPARE(m_recorder->statuses.last(), QStringLiteral("Sending with \"Fake\": ") + status);
    }

    // A server that cannot be reached or trusted: the row stays queued, and the status says what happened (until
    // the next run), as the error log does. The certificate of the real server is checked against another CA.
    void unreachableOrUntrusted_data() {
        QTest::addColumn<QString>("host");
        // "none" (nothing listens), "silent", "pop3" (another protocol's server), "expired", "real-other-ca"
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("text"); // %1 the port, %2 the expired certificate's last day
        QTest::newRow("connection-refused")
            << "localhost"
            << "none"
            << "The mail server \"localhost\" refused the connection on port %1: check the port.";
        QTest::newRow("unknown-host")
            << "smtp..example.test"
            << "none"
            << "The mail server \"smtp..example.test\" cannot be found: check its name and the connection to the "
               "Internet.";
        QTest::newRow("time-out") << "localhost"
                                  << "silent"
                                  << "The mail server \"localhost\" did not answer within 2 seconds.";
        QTest::newRow("a-pop3-server") << "localhost"
                                       << "pop3"
                                       << "The server \"localhost\" does not answer on port %1 as a mail server does: "
                                          "check the server and the port.";
        QTest::newRow("expired-certificate")
            << "localhost"
            << "expired"
            << "The certificate of the mail server \"localhost\" is not trusted: it expired on %2.";
        QTest::newRow("real-server-unknown-issuer") << "localhost"
                                                    << "real-other-ca"
                                                    << "The certificate of the mail server \"localhost\" is not "
                                                       "trusted: it was issued by an unknown certificate authority.";
    }
    void unreachableOrUntrusted() {
        QFETCH(QString, host);
        QFETCH(QString, peer);
        QFETCH(QString, text);
        LoopbackServer silent;
        FakePop3Server pop3;
        FakeSmtpServer expired;
        // A free port is used for "none", where nothing listens. For the unknown host the port is
        // never reached.
        quint16 port = freeLoopbackPort();
        bool ssl = false;
        if (peer == QLatin1String("silent")) {
            // The silent peer accepts the connection and never writes, so the read timeout ends
            // the attempt.
            QVERIFY(silent.start([](QSslSocket *) {}));
            port = silent.port();
        } else if (peer == QLatin1String("pop3")) {
            QVERIFY(pop3.start(m_sink.ca().peerOptions<FakePop3Server>()));
            port = pop3.port();
        } else if (peer == QLatin1String("expired")) {
            FakeSmtpServer::Options options = m_sink.ca().peerOptions<FakeSmtpServer>(FakeSmtpServer::Tls::Implicit);
            options.certFile = m_sink.ca().expiredCertFile();
            QVERIFY(expired.start(options));
            port = expired.port();
            ssl = true;
        } else if (peer == QLatin1String("real-other-ca")) {
            // With another CA trusted, the real server's certificate must fail as issued by an
            // unknown authority.
            TestCa::trust(m_sink.ca().otherCaFile());
            port = m_sink.smtpsPort();
            ssl = true;
        }
        const qint64 aa = addAccount(QStringLiteral("Fake"), host, QString::number(port), ssl);
        const qint64 key = queue(Queued{.to = QStringLiteral("bob@y.test")});
        // The 2000 ms read timeout gives the "2 seconds" text. The scope guard restores the
        // default even when a check returns early.
        TMyThread3::setReadTimeout(2000);
        const auto timeout = qScopeGuard([] { TMyThread3::setReadTimeout(MailSocket::DefaultTimeoutMs); });
        const qsizetype before = m_sink.deliveries().size();
        Sender run(aa);
        QVERIFY(run.run());
        // The expiry day is computed for every row but only replaces "%2", in the UTC date of the
        // expired certificate.
        const QDate lastDay =
            QSslCertificate::fromPath(m_sink.ca().expiredCertFile()).value(0).expiryDate().toUTC().date();
        const QString shown = text.replace(QStringLiteral("%1"), QString::number(port))
                                  .replace(QStringLiteral("%2"), lastDay.toString(Qt::ISODate));
        QCOMPARE(m_recorder->statuses.last(), QStringLiteral("Sending with \"Fake\": ") + shown);
        QVERIFY2(errorLog().contains("ERROR: " + shown.toUtf8()), errorLog().constData());
        QCOMPARE(folderOf(key), outgoing());
        // Nothing reached the real server either.
        QCOMPARE(m_sink.deliveries().size(), before);
    }

    // The two aborts: found after encoding, nothing connects, the row and those after it stay queued.
    void abortsWithoutConnecting_data() {
        QTest::addColumn<QString>("email"); // the account's address
        QTest::addColumn<QString>("suffix");
        // A sender that is only a blank counts as no sender.
        QTest::newRow("no sender") << " "
                                   << ": Sending aborted: Message can not be sent without sender email address!";
        QTest::newRow("no recipient")
            << "anna@x.test"
            << ": Sending aborted: Message can not be sent without any recipient email address!";
    }
    void abortsWithoutConnecting() {
        QFETCH(QString, email);
        QFETCH(QString, suffix);
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        const qint64 aa = fakeAccount(server);
        Db::exec(conn(), QStringLiteral("UPDATE MAIL_ACC_DET SET EMAIL = :E WHERE AA = :A"), {{"E", email}, {"A", aa}});
        Queued q;
        // With no sender, To is a valid address, so only the sender is missing. Otherwise To is
        // blank lines, so only the recipients are missing.
        q.to = email.trimmed().isEmpty() ? QStringLiteral("bob@y.test") : QStringLiteral("\r\n \r\n");
        const qint64 k1 = queue(q), k2 = queue(Queued{.to = QStringLiteral("ok@y.test")});
        Sender run(aa);
        QVERIFY(run.run());
        QCOMPARE(server.commands(), QByteArrayList{});
        QCOMPARE(folderOf(k1), outgoing());
        QCOMPARE(folderOf(k2), outgoing());
        // The reason stays in view until the next run.
        QCOMPARE(m_recorder->statuses.mid(m_recorder->statuses.size() - 4),
                 (QStringList{"Sending with \"Fake\": Preparing the message to send..",
                              "Sending with \"Fake\": Encoding message..", "Sending with \"Fake\": Sending..",
                              "Sending with \"Fake\"" + suffix}));
        // Aborts are not written to the error log.
        QVERIFY(errorLog().isEmpty());
    }

    // Rows deleted or moved out of Outgoing while the run goes are not sent.
    void rowsLeavingTheQueueAreSkipped() {
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        const qint64 aa = fakeAccount(server);
        const qint64 k1 = queue(Queued{.to = QStringLiteral("one@y.test")});
        const qint64 k2 = queue(Queued{.to = QStringLiteral("two@y.test")});
        const qint64 k3 = queue(Queued{.to = QStringLiteral("three@y.test")});
        const qint64 k4 = queue(Queued{.to = QStringLiteral("four@y.test")});
        // After the first message is sent, the second row is moved to Drafts and the third
        // deleted. Since only the first and fourth go out, the run must look at each row again
        // before sending it.
        m_recorder->onSent = [&] {
            if (m_recorder->sent != 1)
                return;
            Db::exec(conn(), QStringLiteral("UPDATE EMAILS SET FOLDER = :F WHERE MSGAA = :K"),
                     {{"F", MailFolders::fixedName(MailFolders::Drafts)}, {"K", k2}});
            Db::exec(conn(), QStringLiteral("DELETE FROM EMAILS WHERE MSGAA = :K"), {{"K", k3}});
        };
        Sender run(aa);
        QVERIFY(run.run());
        QCOMPARE(commandsStarting(server, "RCPT TO"),
                 (QByteArrayList{"RCPT TO:<one@y.test>", "RCPT TO:<four@y.test>"}));
        QCOMPARE(folderOf(k1), sent());
        QCOMPARE(folderOf(k2), MailFolders::fixedName(MailFolders::Drafts));
        QCOMPARE(folderOf(k4), sent());
    }

    // A backup's pause holds the move of a sent message to Sent: while it lasts the row stays queued and no
    // write is under way for the backup to wait for; once it ends the move goes on.
    void backupPauseHoldsTheMoveToSent() {
        sinkAccount(true);
        const qint64 key = queue(Queued{.to = QStringLiteral("bob@y.test")});
        const qsizetype before = m_sink.deliveries().size();
        // The pause is in place before the thread starts.
        auto backup = std::make_unique<WorkPause::Pause>();
        Sender sender;
        // The thread is started directly, without run(), so the test can look at the row while the
        // run is still under way.
        sender.thread()->start();
        const QString saving = prefix() + QStringLiteral(": Saving the message to the Sent folder");
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->statuses.contains(saving), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.deliveries().size(), before + 1, 10000);
        QTest::qWait(300); // time enough for a move that did not wait
        QCOMPARE(folderOf(key), outgoing());
        // settle with no time to wait succeeds, so no write is in progress while the move is held.
        QVERIFY(backup->settle(0));
        backup.reset();
        QTRY_VERIFY_WITH_TIMEOUT(sender.thread()->isSuspended() && !sender.thread()->runUnderWay(), 30000);
        QCOMPARE(folderOf(key), sent());
    }

    // The run's account: the one asked for, the default one otherwise; read when the run starts.
    void accountOfTheRun() {
        FakeSmtpServer home, work;
        QVERIFY(home.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        QVERIFY(work.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        fakeAccount(home); // the first account: the default one
        const qint64 workAa =
            addAccount(QStringLiteral("Work"), QStringLiteral("localhost"), QString::number(work.port()), false);
        queue(Queued{.to = QStringLiteral("a@y.test")});
        Sender run(workAa);
        QVERIFY(run.run());
        QCOMPARE(commandsStarting(work, "RCPT TO").size(), 1);
        QCOMPARE(commandsStarting(home, "RCPT TO").size(), 0);
        QVERIFY(m_recorder->statuses.first().startsWith(QStringLiteral("Sending with \"Work\"")));

        queue(Queued{.to = QStringLiteral("b@y.test")});
        // Account 0 means the default account. It is read when the next run starts.
        run.thread()->setAccount(0);
        QVERIFY(run.run());
        QCOMPARE(commandsStarting(home, "RCPT TO"), QByteArrayList{"RCPT TO:<b@y.test>"});
        QCOMPARE(commandsStarting(work, "RCPT TO").size(), 1);
    }

    // The one entry: a thread made once, resumed while it waits, left alone while it runs; the reference
    // cleared when it ends.
    void startOrResume() {
        FakeSmtpServer server;
        QVERIFY(server.start(m_sink.ca().peerOptions<FakeSmtpServer>()));
        const qint64 aa = fakeAccount(server);
        QObject context;
        QPointer<QThread> reference;
        queue(Queued{.to = QStringLiteral("a@y.test")});
        // The first call creates the thread. A call while it runs reports Busy and does nothing,
        // and a call while it waits resumes it.
        QCOMPARE(TMyThread3::startOrResume(reference, aa, &context), TMyThread3::Start::Created);
        auto *thread = qobject_cast<TMyThread3 *>(reference);
        QVERIFY(thread);
        QCOMPARE(TMyThread3::startOrResume(reference, aa, &context), TMyThread3::Start::Busy);
        QTRY_VERIFY_WITH_TIMEOUT(thread->isSuspended() && !thread->runUnderWay(), 20000);
        QCOMPARE(commandsStarting(server, "RCPT TO").size(), 1);
        queue(Queued{.to = QStringLiteral("b@y.test")});
        QCOMPARE(TMyThread3::startOrResume(reference, aa, &context), TMyThread3::Start::Resumed);
        QTRY_VERIFY_WITH_TIMEOUT(thread->isSuspended() && !thread->runUnderWay(), 20000);
        QCOMPARE(commandsStarting(server, "RCPT TO").size(), 2);
        // Terminate ends the thread, and the QPointer becomes null once the thread object is gone.
        thread->Terminate();
        QTRY_VERIFY_WITH_TIMEOUT(reference.isNull(), 20000);
    }
};

QTEST_GUILESS_MAIN(tst_SendMail)
#include "tst_sendmail.moc"
