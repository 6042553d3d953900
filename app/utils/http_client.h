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
    int status = 0;
    QByteArray body;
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

private:
    QNetworkAccessManager* manager_;
};
