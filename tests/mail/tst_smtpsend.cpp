// The SMTP client against an SMTP server of the test's own (STARTTLS, SMTPS, AUTH) and a scripted one for what
// a real server will not do.
#include "fakesmtpserver.h"
#include "smtpsinkpeer.h"
#include "testca.h"

#include "mail/smtpsend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using Rule = FakeSmtpServer::Rule;

namespace {

// Three lines of this message start with ".", so dataIsStuffed's "crlf" row shows each of them
// gaining one more dot on the wire. Its unstuffed length is what the dialogue rows expect after
// "SIZE=".
const QByteArray Message = "From: Anna <anna@x.test>\r\nTo: bob@y.test\r\nSubject: Hello\r\n\r\nfirst line\r\n"
                           ".\r\n..two dots\r\n.\r\nlast line\r\n";

// Builds the AUTH PLAIN argument the client is expected to send: an empty first field, a NUL, the
// user, a NUL and the password, base64-encoded. For "alice" and "secret" that is 1 + 5 + 1 + 6 =
// 13 bytes before encoding.
QByteArray plainToken(const QByteArray &user, const QByteArray &password) {
    return (QByteArray(1, char(0)) + user + char(0) + password).toBase64();
}

} // namespace

// Qt Test runs each slot once per row added by its *_data slot. initTestCase runs once before
// everything, and init runs before each test function.
class tst_SmtpSend : public QObject {
    Q_OBJECT

private:
    // Holds the CA files and the replaceable trusted.pem for the whole run, so they outlive every
    // connection the sink accepts.
    QTemporaryDir m_dir;
    // Created in initTestCase rather than in the constructor because its files go under m_dir.
    std::unique_ptr<TestCa> m_ca;
    // One sink serves every test, so its deliveries pile up. Tests count deliveries relative to
    // the size taken at their start.
    SmtpSinkPeer m_sink;

    // Gives "localhost:N", the host:port form that parseSmtpServer accepts.
    static QString at(quint16 port) { return QStringLiteral("localhost:%1").arg(port); }

private slots:
    void initTestCase() {
        // The CA has to exist first, because the sink serves the certificate and key it issued.
        m_ca = std::make_unique<TestCa>(m_dir.filePath(QStringLiteral("ca")));
        QVERIFY2(m_ca->ok(), qPrintable(m_ca->error()));
        QVERIFY2(m_sink.start(m_ca->certFile(), m_ca->keyFile()), qPrintable(m_sink.error()));
    }
    // Realigns trust before every test function, because realServerRefusals and
    // caFileReplacedInPlace point trust at other files.
    void init() { TestCa::trust(m_ca->caFile()); }

    void serverText_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // An absent or empty port means 25. Blanks around the host and port are dropped. A port is
        // valid only as a number other than 0 and not as large as 70000, and a host is required.
        QTest::newRow("no-port") << "smtp.x" << true << "smtp.x" << 25;
        QTest::newRow("port") << "smtp.x:587" << true << "smtp.x" << 587;
        QTest::newRow("empty-port") << "smtp.x:" << true << "smtp.x" << 25;
        QTest::newRow("blanks-around") << "  smtp.x : 587 " << true << "smtp.x" << 587;
        QTest::newRow("port-no-number") << "smtp.x:smtp" << false << "" << 0;
        QTest::newRow("port-too-large") << "smtp.x:70000" << false << "" << 0;
        QTest::newRow("port-zero") << "smtp.x:0" << false << "" << 0;
        QTest::newRow("no-host") << " :25" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
    }
    void serverText() {
        QFETCH(QString, server);
        QFETCH(bool, valid);
        const SmtpServerAddress address = parseSmtpServer(server);
        QCOMPARE(address.valid, valid);
        // An invalid address's host and port are not checked, so the rows give them placeholders.
        if (valid) {
            QFETCH(QString, host);
            QFETCH(int, port);
            QCOMPARE(address.host, host);
            QCOMPARE(int(address.port), port);
        }
    }

    void recipientText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("empty-entries-skipped")
            << "a@x.com,,b@y.com" << QStringList{"a@x.com", "b@y.com"} << QStringList{"a@x.com", "b@y.com"};
        QTest::newRow("quoted-comma") << "\"Smith, John\" <js@x.com>, b@y.com"
                                      << QStringList{"\"Smith, John\" <js@x.com>", "b@y.com"}
                                      << QStringList{"js@x.com", "b@y.com"};
        QTest::newRow("only-separators") << " , ,, " << QStringList{} << QStringList{};
        QTest::newRow("blanks-inside-brackets")
            << "Anna < anna@x.com >" << QStringList{"Anna < anna@x.com >"} << QStringList{"anna@x.com"};
    }
    void recipientText() {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, addresses);
        // Splitting is checked first, then the address part of each expected entry, so a row tests
        // both steps in turn.
        QCOMPARE(splitRecipientText(text), entries);
        QStringList parts;
        for (const QString &entry : entries)
            parts << smtpAddressPart(entry);
        QCOMPARE(parts, addresses);
    }

    void addressSafety_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        // The false rows each carry something that could end or extend the command line (CR, LF,
        // NUL, tab, DEL, ">"), an unquoted blank, an unbalanced quote, or no text at all. A blank
        // passes only inside quotes.
        QTest::newRow("plain") << "anna@x.test" << true;
        QTest::newRow("quoted-blank") << "\"anna smith\"@x.test" << true;
        QTest::newRow("unquoted-blank") << "anna smith@x.test" << false;
        QTest::newRow("cr-lf") << "anna@x.test\r\nRCPT TO:<eve@z.test>" << false;
        QTest::newRow("lone-lf") << "anna@x.test\nDATA" << false;
        QTest::newRow("nul") << QStringLiteral("anna@x.test") + QChar(0) << false;
        QTest::newRow("tab") << "anna@\tx.test" << false;
        QTest::newRow("delete") << QStringLiteral("anna@x.test") + QChar(0x7f) << false;
        QTest::newRow("bracket") << "anna@x.test> SIZE=1" << false;
        QTest::newRow("open-quote") << "\"anna@x.test" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressSafety() {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QCOMPARE(isSafeSmtpAddress(address), safe);
    }

    // The real server: TLS either way, AUTH, the envelope and the message exactly as given.
    void deliversToRealServer_data() {
        QTest::addColumn<bool>("smtps");
        QTest::addColumn<bool>("withUser");
        QTest::newRow("starttls-auth") << false << true;
        QTest::newRow("smtps-auth") << true << true;
        QTest::newRow("starttls-no-auth") << false << false;
    }
    void deliversToRealServer() {
        QFETCH(bool, smtps);
        QFETCH(bool, withUser);
        // The count before the call, because the shared sink already holds earlier deliveries.
        const qsizetype before = m_sink.deliveries().size();
        QList<qint64> progress;
        SmtpHooks hooks;
        hooks.progress = [&progress](qint64 written) { progress << written; };
        SmtpReport report;
        // Holds an empty entry and display names that contain commas. Only the three address parts
        // may reach RCPT, in this order.
        const QStringList recipients = {"bob@y.test", "", "Sales, Athens <sales@z.test>", "\"Eve, E.\" <eve@z.test>"};
        // On failure the message shows the client's error followed by the server's last reply.
        QVERIFY2(SmtpSendMessage("Anna <anna@x.test>", recipients, at(smtps ? m_sink.smtpsPort() : m_sink.smtpPort()),
                                 smtps, Message, withUser ? m_sink.user() : QString(),
                                 withUser ? m_sink.password() : QString(), hooks, &report),
                 qPrintable(report.error + QString::fromUtf8(report.lastReply)));
        // The final reply is the server's answer to the message, not to QUIT, as the dialogue
        // "accepted" row also shows.
        QVERIFY2(report.lastReply.startsWith("250"), report.lastReply.constData());
        const QList<SmtpSinkPeer::Delivery> deliveries = m_sink.deliveries();
        QCOMPARE(deliveries.size(), before + 1);
        const SmtpSinkPeer::Delivery &d = deliveries.last();
        QCOMPARE(d.from, QStringLiteral("anna@x.test"));
        QCOMPARE(d.to, (QStringList{"bob@y.test", "sales@z.test", "eve@z.test"}));
        // True in the "starttls-no-auth" row too, since the client upgrades whenever STARTTLS is
        // offered, with or without a user.
        QCOMPARE(d.tls, true);
        QCOMPARE(d.authenticated, withUser);
        // Byte-for-byte equal, so the dot-stuffing the client adds is undone at the sink.
        QCOMPARE(d.message, Message);
        // 0 on connecting, then a growing count that ends past the message.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // Three lines of Message start with ".", so the data sent is longer than Message.size() by
        // the stuffed dots.
        QVERIFY(progress.last() > Message.size());
    }

    void realServerRefusals_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trustOtherCa");
        QTest::addColumn<QString>("errorPart");
        // errorPart is matched case-insensitively inside report.error. In the second row the
        // password is right, so only the certificate can cause the failure.
        QTest::newRow("wrong-password") << "wrong" << false << "user name or password";
        QTest::newRow("certificate-not-trusted") << "secret" << true << "certificate";
    }
    void realServerRefusals() {
        QFETCH(QString, password);
        QFETCH(bool, trustOtherCa);
        QFETCH(QString, errorPart);
        if (trustOtherCa)
            TestCa::trust(m_ca->otherCaFile());
        const qsizetype before = m_sink.deliveries().size();
        // Each refusal is tried over STARTTLS and over SMTPS.
        for (bool smtps : {false, true}) {
            SmtpReport report;
            QVERIFY(!SmtpSendMessage("anna@x.test", {"bob@y.test"}, at(smtps ? m_sink.smtpsPort() : m_sink.smtpPort()),
                                     smtps, Message, m_sink.user(), password, {}, &report));
            QVERIFY2(report.error.contains(errorPart, Qt::CaseInsensitive), qPrintable(report.error));
        }
        // Neither attempt, in either row, reached a delivery.
        QCOMPARE(m_sink.deliveries().size(), before);
    }

    // The trusted CA file is read again for every connection: replaced in place, the new CA is the one trusted.
    void caFileReplacedInPlace() {
        const QString trusted = m_dir.filePath(QStringLiteral("trusted.pem"));
        const auto install = [&](const QString &from) {
            // QFile::copy does not overwrite an existing file, so the old one is removed first.
            QFile::remove(trusted);
            QVERIFY(QFile::copy(from, trusted));
        };
        // Trust is set once, to the path. Only the file's content changes between rounds.
        TestCa::trust(trusted);
        // Right, wrong, right: the switch to the wrong CA must fail, and the switch back must
        // succeed again, so no earlier result may carry over in either direction.
        for (const bool right : {true, false, true}) {
            install(right ? m_ca->caFile() : m_ca->otherCaFile());
            SmtpReport report;
            // The SMTPS port checks the certificate from the first byte.
            QCOMPARE(SmtpSendMessage("anna@x.test", {"bob@y.test"}, at(m_sink.smtpsPort()), true, Message,
                                     m_sink.user(), m_sink.password(), {}, &report),
                     right);
            if (!right)
                QVERIFY2(report.error.contains("certificate", Qt::CaseInsensitive), qPrintable(report.error));
        }
    }

    // The dialogue as the scripted server saw it, for answers a real server gives rarely or never.
    void dialogue_data() {
        QTest::addColumn<QByteArrayList>("extensions");
        // A rule's first field is matched against the start of a command line ("MAIL" catches
        // "MAIL FROM:…", "." the end of the data). Rule::Reply sends the given reply and
        // Rule::Close drops the connection.
        QTest::addColumn<QList<Rule>>("rules");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QByteArray>("lastReply");
        // With SIZE offered, MAIL carries "SIZE=" with the unstuffed length. With both mechanisms
        // offered, the client uses PLAIN.
        const QByteArrayList offered = {"SIZE 10000000", "AUTH PLAIN LOGIN"};
        const QByteArray size = QByteArray::number(Message.size());
        const QByteArray auth = "AUTH PLAIN " + plainToken("alice", "secret");
        const QByteArray mail = "MAIL FROM:<anna@x.test> SIZE=" + size;
        const QByteArrayList throughData = {"EHLO client.test",      auth,  mail, "RCPT TO:<bob@y.test>",
                                            "RCPT TO:<carl@y.test>", "DATA"};
        QTest::newRow("accepted") << offered << QList<Rule>{} << "alice" << true
                                  << (throughData + QByteArrayList{"QUIT"}) << QByteArray("250 2.0.0 Ok: queued");
        // The first refused RCPT stops the walk: carl is never tried, no DATA, then QUIT.
        QTest::newRow("first-refused-recipient-ends-walk")
            << offered << QList<Rule>{{"RCPT TO:<bob@", Rule::Reply, "550 5.1.1 No such user\r\n"}} << "alice" << false
            << QByteArrayList{"EHLO client.test", auth, mail, "RCPT TO:<bob@y.test>", "QUIT"}
            << QByteArray("550 5.1.1 No such user");
        QTest::newRow("refused-sender") << offered << QList<Rule>{{"MAIL", Rule::Reply, "553 Not yours\r\n"}} << "alice"
                                        << false << QByteArrayList{"EHLO client.test", auth, mail, "QUIT"}
                                        << QByteArray("553 Not yours");
        QTest::newRow("refused-data") << offered << QList<Rule>{{"DATA", Rule::Reply, "554 No valid recipients\r\n"}}
                                      << "alice" << false << (throughData + QByteArrayList{"QUIT"})
                                      << QByteArray("554 No valid recipients");
        QTest::newRow("refused-message") << offered << QList<Rule>{{".", Rule::Reply, "552 Message too big\r\n"}}
                                         << "alice" << false << (throughData + QByteArrayList{"QUIT"})
                                         << QByteArray("552 Message too big");
        // The three "250-" lines form one accepting reply. lastReply keeps every line of the 550,
        // joined by CR LF, without a final line end.
        QTest::newRow("multi-line-replies")
            << offered
            << QList<Rule>{{"MAIL", Rule::Reply, "250-Sender\r\n250-looks\r\n250 fine\r\n"},
                           {"RCPT TO:<carl@", Rule::Reply, "550-Mailbox\r\n550 unknown\r\n"}}
            << "alice" << false
            << QByteArrayList{"EHLO client.test", auth, mail, "RCPT TO:<bob@y.test>", "RCPT TO:<carl@y.test>", "QUIT"}
            << QByteArray("550-Mailbox\r\n550 unknown");
        // After a refused login the client sends no QUIT.
        QTest::newRow("failed-login-no-quit")
            << offered << QList<Rule>{{"AUTH", Rule::Reply, "535 5.7.8 Authentication failed\r\n"}} << "alice" << false
            << QByteArrayList{"EHLO client.test", auth} << QByteArray("535 5.7.8 Authentication failed");
        // With only LOGIN offered, the user and password go as two separate lines after "AUTH
        // LOGIN". No SIZE is offered, so MAIL has no SIZE parameter.
        QTest::newRow("auth-login") << QByteArrayList{"AUTH LOGIN"} << QList<Rule>{} << "alice" << true
                                    << QByteArrayList{"EHLO client.test",
                                                      "AUTH LOGIN",
                                                      "YWxpY2U=",
                                                      "c2VjcmV0",
                                                      "MAIL FROM:<anna@x.test>",
                                                      "RCPT TO:<bob@y.test>",
                                                      "RCPT TO:<carl@y.test>",
                                                      "DATA",
                                                      "QUIT"}
                                    << QByteArray("250 2.0.0 Ok: queued");
        // A user is given but the server offers no AUTH: the call fails right after EHLO, without
        // QUIT, and lastReply is the whole EHLO reply.
        QTest::newRow("no-auth-offered") << QByteArrayList{"SIZE"} << QList<Rule>{} << "alice" << false
                                         << QByteArrayList{"EHLO client.test"}
                                         << QByteArray("250-fake.test\r\n250 SIZE");
        // With no user, a refused EHLO falls back to HELO. HELO brings no extensions, so MAIL
        // carries no SIZE.
        QTest::newRow("helo-when-ehlo-refused-no-user")
            << offered << QList<Rule>{{"EHLO", Rule::Reply, "502 5.5.2 What?\r\n"}} << "" << true
            << QByteArrayList{"EHLO client.test",
                              "HELO client.test",
                              "MAIL FROM:<anna@x.test>",
                              "RCPT TO:<bob@y.test>",
                              "RCPT TO:<carl@y.test>",
                              "DATA",
                              "QUIT"}
            << QByteArray("250 2.0.0 Ok: queued");
        // The connection drops after the data, so lastReply is still the 354 that invited it, and
        // no QUIT is recorded.
        QTest::newRow("cut-after-data") << offered << QList<Rule>{{".", Rule::Close, {}}} << "alice" << false
                                        << throughData << QByteArray("354 End data with <CR><LF>.<CR><LF>");
        // Here the client sends nothing at all. The greeting is set in dialogue by this row's tag,
        // since no column carries it.
        QTest::newRow("greeting-refused")
            << offered << QList<Rule>{} << "alice" << false << QByteArrayList{} << QByteArray("554 5.3.2 Go away");
    }
    void dialogue() {
        QFETCH(QByteArrayList, extensions);
        QFETCH(QList<Rule>, rules);
        QFETCH(QString, user);
        QFETCH(bool, sent);
        QFETCH(QByteArrayList, commands);
        QFETCH(QByteArray, lastReply);
        FakeSmtpServer server;
        FakeSmtpServer::Options options = m_ca->peerOptions<FakeSmtpServer>();
        options.extensions = extensions;
        // Only this row changes the greeting, so it is picked by the data tag rather than by a
        // column.
        if (QByteArray(QTest::currentDataTag()) == "greeting-refused")
            options.greeting = "554 5.3.2 Go away";
        QVERIFY(server.start(options));
        for (const Rule &rule : rules)
            server.addRule(rule);
        SmtpHooks hooks;
        // A fixed client name makes the EHLO and HELO lines predictable for the exact comparison.
        hooks.clientName = QStringLiteral("client.test");
        SmtpReport report;
        // The password is always "secret". An empty user means no AUTH line is expected.
        QCOMPARE(SmtpSendMessage("Anna <anna@x.test>", {"bob@y.test", "Carl <carl@y.test>"}, at(server.port()), false,
                                 Message, user, QStringLiteral("secret"), hooks, &report),
                 sent);
        // QTRY_COMPARE retries until the lists match or its time-out passes, so a command recorded
        // after the call returns still counts.
        QTRY_COMPARE(server.commands(), commands);
        QCOMPARE(report.lastReply, lastReply);
        // The error is empty exactly when the message was sent.
        QCOMPARE(report.error.isEmpty(), sent);
    }

    // The data as it crosses the line: CR LF lines whatever the message had, a leading "." doubled.
    void dataIsStuffed_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("data");
        // "..two dots" becomes "...two dots", and each lone "." becomes "..".
        QTest::newRow("crlf") << Message
                              << QByteArray("From: Anna <anna@x.test>\r\nTo: bob@y.test\r\nSubject: Hello\r\n\r\n"
                                            "first line\r\n..\r\n...two dots\r\n..\r\nlast line\r\n");
        // A bare LF becomes CR LF, and a last line without an end gets one.
        QTest::newRow("lf-and-no-final-line-end")
            << QByteArray("Subject: x\n\n.\nend") << QByteArray("Subject: x\r\n\r\n..\r\nend\r\n");
        // Dots that do not start a line, including one after a blank, are left as they are.
        QTest::newRow("dot-inside-line") << QByteArray("a\r\nb.\r\n .\r\n") << QByteArray("a\r\nb.\r\n .\r\n");
    }
    void dataIsStuffed() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, data);
        FakeSmtpServer server;
        QVERIFY(server.start(m_ca->peerOptions<FakeSmtpServer>()));
        QVERIFY(SmtpSendMessage("anna@x.test", {"bob@y.test"}, at(server.port()), false, message, {}, {}));
        // data() is what arrived between DATA and the end marker, still stuffed.
        QCOMPARE(server.data(), data);
    }

    // STARTTLS whenever offered, EHLO again over TLS; the password goes in the clear only where no TLS is offered.
    void startTls_data() {
        // The TLS mode travels as an int and is cast back to FakeSmtpServer::Tls in startTls.
        QTest::addColumn<int>("tls");
        QTest::addColumn<QList<Rule>>("rules");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArrayList>("commands");
        const QByteArray auth = "AUTH PLAIN " + plainToken("alice", "secret");
        const QByteArray mail = "MAIL FROM:<anna@x.test> SIZE=" + QByteArray::number(Message.size());
        const QByteArrayList rest = {mail, "RCPT TO:<bob@y.test>", "DATA", "QUIT"};
        // After STARTTLS the client greets again, and AUTH comes only after that second EHLO.
        QTest::newRow("offered") << int(FakeSmtpServer::Tls::StartTls) << QList<Rule>{} << true
                                 << QByteArrayList{"EHLO client.test", "STARTTLS", "EHLO client.test", auth} + rest;
        QTest::newRow("not-offered") << int(FakeSmtpServer::Tls::None) << QList<Rule>{} << true
                                     << QByteArrayList{"EHLO client.test", auth} + rest;
        QTest::newRow("tls-from-first-byte") << int(FakeSmtpServer::Tls::Implicit) << QList<Rule>{} << true
                                             << QByteArrayList{"EHLO client.test", auth} + rest;
        // A refused STARTTLS ends the call with no AUTH and no QUIT, so the password is never sent
        // in the clear.
        QTest::newRow("offered-then-refused")
            << int(FakeSmtpServer::Tls::StartTls) << QList<Rule>{{"STARTTLS", Rule::Reply, "454 4.7.0 Not now\r\n"}}
            << false << QByteArrayList{"EHLO client.test", "STARTTLS"};
    }
    void startTls() {
        QFETCH(int, tls);
        QFETCH(QList<Rule>, rules);
        QFETCH(bool, sent);
        QFETCH(QByteArrayList, commands);
        FakeSmtpServer server;
        QVERIFY(server.start(m_ca->peerOptions<FakeSmtpServer>(FakeSmtpServer::Tls(tls))));
        for (const Rule &rule : rules)
            server.addRule(rule);
        SmtpHooks hooks;
        hooks.clientName = QStringLiteral("client.test");
        SmtpReport report;
        // The SMTPS flag is set only for implicit TLS. In the other rows the client must find
        // STARTTLS itself.
        QCOMPARE(SmtpSendMessage("anna@x.test", {"bob@y.test"}, at(server.port()),
                                 tls == int(FakeSmtpServer::Tls::Implicit), Message, "alice", "secret", hooks, &report),
                 sent);
        QTRY_COMPARE(server.commands(), commands);
    }

    // What can not be sent safely, or where, fails before a connection is made.
    void refusedBeforeConnecting_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("serverSuffix");
        // The CR LF would let a second command ride on the MAIL or RCPT line.
        QTest::newRow("sender-with-command")
            << "anna@x.test\r\nRCPT TO:<eve@z.test>" << QStringList{"bob@y.test"} << "";
        QTest::newRow("recipient-with-command")
            << "anna@x.test" << QStringList{"bob@y.test", "carl@y.test>\r\nDATA"} << "";
        QTest::newRow("sender-name-with-line-break")
            << "Anna\r\nBcc: eve@z.test <anna@x.test>" << QStringList{"bob@y.test"} << "";
        QTest::newRow("recipient-with-blank") << "anna@x.test" << QStringList{"bob smith@y.test"} << "";
        QTest::newRow("no-sender") << "" << QStringList{"bob@y.test"} << "";
        // Both recipients are blank, so none remains after trimming.
        QTest::newRow("no-recipient") << "anna@x.test" << QStringList{"", " "} << "";
        // The suffix turns "localhost:N" into "localhost:Nx", whose port is not a number.
        QTest::newRow("port-no-number") << "anna@x.test" << QStringList{"bob@y.test"} << "x";
    }
    void refusedBeforeConnecting() {
        QFETCH(QString, sender);
        QFETCH(QStringList, recipients);
        QFETCH(QString, serverSuffix);
        FakeSmtpServer server;
        QVERIFY(server.start(m_ca->peerOptions<FakeSmtpServer>()));
        SmtpReport report;
        QVERIFY(!SmtpSendMessage(sender, recipients, at(server.port()) + serverSuffix, false, Message, {}, {}, {},
                                 &report));
        QVERIFY(!report.error.isEmpty());
        // The error stays on one line even when the input held line breaks.
        QVERIFY(!report.error.contains(u'\n'));
        // A connection would have been greeted and answered with EHLO.
        QTest::qWait(100);
        QCOMPARE(server.commands(), QByteArrayList{});
    }

    // A silent server: a time-out fails the call, a stop request ends the wait at once.
    void silentServer_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("time-out") << false;
        QTest::newRow("stop-request") << true;
    }
    void silentServer() {
        QFETCH(bool, stopped);
        FakeSmtpServer server;
        QVERIFY(server.start(m_ca->peerOptions<FakeSmtpServer>()));
        // An empty reply leaves MAIL unanswered, so the client waits for a reply that never comes.
        server.addRule({"MAIL", Rule::Reply, {}});
        std::atomic<bool> stop = false;
        SmtpHooks hooks;
        // The greeting and EHLO must come within the time-out too: short, but not for a busy machine.
        hooks.timeoutMs = stopped ? 60000 : 3000;
        // The client calls this hook to learn whether to stop. The flag is atomic because the
        // stopper thread writes it.
        hooks.stop = [&stop] { return stop.load(); };
        std::thread stopper;
        if (stopped)
            stopper = std::thread([&stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop = true;
            });
        QElapsedTimer clock;
        clock.start();
        SmtpReport report;
        QVERIFY(!SmtpSendMessage("anna@x.test", {"bob@y.test"}, at(server.port()), false, Message, "alice", "secret",
                                 hooks, &report));
        // Joined before the checks, so the thread never outlives stop, which is local to this
        // function.
        if (stopper.joinable())
            stopper.join();
        QVERIFY2(clock.elapsed() < 10000, "the call did not give up");
        // The error text tells the two endings apart.
        QVERIFY2(report.error.contains(stopped ? "Stopped" : "in time"), qPrintable(report.error));
        // MAIL being the last command shows the wait happened on its reply and not earlier.
        QCOMPARE(server.commands().last(),
                 QByteArray("MAIL FROM:<anna@x.test> SIZE=") + QByteArray::number(Message.size()));
    }
};

QTEST_GUILESS_MAIN(tst_SmtpSend)
#include "tst_smtpsend.moc"
