/*
 * Carries a sign-in from one device or browser to another through a document in the
 * "authentication" collection. The waiting side listens to the document, and a token arriving
 * there starts a sign-in that deletes the document once it succeeds. The answering side signs in
 * or uses its present session, exchanges the ID token for a custom token and writes that into the
 * document. Two slots, handOff_ and pairingCode_, each own one subscription, and both are filled
 * by listenToHandOff and emptied by endHandOff. The web-session mark and the e-mail confirmation
 * link are handled here too.
 */
#include "app/services/auth_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/user_service.h"
#include "app/utils/loc_key.h"
#include "platform/auth/auth_client.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <QDebug>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace {

const QString kLocPage = u"app_constants"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kHandOffClass = u"AuthService"_s;
ValueMap handOffOrigin(const QString& method) { return service_reads::origin(kHandOffClass, method); }

// An e-mail confirmation document lives as long as the link in the mail works.
constexpr std::chrono::hours kConfirmationDocumentLifetime{6};

// createCustomToken passes these codes on as errors; other codes count as a refusal by the back
// end.
bool isCallFailure(const platform::Error& error) {
    return error.code == platform::errc::kUnavailable || error.code == platform::errc::kDeadlineExceeded ||
           error.code == platform::errc::kSizeExceeded || error.code == platform::errc::kFailedPrecondition;
}

Expected<Authentication> readHandOff(const QString&, const ValueMap& data) {
    return Authentication::fromDocumentSnapshot(data);
}

}  // namespace

// The one hand-off subscription: which key, what to tell, and whether it has ended.
struct AuthService::HandOff {
    // Kept because the sign-in started from a snapshot deletes the document under this key
    // afterwards.
    QString key;
    AuthenticationCallback callback;
    bool autoCancel = true;
    // False on the side that answers the hand-off: it never takes a token from it.
    bool signsIn = true;
    // Set before the subscription is released, so a snapshot that still arrives in between is
    // ignored.
    bool ended = false;
    // Holding this keeps the listener running; assigning an empty subscription ends it.
    platform::Subscription subscription;
};

platform::firestore::CollectionReference AuthService::authCollection() const {
    return firestore_.instance().collection(u"authentication"_s);
}

QCoro::Task<void> AuthService::subscribeToAuthentication(QString key, AuthenticationCallback callback,
                                                         bool autoCancel) {
    // Called without a key, so the former subscription ends but its document stays. The cancelling
    // coroutine has no suspension point, so listening starts at once; if it ever had to wait, this
    // method would need a check that the service still exists.
    auto cancelling = cancelAuthenticationSubscription();
    co_await std::move(cancelling);
    listenToHandOff(handOff_, std::move(key), std::move(callback), autoCancel);
}

QCoro::Task<void> AuthService::followHandOffToAnswer(QString code, AuthenticationCallback callback) {
    auto cancelling = cancelAuthenticationSubscription();
    co_await std::move(cancelling);
    // The flags are autoCancel and signsIn: the first document with data ends the subscription,
    // and a token in it is passed to the callback but not used.
    listenToHandOff(handOff_, std::move(code), std::move(callback), true, false);
}

QCoro::Task<void> AuthService::subscribeToPairingCode(QString code, AuthenticationCallback callback) {
    auto cancelling = cancelPairingCodeSubscription();
    co_await std::move(cancelling);
    // autoCancel is off, so documents that arrive before the token do not end the wait. signsIn
    // keeps its default of true, so a custom token written by qrCodeLogin signs this device in.
    listenToHandOff(pairingCode_, std::move(code), std::move(callback), false);
}

void AuthService::listenToHandOff(std::shared_ptr<HandOff>& slot, QString key, AuthenticationCallback callback,
                                  bool autoCancel, bool signsIn) {
    // Does nothing when the caller has already emptied the slot; it keeps the rule of one
    // subscription per slot for any other caller.
    endHandOff(slot);
    auto handOff = std::make_shared<HandOff>();
    handOff->key = key;
    handOff->callback = std::move(callback);
    handOff->autoCancel = autoCancel;
    handOff->signsIn = signsIn;
    // The slot is filled before listening starts, so a snapshot delivered during the listen call
    // would already find this hand-off in place.
    slot = handOff;
    QPointer<AuthService> self(this);
    // The hand-off owns the subscription, and the subscription's callback refers back to the
    // hand-off. A strong pointer here would close that circle and keep both alive after the slot
    // is emptied.
    std::weak_ptr<HandOff> weak = handOff;
    handOff->subscription = record_query::listen<Authentication>(
        authCollection().doc(key), kHandOffClass + u".subscribeToAuthentication", readHandOff,
        [self, weak](const record_query::MaybeRecord<Authentication>& record) {
            // The lock keeps the hand-off alive for the whole call, even if the callback replaces
            // the subscription and the slot lets go of it.
            auto current = weak.lock();
            if (!self || !current || current->ended) return;
            self->onHandOffSnapshot(current, record);
        });
}

void AuthService::endHandOff(std::shared_ptr<HandOff>& slot) {
    if (!slot) return;
    // The flag comes first because others may still hold the object, such as a running snapshot
    // call; resetting the slot alone would not stop them.
    slot->ended = true;
    slot->subscription = {};
    slot.reset();
}

void AuthService::onHandOffSnapshot(const std::shared_ptr<HandOff>& handOff,
                                    const Expected<std::optional<Authentication>>& record) {
    // A listening error is logged and told to the callback, but the subscription stays in its slot
    // until it is cancelled or replaced.
    if (!record) {
        log_.error(u"The sign-in hand-off could not be read: "_s + record.error().message,
                   handOffOrigin(u"subscribeToAuthentication"_s));
        if (handOff->callback) handOff->callback(std::nullopt, record.error().message);
        return;
    }
    if (!*record) return;  // not written yet, or already deleted
    const Authentication& authentication = **record;
    // The callback hears of the record before any sign-in starts, and it gets records without a
    // token as well.
    if (handOff->callback) handOff->callback(authentication, std::nullopt);
    if (handOff->signsIn && (authentication.idToken || authentication.accessToken)) {
        // The sign-in runs on by itself after the task handle is dropped. It takes the key and the
        // record by value, so it does not depend on this snapshot or on the hand-off.
        auto running = signInWithCredential(handOff->key, authentication);
        (void)running;
    }
    if (handOff->signsIn && authentication.customToken) {
        auto running = signInWithCustomToken(handOff->key, authentication);
        (void)running;
    }
    if (handOff->autoCancel) {
        // With autoCancel the first document with data ends the hand-off whether or not it held a
        // token. The flag covers the time until the deferred release below.
        handOff->ended = true;
        // The callback may have started a new hand-off in the same slot, so the slot is emptied
        // only if it still holds this one. The pairing slot needs no such step, since it is opened
        // without autoCancel.
        if (handOff_ == handOff) handOff_.reset();
        // The listener is ended after this call, not inside it.
        QTimer::singleShot(0, this, [handOff] { handOff->subscription = {}; });
    }
}

QCoro::Task<void> AuthService::cancelAuthenticationSubscription(std::optional<QString> uuid) {
    // The deletion is only started here and not waited for; ending the subscription does not
    // depend on its result.
    if (uuid) removeAuthCredential(*uuid);
    endHandOff(handOff_);
    co_return;
}

QCoro::Task<void> AuthService::cancelPairingCodeSubscription(std::optional<QString> code) {
    if (code) removeAuthCredential(*code);
    endHandOff(pairingCode_);
    co_return;
}

QCoro::Task<void> AuthService::signInWithCustomToken(QString key, Authentication data) {
    QPointer<AuthService> self(this);
    // A record without a custom token is no error; the method leaves without logging.
    if (!data.customToken) co_return;
    auto signingIn = auth_.instance().signInWithCustomToken(*data.customToken);
    auto signedIn = co_await std::move(signingIn);
    if (!self) co_return;
    if (!signedIn) {
        // The token is a secret: only what went wrong is logged.
        log_.error(u"Sign-in with the hand-off token failed: "_s + signedIn.error().message,
                   handOffOrigin(u"signInWithCustomToken"_s));
        co_return;
    }
    // Of the three sign-in methods here, only this one starts the web-session mark. The document
    // is deleted only after success, so a failed sign-in leaves it in place.
    setWebSession();
    removeAuthCredential(key);
}

QCoro::Task<void> AuthService::signInWithCredential(QString key, Authentication data) {
    QPointer<AuthService> self(this);
    // Either token may be missing, because onHandOffSnapshot calls this as soon as one of the two
    // is present.
    auto signingIn = auth_.instance().signInWithGoogle(data.accessToken, data.idToken);
    auto signedIn = co_await std::move(signingIn);
    if (!self) co_return;
    if (!signedIn) {
        log_.error(u"Sign-in with the Google credential failed: "_s + signedIn.error().message,
                   handOffOrigin(u"signInWithCredential"_s));
        co_return;
    }
    removeAuthCredential(key);
}

QCoro::Task<void> AuthService::signInWithEmailLink(QString key, QString email, QString href) {
    QPointer<AuthService> self(this);
    // The address has to be given along with the link; as in the other sign-ins, the document is
    // removed only on success.
    auto signingIn = auth_.instance().signInWithEmailLink(email, href);
    auto signedIn = co_await std::move(signingIn);
    if (!self) co_return;
    if (!signedIn) {
        log_.error(u"Sign-in with the e-mail link failed: "_s + signedIn.error().message,
                   handOffOrigin(u"signInWithEmailLink"_s));
        co_return;
    }
    removeAuthCredential(key);
}

void AuthService::removeAuthCredential(const QString& key) {
    qDebug() << "User was logged in";
    // The removal reaches a listener that is still active as an empty record, which
    // onHandOffSnapshot ignores.
    startLogged(authCollection().doc(key).remove(), log_, u"Deleting the sign-in hand-off"_s,
                handOffOrigin(u"removeAuthCredential"_s));
}

QCoro::Task<void> AuthService::setCredentials(QString key, Authentication authentication) {
    QPointer<AuthService> self(this);
    // A merging write creates the document if it is missing and keeps fields the record does not
    // carry. qrCodeLogin uses update instead, because it must not create one.
    auto writing = authCollection().doc(key).set(authentication.forRequest(clock_.now()),
                                                 platform::firestore::SetOptions::merged());
    auto written = co_await std::move(writing);
    if (!self) co_return;
    if (!written)
        log_.error(u"Writing the sign-in hand-off failed: "_s + written.error().message,
                   handOffOrigin(u"setCredentials"_s));
}

QCoro::Task<Expected<std::optional<QString>>> AuthService::createCustomToken(QString idToken) {
    auto calling = functions_.createCustomTokenNew(idToken);
    auto token = co_await std::move(calling);
    // There are three outcomes to tell apart: a token, an error when the call itself failed, and
    // an empty value when the back end refused. Callers answer the last with kNoCustomTokenError.
    if (token) co_return std::optional<QString>(*token);
    if (isCallFailure(token.error())) co_return token.error();
    co_return std::optional<QString>();
}

void AuthService::setWebSession() {
    // Restarting gives a full period from now. With a start at 12:00:00 the mark says 12:01:00,
    // and the tick due at that moment moves it to 12:02:00.
    webSessionTimer_.stop();
    preferences_.setWebSessionExpTime(clock_.dateTimeNow().addSecs(kWebSessionPeriod.count()));
    webSessionTimer_.start();
}

void AuthService::refreshWebSession() {
    // Removing the mark from the preferences is what ends the session: the next tick finds none,
    // stops the timer and does not write a new one.
    if (!preferences_.getWebSessionExpTime()) {
        webSessionTimer_.stop();
        return;
    }
    preferences_.setWebSessionExpTime(clock_.dateTimeNow().addSecs(kWebSessionPeriod.count()));
}

QCoro::Task<void> AuthService::desktopSignInStart(QString uuid, AuthenticationCallback callback, QString route) {
    QPointer<AuthService> self(this);
    // Listening starts before the browser opens, so an answer cannot arrive while nobody is
    // waiting for it.
    auto subscribing = subscribeToAuthentication(uuid, std::move(callback), true);
    co_await std::move(subscribing);
    if (!self) co_return;
    // The route and its query stand behind "#". A uuid of "a b" gives
    // "/#/desktop_apple_login?uuid=a%20b"; percent-encoding leaves only ASCII, so reading it as
    // Latin-1 loses nothing.
    const QUrl page(AppSharedPreferences::baseUrl() + u"/#"_s + route + u"?uuid="_s +
                    QString::fromLatin1(QUrl::toPercentEncoding(uuid)));
    // A browser that does not open is only logged; the subscription stays and the callback is not
    // told.
    if (!htmlUtils_.launchUrl(page))
        log_.warnN(u"The browser could not be opened for the sign-in page"_s, handOffOrigin(u"desktopSignInStart"_s));
}

QCoro::Task<void> AuthService::appleDesktopSignInStart(std::optional<QString> uuid, AuthenticationCallback callback) {
    // Checked before the task starts, so the caller's mistake reaches the caller.
    if (!uuid || uuid->isEmpty()) throw std::invalid_argument("UUID is required for Apple desktop sign in");
    return desktopSignInStart(*uuid, std::move(callback), u"/desktop_apple_login"_s);
}

QCoro::Task<void> AuthService::googleDesktopSignInStart(std::optional<QString> uuid, AuthenticationCallback callback) {
    // This must stay a plain function, like the Apple variant: in a coroutine the exception would
    // be stored in the task instead of reaching the caller directly.
    if (!uuid || uuid->isEmpty()) throw std::invalid_argument("UUID is required for Google desktop sign in");
    return desktopSignInStart(*uuid, std::move(callback), u"/desktop_google_login"_s);
}

QCoro::Task<std::optional<QString>> AuthService::appleDesktopSignInFinish(QString uuid) {
    QPointer<AuthService> self(this);
    // Fetched once and used across the next waits, so no member of the service is touched until
    // the check after the sign-out.
    platform::AuthClient& auth = auth_.instance();
    auto popup = auth.signInWithApple();
    auto signedIn = co_await std::move(popup);
    if (!signedIn) co_return signedIn.error().message;
    // The ID token is read before signing out, because afterwards there is no user left to read it
    // for.
    auto reading = auth.idToken();
    auto idToken = co_await std::move(reading);
    auto signingOut = auth.signOut();
    // The custom-token sign-in below replaces this session whatever the sign-out said.
    (void)co_await std::move(signingOut);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!idToken || idToken->isEmpty()) co_return u"Unable to login. Error: idToken is null"_s;
    auto making = createCustomToken(*idToken);
    auto token = co_await std::move(making);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!token) co_return token.error().message;
    // A record without a token would end the computer's wait without signing it in.
    if (!*token) co_return QString::fromUtf16(kNoCustomTokenError);
    // Only the custom token is handed on; the waiting computer signs in with it through
    // onHandOffSnapshot.
    Authentication handOff;
    handOff.customToken = *token;
    auto writing = setCredentials(uuid, handOff);
    co_await std::move(writing);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::googleWebSignIn(QString uuid) {
    QPointer<AuthService> self(this);
    platform::AuthClient& auth = auth_.instance();
    // The Google pop-up: its provider gives the access token of the person's account.
    auto popup = auth.signInWithGoogle(std::nullopt, std::nullopt);
    auto signedIn = co_await std::move(popup);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!signedIn) {
        log_.error(u"Google sign-in failed: "_s + signedIn.error().message, handOffOrigin(u"googleWebSignIn"_s));
        co_return signedIn.error().message;
    }
    // This back end's sign-in gives no Google access token to hand on.
    (void)uuid;
    co_return u"Unable to login. Error: accessToken is empty"_s;
}

QCoro::Task<std::optional<QString>> AuthService::qrCodeLogin(QString key, Authentication authentication) {
    QPointer<AuthService> self(this);
    // The phone uses the session it already has and, unlike the Apple browser side, is not signed
    // out.
    auto reading = auth_.instance().idToken();
    auto idToken = co_await std::move(reading);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!idToken || idToken->isEmpty()) co_return u"Failed in token generation step"_s;
    auto making = createCustomToken(*idToken);
    auto token = co_await std::move(making);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!token) co_return token.error().message;
    if (!*token) co_return QString::fromUtf16(kNoCustomTokenError);
    // Starts from the caller's record and adds the token and the account currently selected on
    // this phone.
    const Authentication record =
        authentication.copyWith({.customToken = *token, .accountId = globalDataHolder_.accountId.currentValue()});
    // Only into the code's document while it is there: the computer deletes a code it
    // has replaced, and a token written after that would wait for nobody but someone
    // trying codes. A write that fails is the phone's to show, not a success.
    auto writing = authCollection().doc(key).update(record.forRequest(clock_.now()));
    auto written = co_await std::move(writing);
    if (!self) co_return u"The sign-in was interrupted"_s;
    if (!written) {
        // Only the error code is logged, and the person gets one of two texts: a missing document
        // means the code was replaced, so scanning again helps; other failures suggest another
        // try.
        log_.error(u"Writing the sign-in hand-off failed: "_s + written.error().code, handOffOrigin(u"qrCodeLogin"_s));
        if (written.error().code == platform::errc::kNotFound)
            co_return u"The code has expired. Scan the new code on the computer."_s;
        co_return u"The code could not be answered. Please try again."_s;
    }
    co_return std::nullopt;
}

QCoro::Task<Expected<std::optional<QString>>> AuthService::tryToSendConfirmationEmailLink(QString email,
                                                                                          QString accountId,
                                                                                          QString uuid,
                                                                                          QString currentUserId) {
    QPointer<AuthService> self(this);
    // The order matters: the address is checked first, then the document is written, and only then
    // is the mail sent, so an address in use leaves no document and a failed write sends no link.
    auto checking = userService_.isEmailAlreadyUsed(email, currentUserId);
    auto used = co_await std::move(checking);
    // The outcomes that need no member are returned before the service is checked, so the caller
    // gets the real answer even if the service has closed meanwhile.
    if (!used) co_return used.error();
    if (*used) co_return std::optional<QString>(loc(u"error_message_email_already_use"_s));
    if (!self) co_return platform::Error{platform::errc::kAborted, u"The service has closed"_s};
    // Read once, so that the expiry lies exactly six hours after createdAt: 1700000000000 ms plus
    // 21600000 ms gives 1700021600000 ms.
    const platform::Timestamp now = clock_.now();
    // Besides the address, the document carries its expiry, so an unopened link leaves
    // nothing behind for good.
    auto writing = authCollection().doc(uuid).set(ValueMap{
        {u"email"_s, email},
        {u"createdAt"_s, now},
        {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(
                       now.millisecondsSinceEpoch() +
                       std::chrono::duration_cast<std::chrono::milliseconds>(kConfirmationDocumentLifetime).count())}});
    auto written = co_await std::move(writing);
    if (!written) co_return written.error();
    if (!self) co_return platform::Error{platform::errc::kAborted, u"The service has closed"_s};
    // The link leads to the document through its uuid, which is why the document has to exist
    // before the mail goes out.
    const QString path = u"/confirm_email_route?uuid="_s + uuid + u"&inner_verify=true"_s;
    // A mail that could not be sent comes back as a text inside a successful result, whereas the
    // failures above are returned as errors.
    auto sending = sendAccountEmail(functions_.sendSignInLink(email, accountId, path));
    co_return co_await std::move(sending);
}
