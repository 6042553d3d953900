#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// What an HTTP exchange gave: the status (0 when no answer came: a refused
// connection, a time-out) and the body.
struct HttpResult {
    // Why no answer came, for requests made with limits.
    enum class Failure { None, NoAnswer, TimedOut, TooLarge };

    int status = 0;
    QByteArray body;
    Failure failure = Failure::None;
    bool ok() const { return status == 200; }
};

// A small HTTP client for the App's own requests; failures never throw.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // timeoutMs 0: no time limit.
    QCoro::Task<HttpResult> get(QUrl url, int timeoutMs = 0);
    QCoro::Task<HttpResult> post(QUrl url, Headers headers, QByteArray body, int timeoutMs = 0);

    // What a request may cost: the whole exchange's time and the answer's size. A
    // request over either is abandoned (status 0, `failure` says which; no body).
    struct Limits {
        int timeoutMs = 0;        // 0: no limit
        qint64 maxBodyBytes = 0;  // 0: no limit
    };
    QCoro::Task<HttpResult> get(QUrl url, Limits limits);
    QCoro::Task<HttpResult> post(QUrl url, Headers headers, QByteArray body, Limits limits);
    QCoro::Task<HttpResult> get(QUrl url, Headers headers, Limits limits);
    QCoro::Task<HttpResult> patch(QUrl url, Headers headers, QByteArray body, Limits limits);

private:
    QNetworkAccessManager* manager_;
};
