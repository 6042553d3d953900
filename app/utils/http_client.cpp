#include "app/utils/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

namespace {
QCoro::Task<HttpResult> finish(QNetworkReply* reply) {
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    HttpResult result;
    if (!guard) co_return result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    co_return result;
}

QNetworkRequest request(const QUrl& url, int timeoutMs) {
    QNetworkRequest r(url);
    if (timeoutMs > 0) r.setTransferTimeout(timeoutMs);
    return r;
}
}  // namespace

HttpClient::HttpClient() : manager_(new QNetworkAccessManager()) {}

HttpClient::~HttpClient() { manager_->deleteLater(); }

QCoro::Task<HttpResult> HttpClient::get(QUrl url, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{};
    co_return co_await finish(manager_->get(request(url, timeoutMs)));
}

QCoro::Task<HttpResult> HttpClient::post(QUrl url, Headers headers, QByteArray body, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{};
    QNetworkRequest r = request(url, timeoutMs);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    co_return co_await finish(manager_->post(r, body));
}
