#pragma once
// A scripted POP3 server on 127.0.0.1 for what a real server will not do: it serves a mailbox as RFC 1939
// says, and rules put other answers in place of its own, command by command (a refused password, a listing
// of broken lines, a connection cut inside a message, silence). Runs on a thread of its own, so the code under
// test may block on the test's thread. Every line a client sends is recorded.

#include "loopbackserver.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class FakePop3Server {
public:
    enum class Tls {
        None,     // plain, no STLS offered
        Implicit, // TLS from the first byte
        Stls,     // plain, STLS offered in CAPA
    };

    struct Options {
        Tls tls = Tls::None;
        QString certFile, keyFile; // the server's certificate (TestCa) for TLS
        QByteArray greeting = "+OK fake POP3 server ready";
        QByteArray user = "alice";
        QByteArray password = "secret";
        bool silent = false; // accepts connections and never says anything
        bool pipelining = false; // CAPA offers PIPELINING (RFC 2449)
    };

    struct Message {
        QByteArray raw; // LF or CR LF lines
        QByteArray uid;
    };

    // An answer in place of the server's own to a command that starts with `command` ("PASS", "RETR 2"),
    // the occurrence-th time it comes over all connections (1 the first; 0 every time).
    struct Rule {
        enum Action {
            Reply,      // sends `reply` as it stands (CR LF included)
            Close,      // closes the connection without an answer
            Silent,     // says nothing, keeps the connection
            CloseAfter, // sends the first `bytes` bytes of its own answer, then closes
            Notify,     // calls `notify` (on the server's thread), then answers as it would
        };
        QByteArray command;
        Action action = Reply;
        QByteArray reply;
        int bytes = 0;
        int occurrence = 0;
        std::function<void()> notify;
    };

    FakePop3Server();
    ~FakePop3Server();
    FakePop3Server(const FakePop3Server &) = delete;
    FakePop3Server &operator=(const FakePop3Server &) = delete;

    bool start(const Options &options);
    void stop();
    quint16 port() const { return m_server.port(); }

    void setMessages(const QList<Message> &messages);
    void addRule(const Rule &rule);
    // The mailbox now: messages removed by a committed QUIT are gone.
    QList<Message> messages() const;
    // Every line clients sent, in order, over all connections.
    QList<QByteArray> commands() const;
    int connectionCount() const;

    struct State; // shared with the server's thread

private:
    std::shared_ptr<State> m_state;
    LoopbackServer m_server;
};
