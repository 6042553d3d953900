/*
 * Registers a handler that decides by the method alone: a request other than POST gets 405, and a
 * POST gets 503 whatever it carries.
 */
#include "server/translate_endpoint.h"

#include "platform/http/http_host.h"

using namespace Qt::StringLiterals;

namespace server {

void registerTranslateEndpoint(platform::HttpHost& host) {
    host.addHandler(u"/translate"_s, [](platform::HttpRequest request) -> QCoro::Task<platform::HttpResponse> {
        if (request.method != "POST") co_return platform::HttpResponse::error(405, u"method-not-allowed"_s, u"Use POST"_s);
        co_return platform::HttpResponse::error(503, u"unavailable"_s, u"No translation engine is available"_s);
    });
}

}  // namespace server
