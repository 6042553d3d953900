/*
 * Calls the back end's functions by posting JSON and turns each answer into a value or an error.
 * The named methods build the arguments and pass through call(), mostly by way of a callFor…
 * helper that converts the result. spec() holds what differs between functions: body form, token,
 * answer form, time limit and whether errors may quote the answer. call() judges transport first,
 * then status, then the answer's form. Running calls use auth_ and http_ through `this`, so the
 * client must outlive them.
 */
#include "app/services/cloud_functions_client.h"

#include "app/utils/http_client.h"
#include "platform/auth/auth_client.h"
#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace {

using Body = CloudFunctionsClient::BodyForm;
using Answer = CloudFunctionsClient::AnswerForm;

// A time limit for every call, so none can hang its caller. The heartbeat gives up
// sooner (the next one follows in 30 s); building a family may take the server longer.
constexpr auto kDefaultTimeout = 30s;

// What an error may quote of an answer.
constexpr qsizetype kMaxQuotedChars = 300;

// Trims before measuring, so surrounding blanks do not use up the limit. A text of 450 characters
// becomes its first 300 and an ellipsis; one of exactly 300 is left whole.
QString quoted(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.size() > kMaxQuotedChars ? trimmed.left(kMaxQuotedChars) + u"…" : trimmed;
}

// The error of a status other than 200: the service's own code and message when it
// answered in its error form, else the body's text.
Error statusError(const QString& name, int status, const QByteArray& body, bool quotesAnswer) {
    // Stands unless the answer names a code of its own. For `unlinkUser`, status 404 and
    // {"error":{"status":"NOT_FOUND","message":"gone"}}, the code is NOT_FOUND and the message
    // "Function unlinkUser failed. Status code: 404, Body: gone".
    QString code = platform::errc::kInternal;
    QString detail;
    if (auto json = platform::parseJson(QByteArrayView(body)); json && json->isMap()) {
        const Value& error = (*json)[u"error"];
        if (const QString* text = error[u"status"].asText(); text && !text->isEmpty()) code = *text;
        if (const QString* text = error[u"message"].asText()) detail = *text;
    }
    if (detail.isEmpty()) detail = QString::fromUtf8(body);
    QString message = u"Function %1 failed. Status code: %2"_s.arg(name).arg(status);
    // Where quoting is off, the detail stays out of the message, but the code is still the one the
    // service gave.
    if (quotesAnswer && !quoted(detail).isEmpty()) message += u", Body: "_s + quoted(detail);
    return Error{code, message};
}

Error formError(const QString& name, const QString& what) {
    return Error{platform::errc::kInternal, u"Function %1 answered %2"_s.arg(name, what)};
}

Expected<ValueMap> jsonMapOf(const QString& name, const QByteArray& body) {
    auto json = platform::parseJson(QByteArrayView(body));
    // The parser's message may quote the body; say what was wrong in our own words.
    if (!json) return formError(name, u"a body that is not JSON"_s);
    if (!json->isMap()) return formError(name, u"JSON that is not an object"_s);
    return *json->asMap();
}

// The 200 answer read as the function's form says.
Expected<Value> readAnswer(const QString& name, Answer form, const QByteArray& body, bool quotesAnswer) {
    switch (form) {
    case Answer::Result:
    case Answer::TrueResult: {
        auto map = jsonMapOf(name, body);
        if (!map) return map.error();
        const Value& result = map->value(u"result");
        if (form == Answer::Result) return result;
        // Compares as lower-case text, so "True" counts as true. Another text, such as "yes" or
        // "1", gives false and not an error.
        return Value(result.toString().toLower() == u"true");
    }
    case Answer::JsonMap: {
        auto map = jsonMapOf(name, body);
        if (!map) return map.error();
        return Value(std::move(*map));
    }
    case Answer::Empty:
        // For these functions a 200 with a body is a failure, and the body is its message. Where
        // quoting is off, a fixed text takes its place.
        if (!body.isEmpty())
            return quotesAnswer ? Error{platform::errc::kInternal, quoted(QString::fromUtf8(body))}
                                : formError(name, u"a body where none was expected"_s);
        return Value();
    case Answer::Text:
        // Text answers are never passed on empty, so createCustomTokenNew's caller gets either
        // some text or an error.
        if (body.isEmpty()) return formError(name, u"an empty body"_s);
        return Value(QString::fromUtf8(body));
    case Answer::Unread: return Value();
    }
    return Value();
}

Error transportError(const QString& name, HttpResult::Failure failure, std::chrono::milliseconds timeout) {
    switch (failure) {
    case HttpResult::Failure::TimedOut:
        return Error{platform::errc::kDeadlineExceeded,
                     u"Function %1 did not answer within %2 ms"_s.arg(name).arg(timeout.count())};
    case HttpResult::Failure::TooLarge:
        return Error{platform::errc::kSizeExceeded,
                     u"Function %1 answered more than %2 bytes"_s.arg(name).arg(CloudFunctionsClient::kMaxAnswerBytes)};
    // Also takes Failure::None, which call() sends here when an exchange ended without any status.
    default: return Error{platform::errc::kUnavailable, u"Function %1 could not be reached"_s.arg(name)};
    }
}

}  // namespace

// Each row gives body form, token, answer form, time limit and quotesAnswer; a row that leaves out
// the last takes Spec's default. The answer form must suit the helper that calls the function:
// callForMap needs JsonMap and callForBool needs TrueResult. A new function that carries a secret
// has to state false for quotesAnswer.
CloudFunctionsClient::Spec CloudFunctionsClient::spec(CloudFunction function) {
    switch (function) {
    case CloudFunction::applyOnBoardDataNew: return {Body::Data, true, Answer::Result, 120s};
    case CloudFunction::sendResetPassword: return {Body::Plain, false, Answer::Empty, kDefaultTimeout};
    // The service sends mails and tells the time only to a signed-in caller, so these
    // carry the token too (every caller of them is signed in).
    case CloudFunction::sendWelcomeSetPassword: return {Body::Plain, true, Answer::JsonMap, kDefaultTimeout};
    case CloudFunction::sendPinVerificationCode: return {Body::Plain, true, Answer::Empty, kDefaultTimeout};
    case CloudFunction::createCustomTokenNew: return {Body::Plain, false, Answer::Text, kDefaultTimeout};
    case CloudFunction::sendSignInLink: return {Body::Plain, true, Answer::Unread, kDefaultTimeout};
    case CloudFunction::requestPairing: return {Body::Plain, false, Answer::JsonMap, kDefaultTimeout};
    case CloudFunction::isEmailAlreadyUsed: return {Body::Data, true, Answer::TrueResult, kDefaultTimeout};
    case CloudFunction::unlinkUser: return {Body::Data, true, Answer::Unread, kDefaultTimeout};
    case CloudFunction::createCredentials: return {Body::Data, true, Answer::TrueResult, kDefaultTimeout, false};
    case CloudFunction::getAppTime: return {Body::Plain, true, Answer::JsonMap, kDefaultTimeout};
    // A beat that names an account is recorded only for a user of that account.
    case CloudFunction::heartbeatDesktop: return {Body::Plain, true, Answer::Unread, 10s};
    case CloudFunction::verifyPinVerificationCode:
        return {Body::Plain, true, Answer::TrueResult, kDefaultTimeout, false};
    // They carry a PIN: an error never quotes the answer.
    case CloudFunction::setDeviceUnlockPin: return {Body::Plain, true, Answer::Empty, kDefaultTimeout, false};
    case CloudFunction::checkDeviceUnlockPin: return {Body::Plain, true, Answer::TrueResult, kDefaultTimeout, false};
    // It carries a password.
    case CloudFunction::inviteEmailLogin: return {Body::Data, true, Answer::TrueResult, kDefaultTimeout, false};
    // The harness calls it signed out, right after its own sign-out.
    case CloudFunction::resetAutomation: return {Body::Plain, false, Answer::Unread, kDefaultTimeout};
    }
    return {Body::Plain, false, Answer::Unread, kDefaultTimeout};
}

CloudFunctionsClient::CloudFunctionsClient(QUrl backendAddress, platform::AuthClient& auth)
    : backendAddress_(std::move(backendAddress)), auth_(auth), http_(std::make_unique<HttpClient>()) {}

CloudFunctionsClient::~CloudFunctionsClient() = default;

QUrl CloudFunctionsClient::address(CloudFunction function) const {
    QUrl url = backendAddress_;
    // Replaces whatever path the back end address had, keeping scheme, host and port. The name
    // comes from enumName, so renaming an enumerator would change the address that is called.
    url.setPath(u"/functions/"_s + enumName(function));
    return url;
}

QCoro::Task<Expected<Value>> CloudFunctionsClient::call(CloudFunction function, ValueMap arguments,
                                                        std::optional<std::chrono::milliseconds> timeout) {
    const QString name = enumName(function);
    const Spec form = spec(function);
    // Tested before the token is fetched, so a client without an address makes no request at all.
    if (!backendAddress_.isValid() || backendAddress_.isEmpty())
        co_return Error{platform::errc::kFailedPrecondition, u"Function %1: no back end address is set"_s.arg(name)};
    HttpClient::Headers headers{{"Content-Type", "application/json; charset=UTF-8"}};
    if (form.bearerToken) {
        // Without a signed-in user the call goes without a token; the function decides.
        auto tokenTask = auth_.idToken();
        if (auto token = co_await std::move(tokenTask); token)
            headers.append({"Authorization", "Bearer " + token->toUtf8()});
    }
    // The Data form nests the arguments one level down: {"userId":"u1"} is sent as
    // {"data":{"userId":"u1"}}, while the Plain form sends them as they are.
    const Value body = form.body == BodyForm::Data ? Value(ValueMap{{u"data"_s, Value(std::move(arguments))}})
                                                   : Value(std::move(arguments));
    // A limit given by the caller replaces the function's own, longer or shorter. It reaches the
    // post in milliseconds, 30 s as 30000, and does not cover the wait for the token above.
    const auto limit = timeout.value_or(form.timeout);
    auto exchange = http_->post(address(function), headers, platform::toJson(body),
                                HttpClient::Limits{int(limit.count()), kMaxAnswerBytes});
    const HttpResult answer = co_await std::move(exchange);
    if (answer.failure != HttpResult::Failure::None || answer.status == 0)
        co_return transportError(name, answer.failure, limit);
    // Only 200 is a success; even a 204 ends as an error. The answer form is therefore applied to
    // 200 bodies alone.
    if (answer.status != 200) co_return statusError(name, answer.status, answer.body, form.quotesAnswer);
    co_return readAnswer(name, form.answer, answer.body, form.quotesAnswer);
}

// Drops the value but not the checks: an Empty function that answers with a body still fails here.
QCoro::Task<Expected<void>> CloudFunctionsClient::callForNothing(CloudFunction function, ValueMap arguments) {
    auto task = call(function, std::move(arguments));
    auto answer = co_await std::move(task);
    if (!answer) co_return answer.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<ValueMap>> CloudFunctionsClient::callForMap(CloudFunction function, ValueMap arguments) {
    auto task = call(function, std::move(arguments));
    auto answer = co_await std::move(task);
    if (!answer) co_return answer.error();
    // Dereferenced without a test, which holds only for functions whose row in spec() says
    // JsonMap: readAnswer gives those a map or an error. Another form would leave a null pointer
    // here.
    co_return *answer->asMap();
}

QCoro::Task<Expected<bool>> CloudFunctionsClient::callForBool(CloudFunction function, ValueMap arguments) {
    auto task = call(function, std::move(arguments));
    auto answer = co_await std::move(task);
    if (!answer) co_return answer.error();
    // TrueResult functions give a bool here; a value of any other kind would read as false.
    co_return answer->asBool().value_or(false);
}

QCoro::Task<Expected<Value>> CloudFunctionsClient::applyOnBoardDataNew(QString accountId, ValueMap data) {
    // The function uses the Data form, so the body has two levels named `data`: the outer one from
    // call(), the inner one with the caller's map beside `accountId`.
    return call(CloudFunction::applyOnBoardDataNew, {{u"accountId"_s, accountId}, {u"data"_s, Value(std::move(data))}});
}

QCoro::Task<Expected<void>> CloudFunctionsClient::sendResetPassword(QString email) {
    return callForNothing(CloudFunction::sendResetPassword, {{u"email"_s, email}});
}

QCoro::Task<Expected<std::optional<QUrl>>> CloudFunctionsClient::sendWelcomeSetPassword(QString email) {
    auto task = callForMap(CloudFunction::sendWelcomeSetPassword, {{u"email"_s, email}});
    auto answer = co_await std::move(task);
    if (!answer) co_return answer.error();
    // Only an explicit false leads on to the link. A missing or non-bool `mailServer` counts as
    // true, and the empty optional tells the caller that there is no page to open.
    if (answer->value(u"mailServer").asBool().value_or(true)) co_return std::optional<QUrl>();
    // Only a page of the back end itself is opened: an answer never sends the browser
    // elsewhere.
    const QString* link = answer->value(u"setPasswordLink").asText();
    // A missing link becomes an empty QUrl, which is not valid, so it ends in the same error as a
    // malformed one.
    const QUrl page = link ? QUrl(*link, QUrl::StrictMode) : QUrl();
    // Scheme, host and port must all agree. port() gives -1 where an address names none, so a link
    // that spells out the default port is refused when the back end address leaves it out.
    if (!page.isValid() || page.scheme() != backendAddress_.scheme() || page.host() != backendAddress_.host() ||
        page.port() != backendAddress_.port())
        co_return formError(enumName(CloudFunction::sendWelcomeSetPassword),
                            u"a password page that is not the back end's"_s);
    co_return std::optional<QUrl>(page);
}

QCoro::Task<Expected<void>> CloudFunctionsClient::sendPinVerificationCode(QString email, QString accountId) {
    return callForNothing(CloudFunction::sendPinVerificationCode, {{u"email"_s, email}, {u"accountId"_s, accountId}});
}

QCoro::Task<Expected<bool>> CloudFunctionsClient::verifyPinVerificationCode(QString email, QString accountId,
                                                                            QString typedCode) {
    return callForBool(CloudFunction::verifyPinVerificationCode,
                       {{u"email"_s, email}, {u"accountId"_s, accountId}, {u"verificationCode"_s, typedCode}});
}

QCoro::Task<Expected<QString>> CloudFunctionsClient::createCustomTokenNew(QString idToken) {
    auto task = call(CloudFunction::createCustomTokenNew, {{u"id_token"_s, idToken}});
    auto answer = co_await std::move(task);
    if (!answer) co_return answer.error();
    // The Text form guarantees a text once the error is ruled out, so the pointer is not tested.
    co_return *answer->asText();
}

QCoro::Task<Expected<void>> CloudFunctionsClient::sendSignInLink(QString email, QString accountId, QString path) {
    return callForNothing(CloudFunction::sendSignInLink,
                          {{u"email"_s, email}, {u"accountId"_s, accountId}, {u"path"_s, path}});
}

QCoro::Task<Expected<ValueMap>> CloudFunctionsClient::requestPairing(QString deviceName, QString platform) {
    return callForMap(CloudFunction::requestPairing, {{u"deviceName"_s, deviceName}, {u"platform"_s, platform}});
}

QCoro::Task<Expected<bool>> CloudFunctionsClient::isEmailAlreadyUsed(QString email, QString currentUserId) {
    return callForBool(CloudFunction::isEmailAlreadyUsed, {{u"email"_s, email}, {u"currentUserId"_s, currentUserId}});
}

QCoro::Task<Expected<void>> CloudFunctionsClient::unlinkUser(QString userId) {
    return callForNothing(CloudFunction::unlinkUser, {{u"userId"_s, userId}});
}

QCoro::Task<Expected<bool>> CloudFunctionsClient::createCredentials(std::optional<QString> googleId, QString email,
                                                                    QString password, std::optional<QString> code) {
    // The two optional arguments differ when absent: `googleId` is still sent, as null, while
    // `code` is left out of the body.
    ValueMap body{
        {u"googleId"_s, googleId ? Value(*googleId) : Value()}, {u"email"_s, email}, {u"password"_s, password}};
    if (code) body.insert(u"code"_s, *code);
    return callForBool(CloudFunction::createCredentials, std::move(body));
}

QCoro::Task<Expected<ValueMap>> CloudFunctionsClient::getAppTime(QString ip, std::optional<QString> timezone) {
    ValueMap body{{u"ip"_s, ip}};
    if (timezone) body.insert(u"timezone"_s, *timezone);
    return callForMap(CloudFunction::getAppTime, std::move(body));
}

QCoro::Task<Expected<void>> CloudFunctionsClient::heartbeatDesktop(ValueMap body) {
    // Sends the caller's map as it is. The answer goes unread, so success means a status of 200
    // and nothing more.
    return callForNothing(CloudFunction::heartbeatDesktop, std::move(body));
}

QCoro::Task<Expected<void>> CloudFunctionsClient::setDeviceUnlockPin(QString deviceId, QString pin) {
    return callForNothing(CloudFunction::setDeviceUnlockPin, {{u"deviceId"_s, deviceId}, {u"pin"_s, pin}});
}

QCoro::Task<Expected<bool>> CloudFunctionsClient::checkDeviceUnlockPin(QString deviceId, QString pin) {
    // Three outcomes to keep apart: true, false for any other result the service gives, and an
    // error when no usable answer came. An error says nothing about the PIN.
    return callForBool(CloudFunction::checkDeviceUnlockPin, {{u"deviceId"_s, deviceId}, {u"pin"_s, pin}});
}

QCoro::Task<Expected<void>> CloudFunctionsClient::inviteEmailLogin(QString userId, QString email, QString password) {
    auto task = callForBool(CloudFunction::inviteEmailLogin,
                            {{u"userId"_s, userId}, {u"email"_s, email}, {u"password"_s, password}});
    auto invited = co_await std::move(task);
    if (!invited) co_return invited.error();
    // A false from the service becomes an error here, since the caller gets no bool back and would
    // otherwise take it for a success.
    if (!*invited)
        co_return Error{platform::errc::kInternal,
                        u"Function %1 did not make the invitation"_s.arg(enumName(CloudFunction::inviteEmailLogin))};
    co_return Expected<void>();
}

QCoro::Task<Expected<void>> CloudFunctionsClient::resetAutomation(std::optional<QString> suite) {
    // Without a suite the key is still sent, with null as its value.
    return callForNothing(CloudFunction::resetAutomation, {{u"suite"_s, suite ? Value(*suite) : Value()}});
}
