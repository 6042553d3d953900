#pragma once

#include "tests/support/test_support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace testing_support {

// Turns the event loop, waiting for events, until `done` holds or `limitMs` have
// passed. For answers from the HTTP host, which reads requests on a thread of its own.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (true) {
        if (done()) return true;
        if (elapsed.elapsed() >= limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

struct FetchedResponse {
    int status = 0;  // 0 when no answer came
    QByteArray body;
    QByteArray contentType;
    QByteArray contentSecurityPolicy;
};

// Sends one request to a server of this process and turns the event loop until the
// answer is in.
inline FetchedResponse fetch(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                             const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    waitUntil([&] { return reply->isFinished(); });
    FetchedResponse response;
    if (!reply->isFinished()) return response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentSecurityPolicy = reply->rawHeader("Content-Security-Policy");
    response.body = reply->readAll();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return response;
}

// A connection that sends exactly the bytes it is given, to see how the host treats
// requests no well-behaved client would send.
class RawHttpClient {
public:
    struct Answer {
        int status = 0;  // 0 when no whole answer came
        QByteArray head;
        QByteArray body;
    };

    explicit RawHttpClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    QTcpSocket& socket() { return socket_; }
    qsizetype receivedBytes() const { return received_.size(); }

    // The next whole answer, turning the event loop until it has come.
    Answer receive(int limitMs = 20000) {
        Answer answer;
        waitUntil([&] { return answer.status != 0 || takeAnswer(answer) || closed(); }, limitMs);
        if (answer.status == 0) takeAnswer(answer);
        return answer;
    }
    bool waitClosed(int limitMs = 20000) { return waitUntil([&] { return closed(); }, limitMs); }

private:
    bool takeAnswer(Answer& answer) {
        const qsizetype end = received_.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = received_.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (received_.size() < end + 4 + length) return false;
        answer.head = head;
        answer.status = head.mid(9, 3).toInt();
        answer.body = received_.mid(end + 4, length);
        received_.remove(0, end + 4 + length);
        return true;
    }

    QTcpSocket socket_;
    QByteArray received_;
};

}  // namespace testing_support
