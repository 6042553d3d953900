/*
 * Keeps handlers by path prefix and answers a path with the longest prefix it starts with. The
 * public methods take the mutex themselves and give back copies, so nothing they return depends on
 * the list afterwards.
 */
#include "platform/http/http_routes.h"

#include <QMutexLocker>

namespace platform {

void HttpRoutes::add(Route route) {
    QMutexLocker lock(&mutex_);
    // Removing the old entry first keeps prefixes unique, so find meets no ties.
    std::erase_if(routes_, [&](const Route& r) { return r.prefix == route.prefix; });
    routes_.push_back(std::move(route));
}

void HttpRoutes::remove(const QString& prefix) {
    QMutexLocker lock(&mutex_);
    std::erase_if(routes_, [&](const Route& r) { return r.prefix == prefix; });
}

const HttpRoutes::Route* HttpRoutes::find(const QString& path) const {
    // Points into routes_, so it holds only until the lock is released.
    const Route* best = nullptr;
    for (const Route& route : routes_)
        if (path.startsWith(route.prefix) && (!best || route.prefix.size() > best->prefix.size())) best = &route;
    return best;
}

std::optional<qint64> HttpRoutes::bodyLimitFor(const QString& path, qint64 fallback) const {
    QMutexLocker lock(&mutex_);
    const Route* route = find(path);
    if (!route) return std::nullopt;
    return route->maxBodyBytes.value_or(fallback);
}

std::optional<HttpHandler> HttpRoutes::handlerFor(const QString& path) const {
    QMutexLocker lock(&mutex_);
    const Route* route = find(path);
    if (!route) return std::nullopt;
    return route->handler;
}

}  // namespace platform
