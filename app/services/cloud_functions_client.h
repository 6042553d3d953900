#pragma once

#include "app/utils/enum_support.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class HttpClient;

namespace platform {
class AuthClient;
}

// The service's functions that the App calls, by their names on the back end.
KESTROVA_ENUM(CloudFunction,
    applyOnBoardDataNew,
    sendResetPassword,
    sendWelcomeSetPassword,
    sendPinVerificationCode,
    createCustomTokenNew,
    sendSignInLink,
    requestPairing,
    isEmailAlreadyUsed,
    unlinkUser,
    createCredentials,
    getAppTime,
    heartbeatDesktop,
    verifyPinVerificationCode,
    setDeviceUnlockPin,
    checkDeviceUnlockPin,
    inviteEmailLogin,
    resetAutomation)

// The one client of the service's functions: a POST of a JSON map to
// "<back end>/functions/<name>", with the signed-in user's identity token where the
// function acts for them. Each function's body, token and answer form are fixed in one
// table; the typed calls below build the bodies. Every call ends in a value or a clear
// error: no answer, a time-out, an answer too large, a status other than 200 and an
// answer not in the function's form are all errors, never a success. Bodies are never
// logged or repeated in errors (some carry passwords).
class CloudFunctionsClient {
public:
    // How a function's arguments travel: as the body, or wrapped as {"data": …}.
    enum class BodyForm { Plain, Data };
    // What a 200 answer carries.
    enum class AnswerForm {
        Result,      // a JSON object; its "result" (null when absent)
        TrueResult,  // a JSON object; whether its "result", as lower-case text, is "true"
        Empty,       // nothing: a body is the function's complaint
        Text,        // a non-empty text
        JsonMap,     // a JSON object
        Unread,      // anything
    };
    struct Spec {
        BodyForm body;
        bool bearerToken;
        AnswerForm answer;
        std::chrono::milliseconds timeout;
        // Whether an error may quote the answer: not where the request carries a
        // secret that a broken server could echo.
        bool quotesAnswer = true;
    };
    static Spec spec(CloudFunction function);

    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    // `backendAddress` is the back end's HTTP address ("http://127.0.0.1:PORT"); `auth`
    // gives the identity tokens.
    CloudFunctionsClient(QUrl backendAddress, platform::AuthClient& auth);
    ~CloudFunctionsClient();
    CloudFunctionsClient(const CloudFunctionsClient&) = delete;
    CloudFunctionsClient& operator=(const CloudFunctionsClient&) = delete;

    QUrl address(CloudFunction function) const;

    // One call by the table: the answer read as the function's form says (see
    // AnswerForm: a value, a boolean, a text, a map or null). `timeout` replaces the
    // table's time limit.
    QCoro::Task<platform::Expected<platform::Value>> call(CloudFunction function, platform::ValueMap arguments,
                                                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The typed calls, one per function.
    QCoro::Task<platform::Expected<platform::Value>> applyOnBoardDataNew(QString accountId, platform::ValueMap data);
    QCoro::Task<platform::Expected<void>> sendResetPassword(QString email);
    // None when the service's mail server carries the mail; without one, the page on the
    // back end where the password is chosen, to open on this computer.
    QCoro::Task<platform::Expected<std::optional<QUrl>>> sendWelcomeSetPassword(QString email);
    // The service chooses the code, mails it and keeps only its digest.
    QCoro::Task<platform::Expected<void>> sendPinVerificationCode(QString email, QString accountId);
    // Whether the typed code is the one last mailed to that address (each works once).
    QCoro::Task<platform::Expected<bool>> verifyPinVerificationCode(QString email, QString accountId,
                                                                    QString typedCode);
    // The custom sign-in token.
    QCoro::Task<platform::Expected<QString>> createCustomTokenNew(QString idToken);
    QCoro::Task<platform::Expected<void>> sendSignInLink(QString email, QString accountId, QString path);
    // {"pairingCode", "url"}.
    QCoro::Task<platform::Expected<platform::ValueMap>> requestPairing(QString deviceName, QString platform);
    QCoro::Task<platform::Expected<bool>> isEmailAlreadyUsed(QString email, QString currentUserId);
    QCoro::Task<platform::Expected<void>> unlinkUser(QString userId);
    // `code`: an e-mail sign-in code mailed to the address, which proves it is the
    // user's; sent only when given (a caller's own confirmed address needs none).
    QCoro::Task<platform::Expected<bool>> createCredentials(std::optional<QString> googleId, QString email,
                                                            QString password,
                                                            std::optional<QString> code = std::nullopt);
    // {"clientTime", …}; "timezone" is sent only when given.
    QCoro::Task<platform::Expected<platform::ValueMap>> getAppTime(QString ip, std::optional<QString> timezone);
    QCoro::Task<platform::Expected<void>> heartbeatDesktop(platform::ValueMap body);
    // A computer's quit PIN ("" for none), kept by the service as a digest only.
    QCoro::Task<platform::Expected<void>> setDeviceUnlockPin(QString deviceId, QString pin);
    // Whether the typed PIN is the computer's (any is, when it has none).
    QCoro::Task<platform::Expected<bool>> checkDeviceUnlockPin(QString deviceId, QString pin);
    // A pending e-mail login for the user, confirmed by the link mailed to `email`.
    QCoro::Task<platform::Expected<void>> inviteEmailLogin(QString userId, QString email, QString password);
    // The UI-test harness's reset before a test: {"suite": name or null}, sent without
    // credentials; the answer is not read.
    QCoro::Task<platform::Expected<void>> resetAutomation(std::optional<QString> suite);

private:
    QCoro::Task<platform::Expected<void>> callForNothing(CloudFunction function, platform::ValueMap arguments);
    QCoro::Task<platform::Expected<platform::ValueMap>> callForMap(CloudFunction function, platform::ValueMap arguments);
    QCoro::Task<platform::Expected<bool>> callForBool(CloudFunction function, platform::ValueMap arguments);

    QUrl backendAddress_;
    platform::AuthClient& auth_;
    std::unique_ptr<HttpClient> http_;
};
