#include "server/function_registry.h"

#include "platform/auth/auth_store.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;
using platform::Error;
using platform::HttpResponse;

namespace server {

FunctionResponse FunctionResponse::json(const platform::Value& value, int status) {
    return FunctionResponse{status, platform::toJson(value), "application/json; charset=utf-8"};
}

FunctionResponse FunctionResponse::text(const QString& text, int status) {
    return FunctionResponse{status, text.toUtf8(), "text/plain; charset=utf-8"};
}

FunctionRegistry::FunctionRegistry(platform::HttpHost& host, platform::AuthStore& auth) : host_(host), auth_(auth) {
    host_.addHandler(QString::fromUtf16(kPathPrefix),
                     [this](platform::HttpRequest request) { return handle(std::move(request)); });
}

FunctionRegistry::~FunctionRegistry() { host_.removeHandler(QString::fromUtf16(kPathPrefix)); }

void FunctionRegistry::add(const QString& name, CloudFunction function) { functions_.insert(name, std::move(function)); }

QUrl FunctionRegistry::endpoint() const {
    QUrl url = host_.baseUrl();
    url.setPath(u"/functions"_s);
    return url;
}

platform::Expected<platform::IdTokenResult> FunctionRegistry::verifiedCaller(const FunctionRequest& request) const {
    const QByteArray header = request.http.header("Authorization");
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        return Error{u"unauthenticated"_s, u"The request carries no identity token"_s};
    auto verified = auth_.verifyIdToken(QString::fromLatin1(header.mid(7).trimmed()));
    if (!verified) return Error{u"unauthenticated"_s, verified.error().message};
    return verified;
}

QCoro::Task<HttpResponse> FunctionRegistry::handle(platform::HttpRequest request) {
    const QString name = QUrl::fromPercentEncoding(request.path.mid(qsizetype(std::size(kPathPrefix) - 1)).toLatin1());
    auto function = functions_.find(name);
    if (function == functions_.end())
        co_return HttpResponse::error(404, u"not-found"_s, u"There is no function named \"%1\""_s.arg(name));
    if (request.method != "POST")
        co_return HttpResponse::error(405, u"invalid-argument"_s, u"Functions are called with POST"_s);
    auto body = platform::parseJson(QByteArrayView(request.body));
    if (!body || !body->isMap())
        co_return HttpResponse::error(400, u"invalid-argument"_s,
                                      body ? u"The body must be a JSON object"_s : body.error().message);
    const CloudFunction call = *function;  // the registry may change while this runs
    // Built in a statement of its own: g++ 12 destroys temporaries of a co_await
    // expression twice.
    FunctionRequest functionRequest{*body->asMap(), std::move(request)};
    auto task = call(std::move(functionRequest));
    auto answer = co_await std::move(task);
    if (!answer) co_return HttpResponse::error(500, answer.error().code, answer.error().message);
    co_return HttpResponse{answer->status, std::move(answer->body), std::move(answer->contentType)};
}

}  // namespace server
