#pragma once

#include "app/enum/ga_events.h"
#include "app/enum/help_target_screen.h"
#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/onboarding_entity.h"
#include "app/model/user.h"
#include "app/ui/mobile_get_started/family_server_form.h"
#include "app/utils/enum_support.h"
#include "app/utils/pair.h"
#include "app/widget/live_source.h"
#include "app/widget/prod/qr_code_pairing_widget.h"
#include "app/widget/subscription_bag.h"
#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class MobileConfirmDialog;
class ProgressButton;
class QLabel;
class QStackedWidget;
class QToolButton;
class WarningLabel;

// Which form the sign-in side shows.
KESTROVA_ENUM_TYPE_NAME(AuthPageState, u"_PageState", SIGN_IN, FORGOT_PASSWORD_REQUEST, FORGOT_PASSWORD_SENT,
                        FAMILY_SERVER)
// Which view the sign-up panel shows.
KESTROVA_ENUM_TYPE_NAME(SignUpState, u"_SignUpState", IDLE, AUTH_CREATION, ACCOUNT_CREATION, ACCOUNT_CREATION_FAILED,
                        WAITING_BROWSER_LOGIN)

// The sign-in page ("/auth"): e-mail and password, Google and Apple through the web
// edition's page in the browser, the pairing QR code for a parent's phone, the
// forgotten password, the family's server this computer joins, and on its other face
// the sign-up panel. It never navigates on a
// sign-in itself: once the claims check has published the account and the person, its
// onboarding check sends a new family to "/onboarding" and everyone else back to "/".
class AuthView : public QWidget {
    Q_OBJECT
public:
    enum class Provider { Google, Apple };
    // The hand-off record arrived (true) or listening failed (false, with its text).
    using HandOffCallback = std::function<void(bool arrived, const std::optional<QString>& error)>;

    struct Dependencies {
        std::function<QCoro::Task<void>()> syncTexts;
        LiveSource<Account> account;
        LiveSource<User> loggedUser;
        LiveSource<QString> suspendedAccountId;
        // Forgets the suspended account without telling anyone.
        std::function<void()> resetSuspendedAccountId;
        // Every change of the signed-in identity (none: signed out).
        std::function<platform::Subscription(std::function<void(const std::optional<platform::AuthUser>&)>)>
            userChanges;
        // The claims check of the signed-in user: true when the account may be used.
        std::function<QCoro::Task<bool>()> checkClaims;
        std::function<QCoro::Task<std::optional<QString>>(QString email, QString password)> generalLogin;
        std::function<QString()> newUuid;
        // Listens to the hand-off of `uuid` and opens the browser on the provider's page.
        std::function<QCoro::Task<void>(Provider provider, QString uuid, HandOffCallback callback)> desktopSignInStart;
        // Ends the browser hand-off, deleting the document of `uuid` when given.
        std::function<QCoro::Task<void>(std::optional<QString> uuid)> cancelHandOff;
        // Whether someone is signed in on this device already.
        std::function<bool()> signedIn;
        // The web edition's hand-off from the phone application: follows the hand-off of
        // `uuid`, which signs in with the token it brings and keeps its onboarding answers.
        std::function<QCoro::Task<void>(QString uuid, HandOffCallback callback)> appLoginHandOff;
        std::function<QCoro::Task<std::optional<OnboardingEntity>>(Account account, User user)> isOnBoardRequired;
        // The path of the navigator's current route, without its query.
        std::function<std::optional<QString>()> currentRoutePath;
        std::function<void(const QString& route)> replaceTo;
        std::function<void()> navigateToSplash;
        std::function<void(const QString& accountId)> reactivateAccount;
        std::function<QCoro::Task<void>()> signOut;
        // Nothing once the reset mail is on its way; else the error to show (its code
        // platform::errc::kNoMailServer when no mail server is set up).
        std::function<QCoro::Task<platform::Expected<void>>(QString email)> sendRecoveryEmail;
        std::function<QCoro::Task<std::optional<Pair<QString, QString>>>(QString email)> createOnboardingAccount;
        // The welcome mail with the link to choose a password: none when the service's
        // mail server carries it; without one, the back end's password page to open here.
        std::function<QCoro::Task<platform::Expected<std::optional<QUrl>>>(QString email)> sendWelcomeEmail;
        // Opens an address in the browser; false when it could not.
        std::function<bool(const QUrl& url)> openUrl;
        std::function<void(GaEvents event, std::optional<platform::ValueMap> parameters)> logEvent;
        QrCodePairingWidget::Dependencies pairingCode;
        // The family's server form; left out where `chooseServer` is unset (the web edition).
        FamilyServerForm::Dependencies familyServer;
        // The language switch and the help button of the header and the corner.
        std::function<QWidget*(std::function<void()> onLanguageApplied, QWidget* parent)> makeLangSelector;
        std::function<QWidget*(HelpTargetScreen screen, QWidget* parent)> makeHelpButton;
    };

    static constexpr std::chrono::seconds kProviderBusy{10};
    // How long the page shows "signing you in" for a hand-off from the phone.
    static constexpr std::chrono::seconds kHandOffWait{15};
    static constexpr std::chrono::seconds kAccountCreationTimeout{15};
    static constexpr std::chrono::seconds kReactivationWait{4};
    static constexpr std::chrono::seconds kSignOutAfterReactivation{3};
    static constexpr std::chrono::seconds kRecoveryConfirmDelay{5};
    static constexpr std::chrono::seconds kToastDuration{5};
    // A toast with an address to copy by hand.
    static constexpr std::chrono::seconds kNoBrowserToastDuration{60};
    // The form column's widest: wider, a line of text gets hard to follow.
    static constexpr int kFormColumnMaxWidth = 420;

    AuthView(Dependencies dependencies, bool signUp, std::optional<QString> handOff, std::optional<QString> uuid,
             QWidget* parent = nullptr);
    ~AuthView() override;

    bool signUp() const { return signUp_; }
    // The sign-in hand-off value; never shown or logged.
    const std::optional<QString>& handOff() const { return handOff_; }
    const std::optional<QString>& uuid() const { return uuid_; }

    // State, as the tests and the gallery read and set it.
    std::optional<bool> signUpMode() const { return signUpMode_; }
    AuthPageState pageState() const { return pageState_; }
    SignUpState signUpState() const { return signUpState_; }
    bool emailBusy() const { return emailBusy_; }
    bool googleBusy() const { return googleBusy_; }
    bool appleBusy() const { return appleBusy_; }
    const std::optional<QString>& loginError() const { return loginError_; }
    const std::optional<QString>& signUpError() const { return signUpError_; }
    const std::optional<QString>& pendingHandOffId() const { return pendingHandOffId_; }
    // True while the page waits for the phone's hand-off (web edition, "uuid" in the address).
    bool handOffWaiting() const { return handOffWaiting_; }
    HelpTargetScreen helpTarget() const;
    bool suspendedPanelShown() const;
    bool recoveryConfirmShown() const;
    // For the gallery: shows the page in a given state without running anything.
    void showStateForGallery(bool signUpMode, AuthPageState pageState, SignUpState signUpState,
                             std::optional<QString> loginError, bool emailBusy);

    // The page's timers: what each runs when its time is up.
    void providerBusyTimeout();
    void handOffWaitEnded();
    void accountCreationTimeout();
    void reactivationWaitEnded();
    void signOutAfterReactivation();

    // The actions behind the buttons.
    void generalLogin();
    void providerSignIn(Provider provider);
    void providerSignUp(Provider provider);
    void generalSignUp();
    void cancelBrowserSignUp();
    void retryAccountCreation();
    void setSignUpMode(bool signUp);
    void setPageState(AuthPageState state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendWelcomeEmail(const QString& email);
    void placeOverlays();
    void buildPage();
    QWidget* buildDesktopView();
    QWidget* buildSignInForm();
    QWidget* buildForgotPasswordForm();
    QWidget* buildForgotPasswordSentForm();
    QWidget* buildSignUpPanel();
    void showSuspendedDialog();
    void showRecoveryConfirm();
    void textsSynced();
    void listenToSuspendedAccount();
    void subscribeToAppLogin();
    QWidget* buildHandOffPage();
    void setAccountSuspended(const std::optional<QString>& accountId);
    void onUserChanged(const std::optional<platform::AuthUser>& user);
    void runClaimsCheck();
    void checkOnboarding();
    void sendRecoveryEmail();
    void confirmRecovery(bool confirmed);
    void finishSuspendedPanel(bool reactivated);
    void startAccountCreationTimeout(std::optional<QString> method);
    void showToast(const QString& text, ToastType type);
    void refresh();
    bool onAuthRoute() const;

    Dependencies dependencies_;
    bool signUp_;
    std::optional<QString> handOff_;
    std::optional<QString> uuid_;

    std::optional<bool> signUpMode_;
    AuthPageState pageState_ = AuthPageState::SIGN_IN;
    SignUpState signUpState_ = SignUpState::IDLE;
    bool handOffWaiting_ = false;
    bool emailBusy_ = false;
    bool googleBusy_ = false;
    bool appleBusy_ = false;
    bool passwordHidden_ = true;
    std::optional<QString> loginError_;
    std::optional<QString> recoveryError_;
    std::optional<QString> signUpError_;
    std::optional<QString> pendingHandOffId_;
    std::optional<QString> suspendedAccountId_;
    std::optional<QString> timeoutMethod_;
    std::optional<Account> account_;
    std::optional<User> user_;
    std::optional<QString> checkedUid_;
    bool onboardingCheckRunning_ = false;
    bool onboardingCheckAgain_ = false;
    bool leaving_ = false;

    QTimer providerBusyTimer_;
    QTimer handOffTimer_;
    QTimer accountCreationTimer_;
    QTimer reactivationTimer_;
    QTimer signOutTimer_;

    QStackedWidget* pages_ = nullptr;
    QWidget* waitingPage_ = nullptr;
    QWidget* handOffPage_ = nullptr;
    QWidget* desktopView_ = nullptr;
    QWidget* signUpSwitcher_ = nullptr;
    QWidget* signInSwitcher_ = nullptr;
    QWidget* formPanel_ = nullptr;
    QStackedWidget* forms_ = nullptr;
    QWidget* signInForm_ = nullptr;
    QWidget* forgotForm_ = nullptr;
    QWidget* forgotSentForm_ = nullptr;
    FamilyServerForm* familyServerForm_ = nullptr;
    QWidget* signUpPanel_ = nullptr;
    QWidget* backButton_ = nullptr;
    QWidget* helpButton_ = nullptr;
    HelpTargetScreen shownHelpTarget_ = HelpTargetScreen::SignIn;
    InputField* emailField_ = nullptr;
    InputField* passwordField_ = nullptr;
    QToolButton* showHidePassword_ = nullptr;
    InputField* recoveryEmailField_ = nullptr;
    ProgressButton* signInButton_ = nullptr;
    ProgressButton* googleButton_ = nullptr;
    ProgressButton* appleButton_ = nullptr;
    ProgressButton* recoveryButton_ = nullptr;
    QStackedWidget* signUpViews_ = nullptr;
    InputField* signUpEmailField_ = nullptr;
    WarningLabel* signUpErrorLabel_ = nullptr;
    QWidget* signUpErrorHost_ = nullptr;
    QPointer<MobileConfirmDialog> suspendedDialog_;
    QPointer<MobileConfirmDialog> recoveryConfirm_;
    bool reactivating_ = false;
    // Ends the Reactivate press once the reactivation has settled.
    std::function<void(bool)> reactivationDone_;

    SubscriptionBag subscriptions_;
    platform::Subscription suspendedSubscription_;
};
