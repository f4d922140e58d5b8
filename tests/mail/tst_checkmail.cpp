// The receiving thread end to end: a real Firebird file, a Dovecot of the test's own over POP3S and STLS, and
// the scripted POP3 server for what Dovecot will not do; what the main window would show is recorded through
// the thread's hooks.
#include "accountsamples.h"
#include "dovecotpeer.h"
#include "dovecotsession.h"
#include "fakepop3server.h"
#include "loopbackserver.h"
#include "testca.h"
#include "testdb.h"
#include "threadruns.h"

#include "app/folderrename.h"
#include "app/localization.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/checkmail.h"
#include "mail/mimewalk.h"
#include "mail/pop3client.h"
#include "platform/dates.h"
#include "platform/errorlog.h"
#include "platform/mailpause.h"
#include "platform/paths.h"
#include "smallfilesystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QTest>

#include <thread>

using Rule = FakePop3Server::Rule;

namespace {

// Builds a small CRLF message whose Message-ID comes from its subject; an empty date leaves the
// Date header out entirely, which is what the spam rule and the zero date are tested with.
QByteArray message(const QByteArray &subject, const QByteArray &body = "hello",
                   const QByteArray &date = "Mon, 1 Jan 2024 10:00:00 +0000") {
    QByteArray out = "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: " + subject + "\r\n";
    if (!date.isEmpty())
        out += "Date: " + date + "\r\n";
    return out + "Message-ID: <" + subject.toLower().replace(' ', '-') + "@example.org>\r\n\r\n" + body + "\r\n";
}

// A message with one file of that many random kilobytes (base64 in the message: a third more).
QByteArray withFile(const QByteArray &subject, int kilobytes) {
    // Random bytes make every attachment unlike any other; 1024 kilobytes is 1,048,576 bytes, the
    // length the full-disk test expects of the stored file.
    QByteArray file(kilobytes * 1024, Qt::Uninitialized);
    for (char &c : file)
        c = char(QRandomGenerator::global()->bounded(256));
    QByteArray body = file.toBase64();
    // Breaks the base64 into 76-character lines: the first CRLF goes in at 76, and each later one
    // 78 further on, which is 76 characters plus the two bytes of the CRLF just inserted.
    for (qsizetype at = 76; at < body.size(); at += 78)
        body.insert(at, "\r\n");
    // A text part and the file as application/octet-stream named big.bin under boundary B; the
    // Message-ID is the subject unchanged.
    return "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
           "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\nthe file is attached\r\n"
           "--B\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n" +
           body + "\r\n--B--\r\n";
}

// What the main window would have been told, in order.
struct Recorder {
    QObject guard; // queued hooks still on their way are dropped once the recorder is gone
    // Every status text in the order the hook delivered it, including the empty strings that clear
    // the line; tests read last() for what stays in view once a run is over.
    QStringList statuses;
    // Each updateProgress call as the three values it got, in call order.
    QList<QList<int>> progress;
    // Hook call counters: shown and hidden count progress bar shows and hides, reloads counts
    // messageStored, refreshes counts unread-count refreshes.
    int shown = 0, hidden = 0, reloads = 0, refreshes = 0, messageNotices = 0, fileNotices = 0;
    QStringList balloons, sounds;
    // Both save-error hooks append here, so a test sees the FileError whichever hook fired, and
    // the two notice counters tell which one it was.
    QList<FileError> notices;
    // Optional callback run inside messageStored after the count; requestDuringRunStartsNone uses
    // it to ask for a new run while one is under way.
    std::function<void()> onStored;

    // Each lambda captures this, so every hook writes into this recorder; a test that makes its
    // own Recorder must install its hooks with setHooks itself.
    ReceiveHooks hooks() {
        ReceiveHooks h;
        h.context = &guard;
        h.setStatus = [this](const QString &t) { statuses << t; };
        h.showProgress = [this] { ++shown; };
        h.updateProgress = [this](int i, int n, int p) { progress << QList<int>{i, n, p}; };
        h.hideProgress = [this] { ++hidden; };
        // A stored message bumps the reload count first, then runs the callback if one is set.
        h.messageStored = [this] {
            ++reloads;
            if (onStored)
                onStored();
        };
        h.showMessageSaveError = [this](const FileError &why) {
            ++messageNotices;
            notices << why;
        };
        h.showAttachmentSaveError = [this](const FileError &why) {
            ++fileNotices;
            notices << why;
        };
        h.refreshUnreadCounts = [this] { ++refreshes; };
        h.showBalloon = [this](const QString &t) { balloons << t; };
        h.playSound = [this](const QString &p) { sounds << p; };
        return h;
    }
};

using Receiver = ThreadRuns<TMyThread2>;

} // namespace

// Each test gets its own database, recorder and hooks from init and loses them in cleanup, while
// the certificate authority and the Dovecot instance are made once in initTestCase and shared by
// all tests.
class tst_CheckMail : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Kept as a pointer so cleanup can drop the hooks and flush posted events before init replaces
    // the recorder for the next test.
    std::unique_ptr<Recorder> m_recorder;
    // Holds the test CA's files under its ca subfolder and is removed with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<TestCa> m_ca;
    // Started once for all tests; cleanup checks its mailbox through emptyMailbox after each one.
    DovecotPeer m_dovecot;

    // Every query helper below goes through this test's own database connection.
    QString conn() const { return m_db->connectionName(); }

    // Stores an account made by peerAccount with the given port, TLS flag and deletion choice, and
    // returns what storeAccount returns, which tests compare with ACC_AA of stored rows; ssl false
    // on Dovecot's plain port is the STLS case.
    qint64 addAccount(const QString &name, quint16 port, bool ssl, bool deleteAfter = false,
                      const QString &password = QStringLiteral("secret")) {
        MailAccount a = peerAccount(name);
        a.email = QStringLiteral("me@example.org");
        a.pop3Port = QString::number(port);
        a.pop3Password = password;
        a.pop3Ssl = ssl;
        a.delAfterRetrieve = deleteAfter;
        return storeAccount(conn(), a);
    }

    // Named parameters in values are bound by name, as in the ATTACHMENTS query with :M.
    QList<QVariantMap> rows(const QString &sql, const QVariantMap &values = {}) const {
        return queryRows(conn(), sql, values);
    }
    // The where text is pasted into the SQL as it stands; the default 1=1 counts every row.
    int count(const QString &where = QStringLiteral("1=1")) const {
        return Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE ") + where).toInt();
    }
    // Ordered by MSGAA, which the tests read as the order in which rows were stored, as in
    // retrRefusedIsFetchedNextRun's "a", "c", "b".
    QStringList subjects() const {
        QStringList out;
        for (const QVariantMap &r : rows(QStringLiteral("SELECT SUBJECT FROM EMAILS ORDER BY MSGAA")))
            out << r.value(QStringLiteral("SUBJECT")).toString();
        return out;
    }
    static QByteArray fileBytes(const QString &path) {
        QFile f(path);
        // A file that cannot be opened gives "<missing>", so a comparison with an empty QByteArray
        // passes only for a file that exists and is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Latin-1 turns each recorded command line into a string, for comparison with literals such as
    // "USER alice".
    QStringList fakeCommands(const FakePop3Server &server) const {
        QStringList out;
        for (const QByteArray &c : server.commands())
            out << QString::fromLatin1(c);
        return out;
    }
    // The UIDL lines Dovecot gives now.
    QList<QByteArray> dovecotListing() {
        // Dovecot's CA is trusted before the session, so the listing works even in a test that
        // switched the trust to another CA.
        TestCa::trust(m_dovecot.caFile());
        // Each entry is one UIDL line as Dovecot sent it, the same form the first test expects in
        // the UIDL column and in uidl_list.txt.
        return DovecotSession::listing(m_dovecot, m_dovecot.user(), m_dovecot.password());
    }
    // Used by cleanup after every test; a false result fails that test.
    bool emptyMailbox() {
        TestCa::trust(m_dovecot.caFile());
        return DovecotSession::empty(m_dovecot, m_dovecot.user(), m_dovecot.password());
    }

private slots:
    // Qt Test runs this once before the first test; a failed verify here stops the whole test
    // case, since every Dovecot test needs the running instance.
    void initTestCase() {
        // MIME handling is set up once before any message is parsed.
        Mime::init();
        m_ca = std::make_unique<TestCa>(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(m_ca->ok(), qPrintable(m_ca->error()));
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.error()));
    }

    // A fresh database with its folders for each test, so rows stored by one test never meet the
    // next.
    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        m_recorder = std::make_unique<Recorder>();
        // Hooks are a static setting of TMyThread2, so every run in this test reports to this
        // test's recorder.
        TMyThread2::setHooks(m_recorder->hooks());
        // The default trust is the test CA that signs the scripted servers' certificates; Dovecot
        // tests switch to Dovecot's CA themselves.
        TestCa::trust(m_ca->caFile());
        // The status texts the tests compare are the English ones, and languageSwitchDuringStore
        // changes the language.
        L10n::resetToEnglish();
    }

    // Hooks go first so nothing reaches the recorder after this point; sendPostedEvents then
    // handles any queued hook calls while the recorder is still alive.
    void cleanup() {
        TMyThread2::setHooks({});
        QCoreApplication::sendPostedEvents();
        m_db.reset();
        // Runs after failed tests too; a false return fails cleanup, which Qt Test reports against
        // the test that just ran.
        QVERIFY(emptyMailbox());
    }

    // --- a real server ---

    void dovecotStoresAndSecondRunFindsNothing_data() {
        // Same data, two connections: pop3s uses Dovecot's implicit-TLS port with ssl on, stls its
        // plain port with ssl off.
        QTest::addColumn<bool>("implicitTls");
        QTest::newRow("pop3s") << true;
        QTest::newRow("stls") << false;
    }
    void dovecotStoresAndSecondRunFindsNothing() {
        QFETCH(bool, implicitTls);
        TestCa::trust(m_dovecot.caFile());
        // One multipart/related message with an inline PNG referenced by Content-ID, a PDF
        // attachment, a quoted recipient name holding a comma, X-Priority 1 and a +0100 date; the
        // PNG's name holds a question mark.
        const QByteArray related =
            "From: Ann <ann@example.org>\r\nTo: me@example.org, \"Smith, John\" <js@example.com>\r\n"
            "Subject: picture\r\nDate: Tue, 2 Jan 2024 09:30:45 +0100\r\nMessage-ID: <pic@example.org>\r\n"
            "X-Priority: 1\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n"
            "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>see <img src=\"cid:p1@x\"></p>\r\n"
            "--B\r\nContent-Type: image/png; name=\"p?.png\"\r\nContent-ID: <p1@x>\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n"
            "--B\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "JVBERg==\r\n--B--\r\n";
        QVERIFY(m_dovecot.deliver(related));
        QVERIFY(m_dovecot.deliver(message("undated", "no date here", "")));
        // Taken before the run, so the stored UIDL and uidl_list.txt can be compared with
        // Dovecot's own lines.
        const QList<QByteArray> listing = dovecotListing();
        QCOMPARE(listing.size(), 2);
        const qint64 aa =
            addAccount(QStringLiteral("Home"), implicitTls ? m_dovecot.pop3sPort() : m_dovecot.pop3Port(), implicitTls);

        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(count(), 2);
        const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM EMAILS ORDER BY MSGAA"));
        const QVariantMap &first = stored.at(0);
        // ACC_AA holds what addAccount returned for the account that fetched the message.
        QCOMPARE(first.value("ACC_AA").toLongLong(), aa);
        QCOMPARE(first.value("ACCOUNT").toString(), QStringLiteral("Home <me@example.org>"));
        QCOMPARE(first.value("UIDL").toString(), QString::fromLatin1(listing.at(0)));
        QCOMPARE(first.value("MSGID").toString(), QStringLiteral("pic@example.org"));
        QCOMPARE(first.value("SENDER").toString(), QStringLiteral("Ann <ann@example.org>"));
        // The comma inside the quoted name does not split the address; the two recipients are
        // stored one per line, joined by CRLF.
        QCOMPARE(first.value("TO_RCVRS").toString(),
                 QStringLiteral("me@example.org\r\n\"Smith, John\" <js@example.com>"));
        QCOMPARE(first.value("SUBJECT").toString(), QStringLiteral("picture"));
        // 09:30:45 at +0100 is 08:30:45 UTC; the expected value has no seconds, so the stored date
        // drops them, and it is compared in local time.
        QCOMPARE(first.value("IMEROM").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(8, 30), Qt::UTC).toLocalTime());
        // The HTML part is stored with a UTF-8 byte order mark in front, and the cid:p1@x
        // reference is rewritten to the file name, where the ? of p?.png became _.
        QCOMPARE(first.value("MSGHTMLPART").toByteArray(),
                 QByteArray("\xEF\xBB\xBF<p>see <img src=\"p_.png\"></p>\r\n"));
        // The message has no text/plain part, so the text column holds an empty value.
        QCOMPARE(first.value("MSGTEXTPART").toByteArray(), QByteArray(""));
        QCOMPARE(first.value("ISREAD").toString(), QStringLiteral("0"));
        // X-Priority 1 is stored as MP_high.
        QCOMPARE(first.value("PRIORITY").toString(), QStringLiteral("MP_high"));
        QCOMPARE(first.value("FOLDER").toString(), QStringLiteral("Inbox"));
        QCOMPARE(first.value("DELETED_FROM_SRVR").toInt(), 0);
        // MSGSIZE is in kilobytes (statusSequence turns 120 bytes into 0.1171875), so this message
        // is over 512 bytes.
        QVERIFY(first.value("MSGSIZE").toDouble() > 0.5);
        // Sorted by name descending so p_.png comes before doc.pdf.
        const QList<QVariantMap> files =
            rows(QStringLiteral(
                     "SELECT FILENAME, FILECONTENT, ISINLINE FROM ATTACHMENTS WHERE MSGAA = :M ORDER BY FILENAME DESC"),
                 {{QStringLiteral("M"), first.value("MSGAA")}});
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).value("FILENAME").toString(), QStringLiteral("p_.png"));
        // The inline part's base64 aGVsbG8= decodes to hello; the image referenced from the HTML
        // is flagged inline, the PDF below is not.
        QCOMPARE(files.at(0).value("FILECONTENT").toByteArray(), QByteArray("hello"));
        QCOMPARE(files.at(0).value("ISINLINE").toInt(), 1);
        QCOMPARE(files.at(1).value("FILENAME").toString(), QStringLiteral("doc.pdf"));
        QCOMPARE(files.at(1).value("ISINLINE").toInt(), 0);
        // No Date: the zero date, and Spam.
        QCOMPARE(stored.at(1).value("FOLDER").toString(), QStringLiteral("Spam"));
        QCOMPARE(stored.at(1).value("IMEROM").toDateTime(), Dates::zeroDateTime());
        // One balloon covers both messages.
        QCOMPARE(m_recorder->balloons, QStringList{QStringLiteral("2 new e-mail messages are received")});
        QCOMPARE(m_recorder->sounds, QStringList{Paths::programFile(QStringLiteral("notify.wav"))});
        // uidl_list.txt holds one line per key of the messages this run fetched, each ended by
        // CRLF, in listing order.
        QCOMPARE(fileBytes(Paths::userFile(QStringLiteral("uidl_list.txt"))),
                 listing.at(0) + "\r\n" + listing.at(1) + "\r\n");
        // The 0x0077 mask selects the group and other bits of QFile::Permissions; none may be set,
        // so only the owner has any access to the key list.
        QCOMPARE(QFile(Paths::userFile(QStringLiteral("uidl_list.txt"))).permissions() & 0x0077, QFile::Permissions());

        // Cleared so that the second run's notifications can be checked on their own.
        m_recorder->balloons.clear();
        m_recorder->sounds.clear();
        // The same receiver runs again against an unchanged mailbox.
        QVERIFY(receiver.run());
        QCOMPARE(count(), 2);
        // The second run finds no new key, so the file exists and is empty rather than keeping the
        // first run's lines.
        QCOMPARE(fileBytes(Paths::userFile(QStringLiteral("uidl_list.txt"))), QByteArray());
        QCOMPARE(receiver.thread()->messageCount(), 0);
        QVERIFY(m_recorder->balloons.isEmpty());
        QVERIFY(m_recorder->sounds.isEmpty());
        // The last status is an empty string: a run that ends without failure clears the line.
        QCOMPARE(m_recorder->statuses.last(), QString());
    }

    // Dovecot's ids hold no "UID": the keys carry message numbers, which change once an earlier message goes.
    void removedMessageBringsNoneBack() {
        TestCa::trust(m_dovecot.caFile());
        // Taken before the three deliveries and passed to remove below, so the message removed is
        // one that this test delivered and the first run stored.
        const int first = m_dovecot.delivered();
        for (const char *s : {"one", "two", "three"})
            QVERIFY(m_dovecot.deliver(message(s)));
        addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(count(), 3);
        QVERIFY(m_dovecot.remove(first));
        QVERIFY(m_dovecot.deliver(message("four")));
        // The later messages' numbers shift after the removal, yet the second run stores only
        // "four", so the shifted keys still count as known.
        QVERIFY(receiver.run());
        QCOMPARE(subjects(), (QStringList{"one", "two", "three", "four"}));
    }

    // A key held by a blanked row in the Trash or by another account's row is not fetched again.
    void keysHeldElsewhereAreKnown() {
        TestCa::trust(m_dovecot.caFile());
        for (const char *s : {"blanked", "elsewhere", "new"})
            QVERIFY(m_dovecot.deliver(message(s)));
        const QList<QByteArray> listing = dovecotListing();
        QCOMPARE(listing.size(), 3);
        const qint64 aa = addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true);
        // A blanked row: NULL MSGID, no subject, in the Trash, holding the first message's key
        // under this account.
        Db::exec(conn(),
                 QStringLiteral("INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, FOLDER) VALUES (:A, :U, NULL, 'Trash')"),
                 {{QStringLiteral("A"), aa}, {QStringLiteral("U"), QString::fromLatin1(listing.at(0))}});
        // A row under an account value other than aa, with an empty MSGID, holding the second
        // message's key.
        Db::exec(conn(),
                 QStringLiteral("INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, FOLDER) VALUES (:A, :U, '', 'Inbox')"),
                 {{QStringLiteral("A"), aa + 100}, {QStringLiteral("U"), QString::fromLatin1(listing.at(1))}});
        Receiver receiver;
        QVERIFY(receiver.run());
        // Only the third message was fetched; the two planted rows have no subject.
        QCOMPARE(rows(QStringLiteral("SELECT SUBJECT FROM EMAILS WHERE SUBJECT IS NOT NULL")).size(), 1);
        QCOMPARE(subjects().last(), QStringLiteral("new"));
    }

    void deleteAfterRetrieveEmptiesTheMailbox() {
        TestCa::trust(m_dovecot.caFile());
        QVERIFY(m_dovecot.deliver(message("a")));
        QVERIFY(m_dovecot.deliver(message("b")));
        // The last argument turns on deletion on the server after retrieval.
        addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true, true);
        Receiver receiver;
        QVERIFY(receiver.run());
        // Both rows are flagged once the server confirmed the deletions.
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 1")), 2);
        QVERIFY(dovecotListing().isEmpty());
        // The status before the final empty one is "OK", as statusSequence shows for a clean end.
        QCOMPARE(m_recorder->statuses.at(m_recorder->statuses.size() - 2), QStringLiteral("OK"));
    }

    void otherCaSendsNoPassword() {
        // With only another CA trusted, Dovecot's certificate fails verification, so the login
        // must never start.
        TestCa::trust(m_dovecot.otherCaFile());
        QVERIFY(m_dovecot.deliver(message("secret mail")));
        addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(count(), 0);
        // Why it is not trusted, kept in view once the run has ended, and in the log.
        const QString why = QStringLiteral("Checking the \"Home\": The certificate of the mail server \"localhost\" is "
                                           "not trusted: it was issued by an unknown certificate authority.");
        QCOMPARE(m_recorder->statuses.last(), why);
        QVERIFY(fileBytes(ErrorLog::filePath()).contains(why.toUtf8()));
        // Dovecot's log is polled for up to 30 seconds for its note that the connection ended
        // without any authentication attempt, so no password went over the wire.
        QTRY_VERIFY_WITH_TIMEOUT(m_dovecot.log().contains(QStringLiteral("no auth attempts")), 30000);
        // The progress bar is never shown for a session that ended at the TLS handshake.
        QCOMPARE(m_recorder->shown, 0);
        // Puts back the trust this test replaced.
        TestCa::trust(m_dovecot.caFile());
    }

    void dovecotWrongPassword() {
        TestCa::trust(m_dovecot.caFile());
        // A real account with a password Dovecot refuses.
        addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true, false, QStringLiteral("not-the-one"));
        Receiver receiver;
        QVERIFY(receiver.run());
        // Dovecot says "-ERR [AUTH] Authentication failed.": a refused password all the same.
        QCOMPARE(m_recorder->statuses.last(),
                 QStringLiteral("Checking the \"Home\": Can not connect - the password is wrong!"));
        // No status line echoes the password.
        for (const QString &s : m_recorder->statuses)
            QVERIFY(!s.contains(QStringLiteral("not-the-one")));
    }

    // --- the scripted server ---

    // A refusal of the password, in whatever words, says so; other refusals of the login say that the connection
    // parameters are wrong, or show the server's reply where it names another cause (RFC 3206). What ended the
    // login stays in view once the run has ended, and goes into the error log.
    void loginRefused_data() {
        // command is the one the scripted reply answers; commands is the full list the server
        // receives, which ends where the login stopped, with no QUIT.
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("verdict"); // empty: the reply is the last word
        QTest::addColumn<QStringList>("commands");
        const QStringList throughPass{"CAPA", "USER alice", "PASS secret"};
        const QString password = QStringLiteral("Can not connect - the password is wrong!");
        // An -ERR to PASS counts as a wrong password whatever its words, unless a response code
        // names another cause.
        QTest::newRow("password") << QByteArray("PASS") << QByteArray("-ERR Password incorrect\r\n") << password
                                  << throughPass;
        QTest::newRow("dovecot-auth") << QByteArray("PASS") << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
                                      << password << throughPass;
        QTest::newRow("plain-err") << QByteArray("PASS") << QByteArray("-ERR invalid login\r\n") << password
                                   << throughPass;
        // The [IN-USE] code names another cause, so the server's own line is what stays in view.
        QTest::newRow("mailbox-in-use") << QByteArray("PASS")
                                        << QByteArray("-ERR [IN-USE] Mailbox locked by another session\r\n")
                                        << QString() << throughPass;
        // A refusal at USER gives the parameters verdict, and PASS is never sent.
        QTest::newRow("user-refused") << QByteArray("USER") << QByteArray("-ERR No such user here\r\n")
                                      << QStringLiteral("The connection parameters are wrong!")
                                      << QStringList{"CAPA", "USER alice"};
    }
    void loginRefused() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(QString, verdict);
        QFETCH(QStringList, commands);
        FakePop3Server server;
        // No STLS appears among the expected commands, so this session runs without TLS.
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.addRule({command, Rule::Reply, reply});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        const QString prefix = QStringLiteral("Checking the \"Work\": ");
        // The reply without its CRLF behind the account prefix, for instance "Checking the "Work":
        // -ERR Password incorrect".
        const QString said = prefix + QString::fromLatin1(reply.trimmed());
        const QString last = verdict.isEmpty() ? said : prefix + verdict;
        // The verdict once the login failed, and again at the run's end, where it stays.
        QCOMPARE(m_recorder->statuses, (QStringList{prefix + "Connecting to the mail-server...", said, last, last}));
        QCOMPARE(fakeCommands(server), commands);
        QCOMPARE(m_recorder->shown, 0);
        // The final text also goes into the error log.
        QVERIFY(fileBytes(ErrorLog::filePath()).contains(last.toUtf8()));
    }

    // A server that cannot be reached, or a connection broken off in the middle of a message: the status says
    // what happened and keeps saying it once the run has ended, until the next run, and the error log has it.
    void unreachableOrBrokenOff_data() {
        QTest::addColumn<QString>("host");
        // "none" (nothing listens), "silent", "cut" (inside the first message), "plain" (no TLS where it is asked for)
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("text");       // after the account's prefix; %1 the port
        QTest::addColumn<bool>("detailFollows"); // the library's own words follow the text
        // Nothing listens on the free loopback port, so the connection is refused.
        QTest::newRow("connection-refused")
            << "localhost"
            << "none"
            << "The mail server \"localhost\" refused the connection on port %1: check the port." << false;
        // A name no resolver is asked about (an empty label): the same failure as an unknown host.
        QTest::newRow("unknown-host")
            << "pop..example.test"
            << "none"
            << "The mail server \"pop..example.test\" cannot be found: check its name and the connection to the "
               "Internet."
            << false;
        // The silent server accepts but never answers; the 2000 ms read timeout set below gives "2
        // seconds" in the text.
        QTest::newRow("time-out") << "localhost"
                                  << "silent"
                                  << "The mail server \"localhost\" did not answer within 2 seconds." << false;
        QTest::newRow("cut-inside-a-message")
            << "localhost"
            << "cut"
            << "The connection to the mail server \"localhost\" was broken off." << false;
        // The account asks for implicit TLS of a server speaking plain POP3, so the handshake
        // fails and the TLS library's message follows the fixed text.
        QTest::newRow("tls-to-a-plain-port")
            << "localhost"
            << "plain"
            << "The secure connection to the mail server \"localhost\" failed: " << true;
    }
    void unreachableOrBrokenOff() {
        QFETCH(QString, host);
        QFETCH(QString, peer);
        QFETCH(QString, text);
        QFETCH(bool, detailFollows);
        FakePop3Server server;
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>();
        options.silent = peer == QLatin1String("silent");
        // Used as it is only for "none"; for the other peers the started server's port replaces
        // it.
        quint16 port = freeLoopbackPort();
        if (peer != QLatin1String("none")) {
            QVERIFY(server.start(options));
            port = server.port();
            // One message with a 4000-byte body, and a rule that closes the connection during RETR
            // 1; the silent and plain peers never get that far.
            server.setMessages({{message("a", QByteArray(4000, 'a')), "1a"}});
            server.addRule({"RETR 1", Rule::CloseAfter, {}, 1500});
        }
        MailAccount account = peerAccount(QStringLiteral("Work"));
        account.pop3Server = host;
        account.pop3Port = QString::number(port);
        // TLS is asked for only in the "plain" row, against a server that does not offer it.
        account.pop3Ssl = peer == QLatin1String("plain");
        storeAccount(conn(), account);
        // A short read timeout for the time-out row; the scope guard puts the default back even
        // when a QVERIFY leaves the function early.
        TMyThread2::setReadTimeout(2000);
        const auto timeout = qScopeGuard([] { TMyThread2::setReadTimeout(MailSocket::DefaultTimeoutMs); });
        Receiver receiver;
        QVERIFY(receiver.run());
        // replace changes the fetched text in place; for the refused connection %1 becomes the
        // port that was tried.
        const QString shown =
            QStringLiteral("Checking the \"Work\": ") + text.replace(QStringLiteral("%1"), QString::number(port));
        const QString last = m_recorder->statuses.last();
        // For the TLS row only the fixed start is compared, and the check below requires some
        // detail after it.
        QCOMPARE(detailFollows ? last.left(shown.size()) : last, shown);
        if (detailFollows)
            QVERIFY2(last.size() > shown.size(), qPrintable(last));
        const QByteArray log = fileBytes(ErrorLog::filePath());
        QVERIFY2(log.contains(shown.toUtf8()), log.constData());
        // No row is stored, the cut message included.
        QCOMPARE(count(), 0);
        // The mail timer's next run fails the same way: shown again, not logged again.
        QVERIFY(receiver.run());
        QVERIFY(m_recorder->statuses.last().startsWith(shown));
        // The text is in the log once after two failing runs: a repeated failure is shown but not
        // logged again.
        QCOMPARE(fileBytes(ErrorLog::filePath()).count(shown.toUtf8()), 1);
    }

    // A certificate the connection cannot trust: nothing is sent, and the status says which server's certificate
    // it is and why it is not trusted, in view until the next run and in the error log.
    void untrustedCertificateSaysWhy_data() {
        // Each row chooses the server's certificate, or keeps ours and trusts another CA.
        QTest::addColumn<QString>("certificate"); // the server's; "unknown-issuer": ours, while another CA is trusted
        QTest::addColumn<QString>("why");
        // %1 becomes the expired certificate's expiry date, taken in UTC, as an ISO date.
        QTest::newRow("expired") << "expired"
                                 << "it expired on %1";
        QTest::newRow("other-host") << "other-host"
                                    << "it was issued for another host than \"localhost\"";
        QTest::newRow("self-signed") << "self-signed"
                                     << "it is self-signed";
        QTest::newRow("unknown-issuer") << "unknown-issuer"
                                        << "it was issued by an unknown certificate authority";
    }
    void untrustedCertificateSaysWhy() {
        QFETCH(QString, certificate);
        QFETCH(QString, why);
        // Implicit TLS from the first byte, so verification fails before any POP3 command.
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>(FakePop3Server::Tls::Implicit);
        if (certificate == QLatin1String("expired"))
            options.certFile = m_ca->expiredCertFile();
        else if (certificate == QLatin1String("other-host"))
            options.certFile = m_ca->otherHostCertFile();
        else if (certificate == QLatin1String("self-signed"))
            options.certFile = m_ca->selfSignedCertFile();
        else
            TestCa::trust(m_ca->otherCaFile());
        // Read for every row, though only the expired row's text holds %1.
        const QDate expiry = QSslCertificate::fromPath(m_ca->expiredCertFile()).value(0).expiryDate().toUTC().date();
        FakePop3Server server;
        QVERIFY(server.start(options));
        addAccount(QStringLiteral("Work"), server.port(), true);
        Receiver receiver;
        QVERIFY(receiver.run());
        const QString shown = QStringLiteral("Checking the \"Work\": The certificate of the mail server \"localhost\" "
                                             "is not trusted: ") +
                              why.replace(QStringLiteral("%1"), expiry.toString(Qt::ISODate)) + QLatin1Char('.');
        QCOMPARE(m_recorder->statuses.last(), shown);
        QVERIFY(fileBytes(ErrorLog::filePath()).contains(shown.toUtf8()));
        // The server received no command at all.
        QCOMPARE(fakeCommands(server), QStringList());
    }

    // The whole dialogue and what the window is told, for one message.
    void statusSequence() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        // The message is cut to exactly 120 bytes, so its size below has a known value: 120 / 1024
        // = 0.1171875 kilobytes.
        QByteArray raw = message("sized", QByteArray(120, 'x'));
        raw = raw.left(120);
        server.setMessages({{raw, "id-1"}});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        const QString p = QStringLiteral("Checking the \"Work\"");
        // One message from end to end: connecting, the server's login reply, listing, the steps of
        // message 1, disconnecting, OK, and an empty string that clears the line.
        QCOMPARE(m_recorder->statuses,
                 (QStringList{p + ": Connecting to the mail-server...", p + ": +OK Logged in.",
                              p + ": Get messages list", p + ": Processing the message 1",
                              p + ": Receiving the message...", p + ": Processing the message...",
                              p + ": Saving the message...", p + ": The message received successfully",
                              p + ": Disconnecting from mail-server", "OK", QString()}));
        // CAPA comes before the login, LIST 1 goes out twice before RETR 1, and QUIT closes the
        // session.
        QCOMPARE(fakeCommands(server), (QStringList{"CAPA", "USER alice", "PASS secret", "LIST", "UIDL", "LIST 1",
                                                    "LIST 1", "RETR 1", "QUIT"}));
        // MSGSIZE holds the raw size in kilobytes: 120 bytes gives 0.1171875.
        QCOMPARE(rows(QStringLiteral("SELECT MSGSIZE FROM EMAILS")).at(0).value("MSGSIZE").toDouble(), 0.1171875);
        QCOMPARE(m_recorder->shown, 1);
        QCOMPARE(m_recorder->hidden, 1);
        QCOMPARE(m_recorder->reloads, 1);
        QCOMPARE(m_recorder->refreshes, 1);
        QVERIFY(!m_recorder->progress.isEmpty());
        // The last progress call is message 1 of 1 at 100 percent.
        QCOMPARE(m_recorder->progress.last().mid(0, 2), (QList<int>{1, 1}));
        QCOMPARE(m_recorder->progress.last().at(2), 100);
        // The balloon text says "messages" even for one.
        QCOMPARE(m_recorder->balloons, QStringList{QStringLiteral("1 new e-mail messages are received")});
    }

    // Calls SocketStatus directly on a thread that is never started; its hooks go to a local
    // recorder, replacing m_recorder's for this test.
    void progressValues() {
        Recorder recorder;
        TMyThread2::setHooks(recorder.hooks());
        TMyThread2 thread;
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("500"));
        QCOMPARE(thread.percent(), 0); // no byte total yet: nothing counts
        thread.setByteTotal(2000);
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("1234"));
        // 1234 of 2000 is 61.7 percent, truncated to 61.
        QCOMPARE(thread.percent(), 61);
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("not a number"));
        // Neither a text that is no number nor a smaller count (5 after 1234) moves the value
        // below 61.
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("5"));
        QCOMPARE(thread.percent(), 61);
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("5000"));
        // 5000 of 2000 would be 250 percent; the value stops at 100.
        QCOMPARE(thread.percent(), 100);
        // A new connection starts the count afresh while the byte total stays: 200 of 2000 gives
        // 10.
        thread.SocketStatus(TMyThread2::ReasonConnect, QString());
        thread.SocketStatus(TMyThread2::ReasonReadCount, QStringLiteral("200"));
        QCOMPARE(thread.percent(), 10);
        // Hook calls come as posted events, so they are delivered here before the list is read.
        QCoreApplication::sendPostedEvents();
        // Told only when the percentage changes.
        QCOMPARE(recorder.progress, (QList<QList<int>>{{0, 0, 61}, {0, 0, 100}, {0, 0, 10}}));
    }

    void threeMessagesBalloon() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}, {message("b"), "2b"}, {message("c"), "3c"}});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(m_recorder->balloons, QStringList{QStringLiteral("3 new e-mail messages are received")});
        // Three messages bring one balloon and a single sound.
        QCOMPARE(m_recorder->sounds.size(), 1);
    }

    void listRefused() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}});
        // LIST is refused after a good login.
        server.addRule({"LIST", Rule::Reply, "-ERR Mailbox locked\r\n"});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // The session quits straight after the refused LIST, with no UIDL or RETR.
        QCOMPARE(fakeCommands(server), (QStringList{"CAPA", "USER alice", "PASS secret", "LIST", "QUIT"}));
        QVERIFY(m_recorder->statuses.contains(QStringLiteral("Checking the \"Work\": -ERR Mailbox locked")));
        // The progress bar is hidden even though the session failed.
        QCOMPARE(m_recorder->hidden, 1);
        QCOMPARE(count(), 0);
    }

    void uidlRefused() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}});
        // The key listing is refused while LIST succeeds.
        server.addRule({"UIDL", Rule::Reply, "-ERR UIDL not supported\r\n"});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // Without keys no message is fetched.
        QVERIFY(!fakeCommands(server).contains(QStringLiteral("RETR 1")));
        QVERIFY(m_recorder->statuses.contains(QStringLiteral("Checking the \"Work\": -ERR UIDL not supported")));
        QCOMPARE(count(), 0);
    }

    void retrRefusedIsFetchedNextRun() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}, {message("b"), "2b"}, {message("c"), "3c"}});
        // The -ERR to RETR 2 holds for one request only, as the second run's fetch of b shows.
        server.addRule({"RETR 2", Rule::Reply, "-ERR Try later\r\n", 0, 1});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // b is skipped without ending the session: a and c are stored.
        QCOMPARE(subjects(), (QStringList{"a", "c"}));
        QVERIFY(receiver.run());
        // b comes with the next run, after a and c in MSGAA order.
        QCOMPARE(subjects(), (QStringList{"a", "c", "b"}));
    }

    // The connection cut inside the second message: the first stays, nothing of the second, no flag set,
    // and neither comes twice.
    void cutInsideSecondMessage() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}, {message("b", QByteArray(4000, 'b')), "2b"}, {message("c"), "3c"}});
        // The connection is closed during RETR 2, the message with the 4000-byte body; the account
        // asks for deletion on the server.
        server.addRule({"RETR 2", Rule::CloseAfter, {}, 1500, 1});
        addAccount(QStringLiteral("Work"), server.port(), false, true);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(subjects(), QStringList{"a"});
        // No row is flagged as deleted on the server.
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 1")), 0);
        QCOMPARE(server.messages().size(), 3); // no QUIT: the server removed nothing
        QVERIFY(!fakeCommands(server).contains(QStringLiteral("DELE 1")));
        QVERIFY(!fakeCommands(server).contains(QStringLiteral("DELE 2")));
        // No row for the half-received b.
        QCOMPARE(count(QStringLiteral("SUBJECT = 'b'")), 0);
        // The progress bar is hidden after the broken session too.
        QCOMPARE(m_recorder->hidden, 1);
        // The next session deletes on the server the message the cut one stored, as well as the two it fetches.
        QVERIFY(receiver.run());
        QCOMPARE(subjects(), (QStringList{"a", "b", "c"}));
        // All three rows end up flagged, and the scripted mailbox is empty.
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 1")), 3);
        QCOMPARE(server.messages().size(), 0);
    }

    void quitRefusedLeavesFlags() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}});
        // With deletion on, the refusal at QUIT means the server kept the message.
        server.addRule({"QUIT", Rule::Reply, "-ERR Cannot delete\r\n", 0, 1});
        addAccount(QStringLiteral("Work"), server.port(), false, true);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(count(), 1);
        // The row stays unflagged so a later session can delete it on the server.
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 0")), 1);
        // A refused QUIT brings no "OK" status.
        QVERIFY(!m_recorder->statuses.contains(QStringLiteral("OK")));
    }

    // A message an earlier session stored without its deletion on the server: the next session of the account
    // deletes it there, found by its key (also one whose message number went stale), and flags the row once
    // the server confirmed at QUIT. A row of another account, or an account that keeps its mail on the server,
    // deletes nothing.
    void leftoversOfAnEarlierSession_data() {
        // storedKey is the UIDL of the planted row; k1 is message 1 on the server, so "7 k1"
        // carries a stale number.
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<bool>("deleteAfter");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("same-key") << "1 k1" << false << true << true;
        QTest::newRow("stale-number") << "7 k1" << false << true << true;
        // The planted row's account is another one: k1 still counts as known and is not fetched,
        // but no DELE goes out for it.
        QTest::newRow("another-account") << "1 k1" << true << true << false;
        QTest::newRow("kept-on-server") << "1 k1" << false << false << false;
    }
    void leftoversOfAnEarlierSession() {
        QFETCH(QString, storedKey);
        QFETCH(bool, otherAccount);
        QFETCH(bool, deleteAfter);
        QFETCH(bool, deleted);
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("left"), "k1"}, {message("new"), "k2"}});
        const qint64 aa = addAccount(QStringLiteral("Work"), server.port(), false, deleteAfter);
        // The planted row stands for a message an earlier session stored without its deletion on
        // the server.
        Db::exec(conn(),
                 QStringLiteral("INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, SUBJECT, FOLDER, DELETED_FROM_SRVR) "
                                "VALUES (:A, :U, 'left@example.org', 'left', 'Inbox', 0)"),
                 {{QStringLiteral("A"), otherAccount ? aa + 100 : aa}, {QStringLiteral("U"), storedKey}});
        Receiver receiver;
        QVERIFY(receiver.run());
        // left is not fetched again in any row; new is.
        QCOMPARE(subjects(), (QStringList{"left", "new"}));
        QCOMPARE(fakeCommands(server).contains(QStringLiteral("DELE 1")), deleted);
        QCOMPARE(count(QStringLiteral("SUBJECT = 'left' AND DELETED_FROM_SRVR = 1")), deleted ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SUBJECT = 'new' AND DELETED_FROM_SRVR = 1")), deleteAfter ? 1 : 0);
        // Worked through: same-key leaves 2 - 1 - 1 = 0, another-account 2 - 0 - 1 = 1,
        // kept-on-server 2 - 0 - 0 = 2.
        QCOMPARE(server.messages().size(), 2 - int(deleted) - int(deleteAfter));
    }

    // The real server, and a receive killed in the middle (once its first messages are committed, before their
    // deletion on the server): what it stored stays on the server, flagged as such; the next session deletes
    // those there too, fetches the rest, and leaves the mailbox empty.
    void receiveKilledMidwayIsFinishedByTheNext() {
        TestCa::trust(m_dovecot.caFile());
        constexpr int Delivered = 60; // more than one group of the receive commits
        for (int i = 0; i < Delivered; ++i)
            QVERIFY(m_dovecot.deliver(message("m" + QByteArray::number(i))));
        addAccount(QStringLiteral("Home"), m_dovecot.pop3sPort(), true, true);
        // The receive runs in a separate program, RECEIVE_CHILD, so it can be killed outright; its
        // standard error passes through to the test's.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(RECEIVE_CHILD), {});
        QVERIFY(child.waitForStarted(60000));
        QByteArray said;
        const QDeadlineTimer deadline(120000);
        // Reads the child's output until it reports "stored", for up to two minutes, stopping
        // early if the child exits.
        while (!said.contains("stored\n") && !deadline.hasExpired() && child.state() == QProcess::Running)
            if (child.waitForReadyRead(1000))
                said += child.readAllStandardOutput();
        QVERIFY2(said.contains("stored\n"), said.constData());
        // Killed right after it reported a commit, before any QUIT could delete on the server.
        child.kill();
        QVERIFY(child.waitForFinished(60000));
        const int stored = count();
        // Some but not all of the 60 are stored, and none of them is flagged.
        QVERIFY2(stored > 0 && stored < Delivered, qPrintable(QString::number(stored)));
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 0")), stored);
        // Dovecot still holds all 60.
        QCOMPARE(dovecotListing().size(), Delivered);

        Receiver receiver;
        // One ordinary run in this process deletes the stored ones on the server and fetches the
        // rest.
        QVERIFY(receiver.run());
        QCOMPARE(count(), Delivered);
        QCOMPARE(count(QStringLiteral("DELETED_FROM_SRVR = 1")), Delivered);
        QVERIFY(dovecotListing().isEmpty());
    }

    // A row the database refuses: the error log entry as written, no DELE, the message again at the next run,
    // its text logged once.
    void insertFails() {
        // The trigger raises this Firebird exception for the subject "fail me" only, so one insert
        // fails and the other succeeds.
        Db::exec(conn(), QStringLiteral("CREATE EXCEPTION REFUSED_IN_TEST 'refused by the test'"));
        Db::exec(conn(), QStringLiteral("CREATE TRIGGER REFUSE_IN_TEST FOR EMAILS BEFORE INSERT AS BEGIN "
                                        "IF (NEW.SUBJECT = 'fail me') THEN EXCEPTION REFUSED_IN_TEST; END"));
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        // The body holds UTF-8 bytes and a line starting with a dot, which POP3 dot-stuffs on the
        // wire; the log must show the text exactly as built here.
        const QByteArray bad = message("fail me", "caf\xc3\xa9\r\n.dotted");
        server.setMessages({{bad, "1a"}, {message("fine"), "2b"}});
        addAccount(QStringLiteral("Work"), server.port(), false, true);
        Receiver receiver;
        QVERIFY(receiver.run());
        QCOMPARE(subjects(), QStringList{"fine"});
        // No DELE for the refused message, a DELE for the stored one.
        QVERIFY(!fakeCommands(server).contains(QStringLiteral("DELE 1")));
        QVERIFY(fakeCommands(server).contains(QStringLiteral("DELE 2")));
        const QByteArray log = fileBytes(ErrorLog::filePath());
        // The log entry splits at this marker: the database's reason before it, the whole message
        // after.
        const qsizetype cut = log.indexOf("\r\nThe full message text:\r\n");
        QVERIFY2(cut > 0, log.constData());
        QVERIFY(log.left(cut).contains("refused by the test"));
        // The message text follows byte for byte, without dot-stuffing, with one closing CRLF.
        QCOMPARE(log.mid(cut), "\r\nThe full message text:\r\n" + bad + "\r\n");
        // The balloon counts both fetched messages, the refused one included.
        QCOMPARE(m_recorder->balloons, QStringList{QStringLiteral("2 new e-mail messages are received")});

        QVERIFY(receiver.run());
        // RETR 1 went out once in each run, twice in all.
        QVERIFY(fakeCommands(server).count(QStringLiteral("RETR 1")) == 2);
        // Only what the second run appended to the log.
        const QByteArray again = fileBytes(ErrorLog::filePath()).mid(log.size());
        QVERIFY(again.contains("refused by the test"));
        QVERIFY(again.contains("again"));
        QVERIFY(!again.contains("The full message text"));
        // The repeat is a single line with the reason and the word "again", without the message
        // text.
        QCOMPARE(again.count("\r\n"), 1);
    }

    // A receive into a data folder on a full disk: the system's reason and the file that could not be written in
    // the status text, the error log and the notice, no half message stored, no file left of it, and the whole
    // message at the next run once there is room. Too little room for the fetched message stops its file; room
    // for that alone stops the database as it grows for the message's file.
    void fullDataFolder_data() {
        QTest::addColumn<int>("freeKilobytes");
        QTest::addColumn<QString>("notWritten"); // the start of the file's name
        QTest::addColumn<bool>("fileNotice");    // the notice for one of the message's files (else the message's)
        // 256 kilobytes is less than the 1 MiB file alone, so writing the receiving- file fails;
        // 2048 leaves room for that file, whose base64 is about a third larger, and the database
        // then fails as it grows for the attachment.
        QTest::newRow("message-file") << 256 << "receiving-" << false;
        QTest::newRow("database") << 2048 << "melvarodb.iad" << true;
    }
    void fullDataFolder() {
        QFETCH(int, freeKilobytes);
        QFETCH(QString, notWritten);
        QFETCH(bool, fileNotice);
        // The folder is on its small file system before anything opens the database there.
        m_db.reset();
        // A new test database, made after the first one is closed.
        m_db = std::make_unique<TestDb>(false);
        m_db->dirs().createFolders();
        const QString folder = m_db->dirs().userDir();
        // A 32 MiB file system over the user folder; where it cannot be mounted the test is
        // skipped.
        SmallFileSystem disk(folder, 32 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        TestCa::trust(m_dovecot.caFile());
        QVERIFY(m_dovecot.deliver(withFile("big", 1024)));
        // A connection of its own, used to store the account and count rows.
        DbConnection db = m_db->openAnother();
        MailAccount account = peerAccount(QStringLiteral("Home"));
        account.email = QStringLiteral("me@example.org");
        account.pop3Port = QString::number(m_dovecot.pop3sPort());
        account.pop3Ssl = true;
        storeAccount(db.name(), account);
        // Leaves only freeKilobytes free on the small disk.
        QVERIFY(disk.fill(qint64(freeKilobytes) * 1024));

        Receiver receiver;
        QVERIFY(receiver.run());
        // The system's text for ENOSPC, which every report of the failure must carry.
        const QString reason = qt_error_string(ENOSPC);
        const QStringList failures = m_recorder->statuses.filter(reason);
        // Exactly one status carries it; on failure the statuses and the start of the error log
        // are printed.
        QVERIFY2(failures.size() == 1, qPrintable(m_recorder->statuses.join(QLatin1Char('\n')) +
                                                  QString::fromUtf8(fileBytes(ErrorLog::filePath()).left(3000))));
        // The failing status has the account prefix and names the path inside the data folder that
        // could not be written.
        QVERIFY2(failures.first().startsWith(QStringLiteral("Checking the \"Home\": ")) &&
                     failures.first().contains(folder + notWritten),
                 qPrintable(failures.first()));
        const QByteArray log = fileBytes(ErrorLog::filePath());
        QVERIFY2(log.contains(reason.toUtf8()) && log.contains((folder + notWritten).toUtf8()),
                 log.left(2000).constData());
        QCOMPARE(m_recorder->notices.size(), 1);
        // Only the notice this row expects fired.
        QCOMPARE(fileNotice ? m_recorder->fileNotices : m_recorder->messageNotices, 1);
        QVERIFY2(m_recorder->notices.first().path.startsWith(folder + notWritten) &&
                     m_recorder->notices.first().reason.contains(reason),
                 qPrintable(m_recorder->notices.first().text()));
        // Nothing of the message stays: no row in either table and no receiving- file in the
        // folder.
        QCOMPARE(Db::scalar(db.name(), QStringLiteral("SELECT COUNT(*) FROM EMAILS")).toInt(), 0);
        QCOMPARE(Db::scalar(db.name(), QStringLiteral("SELECT COUNT(*) FROM ATTACHMENTS")).toInt(), 0);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("receiving-*")}, QDir::Files), QStringList());

        // With the room back, the next run stores the whole message and its 1 MiB file.
        disk.unfill();
        QVERIFY(receiver.run());
        QCOMPARE(Db::scalar(db.name(), QStringLiteral("SELECT COUNT(*) FROM EMAILS WHERE SUBJECT = 'big'")).toInt(), 1);
        QCOMPARE(Db::scalar(db.name(), QStringLiteral("SELECT OCTET_LENGTH(FILECONTENT) FROM ATTACHMENTS")).toInt(),
                 1024 * 1024);
    }

    void silentServerThenNextAccount() {
        FakePop3Server silent, normal;
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>();
        // This server accepts but never answers.
        options.silent = true;
        QVERIFY(silent.start(options));
        QVERIFY(normal.start(m_ca->peerOptions<FakePop3Server>()));
        normal.setMessages({{message("from the second"), "x1"}});
        // One time-out for both accounts: short for the silent one, long enough for the other to answer.
        TMyThread2::setReadTimeout(3000);
        addAccount(QStringLiteral("Silent"), silent.port(), false);
        addAccount(QStringLiteral("Normal"), normal.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // The default is put back once the run has ended.
        TMyThread2::setReadTimeout(MailSocket::DefaultTimeoutMs);
        // The silent account's time-out did not stop the second account.
        QCOMPARE(subjects(), QStringList{"from the second"});
        // The failure of the first account stays in view after the second one's run.
        QCOMPARE(m_recorder->statuses.last(),
                 QStringLiteral("Checking the \"Silent\": The mail server \"localhost\" did not answer within 3 "
                                "seconds."));
    }

    void listingLines() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("uid"), "x"}, {message("plain"), "y"}, {message("bad"), "z"}});
        // A crafted UIDL reply: two good lines, then a number that is not one, an id holding a
        // blank, a 71-character id and one of control bytes.
        server.addRule({"UIDL", Rule::Reply,
                        "+OK\r\n1 UID123-AB\r\n2 abcdef\r\nthree zzz\r\n3 has blank\r\n3 " + QByteArray(71, 'q') +
                            "\r\n3 \x01\x02\r\n.\r\n"});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // Only messages 1 and 2 are stored; none of the lines offered for 3 is accepted.
        QCOMPARE(subjects(), (QStringList{"uid", "plain"}));
        // A line whose id holds "UID" is stored as the id alone, while the plain one keeps its
        // message number: "2 abcdef".
        QCOMPARE(rows(QStringLiteral("SELECT UIDL FROM EMAILS ORDER BY MSGAA")).at(0).value("UIDL").toString(),
                 QStringLiteral("UID123-AB"));
        QCOMPARE(rows(QStringLiteral("SELECT UIDL FROM EMAILS ORDER BY MSGAA")).at(1).value("UIDL").toString(),
                 QStringLiteral("2 abcdef"));
        // The key list keeps the accepted lines only, as received.
        QCOMPARE(fileBytes(Paths::userFile(QStringLiteral("uidl_list.txt"))),
                 QByteArray("1 UID123-AB\r\n2 abcdef\r\n"));
        // Message 3 is never fetched.
        QVERIFY(!fakeCommands(server).contains(QStringLiteral("RETR 3")));
    }

    // A stop asked for during a connection: the message at hand is finished, no further one is fetched, and
    // the next run starts with the request cleared.
    void stopDuringConnection() {
        FakePop3Server first, second;
        QVERIFY(first.start(m_ca->peerOptions<FakePop3Server>()));
        QVERIFY(second.start(m_ca->peerOptions<FakePop3Server>()));
        first.setMessages({{message("a"), "1a"}, {message("b"), "2b"}, {message("c"), "3c"}});
        second.setMessages({{message("other"), "o1"}});
        addAccount(QStringLiteral("First"), first.port(), false);
        addAccount(QStringLiteral("Second"), second.port(), false);
        Receiver receiver;
        TMyThread2 *thread = receiver.thread();
        // The Notify rule runs its callback when RETR 1 arrives, so the stop is asked for in the
        // middle of the session.
        first.addRule({"RETR 1", Rule::Notify, {}, 0, 1, [thread] { thread->requestStop(); }});
        QVERIFY(receiver.run());
        // a is finished, b and c are not fetched, and the second account is never connected.
        QCOMPARE(subjects(), QStringList{"a"});
        QCOMPARE(second.connectionCount(), 0);
        // The session still ends with QUIT.
        QVERIFY(fakeCommands(first).contains(QStringLiteral("QUIT")));
        // The stop request is cleared by the time run returns.
        QVERIFY(!receiver.thread()->stopRequested());
        QVERIFY(receiver.run());
        // The next run fetches the rest of First, then Second.
        QCOMPARE(subjects(), (QStringList{"a", "b", "c", "other"}));
    }

    // The check commands' entry: a thread is made once; a request while its run is under way starts none.
    void requestDuringRunStartsNone() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("a"), "1a"}, {message("b"), "2b"}});
        addAccount(QStringLiteral("Work"), server.port(), false);
        // Cleared once the thread frees itself, as the end of the test checks.
        QPointer<QThread> reference;
        QObject context;
        QList<TMyThread2::Start> during;
        // Each stored message asks for a start while the run is under way; the results are
        // collected.
        m_recorder->onStored = [&] { during << TMyThread2::startOrResume(reference, 0, &context); };
        // The first request creates the thread, which starts its run.
        QCOMPARE(TMyThread2::startOrResume(reference, 0, &context), TMyThread2::Start::Created);
        auto *thread = qobject_cast<TMyThread2 *>(reference);
        QVERIFY(thread);
        // Suspended with no run under way: the run has ended and the thread waits for the next
        // request.
        QTRY_VERIFY_WITH_TIMEOUT(thread->isSuspended() && !thread->runUnderWay(), 60000);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!during.isEmpty());
        // The requests during the run neither created nor resumed anything, and the server saw one
        // connection.
        QVERIFY(!during.contains(TMyThread2::Start::Created) && !during.contains(TMyThread2::Start::Resumed));
        QCOMPARE(server.connectionCount(), 1);
        m_recorder->onStored = nullptr;
        // Once suspended, a request resumes the same thread, which connects again.
        QCOMPARE(TMyThread2::startOrResume(reference, 0, &context), TMyThread2::Start::Resumed);
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(thread->isSuspended() && !thread->runUnderWay(), 60000);
        // Terminate ends the thread; it frees itself and the QPointer turns null.
        thread->Terminate();
        QTRY_VERIFY_WITH_TIMEOUT(reference == nullptr, 10000); // it freed itself and the reference is cleared
    }

    void oneAccountRun() {
        FakePop3Server first, second;
        QVERIFY(first.start(m_ca->peerOptions<FakePop3Server>()));
        QVERIFY(second.start(m_ca->peerOptions<FakePop3Server>()));
        first.setMessages({{message("first"), "f"}});
        second.setMessages({{message("second"), "s"}});
        addAccount(QStringLiteral("First"), first.port(), false);
        const qint64 aa = addAccount(QStringLiteral("Second"), second.port(), false);
        // A receiver limited to the second account.
        Receiver receiver(aa);
        QVERIFY(receiver.run());
        QCOMPARE(subjects(), QStringList{"second"});
        QCOMPARE(first.connectionCount(), 0);
        // A resume without a new request repeats the last one.
        second.setMessages({{message("second"), "s"}, {message("again"), "s2"}});
        QVERIFY(receiver.run());
        QCOMPARE(first.connectionCount(), 0);
        QCOMPARE(subjects(), (QStringList{"second", "again"}));
    }

    void spamRule_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no-date") << message("no date", "x", "") << "Spam";
        QTest::newRow("from-own-address") << QByteArray("From: Me <me@example.org>\r\nSubject: note to self\r\nDate: "
                                                        "Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nx\r\n")
                                          << "Spam";
        QTest::newRow("empty-subject") << message("") << "Spam";
        // A subject of Re: or Fw: alone, in any case, goes to Spam like an empty one; with words
        // after it the message stays in the Inbox.
        QTest::newRow("re-alone") << message("Re:") << "Spam";
        QTest::newRow("fw-alone-lower") << message("fw:") << "Spam";
        QTest::newRow("re-with-words") << message("Re: lunch") << "Inbox";
        QTest::newRow("plain") << message("lunch") << "Inbox";
    }
    void spamRule() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, folder);
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{raw, "k"}});
        addAccount(QStringLiteral("Work"), server.port(), false);
        Receiver receiver;
        QVERIFY(receiver.run());
        // The one stored row lands in the folder the row expects.
        QCOMPARE(rows(QStringLiteral("SELECT FOLDER FROM EMAILS")).at(0).value("FOLDER").toString(), folder);
    }

    // A language switch while a message is being stored: the row lands under the Inbox's new name. The
    // store is held inside its insert (a row the test keeps locked) after it has taken the folder's name; the
    // rename must wait for it, or the row would stay under a name no folder carries.
    void languageSwitchDuringStore() {
        // TEST_GATE has one row that every EMAILS insert updates, so an insert waits while another
        // transaction holds that row.
        Db::exec(conn(), QStringLiteral("CREATE TABLE TEST_GATE (ID INTEGER)"));
        Db::exec(conn(), QStringLiteral("INSERT INTO TEST_GATE (ID) VALUES (1)"));
        Db::exec(conn(), QStringLiteral("CREATE TRIGGER GATE_IN_TEST FOR EMAILS BEFORE INSERT AS BEGIN "
                                        "UPDATE TEST_GATE SET ID = ID + 1; END"));
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{message("during the switch"), "k"}});
        addAccount(QStringLiteral("Work"), server.port(), false);

        DbConnection gate = m_db->openAnother();
        // The gate connection's transaction updates the row and keeps it locked until the rollback
        // below.
        auto held = std::make_unique<Transaction>(gate.name());
        Db::exec(gate.name(), QStringLiteral("UPDATE TEST_GATE SET ID = 0"));
        Receiver receiver;
        // Started directly rather than through run(), so the test goes on while the receive waits
        // at the gate.
        receiver.thread()->start();
        // The store has read the English names once its insert waits for the gate.
        QTRY_VERIFY_WITH_TIMEOUT(
            Db::scalar(conn(), QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                              "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                              "MON$SQL_TEXT STARTING WITH 'INSERT INTO EMAILS '"))
                    .toInt() == 1,
            60000);

        std::atomic<bool> renamed{false};
        FolderRename::Names greek;
        // The switch runs on its own thread with its own connection, so its rename can wait on the
        // database while this thread opens the gate.
        std::thread switcher([&] {
            const bool loaded = L10n::loadLanguage(QStringLiteral("el"));
            greek = FolderRename::currentNames();
            DbConnection own = m_db->openAnother();
            if (loaded)
                (void)FolderRename::renameFixedFolders(own.name(), greek);
            renamed = true;
        });
        // A second for the rename to reach the database and wait behind the store before the gate
        // opens.
        QTest::qWait(1000);
        // Rolling back frees the gate row, the insert completes, and the rename goes through after
        // it.
        held->rollback();
        switcher.join();
        QVERIFY(renamed);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.thread()->isSuspended() && !receiver.thread()->runUnderWay(), 60000);
        // greek[1] is the Inbox's name after the switch; it must differ from the English one for
        // the check below to mean anything.
        QVERIFY(greek[1] != QStringLiteral("Inbox"));
        QCOMPARE(rows(QStringLiteral("SELECT FOLDER FROM EMAILS")).at(0).value("FOLDER").toString(), greek[1]);
        // No row is left under the English name.
        QCOMPARE(count(QStringLiteral("FOLDER = 'Inbox'")), 0);
    }
};

// Runs the tests under a QCoreApplication, whose event queue carries the hooks' posted calls.
QTEST_GUILESS_MAIN(tst_CheckMail)
#include "tst_checkmail.moc"
