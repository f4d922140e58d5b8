// Deleting messages on their servers and emptying the Trash, on a real Firebird file: the work list's lines, the
// server-deletion thread against a Dovecot of the test's own with two users and against the scripted server for
// refusals, cuts and look-alike keys, and the Trash thread's wipe and queue.
#include "dovecotpeer.h"
#include "dovecotsession.h"
#include "fakepop3server.h"
#include "testca.h"
#include "testdb.h"
#include "testshard.h"

#include "app/localization.h"
#include "data/database.h"
#include "mail/accountstore.h"
#include "mail/delemails.h"
#include "mail/mailtables.h"
#include "mail/pop3client.h"
#include "mail/prepare_empty_trash.h"
#include "mail/uidlkeys.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

using Rule = FakePop3Server::Rule;
using Delemails::LineKind;
using Rows = QList<std::pair<qint64, QString>>; // (account, key)
Q_DECLARE_METATYPE(FakePop3Server::Rule)

namespace {

QByteArray message(int i) {
    return "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: message " + QByteArray::number(i) +
           "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <m" + QByteArray::number(i) +
           "@example.org>\r\n\r\nbody\r\n";
}

// A work list of the test's own, as the main window holds one.
struct List {
    QMutex lock;
    QStringList lines;
    Delemails::WorkList work() {
        return {&lock, [this]() -> QStringList & { return lines; }};
    }
};

struct Recorder {
    QObject guard;
    QStringList statuses;
    int refreshes = 0;
    std::function<void(const QString &)> onStatus;
    DeletionHooks hooks() {
        DeletionHooks h;
        h.context = &guard;
        h.setStatus = [this](const QString &text) {
            statuses << text;
            if (onStatus)
                onStatus(text);
        };
        h.refreshUnreadCounts = [this] { ++refreshes; };
        return h;
    }
};

// Runs one thread to its end, serving the queued hooks meanwhile.
bool runToEnd(QThread &thread) {
    thread.start();
    const QDeadlineTimer deadline(60000);
    while (!thread.isFinished()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

Rule rule(const QByteArray &command, Rule::Action action, const QByteArray &reply = {}, int bytes = 0) {
    Rule r;
    r.command = command;
    r.action = action;
    r.reply = reply;
    r.bytes = bytes;
    return r;
}

QString header(qint64 account) {
    return QStringLiteral("ACCOUNT_NUMBER:") + QString::number(account);
}

} // namespace

class tst_Delemails : public QObject {
    Q_OBJECT

    DovecotPeer m_dovecot;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Recorder> m_recorder;

    QString conn() const { return m_db->connectionName(); }

    qint64 addAccount(quint16 port, bool ssl, const QString &user, const QString &password, bool trashDelete = true) {
        const qint64 aa = AccountStore::create(conn(), user);
        MailAccount a = *AccountStore::read(conn(), aa);
        a.pop3Server = QStringLiteral("localhost");
        a.pop3Port = QString::number(port);
        a.pop3User = user;
        a.pop3Password = password;
        a.pop3Ssl = ssl;
        a.delAfterTrashDel = trashDelete;
        AccountStore::save(conn(), a);
        return aa;
    }
    qint64 dovecotAccount(const QString &user, const QString &password) {
        return addAccount(m_dovecot.pop3sPort(), true, user, password);
    }
    qint64 fakeAccount(const FakePop3Server &server) { return addAccount(server.port(), false, "alice", "secret"); }

    // A message row of an account: blanked in the Trash (what "Empty Trash" leaves), or still holding its message.
    qint64 addRow(qint64 account, const QString &key, bool blanked = true, const QString &folder = "Trash",
                  const QVariant &deleted = 0) {
        return Db::insertReturning(
                   conn(),
                   "INSERT INTO EMAILS (ACC_AA, UIDL, MSGID, SUBJECT, FOLDER, DELETED_FROM_SRVR, ISREAD) "
                   "VALUES (:A, :U, :M, :S, :F, :D, :R) RETURNING MSGAA",
                   {{"A", account},
                    {"U", key},
                    {"M", blanked ? QVariant() : QVariant("<" + key + "@x>")},
                    {"S", blanked ? QVariant() : QVariant("subject")},
                    {"F", folder},
                    {"D", deleted},
                    {"R", blanked ? QVariant() : QVariant("0")}})
            .toLongLong();
    }
    // What is left of the rows: key -> DELETED_FROM_SRVR, per account.
    QMap<QString, int> rowsOf(qint64 account) const {
        QMap<QString, int> out;
        for (const QVariantMap &row :
             queryRows(conn(), "SELECT UIDL, DELETED_FROM_SRVR FROM EMAILS WHERE ACC_AA = :A", {{"A", account}}))
            out.insert(row.value("UIDL").toString(), row.value("DELETED_FROM_SRVR").toInt());
        return out;
    }
    QStringList dovecotKeys(const QString &user, const QString &password) {
        return DovecotSession::keysOf(DovecotSession::listing(m_dovecot, user, password));
    }
    FakePop3Server::Options fakeOptions() const { return {}; }
    static QStringList deles(const FakePop3Server &server) {
        QStringList out;
        for (const QByteArray &c : server.commands())
            if (c.startsWith("DELE") || c == "QUIT" || c == "UIDL")
                out << QString::fromLatin1(c);
        return out;
    }
    // Runs the deletion thread over the lines.
    std::unique_ptr<TMyThread4> deleteLines(List &list, const QStringList &lines) {
        list.lines = lines;
        auto thread = std::make_unique<TMyThread4>(list.work());
        if (!runToEnd(*thread))
            return nullptr;
        return thread;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.error()));
        TMyThread4::setLoginWaitMs(0);
    }

    void init() {
        m_db = std::make_unique<TestDb>();
        m_db->dirs().createFolders();
        m_recorder = std::make_unique<Recorder>();
        TMyThread4::setHooks(m_recorder->hooks());
        TestCa::trust(m_dovecot.caFile());
        L10n::resetToEnglish();
    }

    void cleanup() {
        TMyThread4::setHooks({});
        TMyThread4::setLoginWaitMs(0);
        QCoreApplication::sendPostedEvents();
        m_db.reset();
        TestCa::trust(m_dovecot.caFile());
        (void)DovecotSession::empty(m_dovecot, m_dovecot.user(), m_dovecot.password());
        (void)DovecotSession::empty(m_dovecot, m_dovecot.secondUser(), m_dovecot.secondPassword());
    }

    // --- the work list's lines ---

    void lineKinds_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("account");
        QTest::newRow("header") << "ACCOUNT_NUMBER:3" << int(LineKind::Header) << qint64(3);
        QTest::newRow("long-account") << "ACCOUNT_NUMBER:123456789012" << int(LineKind::Header) << qint64(123456789012);
        QTest::newRow("no-digits") << "ACCOUNT_NUMBER:" << int(LineKind::BadHeader) << qint64(0);
        QTest::newRow("digits-then-text") << "ACCOUNT_NUMBER:3 x" << int(LineKind::BadHeader) << qint64(0);
        QTest::newRow("blank-before-digits") << "ACCOUNT_NUMBER: 3" << int(LineKind::BadHeader) << qint64(0);
        QTest::newRow("second-colon") << "ACCOUNT_NUMBER:3:4" << int(LineKind::BadHeader) << qint64(0);
        QTest::newRow("bare-word") << "ACCOUNT_NUMBER" << int(LineKind::BadHeader) << qint64(0);
        QTest::newRow("lower-case-is-a-key") << "account_number:3" << int(LineKind::Key) << qint64(0);
        QTest::newRow("longer-word-is-a-key") << "ACCOUNT_NUMBERS:3" << int(LineKind::Key) << qint64(0);
        QTest::newRow("key-of-a-numbered-line") << "1 000000010000abcd" << int(LineKind::Key) << qint64(0);
        QTest::newRow("key-with-uid") << "UID123-AB" << int(LineKind::Key) << qint64(0);
        QTest::newRow("empty") << "" << int(LineKind::Empty) << qint64(0);
    }
    void lineKinds() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(qint64, account);
        qint64 got = 0;
        QCOMPARE(int(Delemails::kindOf(line, &got)), kind);
        QCOMPARE(got, account);
    }

    void groupLinesPutAHeaderAtEachAccount_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << Rows{} << QStringList{};
        QTest::newRow("one-account") << Rows{{12, "a"}, {12, "b"}} << QStringList{"ACCOUNT_NUMBER:12", "a", "b"};
        QTest::newRow("three-accounts")
            << Rows{{3, "k1"}, {3, "k2"}, {5, "k3"}, {7, "k4"}, {7, "k5"}}
            << QStringList{"ACCOUNT_NUMBER:3", "k1", "k2", "ACCOUNT_NUMBER:5", "k3", "ACCOUNT_NUMBER:7", "k4", "k5"};
        // The rows' order is kept: an account that comes back starts a group of its own.
        QTest::newRow("account-again") << Rows{{3, "a"}, {5, "b"}, {3, "c"}}
                                       << QStringList{"ACCOUNT_NUMBER:3", "a", "ACCOUNT_NUMBER:5", "b",
                                                      "ACCOUNT_NUMBER:3", "c"};
    }
    void groupLinesPutAHeaderAtEachAccount() {
        QFETCH(Rows, rows);
        QFETCH(QStringList, lines);
        QCOMPARE(Delemails::groupLines(rows), lines);
    }

    void listingFindsKeysExactlyOrByUniqueId() {
        const UidlKeys::Listing listing({"1 aaa", "2 UID-x", "3 BbB", "not a listing line", "4 b UIDy"});
        QCOMPARE(listing.numberOf("1 aaa"), 1);
        QCOMPARE(listing.numberOf("7 aaa"), 1); // stored when it was the seventh message
        QCOMPARE(listing.numberOf("UID-x"), 2);
        QCOMPARE(listing.numberOf("3 bbb"), 0); // unique ids differ in case: another message
        QCOMPARE(listing.numberOf("3 BbB"), 3);
        QCOMPARE(listing.numberOf("UIDy"), 0); // a key made of the line "4 b UIDy" would be "UIDy": not here
        QCOMPARE(listing.numberOf(""), 0);
        QCOMPARE(listing.numberOf("5 zzz"), 0);
    }

    // --- a real server with two users ---

    // Account A with k1 and k2, then account B with k3: a login to each, each group's rows removed before the
    // next group begins, and the servers keep only what was not listed.
    void twoAccountsTwoLogins() {
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_dovecot.deliver(message(i)));
        for (int i = 3; i < 5; ++i)
            QVERIFY(m_dovecot.deliver(message(i), m_dovecot.secondUser()));
        const QStringList alice = dovecotKeys(m_dovecot.user(), m_dovecot.password());
        const QStringList bob = dovecotKeys(m_dovecot.secondUser(), m_dovecot.secondPassword());
        QCOMPARE(alice.size(), 3);
        QCOMPARE(bob.size(), 2);
        const qint64 a = dovecotAccount(m_dovecot.user(), m_dovecot.password());
        const qint64 b = dovecotAccount(m_dovecot.secondUser(), m_dovecot.secondPassword());
        for (const QString &k : alice)
            addRow(a, k);
        for (const QString &k : bob)
            addRow(b, k);

        // The second login's status comes while the thread waits after it: the first group is done by then. The
        // wait is long enough for a busy machine's main thread to take the status before the second group goes.
        TMyThread4::setLoginWaitMs(2000);
        QMap<QString, int> firstGroupAtSecondLogin;
        QMap<QString, int> secondGroupAtSecondLogin;
        m_recorder->onStatus = [&](const QString &text) {
            if (text.endsWith(m_dovecot.secondUser())) {
                firstGroupAtSecondLogin = rowsOf(a);
                secondGroupAtSecondLogin = rowsOf(b);
            }
        };
        List list;
        const auto thread = deleteLines(list, {header(a), alice[0], alice[1], header(b), bob[0]});
        QVERIFY(thread);
        QCOMPARE(thread->logins(), 2);
        QCOMPARE(firstGroupAtSecondLogin, (QMap<QString, int>{{alice[2], 0}}));
        QCOMPARE(secondGroupAtSecondLogin.size(), 2);
        QCOMPARE(rowsOf(a), (QMap<QString, int>{{alice[2], 0}}));
        QCOMPARE(rowsOf(b), (QMap<QString, int>{{bob[1], 0}}));
        QCOMPARE(m_dovecot.messageCount(), 1);
        QCOMPARE(m_dovecot.messageCount(m_dovecot.secondUser()), 1);
        QCOMPARE(UidlKeys::uniqueIdOfKey(dovecotKeys(m_dovecot.user(), m_dovecot.password()).value(0)),
                 UidlKeys::uniqueIdOfKey(alice[2]));
        QCOMPARE(m_recorder->statuses,
                 (QStringList{"Logged in with username: alice", "Logged in with username: bob", "Logged out"}));
        QCOMPARE(m_recorder->refreshes, 1);
        QVERIFY(list.lines.isEmpty());
    }

    // Two producers' groups of one account follow each other: one group, one login.
    void twoGroupsOfOneAccountOneLogin() {
        for (int i = 0; i < 2; ++i)
            QVERIFY(m_dovecot.deliver(message(i)));
        const QStringList keys = dovecotKeys(m_dovecot.user(), m_dovecot.password());
        const qint64 a = dovecotAccount(m_dovecot.user(), m_dovecot.password());
        for (const QString &k : keys)
            addRow(a, k);
        List list;
        const auto thread = deleteLines(list, {header(a), keys[0], header(a), keys[1]});
        QVERIFY(thread);
        QCOMPARE(thread->logins(), 1);
        QCOMPARE(thread->confirmed(), 2);
        QVERIFY(rowsOf(a).isEmpty());
        QCOMPARE(m_dovecot.messageCount(), 0);
    }

    // Another client removed an earlier message: the listed message has another number now, and is still the
    // one deleted.
    void messageWhoseNumberShiftedIsDeleted() {
        const int first = m_dovecot.delivered();
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_dovecot.deliver(message(i)));
        const QStringList keys = dovecotKeys(m_dovecot.user(), m_dovecot.password()); // "1 ...", "2 ...", "3 ..."
        QVERIFY(m_dovecot.remove(first));
        const qint64 a = dovecotAccount(m_dovecot.user(), m_dovecot.password());
        addRow(a, keys[1]);
        addRow(a, keys[2]);
        List list;
        QVERIFY(deleteLines(list, {header(a), keys[1]}));
        QCOMPARE(rowsOf(a), (QMap<QString, int>{{keys[2], 0}}));
        const QStringList left = dovecotKeys(m_dovecot.user(), m_dovecot.password());
        QCOMPARE(left.size(), 1);
        QCOMPARE(UidlKeys::uniqueIdOfKey(left[0]), UidlKeys::uniqueIdOfKey(keys[2]));
    }

    // The wrong password: nothing is deleted, the group's keys leave the list, the next group goes on.
    void failedLoginDropsItsGroup() {
        QVERIFY(m_dovecot.deliver(message(0)));
        QVERIFY(m_dovecot.deliver(message(1), m_dovecot.secondUser()));
        const QStringList alice = dovecotKeys(m_dovecot.user(), m_dovecot.password());
        const QStringList bob = dovecotKeys(m_dovecot.secondUser(), m_dovecot.secondPassword());
        const qint64 a = dovecotAccount(m_dovecot.user(), "wrong");
        const qint64 b = dovecotAccount(m_dovecot.secondUser(), m_dovecot.secondPassword());
        addRow(a, alice[0]);
        addRow(b, bob[0]);
        List list;
        const auto thread = deleteLines(list, {header(a), alice[0], header(b), bob[0]});
        QVERIFY(thread);
        QCOMPARE(thread->logins(), 1);
        QCOMPARE(rowsOf(a), (QMap<QString, int>{{alice[0], 0}}));
        QVERIFY(rowsOf(b).isEmpty());
        QCOMPARE(m_dovecot.messageCount(), 1);
        QCOMPARE(m_dovecot.messageCount(m_dovecot.secondUser()), 0);
        QVERIFY(list.lines.isEmpty());
    }

    // A certificate signed by a CA nobody trusts: no password is sent, nothing deleted.
    void untrustedCertificateDeletesNothing() {
        QVERIFY(m_dovecot.deliver(message(0)));
        const QStringList keys = dovecotKeys(m_dovecot.user(), m_dovecot.password());
        const qint64 a = dovecotAccount(m_dovecot.user(), m_dovecot.password());
        addRow(a, keys[0]);
        TestCa::trust(m_dovecot.otherCaFile());
        List list;
        const auto thread = deleteLines(list, {header(a), keys[0]});
        QVERIFY(thread);
        QCOMPARE(thread->logins(), 0);
        QCOMPARE(rowsOf(a).size(), 1);
        QCOMPARE(m_dovecot.messageCount(), 1);
    }

    // --- the scripted server ---

    // The server's word decides: a refused DELE keeps that row, a lost QUIT keeps them all (the server deletes
    // only at QUIT), a refused or cut UIDL deletes nothing of the group. Every logged-in group ends with QUIT.
    // (The scripted server still carries out a command whose answer a rule replaces: its mailbox tells what the
    // client sent, the rows what the client was told.)
    void serverRefusals_data() {
        QTest::addColumn<bool>("pipelining");
        QTest::addColumn<QList<Rule>>("rules");
        QTest::addColumn<QStringList>("dialogue");
        QTest::addColumn<QStringList>("rowsLeft");
        QTest::addColumn<int>("messagesLeft");
        QTest::newRow("all-accepted") << false << QList<Rule>{} << QStringList{"UIDL", "DELE 1", "DELE 2", "QUIT"}
                                      << QStringList{"3 c"} << 1;
        QTest::newRow("dele-refused") << false << QList<Rule>{rule("DELE 1", Rule::Reply, "-ERR locked\r\n")}
                                      << QStringList{"UIDL", "DELE 1", "DELE 2", "QUIT"} << QStringList{"1 a", "3 c"}
                                      << 1;
        QTest::newRow("quit-refused") << false << QList<Rule>{rule("QUIT", Rule::Reply, "-ERR not now\r\n")}
                                      << QStringList{"UIDL", "DELE 1", "DELE 2", "QUIT"}
                                      << QStringList{"1 a", "2 b", "3 c"} << 1;
        QTest::newRow("quit-lost") << false << QList<Rule>{rule("QUIT", Rule::Close)}
                                   << QStringList{"UIDL", "DELE 1", "DELE 2", "QUIT"}
                                   << QStringList{"1 a", "2 b", "3 c"} << 1;
        QTest::newRow("cut-after-first-dele")
            << false << QList<Rule>{rule("DELE 2", Rule::Close)} << QStringList{"UIDL", "DELE 1", "DELE 2"}
            << QStringList{"1 a", "2 b", "3 c"} << 3;
        // Where the server offers it, the DELEs go out without waiting for each answer; each still counts alone.
        QTest::newRow("dele-refused-pipelined")
            << true << QList<Rule>{rule("DELE 1", Rule::Reply, "-ERR locked\r\n")}
            << QStringList{"UIDL", "DELE 1", "DELE 2", "QUIT"} << QStringList{"1 a", "3 c"} << 1;
        QTest::newRow("cut-after-first-dele-pipelined")
            << true << QList<Rule>{rule("DELE 2", Rule::Close)} << QStringList{"UIDL", "DELE 1", "DELE 2"}
            << QStringList{"1 a", "2 b", "3 c"} << 3;
        QTest::newRow("uidl-refused") << false << QList<Rule>{rule("UIDL", Rule::Reply, "-ERR no ids\r\n")}
                                      << QStringList{"UIDL", "QUIT"} << QStringList{"1 a", "2 b", "3 c"} << 3;
        QTest::newRow("uidl-cut") << false << QList<Rule>{rule("UIDL", Rule::CloseAfter, {}, 12)} << QStringList{"UIDL"}
                                  << QStringList{"1 a", "2 b", "3 c"} << 3;
    }
    void serverRefusals() {
        QFETCH(bool, pipelining);
        QFETCH(QList<Rule>, rules);
        QFETCH(QStringList, dialogue);
        QFETCH(QStringList, rowsLeft);
        QFETCH(int, messagesLeft);
        FakePop3Server server;
        FakePop3Server::Options options = fakeOptions();
        options.pipelining = pipelining;
        QVERIFY(server.start(options));
        server.setMessages({{message(1), "a"}, {message(2), "b"}, {message(3), "c"}});
        for (const Rule &r : rules)
            server.addRule(r);
        const qint64 a = fakeAccount(server);
        for (const char *k : {"1 a", "2 b", "3 c"})
            addRow(a, k);
        List list;
        QVERIFY(deleteLines(list, {header(a), "1 a", "2 b"}));
        QCOMPARE(deles(server), dialogue);
        QCOMPARE(rowsOf(a).keys(), rowsLeft);
        QCOMPARE(server.messages().size(), messagesLeft);
    }

    // Keys are told apart exactly and within their account: a message whose id differs in case is another
    // message, and another account's row with the same key stays. A row that still holds its message (an
    // expired one deleted on its server) stays in its folder, flagged; a key whose row is gone is not deleted.
    void keysActOnTheirOwnRowsOnly() {
        FakePop3Server server;
        QVERIFY(server.start(fakeOptions()));
        server.setMessages({{message(1), "Abc"}, {message(2), "kept"}, {message(3), "gone"}, {message(4), "x"}});
        const qint64 a = fakeAccount(server);
        const qint64 other = fakeAccount(server);
        addRow(a, "1 abc");                  // lower case: not the server's "Abc"
        addRow(a, "2 kept", false, "Inbox"); // still shown: stays, flagged
        addRow(other, "4 x");                // another account's row with the key queued below
        List list;
        const auto thread = deleteLines(list, {header(a), "1 abc", "2 kept", "3 gone", "4 x"});
        QVERIFY(thread);
        QCOMPARE(deles(server), (QStringList{"UIDL", "DELE 2", "QUIT"}));
        QCOMPARE(rowsOf(a), (QMap<QString, int>{{"1 abc", 0}, {"2 kept", 1}}));
        QCOMPARE(rowsOf(other), (QMap<QString, int>{{"4 x", 0}}));
        const QVariant folder =
            Db::scalar(conn(), "SELECT FOLDER FROM EMAILS WHERE UIDL = '2 kept' AND MSGID IS NOT NULL");
        QCOMPARE(folder.toString(), QStringLiteral("Inbox"));
        QCOMPARE(server.messages().size(), 3);
    }

    // Malformed lines are skipped; the keys after a malformed header belong to nobody and stay on the server.
    void malformedLinesAreSkipped() {
        FakePop3Server server;
        QVERIFY(server.start(fakeOptions()));
        server.setMessages({{message(1), "a"}, {message(2), "b"}, {message(3), "c"}});
        const qint64 a = fakeAccount(server);
        for (const char *k : {"1 a", "2 b", "3 c"})
            addRow(a, k);
        List list;
        const auto thread =
            deleteLines(list, {"1 a", header(a), "", "2 b", "ACCOUNT_NUMBER:" + QString::number(a) + "x", "3 c",
                               "ACCOUNT_NUMBER:99999", "1 a"});
        QVERIFY(thread);
        QCOMPARE(deles(server), (QStringList{"UIDL", "DELE 2", "QUIT"}));
        QCOMPARE(rowsOf(a).keys(), (QStringList{"1 a", "3 c"}));
        QCOMPARE(server.connectionCount(), 1);
    }

    // A group with nothing to delete on its server still logs out.
    void nothingFoundStillQuits() {
        FakePop3Server server;
        QVERIFY(server.start(fakeOptions()));
        server.setMessages({{message(1), "a"}});
        const qint64 a = fakeAccount(server);
        addRow(a, "9 zzz");
        List list;
        QVERIFY(deleteLines(list, {header(a), "9 zzz"}));
        QCOMPARE(deles(server), (QStringList{"UIDL", "QUIT"}));
        QCOMPARE(rowsOf(a).size(), 1);
    }

    // Lines appended while the thread works are taken in the same run, also those that come while it finishes
    // a group after finding the list empty.
    void linesAppendedDuringTheRunAreTaken() {
        FakePop3Server server;
        QVERIFY(server.start(fakeOptions()));
        server.setMessages({{message(1), "a"}, {message(2), "b"}});
        const qint64 a = fakeAccount(server);
        addRow(a, "1 a");
        addRow(a, "2 b");
        List list;
        // The thread has taken every line and sends QUIT: a producer appends meanwhile.
        Rule appendWhileQuitting = rule("QUIT", Rule::Notify);
        appendWhileQuitting.occurrence = 1;
        appendWhileQuitting.notify = [&] { list.work().append({header(a), "2 b"}); };
        server.addRule(appendWhileQuitting);
        const auto thread = deleteLines(list, {header(a), "1 a"});
        QVERIFY(thread);
        QCOMPARE(thread->logins(), 2);
        QVERIFY(rowsOf(a).isEmpty());
        QVERIFY(list.lines.isEmpty());
    }

    // An exit under way refuses synchronized calls and cuts sleeps short: the deletions still run to their end,
    // with the wait after the login kept. Terminate() alone stops them.
    void exitUnderWayDoesNotStopTheDeletions() {
        FakePop3Server server;
        QVERIFY(server.start(fakeOptions()));
        server.setMessages({{message(1), "a"}});
        const qint64 a = fakeAccount(server);
        addRow(a, "1 a");
        TMyThread4::setLoginWaitMs(200);
        List list;
        list.lines = {header(a), "1 a"};
        TMyThread4 thread(list.work());
        AppExitState = 2;
        QElapsedTimer clock;
        clock.start();
        const bool ended = runToEnd(thread);
        AppExitState = 0;
        QVERIFY(ended);
        QVERIFY(clock.elapsed() >= 190);
        QVERIFY(rowsOf(a).isEmpty());

        addRow(a, "1 a");
        server.setMessages({{message(1), "a"}});
        TMyThread4::setLoginWaitMs(30000);
        list.lines = {header(a), "1 a"};
        TMyThread4 stopped(list.work());
        stopped.start();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.logins(), 1, 30000);
        clock.restart();
        stopped.Terminate();
        QVERIFY(stopped.wait(15000));
        QVERIFY(clock.elapsed() < 15000); // well before the wait's 30 s
        QCOMPARE(rowsOf(a).size(), 1);
        QCOMPARE(server.messages().size(), 1);
    }

    // --- the Trash thread ---

    // No account asks for deletion on its server: the Trash is blanked (the rows and keys kept, the files gone),
    // other folders untouched, nothing queued.
    void wipeWithNoAccountAsking() {
        const qint64 a = addAccount(110, false, "alice", "secret", false);
        const qint64 inTrash = addRow(a, "1 a", false);
        addRow(a, "2 b", false, "Inbox");
        MailTables::insertAttachment(conn(), inTrash, "f.txt", "data", false);
        List list;
        TMyThread5 thread(true, list.work());
        QVERIFY(runToEnd(thread));
        QCOMPARE(thread.queued(), 0);
        QVERIFY(list.lines.isEmpty());
        QCOMPARE(Db::scalar(conn(), "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Trash' AND MSGID IS NULL AND "
                                    "SUBJECT IS NULL AND ISREAD IS NULL AND UIDL = '1 a'")
                     .toInt(),
                 1);
        QCOMPARE(Db::scalar(conn(), "SELECT COUNT(*) FROM ATTACHMENTS").toInt(), 0);
        QCOMPARE(Db::scalar(conn(), "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Inbox' AND MSGID IS NOT NULL").toInt(),
                 1);
    }

    // With the wipe, every received Trash message of the asking accounts is queued, grouped by account; a written
    // message, one of an account that does not ask and one already gone from its server are not.
    void wipeQueuesTheAskingAccounts() {
        const qint64 a = addAccount(110, false, "alice", "secret");
        const qint64 quiet = addAccount(110, false, "carol", "secret", false);
        const qint64 b = addAccount(110, false, "bob", "secret");
        addRow(b, "1 b1", false);
        addRow(a, "1 a1", false);
        addRow(a, "2 a2");
        addRow(a, "3 a3", true, "Trash", 1);
        addRow(quiet, "1 q1", false);
        Db::exec(conn(), "INSERT INTO EMAILS (SUBJECT, MSGID, FOLDER) VALUES ('written', '<w@x>', 'Trash')");
        addRow(a, "4 a4", false, "Inbox");
        List list;
        TMyThread5 thread(true, list.work());
        QVERIFY(runToEnd(thread));
        QCOMPARE(list.lines, (QStringList{header(a), "1 a1", "2 a2", header(b), "1 b1"}));
        QCOMPARE(Db::scalar(conn(), "SELECT COUNT(*) FROM EMAILS WHERE FOLDER = 'Trash' AND MSGID IS NOT NULL").toInt(),
                 0);
    }

    // At start-up the run only queues: a message merely moved to the Trash stays there, to be read, and only
    // what an earlier deletion left blanked is queued again.
    void startUpRunLeavesMovedMessages() {
        const qint64 a = addAccount(110, false, "alice", "secret");
        addRow(a, "1 moved", false);
        addRow(a, "2 blanked");
        List list;
        TMyThread5 thread(false, list.work());
        QVERIFY(runToEnd(thread));
        QCOMPARE(list.lines, (QStringList{header(a), "2 blanked"}));
        QCOMPARE(Db::scalar(conn(), "SELECT SUBJECT FROM EMAILS WHERE UIDL = '1 moved'").toString(),
                 QStringLiteral("subject"));
    }

    // The queued lines reach the main window's side in one synchronized call, with the status text.
    void queuedLinesAreAnnounced() {
        const qint64 a = addAccount(110, false, "alice", "secret");
        addRow(a, "1 a");
        QObject context;
        QStringList told;
        TMyThread5::setHooks({&context, [&](const QString &status) { told << status; }});
        List list;
        TMyThread5 thread(false, list.work());
        QVERIFY(runToEnd(thread));
        QCOMPARE(told, QStringList{"Processing messages deleting from the server"});

        // Nothing to queue: nothing to announce.
        list.lines.clear();
        Db::exec(conn(), "DELETE FROM EMAILS");
        TMyThread5 nothing(false, list.work());
        QVERIFY(runToEnd(nothing));
        TMyThread5::setHooks({});
        QCOMPARE(told.size(), 1);
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    tst_Delemails test;
    return TestShard::exec(&test, argc, argv);
}
#include "tst_delemails.moc"
