#pragma once

#include "app/model/authentication.h"
#include "app/model/onboarding_entity.h"
#include "app/utils/pair.h"
#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class Account;
class AccountService;
class AppSharedPreferences;
class CloudFunctionsClient;
class DeviceService;
class FirebaseAuthProvider;
class FirestoreProvider;
class GlobalDataHolder;
class HtmlUtils;
class LogService;
class CorrectedClock;
class TimeService;
class User;
class UserService;
class UUIDService;

namespace platform::firestore {
class CollectionReference;
}

// Signing in: e-mail and password, the claims check of a signed-in user against the
// account the back end names in the identity token, a new family's account, its
// onboarding answers, password reset and the account e-mails; and the hand-off of a
// sign-in from another party (the web edition's browser page, a parent's phone, an
// e-mail link) through a document "authentication/{key}" that the waiting app listens
// to, signs in from once, and deletes.
class AuthService : public QObject {
    Q_OBJECT
public:
    // Waits the given time; tests give one that moves their clock instead.
    using Delay = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    using Claims = platform::ValueMap;
    // A hand-off document as it was read, or the text of a listening error.
    using AuthenticationCallback =
        std::function<void(const std::optional<Authentication>& authentication, const std::optional<QString>& error)>;

    AuthService(FirestoreProvider& firestore, FirebaseAuthProvider& auth, HtmlUtils& htmlUtils,
                GlobalDataHolder& globalDataHolder, UserService& userService, LogService& log,
                DeviceService& deviceService, TimeService& timeService, AccountService& accountService,
                AppSharedPreferences& preferences, UUIDService& uuidService, CloudFunctionsClient& functions,
                QObject* parent = nullptr);
    ~AuthService() override;

    // ---- Account side ----

    // Follows the signed-in user: callback(false) at every change to nobody; the first
    // user seen is checked (`handleUser`) and callback tells whether it may be used;
    // later users are ignored.
    [[nodiscard]] platform::Subscription autologin(std::function<void(bool)> callback);

    // The claims check: the user when its account may be used (the selection then names
    // it), none otherwise. Claims that are not complete yet are tried again 2 s apart,
    // 11 times in all. Only claims read from a verified identity token let a user in.
    QCoro::Task<std::optional<platform::AuthUser>> handleUser(std::optional<platform::AuthUser> user, int deep = 1);
    // Whether the claims carry the back end's staff mark.
    static bool checkIsSuperAdmin(const std::optional<Claims>& claims);
    // The claims last read for `uid` on this device: enough to show who was signed in,
    // never a reason to let anyone in.
    std::optional<Claims> lastKnownClaims(const QString& uid) const;

    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> generalLogin(QString email, QString password);
    // The new family's sign-in, with a random password nobody sees (the welcome e-mail
    // lets the person choose one): none on success, else (code, message).
    QCoro::Task<std::optional<Pair<QString, QString>>> createOnboardingAccount(QString email);

    // None when the service's mail server carries the welcome mail; without one, the
    // back end's page where the password is chosen, to open on this computer. A failure
    // is the text to show.
    QCoro::Task<platform::Expected<std::optional<QUrl>>> sendWelcomeSetPasswordEmail(QString email);
    // Each: nothing once the mail is on its way, else an error whose message is the text
    // to show; its code is platform::errc::kNoMailServer when no mail server is set up
    // for this installation (nothing was sent, and nothing will be).
    QCoro::Task<platform::Expected<void>> sendRecoveryEmail(QString email);
    // The back end chooses the code, mails it and keeps only its digest.
    QCoro::Task<platform::Expected<void>> sendPinVerificationCode(QString email, QString accountId);
    // Whether `typedCode` is the code last mailed for that address; each code works once.
    QCoro::Task<platform::Expected<bool>> verifyPinVerificationCode(QString email, QString accountId,
                                                                    QString typedCode);

    // The address of a password-reset code; then the reset itself (true when done).
    QCoro::Task<platform::Expected<QString>> getResetEmail(QString code);
    QCoro::Task<platform::Expected<bool>> resetPassword(QString newPassword, QString code);

    void reactivateAccount(const QString& accountId);

    // The onboarding to continue with, or none when the account needs none.
    QCoro::Task<std::optional<OnboardingEntity>> isOnBoardRequiredNew(Account account, User user);
    // Sends the finished answers: none when the back end answered a null result, else
    // its result text or the text of what went wrong.
    QCoro::Task<std::optional<QString>> applyOnBoardDataNew(OnboardingEntity onboarding, QString accountId);

    // ---- Hand-off ----

    // Listens to "authentication/{key}" in place of the current hand-off subscription.
    // Each document with data goes to the callback; a token in it starts the sign-in;
    // with autoCancel only the first document with data is acted on.
    QCoro::Task<void> subscribeToAuthentication(QString key, AuthenticationCallback callback, bool autoCancel = true);
    // Ends the hand-off subscription, deleting "authentication/{uuid}" first when given.
    QCoro::Task<void> cancelAuthenticationSubscription(std::optional<QString> uuid = std::nullopt);
    bool isListeningForHandOff() const { return bool(handOff_); }
    // The answering side of a pairing: follows "authentication/{code}" in place of the
    // current hand-off subscription until its first document with data, which goes to
    // the callback. Unlike subscribeToAuthentication it never signs this computer in
    // with a token found there: the waiting device may write into its own document, and
    // a parent answering it must stay in the family's account.
    QCoro::Task<void> followHandOffToAnswer(QString code, AuthenticationCallback callback);
    // The pairing code's own hand-off subscription, kept beside the one above so that a
    // browser sign-in and the pairing code shown next to it never end each other. Every
    // document with data goes to the callback until the subscription is replaced.
    QCoro::Task<void> subscribeToPairingCode(QString code, AuthenticationCallback callback);
    // Ends the pairing code's subscription, deleting "authentication/{code}" first when given.
    QCoro::Task<void> cancelPairingCodeSubscription(std::optional<QString> code = std::nullopt);
    bool isListeningForPairingCode() const { return bool(pairingCode_); }

    QCoro::Task<void> signInWithCustomToken(QString key, Authentication data);
    QCoro::Task<void> signInWithCredential(QString key, Authentication data);
    QCoro::Task<void> signInWithEmailLink(QString key, QString email, QString href);
    // Deletes the hand-off document without waiting; a failure is logged.
    void removeAuthCredential(const QString& key);
    // Merges the record into "authentication/{key}" with a fresh expiry; a failure is
    // logged.
    QCoro::Task<void> setCredentials(QString key, Authentication authentication);
    // A custom token for the user of `idToken` (none when the back end refused); a
    // failure to reach the back end is an error.
    QCoro::Task<platform::Expected<std::optional<QString>>> createCustomToken(QString idToken);

    // The web-session mark: kept a minute ahead while the app runs.
    void setWebSession();
    // One tick of the web-session timer (every 60 s).
    void refreshWebSession();

    // Desktop side of the browser sign-in: listen to the key, open the web edition's
    // page for it. A missing uuid is a programming error (std::invalid_argument).
    QCoro::Task<void> appleDesktopSignInStart(std::optional<QString> uuid, AuthenticationCallback callback = {});
    QCoro::Task<void> googleDesktopSignInStart(std::optional<QString> uuid, AuthenticationCallback callback = {});
    // Browser side: none on success, else the text to show.
    QCoro::Task<std::optional<QString>> appleDesktopSignInFinish(QString uuid);
    QCoro::Task<std::optional<QString>> googleWebSignIn(QString uuid);
    // Phone side of the QR pairing: none on success, else the text to show.
    QCoro::Task<std::optional<QString>> qrCodeLogin(QString key, Authentication authentication);
    // Starts the confirmation of an address: none when the link was sent, else the text
    // to show; a failure to check the address or write the document is an error.
    QCoro::Task<platform::Expected<std::optional<QString>>> tryToSendConfirmationEmailLink(QString email,
                                                                                           QString accountId,
                                                                                           QString uuid,
                                                                                           QString currentUserId);

    // What the browser and phone sides answer when the back end gave no custom token.
    static constexpr char16_t kNoCustomTokenError[] = u"Unable to login. Error: customToken is null";

    // Tests replace the waits between claims checks.
    void setRetryDelay(Delay delay) { retryDelay_ = std::move(delay); }
    static constexpr int kMaxClaimsAttempts = 11;
    static constexpr std::chrono::seconds kClaimsRetryDelay{2};
    static constexpr std::chrono::seconds kWebSessionPeriod{60};
    static constexpr std::chrono::seconds kCreateAccountTimeout{30};

private:
    struct HandOff;

    platform::firestore::CollectionReference authCollection() const;
    // Listens to "authentication/{key}" in `slot`'s place.
    void listenToHandOff(std::shared_ptr<HandOff>& slot, QString key, AuthenticationCallback callback, bool autoCancel,
                         bool signsIn = true);
    static void endHandOff(std::shared_ptr<HandOff>& slot);
    QCoro::Task<void> desktopSignInStart(QString uuid, AuthenticationCallback callback, QString route);
    void onHandOffSnapshot(const std::shared_ptr<HandOff>& handOff,
                           const platform::Expected<std::optional<Authentication>>& record);
    QCoro::Task<std::optional<QString>> sendAccountEmail(QCoro::Task<platform::Expected<void>> call);
    QCoro::Task<platform::Expected<void>> sendAccountMail(QCoro::Task<platform::Expected<void>> call);
    static QString accountEmailFailureText(const platform::Error& error);

    FirestoreProvider& firestore_;
    FirebaseAuthProvider& auth_;
    HtmlUtils& htmlUtils_;
    GlobalDataHolder& globalDataHolder_;
    UserService& userService_;
    LogService& log_;
    DeviceService& deviceService_;
    const CorrectedClock& clock_;
    AccountService& accountService_;
    AppSharedPreferences& preferences_;
    UUIDService& uuidService_;
    CloudFunctionsClient& functions_;

    Delay retryDelay_;
    std::shared_ptr<HandOff> handOff_;
    std::shared_ptr<HandOff> pairingCode_;
    QTimer webSessionTimer_;
};
