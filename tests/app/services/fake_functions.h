#pragma once

#include "app/services/cloud_functions_client.h"
#include "platform/http/http_host.h"

#include <QHash>

#include <vector>

// The functions' end of the back end's HTTP host, standing in for the server: it
// records each request and answers what the test set for the function.
struct FakeFunctions {
    struct Seen {
        QByteArray method;
        QString path;
        QByteArray contentType;
        QByteArray authorization;
        QByteArray body;
    };
    std::vector<Seen> seen;
    QHash<QString, platform::HttpResponse> answers;  // by function name

    static QCoro::Task<platform::HttpResponse> serve(FakeFunctions* self, platform::HttpRequest request) {
        self->seen.push_back({request.method, request.path, request.header("Content-Type"),
                              request.header("Authorization"), request.body});
        const QString name = request.path.section(u'/', 2);
        co_return self->answers.value(name, platform::HttpResponse{404, "{}", "application/json"});
    }
    void install(platform::HttpHost& host) {
        host.addHandler(QStringLiteral("/functions/"), [this](platform::HttpRequest request) { return serve(this, std::move(request)); });
    }
    void answer(CloudFunction function, int status, QByteArray body) {
        answers.insert(enumName(function), platform::HttpResponse{status, std::move(body), "application/json"});
    }
};
