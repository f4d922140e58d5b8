#pragma once
// A scripted SMTP server on 127.0.0.1 for what a real server will not do: it speaks RFC 5321 well enough to
// take a message, and rules put other answers in place of its own, command by command (a refused recipient,
// a multi-line reply, a connection cut after the data). Runs on a thread of its own, so the client under test
// may block on the test's thread. Every line a client sends is recorded, the message data too.

#include "loopbackserver.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <memory>

class FakeSmtpServer {
public:
    enum class Tls {
        None,     // plain, no STARTTLS offered
        Implicit, // TLS from the first byte
        StartTls, // plain, STARTTLS offered in the EHLO reply
    };

    struct Options {
        Tls tls = Tls::None;
        QString certFile, keyFile; // the server's certificate (TestCa) for TLS
        QByteArray greeting = "220 fake.test ESMTP ready";
        QByteArrayList extensions = {"SIZE 10000000", "AUTH PLAIN LOGIN"}; // EHLO reply lines after the first
        QByteArray user = "alice";
        QByteArray password = "secret";
    };

    // An answer in place of the server's own to a line starting with `command` ("RCPT TO:<b@", "." for the
    // end of the data), every time it comes.
    struct Rule {
        enum Action { Reply, Close };
        QByteArray command;
        Action action = Reply;
        QByteArray reply; // sent as it stands, CR LF included
    };

    FakeSmtpServer();
    ~FakeSmtpServer();
    FakeSmtpServer(const FakeSmtpServer &) = delete;
    FakeSmtpServer &operator=(const FakeSmtpServer &) = delete;

    bool start(const Options &options);
    quint16 port() const { return m_server.port(); }
    void addRule(const Rule &rule);

    // Every command line clients sent, in order, over all connections (the data not included).
    QByteArrayList commands() const;
    // The data of the last DATA, as it came (dot-stuffed, CR LF lines, without the final ".").
    QByteArray data() const;

    struct State; // shared with the server's thread

private:
    std::shared_ptr<State> m_state;
    LoopbackServer m_server;
};
