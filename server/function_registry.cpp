/*
 * Serves named functions over HTTP through one handler registered on the host for a path prefix. A
 * request passes name lookup, the method check, JSON parsing and, for signed-in functions, token
 * verification, and the first check that fails answers it. A function therefore runs only with a
 * map as its body and, where required, a verified caller. Its answer, or its error code mapped to
 * a status, becomes the response.
 */
#include "server/function_registry.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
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

namespace {

// The HTTP status of a function's failure, by its error code.
int statusOf(const QString& code) {
    using namespace platform::errc;
    if (code == kInvalidArgument || code == u"invalid-email" || code == u"weak-password" || code == u"invalid-password")
        return 400;
    if (code == kUnauthenticated) return 401;
    if (code == kPermissionDenied) return 403;
    if (code == kNotFound) return 404;
    if (code == kAlreadyExists || code == u"email-already-in-use") return 409;
    if (code == u"too-many-requests") return 429;
    if (code == kNoMailServer) return 503;
    // A code with no case above counts as a failure of the server.
    return 500;
}

}  // namespace

FunctionRegistry::FunctionRegistry(platform::HttpHost& host, platform::AuthStore& auth) : host_(host), auth_(auth) {
    // The handler captures this, so the registry must stay at its address until the destructor
    // removes the handler.
    host_.addHandler(QString::fromUtf16(kPathPrefix),
                     [this](platform::HttpRequest request) { return handle(std::move(request)); });
}

FunctionRegistry::~FunctionRegistry() { host_.removeHandler(QString::fromUtf16(kPathPrefix)); }

void FunctionRegistry::add(const QString& name, CloudFunction function, Caller caller) {
    functions_.insert(name, Entry{std::move(function), caller});
}

QUrl FunctionRegistry::endpoint() const {
    QUrl url = host_.baseUrl();
    url.setPath(u"/functions"_s);
    return url;
}

platform::Expected<platform::IdTokenResult> FunctionRegistry::verifiedCaller(const FunctionRequest& request) const {
    const QByteArray header = request.http.header("Authorization");
    // "Bearer " is 7 characters long: a header of that size holds no token, and mid(7) below
    // starts at the token's first character.
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        return Error{u"unauthenticated"_s, u"The request carries no identity token"_s};
    auto verified = auth_.verifyIdToken(QString::fromLatin1(header.mid(7).trimmed()));
    if (!verified) return Error{u"unauthenticated"_s, u"The identity token is not valid"_s};
    return verified;
}

QCoro::Task<HttpResponse> FunctionRegistry::handle(platform::HttpRequest request) {
    // std::size counts the prefix's terminating zero, hence the minus one. The rest is
    // percent-decoded, so "a%20b" is looked up as "a b".
    const QString name = QUrl::fromPercentEncoding(request.path.mid(qsizetype(std::size(kPathPrefix) - 1)).toLatin1());
    auto function = functions_.find(name);
    if (function == functions_.end())
        co_return HttpResponse::error(404, u"not-found"_s, u"There is no function of that name"_s);
    if (request.method != "POST")
        co_return HttpResponse::error(405, u"invalid-argument"_s, u"Functions are called with POST"_s);
    auto body = platform::parseJson(QByteArrayView(request.body));
    // The parser's message may quote the body: the answer says what was wrong in its own words.
    if (!body) co_return HttpResponse::error(400, u"invalid-argument"_s, u"The body is not valid JSON"_s);
    if (!body->isMap()) co_return HttpResponse::error(400, u"invalid-argument"_s, u"The body must be a JSON object"_s);
    const Entry entry = *function;  // the registry may change while this runs
    // Built in a statement of its own: g++ 12 destroys temporaries of a co_await
    // expression twice.
    FunctionRequest functionRequest{*body->asMap(), std::move(request), std::nullopt};
    // For other functions a token that was sent is not looked at, and the caller stays empty.
    if (entry.caller == Caller::SignedIn) {
        auto caller = verifiedCaller(functionRequest);
        if (!caller) co_return HttpResponse::error(401, caller.error().code, caller.error().message);
        functionRequest.caller = std::move(*caller);
    }
    // The copied entry lives in this coroutine's frame, so the function object outlasts the await
    // even if its task refers to it.
    auto task = entry.function(std::move(functionRequest));
    auto answer = co_await std::move(task);
    if (!answer) {
        const QString& code = answer.error().code;
        // The function's own code and message go out unchanged; only the status is derived, so
        // kNotFound answers 404.
        co_return HttpResponse::error(statusOf(code), code, answer.error().message);
    }
    co_return HttpResponse{answer->status, std::move(answer->body), std::move(answer->contentType)};
}

}  // namespace server
