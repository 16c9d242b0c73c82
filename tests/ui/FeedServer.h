#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace karvo::test {

// A local HTTP server that answers every request with one fixed response: an update feed
// for the updater's tests.
class FeedServer : public QObject {
    Q_OBJECT
public:
    FeedServer();

    void setFeed(const QByteArray& body, int status = 200);
    QUrl url() const;
    int requests() const { return requests_; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    QByteArray body_;
    int status_ = 200;
    int requests_ = 0;
};

} // namespace karvo::test
