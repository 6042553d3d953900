#pragma once

#include "platform/http/http_host.h"

#include <QMutex>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// The host's routes by path prefix, shared by the thread that reads requests (which
// needs a route's body limit before the body arrives) and the thread that runs the
// handlers.
struct HttpRoutes {
    struct Route {
        QString prefix;
        HttpHandler handler;
        std::optional<qint64> maxBodyBytes;
    };

    void add(Route route);
    void remove(const QString& prefix);
    // The route's body limit, or nothing when no route serves the path.
    std::optional<qint64> bodyLimitFor(const QString& path, qint64 fallback) const;
    // A copy of the handler that serves the path; call on the handlers' thread only.
    std::optional<HttpHandler> handlerFor(const QString& path) const;

private:
    const Route* find(const QString& path) const;  // under the lock

    mutable QMutex mutex_;
    std::vector<Route> routes_;
};

}  // namespace platform
