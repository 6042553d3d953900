#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/http/http_host.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class AuthStore;
}

namespace server {

// A call of one of the service's functions: the JSON map that was posted, the HTTP
// request it came in (for its headers), and for a function that needs a signed-in
// caller, that caller as its identity token names them.
struct FunctionRequest {
    platform::ValueMap body;
    platform::HttpRequest http;
    std::optional<platform::IdTokenResult> caller;
};

// What a function answers when it did its work; any status it chooses.
struct FunctionResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";

    static FunctionResponse json(const platform::Value& value, int status = 200);
    static FunctionResponse text(const QString& text, int status = 200);
    static FunctionResponse empty(int status = 200) { return FunctionResponse{status, {}, "text/plain; charset=utf-8"}; }
};

// A function fails by giving an Error: the caller gets
// {"error": {"status": code, "message": message}} with 400 for "invalid-argument" (and
// the sign-in's "invalid-email", "weak-password", "invalid-password"), 401 for
// "unauthenticated", 403 for "permission-denied", 404 for "not-found", 409 for
// "already-exists" (and "email-already-in-use"), 429 for "too-many-requests" and 500
// for anything else.
using CloudFunction = std::function<QCoro::Task<platform::Expected<FunctionResponse>>(FunctionRequest)>;

// The service's functions by name, served by the HTTP host as
// POST <host>/functions/<name> with a JSON map as the body. An unknown name answers
// 404, a body that is not a JSON map 400, another method 405, a failure 500 with its
// message; every answer is JSON except what a function answers itself. No answer of
// the registry repeats what the request sent.
class FunctionRegistry {
public:
    static constexpr char16_t kPathPrefix[] = u"/functions/";
    // Who may call a function: anyone, or a caller with a valid identity token
    // ("Authorization: Bearer <id token>"); others get 401 before the function runs.
    enum class Caller { Anyone, SignedIn };

    FunctionRegistry(platform::HttpHost& host, platform::AuthStore& auth);
    ~FunctionRegistry();
    FunctionRegistry(const FunctionRegistry&) = delete;
    FunctionRegistry& operator=(const FunctionRegistry&) = delete;

    void add(const QString& name, CloudFunction function, Caller caller = Caller::Anyone);
    bool contains(const QString& name) const { return functions_.contains(name); }

    // "<host>/functions": the endpoint the App's build environment points at; a
    // function's address is the endpoint, "/" and its name.
    QUrl endpoint() const;

    // The caller named by "Authorization: Bearer <id token>", with the token's claims;
    // "unauthenticated" when the header is missing or the token is not valid.
    platform::Expected<platform::IdTokenResult> verifiedCaller(const FunctionRequest& request) const;

private:
    QCoro::Task<platform::HttpResponse> handle(platform::HttpRequest request);

    platform::HttpHost& host_;
    platform::AuthStore& auth_;
    struct Entry {
        CloudFunction function;
        Caller caller;
    };
    QHash<QString, Entry> functions_;
};

}  // namespace server
