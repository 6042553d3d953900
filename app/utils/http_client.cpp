/*
 * Sends HTTP requests through one network manager and turns each reply into a plain result that a
 * coroutine can await. Every request method first refuses an address that is invalid or has no
 * scheme, then passes the started reply to one of two waiters. One waits with an idle timeout at
 * most, the other enforces a total time and a size and records why it gave up. Both waiters read
 * the reply after it has finished and then schedule its deletion.
 */
#include "app/utils/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace {
QCoro::Task<HttpResult> finish(QNetworkReply* reply) {
    // The manager owns its replies, so this one may be gone after the wait. The guard is null
    // then, and the result keeps status 0.
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    HttpResult result;
    if (!guard) co_return result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    co_return result;
}

QCoro::Task<HttpResult> finishWithin(QNetworkReply* reply, HttpClient::Limits limits) {
    QPointer<QNetworkReply> guard(reply);
    // Shared by both handlers and this coroutine, so that after the wait it is known whether an
    // abort was ours and which limit caused it.
    auto failure = std::make_shared<HttpResult::Failure>(HttpResult::Failure::None);
    QTimer deadline;
    if (limits.timeoutMs > 0) {
        deadline.setSingleShot(true);
        // With the reply as context, the handler is disconnected when the reply is destroyed. The
        // reason is stored before abort(), because abort() itself emits finished and may resume
        // the wait below.
        QObject::connect(&deadline, &QTimer::timeout, reply, [reply, failure] {
            *failure = HttpResult::Failure::TimedOut;
            reply->abort();
        });
        deadline.start(limits.timeoutMs);
    }
    if (limits.maxBodyBytes > 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, failure, max = limits.maxBodyBytes](qint64 received, qint64 total) {
                             // A body of exactly max bytes passes. An announced length above max
                             // aborts before the whole body arrives; an unknown length is reported
                             // as -1, so then only the received count matters.
                             if (received <= max && total <= max) return;
                             *failure = HttpResult::Failure::TooLarge;
                             reply->abort();
                         });
    }
    co_await reply;
    deadline.stop();
    HttpResult result;
    if (!guard) {
        result.failure = HttpResult::Failure::NoAnswer;
        co_return result;
    }
    if (*failure == HttpResult::Failure::None) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        // A missing status attribute converts to 0, as after a refused connection. An HTTP error
        // such as 404 did get an answer and keeps its status and body.
        if (result.status == 0) result.failure = HttpResult::Failure::NoAnswer;
    } else {
        result.failure = *failure;
    }
    reply->deleteLater();
    co_return result;
}

QNetworkRequest request(const QUrl& url, int timeoutMs) {
    QNetworkRequest r(url);
    // The transfer timeout measures time without any bytes moving, so a slow but steady answer may
    // take longer than timeoutMs. The Limits variants bound the whole exchange instead.
    if (timeoutMs > 0) r.setTransferTimeout(timeoutMs);
    return r;
}
}  // namespace

HttpClient::HttpClient() : manager_(new QNetworkAccessManager()) {}

HttpClient::~HttpClient() {
    // Inside a running event loop the manager goes once the current handler is done
    // (a reply may be in the middle of answering). With no loop to run a deferred delete
    // (after the program's loop ended, or between tests) it goes now: a manager left
    // behind keeps its HTTP thread running into the application's destruction.
    if (QThread::currentThread()->loopLevel() > 0)
        manager_->deleteLater();
    else
        delete manager_;
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{};
    co_return co_await finish(manager_->get(request(url, timeoutMs)));
}

QCoro::Task<HttpResult> HttpClient::post(QUrl url, Headers headers, QByteArray body, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{};
    QNetworkRequest r = request(url, timeoutMs);
    // A name that occurs twice keeps its last value, since setRawHeader overwrites.
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    co_return co_await finish(manager_->post(r, body));
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, Limits limits) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{0, {}, HttpResult::Failure::NoAnswer};
    co_return co_await finishWithin(manager_->get(QNetworkRequest(url)), limits);
}

QCoro::Task<HttpResult> HttpClient::post(QUrl url, Headers headers, QByteArray body, Limits limits) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{0, {}, HttpResult::Failure::NoAnswer};
    QNetworkRequest r(url);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    co_return co_await finishWithin(manager_->post(r, body), limits);
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, Headers headers, Limits limits) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{0, {}, HttpResult::Failure::NoAnswer};
    QNetworkRequest r(url);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    co_return co_await finishWithin(manager_->get(r), limits);
}

QCoro::Task<HttpResult> HttpClient::patch(QUrl url, Headers headers, QByteArray body, Limits limits) {
    if (!url.isValid() || url.scheme().isEmpty()) co_return HttpResult{0, {}, HttpResult::Failure::NoAnswer};
    QNetworkRequest r(url);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    // The manager has no call of its own for PATCH, so the verb is passed by name.
    co_return co_await finishWithin(manager_->sendCustomRequest(r, QByteArrayLiteral("PATCH"), body), limits);
}
