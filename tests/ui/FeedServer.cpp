/*
 * Serves one canned HTTPS response on the loopback address, so that update checks can run against
 * a real TLS connection. The constructor adds the test certificate to the process defaults, sets
 * up TLS and listens. Each connection then waits for a complete request head, gets the stored
 * status and body, and is closed, with the body sent either whole or byte by byte.
 */
#include "FeedServer.h"

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace karvo::test {

namespace {

// A file that can't be opened gives an empty array, and the certificate or key built from it is
// then null.
QByteArray readTestFile(const char* name) {
    QFile file(QStringLiteral(KARVO_FEED_SERVER_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QSslCertificate& certificate() {
    static const QSslCertificate cert(readTestFile("feed-server.crt"), QSsl::Pem);
    return cert;
}

// The client side: our certificate is the one authority the updater's checks meet.
void trustOurCertificate() {
    // The static initialiser runs once per process, so further servers don't add the certificate
    // again.
    static const bool trusted = [] {
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(client);
        return true;
    }();
    static_cast<void>(trusted);
}

} // namespace

FeedServer::FeedServer() {
    trustOurCertificate();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate());
    tls.setPrivateKey(QSslKey(readTestFile("feed-server.key"), QSsl::Rsa, QSsl::Pem));
    server_.setSslConfiguration(tls);
    // With no port given the system picks a free one, which is why url() asks the server for it.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            // peek() leaves the bytes buffered, so a head split over two signals is seen whole at
            // the second.
            connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                // The request is small; answer once its head has arrived.
                if (!socket->property("answered").toBool() && socket->peek(64 * 1024).contains("\r\n\r\n")) {
                    socket->setProperty("answered", true);
                    answer(socket);
                }
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FeedServer::setFeed(const QByteArray& body, int status) {
    body_ = body;
    status_ = status;
}

QUrl FeedServer::url() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/karvo/feed.json").arg(server_.serverPort()));
}

void FeedServer::answer(QSslSocket* socket) {
    ++requests_;
    const QByteArray reason = status_ == 200 ? "OK" : "Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason +
                  "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\n\r\n");
    if (dripIntervalMs_ > 0)
        return drip(socket, body_);
    socket->write(body_);
    socket->disconnectFromHost();
}

// Each call sends one byte and passes the rest to the next: "ab" takes two writes, then closes one
// interval after the "b". The socket is the timer's context, so deleting it cancels the pending
// step.
void FeedServer::drip(QSslSocket* socket, QByteArray rest) {
    if (rest.isEmpty())
        return socket->disconnectFromHost();
    socket->write(rest.left(1));
    QTimer::singleShot(dripIntervalMs_, socket, [this, socket, rest = rest.mid(1)] { drip(socket, rest); });
}

} // namespace karvo::test
