#pragma once

#include "tests/support/test_support.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include <memory>

namespace testing_support {

struct FetchedResponse {
    int status = 0;  // 0 when no answer came
    QByteArray body;
    QByteArray contentType;
};

// Sends one request to a server of this process and turns the event loop until the
// answer is in (the server runs on the same loop, so nothing sleeps).
inline FetchedResponse fetch(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                             const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    processEventsUntil([&] { return reply->isFinished(); }, 200000);
    FetchedResponse response;
    if (!reply->isFinished()) return response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return response;
}

}  // namespace testing_support
