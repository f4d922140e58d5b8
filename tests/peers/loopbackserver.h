#pragma once
// What the scripted servers and the peers share: a listener on 127.0.0.1 whose connections are served on a
// thread of its own (so the client under test may block on the test's thread), a free loopback port, and the
// server side of a TLS handshake with the test CA's certificate.

#include <QString>
#include <QThread>

#include <functional>

class QSslSocket;

class LoopbackServer {
public:
    // Called on the server's thread for every new connection; the socket is the listener's child.
    using Handler = std::function<void(QSslSocket *socket)>;

    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Listens on a free port; false when it cannot.
    bool start(Handler onConnection);
    void stop();
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 free a moment ago (another program may take it before the caller does).
quint16 freeLoopbackPort();

// Starts the server side of TLS on socket with that certificate and (EC) key.
void startServerTls(QSslSocket *socket, const QString &certFile, const QString &keyFile);
