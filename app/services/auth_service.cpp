/*
 * Signs users in with e-mail and password, decides from their token claims whether they may use an
 * account, and handles the onboarding, password and account-mail calls around that. A signed-in
 * user reported by the auth client goes from autologin to handleUser, which publishes the user and
 * account ids in the global data holder once the claims are complete. The other calls pass through
 * the cloud functions or the auth client and turn failures into texts to show. Coroutines that
 * touch members after a wait hold a QPointer to the service and check it first, because the
 * service may be destroyed meanwhile.
 */
#include "app/services/auth_service.h"

#include "app/enum/currency_enum.h"
#include "app/model/account.h"
#include "app/model/user.h"
#include "app/services/account_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/device_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/utils/package_info.h"
#include "app/utils/validators.h"
#include "platform/auth/auth_client.h"
#include "platform/core/callback_awaiter.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kLocPage = u"app_constants"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kAuthServiceClass = u"AuthService"_s;

ValueMap authServiceOrigin(const QString& method) { return origin(kAuthServiceClass, method); }

// The "suspended" claim as milliseconds since the epoch; a text that is not a whole
// number counts as 0, so a damaged mark suspends rather than lets in.
qint64 suspendedSinceMillis(const Value& claim) {
    // A claim that reads as an integer is used directly, otherwise its text is parsed: "
    // 1700000000000 " gives 1700000000000, while "yes" gives 0, which lies before the present and
    // therefore suspends.
    if (const auto number = claim.asInteger()) return *number;
    bool ok = false;
    const qint64 millis = claim.toString().trimmed().toLongLong(&ok);
    return ok ? millis : 0;
}

// An empty text counts as missing, and so does a claim of another type, so handleUser keeps
// waiting instead of publishing an unusable id.
bool authClaimHasText(const ValueMap& claims, QStringView key) {
    const Value* value = claims.find(key);
    return value && value->asText() && !value->asText()->isEmpty();
}

// Failures of the call itself, as opposed to the function's own answer.
bool isTransportFailure(const platform::Error& error) {
    // These codes decide the wording: accountEmailFailureText puts a prefix before their message,
    // and applyOnBoardDataNew shows their message where other errors get a general text.
    return error.code == platform::errc::kUnavailable || error.code == platform::errc::kDeadlineExceeded ||
           error.code == platform::errc::kSizeExceeded || error.code == platform::errc::kFailedPrecondition;
}

// Bridges a task to a callback. A QCoro task starts running when it is created and goes on after
// its handle is dropped, which lets authResultWithin discard the returned task.
template <typename T>
QCoro::Task<void> deliverAuthResult(QCoro::Task<T> task, std::function<void(std::optional<T>)> done) {
    auto result = co_await std::move(task);
    done(std::move(result));
}

// The task's result, or none when it took longer than `limit` (the task then runs on
// and its result is dropped).
template <typename T>
QCoro::Task<std::optional<T>> authResultWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    // std::function needs a copyable callable and a task can only be moved, so the task sits
    // behind a shared pointer that the lambda can copy.
    auto pending = std::make_shared<std::optional<QCoro::Task<T>>>(std::move(task));
    std::function<void(std::function<void(std::optional<T>)>)> start =
        [pending, limit](std::function<void(std::optional<T>)> resume) {
            // The timer and the task share this flag. Whichever comes first resumes the waiting
            // coroutine, and the later one must do nothing, since a coroutine may not be resumed
            // twice for the same wait.
            auto finished = std::make_shared<bool>(false);
            std::function<void(std::optional<T>)> once = [finished, resume](std::optional<T> value) {
                if (*finished) return;
                *finished = true;
                resume(std::move(value));
            };
            // The timer is not stopped when the task wins; it still fires at the limit and finds
            // the flag set.
            QTimer::singleShot(limit, [once] { once(std::nullopt); });
            auto running = deliverAuthResult<T>(std::move(**pending), once);
            (void)running;
        };
    auto waiting = platform::awaitCallback<std::optional<T>>(std::move(start));
    co_return co_await std::move(waiting);
}

}  // namespace

// The services are held by reference, and clock_ refers to the clock inside the time service, so
// they must outlive this object. The web-session timer is only configured here; setWebSession
// starts it.
AuthService::AuthService(FirestoreProvider& firestore, FirebaseAuthProvider& auth, HtmlUtils& htmlUtils,
                         GlobalDataHolder& globalDataHolder, UserService& userService, LogService& log,
                         DeviceService& deviceService, TimeService& timeService, AccountService& accountService,
                         AppSharedPreferences& preferences, UUIDService& uuidService, CloudFunctionsClient& functions,
                         QObject* parent)
    : QObject(parent),
      firestore_(firestore),
      auth_(auth),
      htmlUtils_(htmlUtils),
      globalDataHolder_(globalDataHolder),
      userService_(userService),
      log_(log),
      deviceService_(deviceService),
      clock_(timeService.clock()),
      accountService_(accountService),
      preferences_(preferences),
      uuidService_(uuidService),
      functions_(functions),
      retryDelay_([](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); }) {
    webSessionTimer_.setInterval(kWebSessionPeriod);
    connect(&webSessionTimer_, &QTimer::timeout, this, &AuthService::refreshWebSession);
}

// HandOff is an incomplete type in this source. Destroying the two slots still compiles because a
// shared_ptr keeps the deleter it was given where the object was created.
AuthService::~AuthService() = default;

platform::Subscription AuthService::autologin(std::function<void(bool)> callback) {
    // Shared by the calls of the listener so that the claims check runs for one user only, even if
    // the auth client reports further changes while the check is waiting.
    auto handled = std::make_shared<bool>(false);
    QPointer<AuthService> self(this);
    return auth_.instance().onUserChanged(
        [self, handled, callback = std::move(callback)](const std::optional<platform::AuthUser>& user) {
            // This comes before the handled test, so a sign-out is still reported after the first
            // user has been dealt with.
            if (!user) return callback(false);
            if (*handled || !self) return;
            *handled = true;
            // The lambda captures nothing and takes its data as parameters, because parameters are
            // copied into the coroutine frame while captures would die with the temporary lambda
            // at the first suspension.
            [](QPointer<AuthService> service, platform::AuthUser signedIn,
               std::function<void(bool)> tell) -> QCoro::Task<void> {
                auto check = service->handleUser(std::move(signedIn));
                auto result = co_await std::move(check);
                // If the service is destroyed during the check, handleUser returns none and the
                // callback hears false.
                tell(result.has_value());
            }(self, *user, callback);
        });
}

QCoro::Task<std::optional<platform::AuthUser>> AuthService::handleUser(std::optional<platform::AuthUser> user,
                                                                       int deep) {
    QPointer<AuthService> self(this);
    if (!user) {
        log_.error(u"The user is null"_s, authServiceOrigin(u"handleUser"_s));
        co_return std::nullopt;
    }
    // Only a token the back end verified may let the user in. The claims kept from an
    // earlier run are for showing who was signed in; a suspended or changed account
    // must not get in on them while its token cannot be read.
    ValueMap claims;
    // The token is read anew on each attempt, so claims that the back end adds between two
    // attempts can be picked up.
    auto reading = auth_.instance().idTokenResult();
    auto token = co_await std::move(reading);
    if (!self) co_return std::nullopt;
    // The signed-in user may have changed while the token was being read. Claims of another uid
    // are discarded, which leaves the map empty and leads to the retry below.
    if (token && token->uid == user->uid) {
        claims = token->claims;
        // Stored for lastKnownClaims without waiting; a failed write is logged and does not hold
        // up the sign-in.
        startLogged(preferences_.setLastUserClaims(user->uid, claims), log_, u"Caching the account claims"_s,
                    authServiceOrigin(u"handleUser"_s));
    } else {
        ValueMap extra = authServiceOrigin(u"handleUser"_s);
        extra.insert(u"action"_s, u"getIdTokenResult"_s);
        log_.error(token ? u"Exception: the identity token names another user"_s
                         : u"FirebaseAuthException: "_s + token.error().message,
                   extra);
    }

    if (const Value* suspended = claims.find(u"suspended")) {
        // The claim is a point in time, not a flag: a moment in the past suspends, one still to
        // come does not yet. A suspended account ends the check at once, without retries.
        if (suspendedSinceMillis(*suspended) < clock_.now().millisecondsSinceEpoch()) {
            globalDataHolder_.suspendedAccountId.add(claims.value(u"account_id").asText()
                                                         ? std::optional(*claims.value(u"account_id").asText())
                                                         : std::nullopt);
            log_.error(u"Account suspended"_s, authServiceOrigin(u"handleUser"_s));
            co_return std::nullopt;
        }
    }
    // Clears the id left by an earlier suspended account. This happens before the completeness
    // test, so it is also cleared while the claims are still being retried.
    globalDataHolder_.suspendedAccountId.add(std::nullopt);

    // The ids and the staff flag are published only when both claims are present, so an attempt
    // that fails leaves their previous values in place.
    if (authClaimHasText(claims, u"email") && authClaimHasText(claims, u"account_id")) {
        globalDataHolder_.authUid.add(user->uid);
        globalDataHolder_.accountId.add(*claims.value(u"account_id").asText());
        globalDataHolder_.isSuperAdmin.add(checkIsSuperAdmin(claims));
        co_return user;
    }

    log_.error(u"Claim is not ready "_s + platform::toJsonText(Value(claims)), authServiceOrigin(u"handleUser"_s));
    // deep starts at 1, so attempts 1 to 10 can each be followed by a wait and attempt 11 gives
    // up: 11 token reads and 10 waits of 2 s, about 20 s plus the reads.
    if (deep >= kMaxClaimsAttempts) co_return std::nullopt;
    auto waiting = retryDelay_(kClaimsRetryDelay);
    co_await std::move(waiting);
    if (!self) co_return std::nullopt;
    // Each retry is a nested call whose result is passed outwards, so the first caller gets the
    // answer of the last attempt.
    auto again = handleUser(std::move(user), deep + 1);
    co_return co_await std::move(again);
}

bool AuthService::checkIsSuperAdmin(const std::optional<Claims>& claims) {
    // Absent claims, a missing mark and a mark that does not read as a boolean all mean no staff
    // rights.
    if (!claims) return false;
    return claims->value(QStringView(platform::kStaffClaim)).asBool().value_or(false);
}

std::optional<AuthService::Claims> AuthService::lastKnownClaims(const QString& uid) const {
    return preferences_.getLastUserClaims(uid);
}

QCoro::Task<std::optional<QString>> AuthService::generalLogin(QString email, QString password) {
    // The inputs are checked locally first, so a missing or malformed entry gets its own text
    // without a call to the auth client. Success means only that the credentials were accepted;
    // the claims check is handleUser's.
    if (email.isEmpty()) co_return loc(u"error_message_email_empty"_s);
    if (password.isEmpty()) co_return loc(u"error_message_password"_s);
    if (auto refused = Validators::emailValidator(email, loc(u"error_message_email"_s))) co_return refused;
    auto signingIn = auth_.instance().signInWithEmailAndPassword(email, password);
    auto signedIn = co_await std::move(signingIn);
    if (!signedIn) co_return signedIn.error().message;
    co_return std::nullopt;
}

QCoro::Task<std::optional<Pair<QString, QString>>> AuthService::createOnboardingAccount(QString email) {
    // Failing to generate a password is reported under the code "unknown", before any account is
    // requested.
    auto password = uuidService_.generatePassword();
    if (!password) co_return Pair<QString, QString>{u"unknown"_s, password.error().message};
    auto creating = auth_.instance().createUserWithEmailAndPassword(email, *password);
    auto timed = authResultWithin<Expected<platform::AuthUser>>(std::move(creating), kCreateAccountTimeout);
    auto created = co_await std::move(timed);
    // Two layers are unpacked: an empty outer optional means the 30 s ran out, an error inside it
    // means the auth client refused. After a timeout the creation runs on, so the account may
    // still come into being.
    if (!created)
        co_return Pair<QString, QString>{u"timeout"_s, u"Timeout exception, please check internet connection"_s};
    if (!*created) co_return Pair<QString, QString>{created->error().code, created->error().message};
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::sendAccountEmail(QCoro::Task<Expected<void>> call) {
    // Reduces the outcome to a text, for callers that need no code; sendAccountMail keeps the
    // error code beside the same text.
    auto sent = co_await std::move(call);
    if (sent) co_return std::nullopt;
    co_return accountEmailFailureText(sent.error());
}

QCoro::Task<Expected<void>> AuthService::sendAccountMail(QCoro::Task<Expected<void>> call) {
    auto sent = co_await std::move(call);
    if (sent) co_return {};
    co_return platform::Error{sent.error().code, accountEmailFailureText(sent.error())};
}

QString AuthService::accountEmailFailureText(const platform::Error& error) {
    // A transport message says nothing about the mail itself, so it gets an introduction; the
    // function's own answer is shown as it is.
    if (isTransportFailure(error)) return u"Something went wrong. Error: "_s + error.message;
    return error.message;
}

QCoro::Task<Expected<std::optional<QUrl>>> AuthService::sendWelcomeSetPasswordEmail(QString email) {
    // Does not go through sendAccountMail because success carries a value here, the optional page
    // address.
    auto sending = functions_.sendWelcomeSetPassword(email);
    auto sent = co_await std::move(sending);
    if (!sent) co_return platform::Error{sent.error().code, accountEmailFailureText(sent.error())};
    co_return *sent;
}

QCoro::Task<Expected<void>> AuthService::sendRecoveryEmail(QString email) {
    return sendAccountMail(functions_.sendResetPassword(email));
}

QCoro::Task<Expected<void>> AuthService::sendPinVerificationCode(QString email, QString accountId) {
    return sendAccountMail(functions_.sendPinVerificationCode(email, accountId));
}

QCoro::Task<Expected<bool>> AuthService::verifyPinVerificationCode(QString email, QString accountId,
                                                                   QString typedCode) {
    return functions_.verifyPinVerificationCode(email, accountId, typedCode);
}

QCoro::Task<Expected<QString>> AuthService::getResetEmail(QString code) {
    return auth_.instance().verifyPasswordResetCode(code);
}

QCoro::Task<Expected<bool>> AuthService::resetPassword(QString newPassword, QString code) {
    // The auth client takes the code first and the password second, the reverse of this method's
    // parameters. Both are strings, so the compiler would not notice a swap.
    auto confirming = auth_.instance().confirmPasswordReset(code, newPassword);
    auto confirmed = co_await std::move(confirming);
    if (!confirmed) co_return confirmed.error();
    co_return true;
}

void AuthService::reactivateAccount(const QString& accountId) {
    // Overwrites the field with an empty value. handleUser judges by the "suspended" claim in the
    // token, not by this field.
    accountService_.update(accountId, ValueMap{{u"suspendedAt"_s, Value()}});
}

QCoro::Task<std::optional<OnboardingEntity>> AuthService::isOnBoardRequiredNew(Account account, User user) {
    QPointer<AuthService> self(this);
    if (!account.autoGenerated) co_return std::nullopt;
    const int currentYear = clock_.dateTimeNow().date().year();
    auto reading = preferences_.getOnboard();
    auto stored = co_await std::move(reading);
    if (!self) co_return std::nullopt;
    // Answers from an earlier run take precedence over the user's name, so an interrupted
    // onboarding continues where it stood.
    if (stored && *stored) {
        if (auto entity = OnboardingEntity::fromJson(**stored, currentYear)) co_return *entity;
        log_.warnN(u"The stored onboarding answers could not be read; starting anew"_s,
                   authServiceOrigin(u"isOnBoardRequiredNew"_s));
    }
    // "Anna Maria Berg" gives the nickname "Anna" and the family name "Berg"; "Anna" alone gives
    // no family name. Splitting an empty name yields one empty word, which the default name then
    // replaces.
    const QStringList words = user.name.split(u' ');
    QString nickname = words.isEmpty() ? QString() : words.first();
    if (nickname.isEmpty()) nickname = loc(u"default_user_name"_s, u"global"_s);
    std::optional<QString> familyName;
    if (words.size() >= 2) familyName = words.last();
    const OnboardingEntity entity(false, user.email, familyName, nickname, currentYear);
    auto writing = preferences_.setOnboard(entity.toJson());
    auto written = co_await std::move(writing);
    if (!self) co_return std::nullopt;
    if (!written) {
        log_.error(u"Storing the onboarding answers: "_s + written.error().message,
                   authServiceOrigin(u"isOnBoardRequiredNew"_s));
        // A failed write does not stop the onboarding; the answers then live only in the returned
        // object.
        co_return entity;
    }
    // The stored form is read back, so a first run gets its entity through the same parsing as a
    // later run. If that fails, the entity built above serves. No member is used after this wait,
    // so the service need not be checked again.
    auto readingBack = preferences_.getOnboard();
    auto readBack = co_await std::move(readingBack);
    if (readBack && *readBack)
        if (auto back = OnboardingEntity::fromJson(**readBack, currentYear)) co_return *back;
    co_return entity;
}

QCoro::Task<std::optional<QString>> AuthService::applyOnBoardDataNew(OnboardingEntity onboarding, QString accountId) {
    QPointer<AuthService> self(this);
    // The answers are sent together with the language, the currency derived from the device's
    // region and the app version.
    ValueMap inner = onboarding.toJson();
    inner.insert(u"lang"_s, LangEnumExt::code(preferences_.getSelectedLanguage()));
    auto region = deviceService_.getRegionCode();
    const auto country = co_await std::move(region);
    if (!self) co_return u"Something went wrong. Please try again later"_s;
    inner.insert(u"currency"_s, enumName(currencyFromCountryCode(country)));
    inner.insert(u"appVersion"_s, PackageInfo::current().version);
    // The client sends the signed-in user's token itself (none when nobody is signed in).
    auto calling = functions_.applyOnBoardDataNew(accountId, inner);
    auto answer = co_await std::move(calling);
    if (!answer) {
        // Only transport failures show their own message; other errors give the general text.
        if (isTransportFailure(answer.error())) co_return answer.error().message;
        co_return u"Something went wrong. Please try again later"_s;
    }
    if (answer->isNull()) co_return std::nullopt;
    co_return answer->toString();
}
