// The POP3 client and its connection against the scripted server and a real Dovecot on loopback.
#include "dovecotpeer.h"
#include "fakepop3server.h"
#include "loopbackserver.h"
#include "testca.h"

#include "mail/pop3client.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Rule = FakePop3Server::Rule;

// Registers the login outcome with Qt's meta-type system, so QFETCH can carry it as a data column
// in refusedPasswordIsOneAttempt.
Q_DECLARE_METATYPE(Pop3Client::Login)

class tst_Pop3Client : public QObject {
    Q_OBJECT

private:
    // The CA files are created under this folder. It lives as long as the test object, so the
    // files stay in place for every test function.
    QTemporaryDir m_dir;
    // Created in initTestCase rather than here, because its files go into a folder inside m_dir.
    std::unique_ptr<TestCa> m_ca;
    // Started once for the whole run. Both dovecot rows share its mailbox, which is why dovecot()
    // delivers only when the mailbox is empty.
    DovecotPeer m_dovecot;

    // Every test logs in as alice on localhost. The tls flag asks for TLS from the first byte. The
    // default password "secret" is what the expected PASS and APOP commands below are built from.
    static Pop3Client::Server account(quint16 port, bool tls = false, const QString &password = "secret") {
        return {QStringLiteral("localhost"), port, tls, QStringLiteral("alice"), password};
    }
    static QList<QByteArray> withoutCapa(QList<QByteArray> commands) {
        commands.removeAll("CAPA");
        return commands;
    }

private slots:
    // A failure here stops the whole run, since every test needs either the CA or the running
    // Dovecot.
    void initTestCase() {
        m_ca = std::make_unique<TestCa>(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(m_ca->ok(), qPrintable(m_ca->error()));
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.error()));
    }
    // Runs before each test and trusts the main CA again. A test that trusted another CA
    // (untrustedCertificate, dovecotOtherCa) therefore leaves no trace on the next one.
    void init() { TestCa::trust(m_ca->caFile()); }

    // Each row gives how the fake server offers TLS, its greeting, whether the client starts TLS
    // at once, the exact commands the server must record, and whether the socket ends up
    // encrypted.
    void login_data() {
        QTest::addColumn<int>("tls");
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<bool>("encrypted");
        // The APOP digest is the MD5 hex of the bracketed timestamp, as it appears in the
        // greeting, followed directly by the password.
        const QByteArray digest =
            QCryptographicHash::hash("<1896.697170952@dbc.mtview.ca.us>secret", QCryptographicHash::Md5).toHex();
        // With TLS from the first byte, the expected list has no CAPA. With STLS, the USER and
        // PASS after STLS travel over the encrypted link.
        QTest::newRow("plain-user-pass") << int(FakePop3Server::Tls::None) << QByteArray("+OK ready") << false
                                         << QList<QByteArray>{"CAPA", "USER alice", "PASS secret"} << false;
        QTest::newRow("stls-when-offered") << int(FakePop3Server::Tls::Stls) << QByteArray("+OK ready") << false
                                           << QList<QByteArray>{"CAPA", "STLS", "USER alice", "PASS secret"} << true;
        QTest::newRow("tls-from-first-byte") << int(FakePop3Server::Tls::Implicit) << QByteArray("+OK ready") << true
                                             << QList<QByteArray>{"USER alice", "PASS secret"} << true;
        // A timestamp in the greeting turns the login into a single APOP command, so the password
        // itself never appears among the commands.
        QTest::newRow("apop-with-timestamp")
            << int(FakePop3Server::Tls::None) << QByteArray("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>")
            << false << QList<QByteArray>{"CAPA", "APOP alice " + digest} << false;
    }
    void login() {
        QFETCH(int, tls);
        QFETCH(QByteArray, greeting);
        QFETCH(bool, implicitTls);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(bool, encrypted);
        FakePop3Server server;
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>(FakePop3Server::Tls(tls));
        options.greeting = greeting;
        QVERIFY(server.start(options));
        Pop3Client client;
        QCOMPARE(client.login(account(server.port(), implicitTls)), Pop3Client::Login::LoggedIn);
        QCOMPARE(client.socket().isEncrypted(), encrypted);
        // The recorded commands must match exactly: no extra command, no retry, and the same
        // order.
        QCOMPARE(server.commands(), commands);
        QVERIFY(client.lastReply().startsWith("+OK"));
    }

    // A refused password is one attempt, told apart from a refusal that names another cause (RFC 3206).
    void refusedPasswordIsOneAttempt_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Pop3Client::Login>("login");
        // A bare -ERR and the [AUTH] code both count as a refused password. [IN-USE] and
        // [SYS/TEMP] name another cause and give plain Refused.
        QTest::newRow("password") << QByteArray("-ERR Password incorrect") << Pop3Client::Login::PasswordRefused;
        QTest::newRow("auth-code") << QByteArray("-ERR [AUTH] Authentication failed.")
                                   << Pop3Client::Login::PasswordRefused;
        QTest::newRow("in-use") << QByteArray("-ERR [IN-USE] Mailbox locked") << Pop3Client::Login::Refused;
        QTest::newRow("server-failure") << QByteArray("-ERR [SYS/TEMP] Try again later") << Pop3Client::Login::Refused;
    }
    void refusedPasswordIsOneAttempt() {
        QFETCH(QByteArray, reply);
        QFETCH(Pop3Client::Login, login);
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        // Replaces the server's answer to PASS with the row's reply. lastReply is then compared
        // with that reply without its CR LF.
        server.addRule({"PASS", Rule::Reply, reply + "\r\n"});
        Pop3Client client;
        QCOMPARE(client.login(account(server.port())), login);
        QCOMPARE(client.lastReply(), reply);
        // Exactly one PASS is recorded: none of these refusals leads the client to try again.
        QCOMPARE(server.commands().count("PASS secret"), 1);
    }

    // A CR LF inside the password would let a second command ride on the PASS line. The login must
    // end as Refused before any PASS is sent, and no DELE may reach the server.
    void lineBreakInPasswordSendsNoPassword() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        Pop3Client client;
        QCOMPARE(client.login(account(server.port(), false, "secret\r\nDELE 1")), Pop3Client::Login::Refused);
        for (const QByteArray &c : server.commands())
            QVERIFY2(!c.startsWith("PASS") && !c.startsWith("DELE"), c.constData());
    }

    // A certificate of a CA we do not trust ends the connection before the user name is sent.
    void untrustedCertificate_data() {
        QTest::addColumn<int>("tls");
        QTest::newRow("tls-from-first-byte") << int(FakePop3Server::Tls::Implicit);
        QTest::newRow("stls") << int(FakePop3Server::Tls::Stls);
    }
    void untrustedCertificate() {
        QFETCH(int, tls);
        // Only the other CA is trusted, so the fake server's certificate, issued by the main CA,
        // fails verification.
        TestCa::trust(m_ca->otherCaFile());
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>(FakePop3Server::Tls(tls))));
        Pop3Client client;
        // With STLS the session begins in the clear and fails at the handshake after STLS. With
        // implicit TLS it fails at once. Both give TlsFailed.
        QCOMPARE(client.login(account(server.port(), tls == int(FakePop3Server::Tls::Implicit))),
                 Pop3Client::Login::TlsFailed);
        QCOMPARE(client.socket().failure(), MailSocket::Failure::Tls);
        QVERIFY(!client.socket().errorString().isEmpty());
        const MailFailure failure = client.socket().failureDetails();
        QCOMPARE(failure.kind, MailFailure::Kind::CertificateNotTrusted);
        QCOMPARE(failure.host, QStringLiteral("localhost"));
        // The details keep the verification errors, so the kind CertificateNotTrusted is backed by
        // at least one concrete error.
        QVERIFY(!failure.certificateErrors.isEmpty());
        for (const QByteArray &c : server.commands())
            QVERIFY2(!c.startsWith("USER") && !c.startsWith("PASS"), c.constData());
    }

    // RETR undoes the dot-stuffing, ends every line with CR LF and hands long lines on whole.
    void retrUnstuffsDots() {
        // A single line of 307200 bytes checks that a long line is handed on whole rather than
        // cut.
        const QByteArray longLine(300 * 1024, 'x');
        // Mixes bare LF and CR LF endings, lines beginning with one or two dots, and a line
        // holding only a dot. All of these must come through the dot-stuffing on the wire
        // unchanged.
        const QByteArray raw = "Subject: dots\n\n.hidden\n..two\n.\nplain\r\n" + longLine + "\nlast\n";
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{raw, "uid-1"}});
        Pop3Client client;
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::LoggedIn);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(client.retr(1, &out), Pop3Client::Result::Ok);
        QByteArray expected = raw;
        // Every CR LF is first folded to LF, then every LF is widened to CR LF. So "plain\r\n"
        // stays as it is instead of becoming "plain\r\r\n".
        expected.replace("\r\n", "\n").replace("\n", "\r\n");
        // Comparing sizes first gives a short failure message before the large byte comparison.
        QCOMPARE(out.data().size(), expected.size());
        QCOMPARE(out.data(), expected);
    }

    void listingsAndCommands() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        // The listing reports the stored byte counts: "a\n" is 2 bytes and "bb\n" is 3, hence "1
        // 2" and "2 3".
        server.setMessages({{"a\n", "UID-1"}, {"bb\n", "zz"}});
        // The UIDL answer is scripted by hand. The double space in "2  zz" must survive, and
        // "..dot" must come back as ".dot": lines are kept as sent apart from unstuffing.
        server.addRule({"UIDL", Rule::Reply, "+OK\r\n1 UID-1\r\n2  zz\r\n..dot\r\n.\r\n"});
        Pop3Client client;
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::LoggedIn);
        QList<QByteArray> lines;
        QCOMPARE(client.list(&lines), Pop3Client::Result::Ok);
        QCOMPARE(lines, (QList<QByteArray>{"1 2", "2 3"}));
        qint64 size = -1;
        QCOMPARE(client.list(2, &size), Pop3Client::Result::Ok);
        QCOMPARE(size, 3);
        // Message 7 does not exist. The answer is Refused, not Broken, and the session goes on to
        // serve UIDL afterwards.
        QCOMPARE(client.list(7, &size), Pop3Client::Result::Refused);
        lines.clear();
        QCOMPARE(client.uidl(&lines), Pop3Client::Result::Ok);
        QCOMPARE(lines, (QList<QByteArray>{"1 UID-1", "2  zz", ".dot"}));
        QCOMPARE(client.dele(1), Pop3Client::Result::Ok);
        // DELE only marks the message. The deletion takes effect at QUIT, after which the server
        // holds one message.
        QVERIFY(client.quit());
        QCOMPARE(server.messages().size(), 1);
    }

    void quitRefusedKeepsMessages() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{"a\n", "u1"}});
        // The server refuses QUIT. quit() then returns false and keeps the refusal text in
        // lastReply.
        server.addRule({"QUIT", Rule::Reply, "-ERR Cannot commit\r\n"});
        Pop3Client client;
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::LoggedIn);
        QCOMPARE(client.dele(1), Pop3Client::Result::Ok);
        QVERIFY(!client.quit());
        QCOMPARE(client.lastReply(), QByteArray("-ERR Cannot commit"));
    }

    void cutInsideMessage() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>()));
        server.setMessages({{"Subject: x\n\n" + QByteArray(5000, 'y') + "\n", "u1"}});
        // The server closes the connection after 2000 bytes of the RETR answer, inside the
        // 5000-byte body. The client meets the end of the stream before the terminating dot.
        server.addRule({"RETR", Rule::CloseAfter, {}, 2000});
        Pop3Client client;
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::LoggedIn);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // A cut-off message must come out as Broken and never pass as a complete Ok.
        QCOMPARE(client.retr(1, &out), Pop3Client::Result::Broken);
        QCOMPARE(client.socket().failure(), MailSocket::Failure::Closed);
        QCOMPARE(client.socket().failureDetails().kind, MailFailure::Kind::ConnectionLost);
    }

    // Nothing listening: the connection's failure is a refused one, on that host and port.
    void nothingListens() {
        const quint16 port = freeLoopbackPort();
        Pop3Client client;
        // Nothing accepts on this port, so the login ends at connect as Unreachable, and the
        // details name the port that was tried.
        QCOMPARE(client.login(account(port)), Pop3Client::Login::Unreachable);
        const MailFailure failure = client.socket().failureDetails();
        QCOMPARE(failure.kind, MailFailure::Kind::ConnectionRefused);
        QCOMPARE(failure.port, port);
    }

    // A server whose queue of connections to take is full drops the client's SYN, and the system sends it again
    // a second later (a busy server, a slow network): the connection waits for that. Its waits are short slices
    // that look for a stop request, and a slice's end must not give the attempt up.
    void connectionThatTakesASecond() {
        // A raw socket is used because the test needs a listen backlog of 0 and a listener that
        // does not accept until it is told to.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system choose a free port; getsockname reads it
        // back.
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
        // A backlog of 0 makes the queue as short as the system allows, so the single connection
        // below fills it.
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        QTcpSocket waiting; // fills the queue
        waiting.connectToHost(QHostAddress::LocalHost, port);
        // Once this connection is established, it holds the queue's only place, since nobody has
        // accepted it yet.
        QVERIFY(waiting.waitForConnected(30000));
        (void)MailSocket::sslConfiguration(); // read once beforehand: the SYN goes out at once, into the full queue
        // After 500 ms the thread accepts and closes one pending connection, which frees the
        // place. The client's resent SYN can then complete.
        std::thread taker([listener] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::close(::accept(listener, nullptr, nullptr));
        });
        MailSocket socket;
        // Blocks while the taker runs. It must still succeed after waiting across more than one
        // short wait slice.
        const bool connected = socket.connectToHost(QStringLiteral("127.0.0.1"), port, false);
        // The thread is joined before the listener is closed, so accept never runs on a closed
        // descriptor.
        taker.join();
        ::close(listener);
        QVERIFY2(connected, qPrintable(socket.errorString()));
        QCOMPARE(socket.failure(), MailSocket::Failure::None);
    }

    void silentServerTimesOut() {
        FakePop3Server server;
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>();
        options.silent = true;
        QVERIFY(server.start(options));
        Pop3Client client;
        // The silent server never sends a greeting, so the 300 ms limit ends the login as
        // Unreachable with a Timeout failure.
        client.socket().setTimeout(300);
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::Unreachable);
        QCOMPARE(client.socket().failure(), MailSocket::Failure::Timeout);
        QCOMPARE(client.socket().failureDetails().kind, MailFailure::Kind::TimedOut);
        // The limit that was hit is reported back in milliseconds.
        QCOMPARE(client.socket().failureDetails().timeoutMs, 300);
    }

    // A stop request ends a wait at once, long before the time-out.
    void stopEndsAWait() {
        FakePop3Server server;
        FakePop3Server::Options options = m_ca->peerOptions<FakePop3Server>();
        options.silent = true;
        QVERIFY(server.start(options));
        std::atomic<bool> stop{false};
        Pop3Client client;
        // Ten minutes: the test ends within its own time limits only if the wait polls the stop
        // check.
        client.socket().setTimeout(600000);
        // The check is read while the stopper thread writes the flag, hence std::atomic<bool>.
        client.socket().setStopCheck([&stop] { return stop.load(); });
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        QCOMPARE(client.login(account(server.port())), Pop3Client::Login::Unreachable);
        stopper.join();
        QCOMPARE(client.socket().failure(), MailSocket::Failure::Stopped);
    }

    void bytesReadAreCounted() {
        FakePop3Server server;
        QVERIFY(server.start(m_ca->peerOptions<FakePop3Server>(FakePop3Server::Tls::Implicit)));
        server.setMessages({{QByteArray(10000, 'm') + "\n", "u1"}});
        qint64 observed = 0;
        Pop3Client client;
        // Called with each count of bytes read; their sum must equal the socket's own counter.
        client.socket().setReadObserver([&observed](qint64 n) { observed += n; });
        QCOMPARE(client.login(account(server.port(), true)), Pop3Client::Login::LoggedIn);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(client.retr(1, &out), Pop3Client::Result::Ok);
        // Greeting, two replies, the RETR line, 10001 message bytes with CR LF, the final dot.
        const qint64 expected = QByteArray("+OK fake POP3 server ready\r\n+OK\r\n+OK Logged in.\r\n").size() +
                                QByteArray("+OK 10001 octets\r\n").size() + 10002 + 3;
        QCOMPARE(client.socket().bytesRead(), expected);
        QCOMPARE(observed, expected);
    }

    // The real server: POP3S and STLS with the test CA, a delivered message read back byte for byte.
    void dovecot_data() {
        QTest::addColumn<bool>("implicitTls");
        QTest::newRow("pop3s") << true;
        QTest::newRow("stls") << false;
    }
    void dovecot() {
        QFETCH(bool, implicitTls);
        TestCa::trust(m_dovecot.caFile());
        // Already in CR LF form, so it must come back byte for byte, including the line that
        // begins with a dot.
        const QByteArray raw = "From: a@example.org\r\nSubject: hello\r\n\r\n.line with a dot\r\nbody\r\n";
        // Both rows read the same mailbox. The message is delivered once, and each row expects
        // exactly one UIDL line.
        if (m_dovecot.messageCount() == 0)
            QVERIFY(m_dovecot.deliver(raw));
        Pop3Client client;
        QCOMPARE(client.login(account(implicitTls ? m_dovecot.pop3sPort() : m_dovecot.pop3Port(), implicitTls)),
                 Pop3Client::Login::LoggedIn);
        QVERIFY(client.socket().isEncrypted());
        QList<QByteArray> lines;
        QCOMPARE(client.uidl(&lines), Pop3Client::Result::Ok);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.at(0).startsWith("1 "));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QCOMPARE(client.retr(1, &out), Pop3Client::Result::Ok);
        QCOMPARE(out.data(), raw);
        QVERIFY(client.quit());
        // Dovecot takes loopback as safe and would allow a login in the clear: its log shows TLS was used.
        QTRY_VERIFY_WITH_TIMEOUT(m_dovecot.log().contains(QStringLiteral("Login: user=<alice>")), 30000);
        // Every logged login of alice so far, from either row, must name TLS.
        for (const QString &line : m_dovecot.log().split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("Login: user=<alice>")))
                QVERIFY2(line.contains(QStringLiteral(", TLS")), qPrintable(line));
    }

    void dovecotWrongPassword() {
        TestCa::trust(m_dovecot.caFile());
        Pop3Client client;
        // Dovecot refuses the password over POP3S, and the result must be PasswordRefused rather
        // than a generic refusal.
        QCOMPARE(client.login(account(m_dovecot.pop3sPort(), true, QStringLiteral("wrong"))),
                 Pop3Client::Login::PasswordRefused);
        QVERIFY(client.lastReply().startsWith("-ERR"));
    }

    void dovecotOtherCa() {
        TestCa::trust(m_dovecot.otherCaFile());
        Pop3Client client;
        QCOMPARE(client.login(account(m_dovecot.pop3sPort(), true)), Pop3Client::Login::TlsFailed);
        // Dovecot logs a disconnect with no auth attempts, showing the client left after the
        // failed handshake without sending any credentials.
        QTRY_VERIFY_WITH_TIMEOUT(m_dovecot.log().contains(QStringLiteral("no auth attempts")), 30000);
    }
};

QTEST_GUILESS_MAIN(tst_Pop3Client)
#include "tst_pop3client.moc"
