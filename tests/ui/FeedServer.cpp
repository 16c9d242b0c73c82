#include "FeedServer.h"

#include <QTcpSocket>

namespace karvo::test {

FeedServer::FeedServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request is small; answer once its head has arrived.
                if (!socket->property("answered").toBool() && socket->peek(64 * 1024).contains("\r\n\r\n")) {
                    socket->setProperty("answered", true);
                    answer(socket);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FeedServer::setFeed(const QByteArray& body, int status) {
    body_ = body;
    status_ = status;
}

QUrl FeedServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/karvo/feed.json").arg(server_.serverPort()));
}

void FeedServer::answer(QTcpSocket* socket) {
    ++requests_;
    const QByteArray reason = status_ == 200 ? "OK" : "Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason +
                  "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
    socket->disconnectFromHost();
}

} // namespace karvo::test
