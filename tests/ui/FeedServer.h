#pragma once

#include <QByteArray>
#include <QSslServer>
#include <QTimer>
#include <QUrl>

namespace karvo::test {

// A local HTTPS server that answers every request with one fixed response: an update feed
// for the updater's tests. Its certificate (for 127.0.0.1, kept with the tests) is trusted by
// this process's default TLS settings from the first server on.
class FeedServer : public QObject {
    Q_OBJECT
public:
    FeedServer();

    void setFeed(const QByteArray& body, int status = 200);
    // Sends the head at once, then the body one byte every `intervalMs`.
    void dripBody(int intervalMs) { dripIntervalMs_ = intervalMs; }
    // https://127.0.0.1:PORT/karvo/feed.json
    QUrl url() const;
    int requests() const { return requests_; }

private:
    void answer(QSslSocket* socket);
    void drip(QSslSocket* socket, QByteArray rest);

    QSslServer server_;
    QByteArray body_;
    int status_ = 200;
    int requests_ = 0;
    int dripIntervalMs_ = 0;
};

} // namespace karvo::test
