/*
 * Runs a loopback listener on its own QThread and hands each connection, as a QSslSocket, to a
 * handler on that thread. It also offers a free-port probe and the server side of a TLS handshake.
 */
#include "loopbackserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

namespace {

class Listener : public QTcpServer {
public:
    explicit Listener(LoopbackServer::Handler handler) : m_handler(std::move(handler)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        // If the descriptor cannot be adopted, the socket is deleted and the handler is never
        // called.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_handler(socket);
    }

private:
    LoopbackServer::Handler m_handler;
};

} // namespace

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start(Handler onConnection) {
    stop();
    m_thread.start();
    auto *listener = new Listener(std::move(onConnection));
    listener->moveToThread(&m_thread);
    // The blocking call runs listen on the server's thread and waits for it, so m_port is set
    // before start returns. Port 0 lets the system pick one.
    QMetaObject::invokeMethod(
        listener,
        [this, listener] {
            m_port = listener->listen(QHostAddress::LocalHost, 0) ? listener->serverPort() : 0;
            // When the thread finishes, the listener and its child sockets are deleted on it.
            QObject::connect(&m_thread, &QThread::finished, listener, &QObject::deleteLater);
        },
        Qt::BlockingQueuedConnection);
    return m_port != 0;
}

void LoopbackServer::stop() {
    if (!m_thread.isRunning())
        return;
    m_thread.quit();
    m_thread.wait();
    m_port = 0;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

void startServerTls(QSslSocket *socket, const QString &certFile, const QString &keyFile) {
    QFile cert(certFile), key(keyFile);
    if (cert.open(QIODevice::ReadOnly))
        socket->setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    if (key.open(QIODevice::ReadOnly))
        socket->setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    // No client certificate is requested or checked.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
}
