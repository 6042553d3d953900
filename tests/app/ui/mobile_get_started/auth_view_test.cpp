/*
 * Tests the sign-in page by driving its real widgets while every service behind it is a lambda of
 * the fixture. A test sets the answers it wants in the fixture's members, opens the page with
 * showPage(), types and presses through the helpers, then compares the recorded calls and the
 * page's state. Account, user and suspension reach the page through streams that the test feeds.
 * Waits are not sat out: the test moves the clock on and calls the page's timeout method itself.
 * Settings copied into the dependencies, such as the family server form, must be set before
 * showPage().
 */
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/services/family_server_setting.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/core/callback_awaiter.h"
#include "platform/remote/family_server_file.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/contrast_ratio.h"
#include "tests/support/screen_test.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The sign-in page over stand-ins for its services: each records what it was asked,
// and the slow ones wait until the test answers them.
class AuthViewTest : public ScreenTest {
protected:
    // The lambdas read the fixture's members when they are called, so a test can change an answer
    // after the page is open. They hold a pointer to the fixture, so the page must not call them
    // once the fixture is gone.
    AuthView::Dependencies dependencies() {
        return {
            .syncTexts = []() -> QCoro::Task<void> { co_return; },
            .account = liveSourceOf(account),
            .loggedUser = liveSourceOf(user),
            .suspendedAccountId = liveSourceOf(suspended),
            .resetSuspendedAccountId = [this] { suspended.replaceQuietly(std::nullopt); },
            .userChanges =
                [this](std::function<void(const std::optional<platform::AuthUser>&)> listener) {
                    userListener = std::move(listener);
                    // Ending the subscription empties the slot, so a set userListener means that a
                    // page is listening.
                    return platform::Subscription([this] { userListener = {}; });
                },
            .checkClaims = [this]() -> QCoro::Task<bool> {
                ++claimsChecks;
                co_return claimsUsable;
            },
            .generalLogin = [this](QString email, QString password) -> QCoro::Task<std::optional<QString>> {
                // Only whether the typed password arrived: a password never reaches a failure text.
                logins.append(email + (password == typedPassword ? u"|typed"_s : u"|other"_s));
                // No value means that the login was accepted; a text is the reason for refusal,
                // which the page shows under the password.
                co_return loginAnswer;
            },
            .newUuid = [this] { return u"uuid-%1"_s.arg(++uuids); },
            .desktopSignInStart = [this](AuthView::Provider provider, QString uuid,
                                         AuthView::HandOffCallback callback) -> QCoro::Task<void> {
                // Provider and id go into one entry, such as google:uuid-1, so a single comparison
                // covers both and the order of the calls.
                started.append((provider == AuthView::Provider::Google ? u"google:"_s : u"apple:"_s) + uuid);
                handOffCallback = std::move(callback);
                co_return;
            },
            .cancelHandOff = [this](std::optional<QString> uuid) -> QCoro::Task<void> {
                // The dash records a cancellation that came without an id, which would otherwise
                // look like an empty one.
                cancelled.append(uuid.value_or(u"-"_s));
                co_return;
            },
            .signedIn = [this] { return alreadySignedIn; },
            .appLoginHandOff = [this](QString uuid, AuthView::HandOffCallback callback) -> QCoro::Task<void> {
                appLogins.append(uuid);
                appLoginCallback = std::move(callback);
                co_return;
            },
            .isOnBoardRequired = [this](Account, User) -> QCoro::Task<std::optional<OnboardingEntity>> {
                ++onboardingChecks;
                co_return onboarding;
            },
            .currentRoutePath = [this]() -> std::optional<QString> { return route; },
            .replaceTo = [this](const QString& name) { routes.append(name); },
            .navigateToSplash = [this] { routes.append(u"/"_s); },
            .reactivateAccount = [this](const QString& id) { reactivated.append(id); },
            .signOut = [this]() -> QCoro::Task<void> {
                ++signOuts;
                co_return;
            },
            .sendRecoveryEmail = [this](QString email) -> QCoro::Task<platform::Expected<void>> {
                recoveries.append(email);
                // The error turns into a failed result; the empty return below is the success of a
                // call that has no value.
                if (recoveryAnswer) co_return *recoveryAnswer;
                co_return {};
            },
            .createOnboardingAccount = [this](QString email) -> QCoro::Task<std::optional<Pair<QString, QString>>> {
                created.append(email);
                co_return createAnswer;
            },
            .sendWelcomeEmail = [this](QString email) -> QCoro::Task<platform::Expected<std::optional<QUrl>>> {
                welcomed.append(email);
                // Holds the answer back until the test calls releaseWelcomeAnswer, which lets it
                // look at the page, or delete it, in between. The bool passed there only wakes the
                // coroutine; the answer itself is read afterwards.
                if (holdWelcomeAnswer)
                    co_await platform::awaitCallback<bool>(
                        [this](std::function<void(bool)> answer) { releaseWelcomeAnswer = std::move(answer); });
                co_return welcomeAnswer;
            },
            .openUrl =
                [this](const QUrl& url) {
                    // The address is recorded even when browserOpens is false, so a failed opening
                    // still shows up as an attempt.
                    opened.append(url);
                    return browserOpens;
                },
            .logEvent = [this](GaEvents event, std::optional<platform::ValueMap>) { events.append(toString(event)); },
            .pairingCode = {},
            .familyServer = familyServer,
            .makeLangSelector = {},
            .makeHelpButton = [this](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
                // Adds an entry each time the page asks for a button, so the list is the history
                // of help targets and not just the current one.
                helpTargets.append(toString(screen));
                return new QWidget(parent);
            },
        };
    }
    // Opens the page in sign-up or sign-in mode, with the hand-off id that the web address would
    // carry. Both layers are made first, so that they exist when the page opens a dialog or a
    // toast. Returns once the page has settled on a mode, which is empty until then.
    AuthView* showPage(bool signUp = false, std::optional<QString> uuid = std::nullopt) {
        // The program window's popup layer, where the page's confirmations open.
        addPopupLayer();
        // And its toast layer.
        auto* toasts = new QWidget(&window());
        toasts->setObjectName(QString::fromUtf16(TopToast::kOverlayName));
        toasts->setGeometry(window().rect());
        auto* page = show(new AuthView(dependencies(), signUp, std::nullopt, std::move(uuid)));
        EXPECT_TRUE(waitUntil([&] { return page->signUpMode().has_value(); }));
        return page;
    }
    // The field whose editor carries that id.
    InputField* field(const QString& id) {
        auto* editor = visible<QLineEdit>(id);
        for (QWidget* up = editor; up; up = up->parentWidget())
            if (auto* found = qobject_cast<InputField*>(up)) return found;
        return nullptr;
    }
    // Sends single key presses, so whatever the page does on typing happens here too. The text is
    // added to what the field already holds; a test that wants a new value clears the editor
    // first.
    void typeInto(const QString& id, const QString& text) {
        InputField* target = field(id);
        ASSERT_TRUE(target);
        target->lineEdit()->setFocus();
        QTest::keyClicks(target->lineEdit(), text);
    }
    // Draining the events lets the work started by the click run on before the next expectation,
    // so callers can check the result straight away.
    void press(const QString& id) {
        QWidget* button = visible(id);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        testing_support::drainEvents();
    }
    void signInWith(const QString& email, const QString& password) {
        // Set before the button is pressed, because the login lambda compares the password it
        // receives with this one.
        typedPassword = password;
        typeInto(u"page_login::hint_email_text"_s, email);
        typeInto(u"page_login::hint_password_text"_s, password);
        press(u"mobile_tutorial::sign_in"_s);
    }

    // The reset's confirmation, a kit dialog, counts its wait on the device clock.
    void waitOutRecoveryConfirm() {
        auto* dialog = window().findChild<MobileConfirmDialog*>(u"tid_reset_password_confirm"_s);
        ASSERT_TRUE(dialog);
        advanceClock(AuthView::kRecoveryConfirmDelay);
        dialog->tick();
        testing_support::drainEvents();
    }

    ValueStreamController<Account> account;
    ValueStreamController<User> user;
    // The id of the suspended account; an empty value means that none is suspended.
    ValueStreamController<QString> suspended;
    std::function<void(const std::optional<platform::AuthUser>&)> userListener;
    // The result of the claims check; false stands for a check that used up its tries.
    bool claimsUsable = true;
    int claimsChecks = 0;
    std::optional<QString> loginAnswer;
    QStringList logins;
    QString typedPassword;
    // Counted up before use, so the first id handed out is uuid-1. A gap in the numbers would
    // reveal an id taken for nothing.
    int uuids = 0;
    QStringList started;
    // Holds the callback of the latest hand-off only. It stays callable after a cancellation,
    // which is how a late answer is played.
    AuthView::HandOffCallback handOffCallback;
    QStringList cancelled;
    bool alreadySignedIn = false;
    QStringList appLogins;
    AuthView::HandOffCallback appLoginCallback;
    int onboardingChecks = 0;
    // No value means that the family needs no onboarding and the page goes to the splash.
    std::optional<OnboardingEntity> onboarding;
    std::optional<QString> route = u"/auth"_s;
    QStringList routes;
    QStringList reactivated;
    int signOuts = 0;
    std::optional<platform::Error> recoveryAnswer;  // none: the mail is on its way
    QStringList recoveries;
    // The first text is an error code, the second the message for the user; no value means that
    // the account was created.
    std::optional<Pair<QString, QString>> createAnswer;
    QStringList created;
    QStringList welcomed;
    // The welcome mail's answer: none when mailed, else the password page to open here.
    platform::Expected<std::optional<QUrl>> welcomeAnswer = std::optional<QUrl>();
    bool holdWelcomeAnswer = false;
    std::function<void(bool)> releaseWelcomeAnswer;
    QList<QUrl> opened;
    bool browserOpens = true;
    // Searches the whole window, not the page, so toasts are still found after the page has been
    // deleted.
    QStringList toastTexts() {
        QStringList texts;
        // A toast is named by its text for screen readers.
        for (auto* toast : window().findChildren<DismissibleToast*>()) texts.append(toast->accessibleName());
        return texts;
    }
    QStringList events;
    QStringList helpTargets;
    FamilyServerForm::Dependencies familyServer;  // none: the form is not offered
};

// ---- The hand-off from the phone (web edition) ----

// With a hand-off id in the address the page follows it and shows "signing you in"
// until the document signs in, its listening fails (told as a toast) or 15 s pass.
TEST_F(AuthViewTest, AHandOffIdFromThePhoneShowsSigningInUntilItEnds) {
    AuthView* page = showPage(false, u"phone-1"_s);
    EXPECT_EQ(appLogins, QStringList{u"phone-1"_s});
    EXPECT_TRUE(page->handOffWaiting());
    EXPECT_TRUE(visible(u"page_login::signing_you_in"_s));
    ASSERT_TRUE(appLoginCallback);
    // A success without a text means that the document has arrived. The page keeps waiting, since
    // being signed in is only known after the claims check.
    appLoginCallback(true, std::nullopt);
    EXPECT_TRUE(page->handOffWaiting()) << "the arriving document signs in; the claims check takes over";
    // Called by hand in place of the timer; the page falls back to the form.
    page->handOffWaitEnded();
    EXPECT_FALSE(page->handOffWaiting());
    EXPECT_TRUE(visible(u"tid_sign_in_form"_s));

    // The first page has to be gone before the second, so that the callback below belongs to the
    // second page alone.
    closeWindow();
    page = showPage(false, u"phone-2"_s);
    ASSERT_TRUE(appLoginCallback);
    appLoginCallback(false, u"The hand-off could not be read"_s);
    testing_support::drainEvents();
    EXPECT_FALSE(page->handOffWaiting());
    EXPECT_TRUE(toastTexts().contains(u"The hand-off could not be read"_s)) << toastTexts().join(u'|').toStdString();
    EXPECT_TRUE(visible(u"tid_sign_in_form"_s));
}

// Two separate reasons not to follow: no id at all, and an id that arrives while somebody is
// already signed in. The list of followed ids is checked at the end and so covers both pages.
TEST_F(AuthViewTest, NoHandOffIsFollowedWithoutAnIdOrWhenSomeoneIsSignedIn) {
    AuthView* page = showPage();
    EXPECT_FALSE(page->handOffWaiting());
    closeWindow();
    alreadySignedIn = true;
    page = showPage(false, u"phone-1"_s);
    EXPECT_FALSE(page->handOffWaiting());
    EXPECT_TRUE(appLogins.isEmpty());
}

// ---- E-mail sign-in ----

struct SignInFormCase {
    const char* name;
    const char16_t* email;
    const char16_t* password;
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
};

void PrintTo(const SignInFormCase& c, std::ostream* os) { *os << c.name; }

class AuthViewForm : public AuthViewTest, public testing::WithParamInterface<SignInFormCase> {};

// Checks both fields each time, so an error that appears under the wrong one fails as well. An
// empty list of logins shows that the form was stopped before the service was asked.
TEST_P(AuthViewForm, AnInvalidFormSendsNothing) {
    AuthView* page = showPage();
    signInWith(QString::fromUtf16(GetParam().email), QString::fromUtf16(GetParam().password));
    EXPECT_TRUE(logins.isEmpty());
    EXPECT_FALSE(page->emailBusy());
    EXPECT_EQ(field(u"page_login::hint_email_text"_s)->shownError(), GetParam().emailError);
    EXPECT_EQ(field(u"page_login::hint_password_text"_s)->shownError(), GetParam().passwordError);
}

// Each case breaks one field and leaves the other acceptable, so exactly one error is expected.
// Three blanks count as an empty address, not as a malformed one.
INSTANTIATE_TEST_SUITE_P(
    AuthView, AuthViewForm,
    testing::Values(SignInFormCase{"EmptyEmail", u"", u"pw", u"app_constants::error_message_email_empty"_s, {}},
                    SignInFormCase{"BlankEmail", u"   ", u"pw", u"app_constants::error_message_email_empty"_s, {}},
                    SignInFormCase{"NotAnAddress", u"ann", u"pw", u"app_constants::error_message_email"_s, {}},
                    SignInFormCase{
                        "EmptyPassword", u"ann@example.org", u"", {}, u"app_constants::error_message_password"_s}));

TEST_F(AuthViewTest, AWrongPasswordIsShownUnderThePasswordUntilTheNextKey) {
    AuthView* page = showPage();
    loginAnswer = u"The password is invalid"_s;
    signInWith(u"ann@example.org"_s, u"wrong-pass"_s);
    // The suffix tells that the password arrived as typed, without writing it into the list.
    ASSERT_EQ(logins, QStringList{u"ann@example.org|typed"_s});
    EXPECT_FALSE(page->emailBusy());
    auto* password = field(u"page_login::hint_password_text"_s);
    EXPECT_EQ(password->shownError(), std::optional(u"The password is invalid"_s));
    // The editor must accept keys again after the refusal, or the password could not be corrected.
    EXPECT_FALSE(password->lineEdit()->isReadOnly());
    typeInto(u"page_login::hint_password_text"_s, u"x"_s);
    // A single added key is enough: the old answer no longer fits the text, so both the hint and
    // the page's stored error go.
    EXPECT_EQ(password->shownError(), std::nullopt);
    EXPECT_FALSE(page->loginError());
}

// A hint under a field on the blue gradient reads as well as on white.
TEST_F(AuthViewTest, AnErrorHintOnTheGradientReadsAtFourAndAHalfToOne) {
    window().resize(760, 720);
    showPage();
    loginAnswer = u"The password is invalid"_s;
    signInWith(u"ann@example.org"_s, u"wrong-pass"_s);
    QLabel* hint = field(u"page_login::hint_password_text"_s)->errorLabel();
    ASSERT_TRUE(hint->isVisible());
    // Measured on the rendered window, so the gradient behind the hint counts. 4.5 to 1 is the
    // usual accessibility minimum for text of normal size.
    EXPECT_GE(testing_support::shownContrast(window(), *hint), 4.5);
    grab(window(), u"auth_error_hint"_s);
}

TEST_F(AuthViewTest, EnterInThePasswordSignsIn) {
    showPage();
    typeInto(u"page_login::hint_email_text"_s, u"ann@example.org"_s);
    // Set by hand because this test goes around signInWith(), which would press the button instead
    // of Enter.
    typedPassword = u"Secret-1"_s;
    typeInto(u"page_login::hint_password_text"_s, typedPassword);
    QTest::keyClick(field(u"page_login::hint_password_text"_s)->lineEdit(), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_EQ(logins, QStringList{u"ann@example.org|typed"_s});
}

// The check of the claims gave up after its tries: the page must not stay busy forever.
TEST_F(AuthViewTest, ASignInWhoseClaimsNeverArriveIsNoLongerBusy) {
    AuthView* page = showPage();
    claimsUsable = false;
    signInWith(u"ann@example.org"_s, u"Secret-1"_s);
    // An accepted login does not end the busy state; that waits for the user to be reported and
    // the claims to be checked.
    ASSERT_TRUE(page->emailBusy());
    ASSERT_TRUE(userListener);
    userListener(platform::AuthUser{.uid = u"ann"_s, .email = u"ann@example.org"_s});
    testing_support::drainEvents();
    // The page asks once; repeated tries belong to the service behind checkClaims, not to the
    // page.
    EXPECT_EQ(claimsChecks, 1);
    EXPECT_FALSE(page->emailBusy());
    EXPECT_EQ(page->loginError(), std::optional(u"page_login::sign_in_not_completed"_s));
    auto* password = field(u"page_login::hint_password_text"_s);
    // The failure is shown in the password's place for errors, and the field is open again for
    // another try.
    EXPECT_EQ(password->shownError(), page->loginError());
    EXPECT_FALSE(password->lineEdit()->isReadOnly());
}

TEST_F(AuthViewTest, ThePasswordSwitchIsAButtonAndThePasswordStaysOutOfTheAccessibleValue) {
    showPage();
    typeInto(u"page_login::hint_password_text"_s, u"Secret-1"_s);
    InputField* password = field(u"page_login::hint_password_text"_s);
    auto* toggle = visible<QToolButton>(u"show_hide_password"_s);
    ASSERT_TRUE(toggle);
    // The policy is a set of flags, so it is masked: a policy that also takes clicks still passes.
    EXPECT_EQ(toggle->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(password->lineEdit());
    ASSERT_TRUE(accessible);
    // Looks for a part of the password, so a value that leaks only its beginning fails too.
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains(u"Secret"_s));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Normal);
    // Tab goes from the e-mail to the password, then to its switch.
    QLineEdit* email = field(u"page_login::hint_email_text"_s)->lineEdit();
    EXPECT_EQ(email->nextInFocusChain(), password->lineEdit());
}

TEST_F(AuthViewTest, TheHelpButtonFollowsTheModeAndTheForm) {
    showPage();
    press(u"tid_switch_to_sign_up"_s);
    press(u"tid_switch_to_sign_in"_s);
    press(u"page_login::forgot_your_password"_s);
    press(u"tid_auth_back"_s);
    // Five entries come from one opening and four presses: sign-in on opening, sign-up, sign-in,
    // the forgotten-password form, and sign-in again after going back.
    EXPECT_EQ(helpTargets,
              (QStringList{u"HelpTargetScreen.SignIn"_s, u"HelpTargetScreen.SignUp"_s, u"HelpTargetScreen.SignIn"_s,
                           u"HelpTargetScreen.ForgotPasswordForm"_s, u"HelpTargetScreen.SignIn"_s}));
}

// ---- Layout ----

// Each form in a program window: the column takes the panel's width up to its readable
// maximum, and scrolls only where the window is too short for it.
struct AuthLayoutCase {
    const char* name;
    QSize window;
    bool signUp;
    AuthPageState pageState;
    bool scrolls;
};

void PrintTo(const AuthLayoutCase& c, std::ostream* os) { *os << c.name; }

class AuthViewLayout : public AuthViewTest, public testing::WithParamInterface<AuthLayoutCase> {};

TEST_P(AuthViewLayout, TheFormColumnTakesThePanelsWidthAndScrollsOnlyWhenTooShort) {
    const AuthLayoutCase& layout = GetParam();
    window().resize(layout.window);
    AuthView* page = showPage(layout.signUp);
    // Puts the page straight into the state under test, without typing and pressing through the
    // steps that lead there.
    page->showStateForGallery(layout.signUp, layout.pageState, SignUpState::IDLE, std::nullopt, false);
    testing_support::drainEvents();
    QWidget* panel = visible(u"tid_auth_form_panel"_s);
    ASSERT_TRUE(panel);
    // The panel may hold several scroll areas, of which the one on screen is the form being
    // measured.
    QScrollArea* column = nullptr;
    for (auto* scroll : panel->findChildren<QScrollArea*>())
        if (scroll->isVisible()) column = scroll;
    ASSERT_TRUE(column);
    // The margins belong to the layout two levels above the column. A change in how the column is
    // nested has to be followed here.
    QWidget* panelContent = column->parentWidget()->parentWidget();
    const QMargins margins = panelContent->layout()->contentsMargins();
    // The column gets the panel's content width less both margins, but no more than the maximum; a
    // wide panel therefore leaves room at the sides.
    EXPECT_EQ(column->width(),
              std::min(AuthView::kFormColumnMaxWidth, panelContent->width() - margins.left() - margins.right()));
    // Centred in the panel.
    const QRect inPanel(column->mapTo(panel, QPoint(0, 0)), column->size());
    // Centres are whole pixels, so odd and even widths can differ slightly; two pixels are allowed
    // for that.
    EXPECT_NEAR(inPanel.center().x(), panel->rect().center().x(), 2);
    EXPECT_EQ(column->verticalScrollBar()->isVisible(), layout.scrolls);
}

// The two small cases share one window of 900 by 600: the sign-in form has to scroll there while
// the sign-up form still fits. In the laptop window no form may scroll.
INSTANTIATE_TEST_SUITE_P(
    AuthView, AuthViewLayout,
    testing::Values(
        AuthLayoutCase{"SignInOnALaptop", QSize(1260, 743), false, AuthPageState::SIGN_IN, false},
        AuthLayoutCase{"SignUpOnALaptop", QSize(1260, 743), true, AuthPageState::SIGN_IN, false},
        AuthLayoutCase{"ForgotOnALaptop", QSize(1260, 743), false, AuthPageState::FORGOT_PASSWORD_REQUEST, false},
        AuthLayoutCase{"SentOnALaptop", QSize(1260, 743), false, AuthPageState::FORGOT_PASSWORD_SENT, false},
        AuthLayoutCase{"FamilyServerOnALaptop", QSize(1260, 743), false, AuthPageState::FAMILY_SERVER, false},
        AuthLayoutCase{"SignInSmall", QSize(900, 600), false, AuthPageState::SIGN_IN, true},
        AuthLayoutCase{"SignUpSmall", QSize(900, 600), true, AuthPageState::SIGN_IN, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The forgotten-password link reads on one line in the form's text size.
TEST_F(AuthViewTest, TheForgottenPasswordLinkFitsItsTextOnOneLine) {
    window().resize(1260, 743);
    showPage();
    QWidget* link = visible(u"page_login::forgot_your_password"_s);
    ASSERT_TRUE(link);
    EXPECT_GE(QFontInfo(link->font()).pixelSize(), 13);
    // The label's room is the button less its insets on both sides.
    const QFontMetrics metrics(link->font());
    // The 12 pixels on each side are repeated here by hand, so 24 are taken off before comparing;
    // a change of the button's insets must be made here as well.
    EXPECT_GE(link->width() - 2 * 12, metrics.horizontalAdvance(locText(u"page_login"_s, u"forgot_your_password"_s)));
}

// ---- Google and Apple ----

TEST_F(AuthViewTest, AProviderButtonIsBusyForTenSecondsAndThenStartsANewHandOff) {
    AuthView* page = showPage();
    press(u"page_login::btn_google_login_new"_s);
    // The second press falls into the busy time and must do nothing. That the Apple button later
    // gets uuid-2 shows that this press did not even take an id.
    press(u"page_login::btn_google_login_new"_s);
    EXPECT_EQ(started, QStringList{u"google:uuid-1"_s});
    EXPECT_TRUE(page->googleBusy());
    EXPECT_EQ(AuthView::kProviderBusy, std::chrono::seconds(10));
    advanceClock(std::chrono::seconds(10));
    // Moving the clock does not fire the page's timer, so its handler is called after the ten
    // seconds have been set.
    page->providerBusyTimeout();
    EXPECT_FALSE(page->googleBusy());
    press(u"page_login::btn_apple_login_new"_s);
    EXPECT_EQ(started, (QStringList{u"google:uuid-1"_s, u"apple:uuid-2"_s}));
}

// ---- The onboarding check ----

struct OnboardingExitCase {
    const char* name;
    bool needsOnboarding;
    const char16_t* route;
};

void PrintTo(const OnboardingExitCase& c, std::ostream* os) { *os << c.name; }

class AuthViewExit : public AuthViewTest, public testing::WithParamInterface<OnboardingExitCase> {};

// Feeds the account first and the person second: the page may leave only when both are known. Then
// a changed account arrives, and the list of routes must still hold the one entry.
TEST_P(AuthViewExit, TheAccountAndThePersonDecideWhereToGoOnce) {
    showPage();
    if (GetParam().needsOnboarding) onboarding = OnboardingEntity(false, u"a@b.c"_s, {}, u"Ann"_s, 2025);
    account.add(Account::fromDocumentSnapshot(u"fam"_s, platform::ValueMap{{u"name"_s, u"Lee"_s}}));
    EXPECT_TRUE(routes.isEmpty()) << "went on without the person";
    user.add(*User::fromDocumentSnapshot(u"ann"_s, platform::ValueMap{{u"name"_s, u"Ann"_s},
                                                                      {u"accountsMap"_s, platform::ValueMap{}},
                                                                      {u"avatarsMap"_s, platform::ValueMap{}}}));
    ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }));
    // The page has now moved on, as it would in the program, so the renamed account below finds it
    // away from the sign-in route.
    route = QString::fromUtf16(GetParam().route);
    account.add(Account::fromDocumentSnapshot(u"fam"_s, platform::ValueMap{{u"name"_s, u"Lee 2"_s}}));
    testing_support::drainEvents();
    EXPECT_EQ(routes, QStringList{QString::fromUtf16(GetParam().route)});
}

// A family that needs onboarding leaves through replaceTo; the other goes through
// navigateToSplash, which the fixture records as a plain slash.
INSTANTIATE_TEST_SUITE_P(AuthView, AuthViewExit,
                         testing::Values(OnboardingExitCase{"NewFamily", true, u"/onboarding"},
                                         OnboardingExitCase{"Onboarded", false, u"/"}));

// ---- Suspended account ----

TEST_F(AuthViewTest, ASuspendedAccountIsOfferedReactivationAndSignedOutEitherWay) {
    AuthView* page = showPage();
    signInWith(u"ann@example.org"_s, u"Secret-1"_s);
    suspended.add(u"fam"_s);
    ASSERT_TRUE(page->suspendedPanelShown());
    EXPECT_TRUE(window().findChild<MobileConfirmDialog*>(u"tid_suspended_dialog"_s));
    press(u"global::cancel"_s);
    EXPECT_FALSE(page->suspendedPanelShown());
    EXPECT_EQ(signOuts, 1);

    // The stream has to pass through empty so that the same account id counts as a new suspension.
    suspended.add(std::nullopt);  // the sign-out clears it
    suspended.add(u"fam"_s);
    press(u"suspended_dialog::reactivate_btn"_s);
    EXPECT_EQ(reactivated, QStringList{u"fam"_s});
    // Still the one sign-out from Cancel: pressing the reactivation button must not sign out yet.
    EXPECT_EQ(signOuts, 1);
    advanceClock(AuthView::kReactivationWait);
    // The first of two waits only closes the panel; the sign-out belongs to the second, so the
    // count stays at 1 until that has run.
    page->reactivationWaitEnded();
    EXPECT_FALSE(page->suspendedPanelShown());
    EXPECT_EQ(signOuts, 1);
    advanceClock(AuthView::kSignOutAfterReactivation);
    page->signOutAfterReactivation();
    testing_support::drainEvents();
    EXPECT_EQ(signOuts, 2);

    // The holder cleared (the sign-out): nothing stays busy.
    suspended.add(std::nullopt);
    EXPECT_FALSE(page->emailBusy());
}

// ---- Forgotten password ----

TEST_F(AuthViewTest, ARejectedRecoveryShowsTheAnswerUnderTheAddress) {
    AuthView* page = showPage();
    press(u"page_login::forgot_your_password"_s);
    EXPECT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_REQUEST);
    EXPECT_EQ(page->helpTarget(), HelpTargetScreen::ForgotPasswordForm);
    typeInto(u"page_login::hint_email_text"_s, u"nobody@example.org"_s);
    recoveryAnswer = platform::Error{u"internal"_s, u"No such user"_s};
    press(u"page_login::send_recovery_email"_s);
    ASSERT_TRUE(page->recoveryConfirmShown());
    EXPECT_FALSE(visible(u"global::yes"_s)->isEnabled()) << "the confirmation works only after 5 s";
    waitOutRecoveryConfirm();
    EXPECT_TRUE(visible(u"global::yes"_s)->isEnabled());
    press(u"global::yes"_s);
    EXPECT_FALSE(page->recoveryConfirmShown());
    EXPECT_EQ(recoveries, QStringList{u"nobody@example.org"_s});
    // For an ordinary error the server's message goes under the address unchanged, and the form
    // stays open for another address.
    EXPECT_EQ(field(u"page_login::hint_email_text"_s)->shownError(), std::optional(u"No such user"_s));
    EXPECT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_REQUEST);

    // Without a mail server nothing was sent: the form stays and says why.
    const testing_support::ScopedTexts english(
        u"page_login"_s, {{u"forgot_password_no_mail_server"_s,
                           u"No mail server is set up for this installation, so no reset e-mail can be sent."_s}});
    // The message here is a technical one with a status code, and the user must not see it; the
    // page picks its own text by the error code.
    recoveryAnswer = platform::Error{u"no-mail-server"_s, u"Function sendResetPassword failed. Status code: 503"_s};
    // Without this the second address would be typed onto the end of the first.
    field(u"page_login::hint_email_text"_s)->lineEdit()->clear();
    typeInto(u"page_login::hint_email_text"_s, u"ann@example.org"_s);
    press(u"page_login::send_recovery_email"_s);
    waitOutRecoveryConfirm();
    press(u"global::yes"_s);
    EXPECT_EQ(field(u"page_login::hint_email_text"_s)->shownError(),
              std::optional(u"No mail server is set up for this installation, so no reset e-mail can be sent."_s));
    EXPECT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_REQUEST);
    grab(window(), u"auth_view_recovery_no_mail_server"_s);

    recoveryAnswer.reset();
    // The key lands at the end of the address, which still has a valid form, so the request can be
    // sent again.
    typeInto(u"page_login::hint_email_text"_s, u"x"_s);  // typing forgets the answer
    press(u"page_login::send_recovery_email"_s);
    waitOutRecoveryConfirm();
    press(u"global::yes"_s);
    EXPECT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_SENT);
    press(u"page_login::go_back_to_login"_s);
    EXPECT_EQ(page->pageState(), AuthPageState::SIGN_IN);
}

// ---- Sign-up ----

TEST_F(AuthViewTest, ASignUpThatTakesLongerThanFifteenSecondsOffersRetry) {
    AuthView* page = showPage();
    press(u"tid_switch_to_sign_up"_s);
    EXPECT_EQ(page->signUpMode(), std::optional(true));
    EXPECT_EQ(page->helpTarget(), HelpTargetScreen::SignUp);
    // The blanks around the address are typed on purpose; the lists below expect it trimmed, both
    // for the account and for the welcome mail.
    typeInto(u"page_login::hint_email_text"_s, u"  new@example.org "_s);
    press(u"mobile_tutorial::account_sign_up"_s);
    EXPECT_EQ(created, QStringList{u"new@example.org"_s});
    EXPECT_EQ(welcomed, QStringList{u"new@example.org"_s});
    EXPECT_EQ(page->signUpState(), SignUpState::ACCOUNT_CREATION);

    // The account was created, but no account document is fed to the page, so the creation state
    // lasts until the timeout.
    advanceClock(AuthView::kAccountCreationTimeout);
    page->accountCreationTimeout();
    EXPECT_EQ(page->signUpState(), SignUpState::ACCOUNT_CREATION_FAILED);
    EXPECT_TRUE(events.contains(u"GaEvents.ACCOUNT_CREATION_TIMEOUT"_s));
    // How many checks ran before is not what matters here; Retry only has to cause at least one
    // more.
    const int checksBefore = claimsChecks;
    press(u"page_login::account_creation_retry_btn"_s);
    EXPECT_EQ(page->signUpState(), SignUpState::ACCOUNT_CREATION);
    EXPECT_GT(claimsChecks, checksBefore);
}

// What the page says once the welcome mail is on its way, and what it opens: the mail
// server carries the link, or, with none set up, the password page opens here.
struct WelcomeMailCase {
    const char* name;
    std::optional<QString> page;  // the answer's password page; none: mailed
    bool browserOpens;
    bool fails;
    const char16_t* toast;  // the text key of the toast; empty: none
    bool toastNamesThePage;
};

void PrintTo(const WelcomeMailCase& c, std::ostream* os) { *os << c.name; }

class AuthViewWelcomeMail : public AuthViewTest, public testing::WithParamInterface<WelcomeMailCase> {};

// The answer is held back so that the test can check that nothing is claimed too early and then
// delete the page. The toast and the browser must still work after that, so neither may depend on
// the page being alive.
TEST_P(AuthViewWelcomeMail, TheSignUpSaysHowThePasswordMailWent) {
    const auto& c = GetParam();
    const QUrl page = QUrl(c.page.value_or(QString()));
    if (c.fails)
        welcomeAnswer = platform::Error{u"internal"_s, u"Function sendWelcomeSetPassword failed"_s};
    else
        welcomeAnswer = c.page ? std::optional(page) : std::nullopt;
    // Read only when the page address is opened, so it has no effect in the cases without a
    // password page.
    browserOpens = c.browserOpens;
    holdWelcomeAnswer = true;
    // Their English, to see the toasts as a parent does.
    const testing_support::ScopedTexts english(
        u"page_login"_s,
        {{u"welcome_set_password_email_sent"_s, u"We have sent you an e-mail to choose your password."_s},
         {u"welcome_set_password_no_mail_server"_s,
          u"No mail server is set up on this computer, so no e-mail was sent. Choose your password in the page that opened in your browser."_s},
         {u"welcome_set_password_no_mail_server_no_browser"_s,
          u"No mail server is set up on this computer, so no e-mail was sent. Open this address in your browser to choose your password: %1"_s}});
    AuthView* view = showPage(true);
    typeInto(u"page_login::hint_email_text"_s, u"new@example.org"_s);
    press(u"mobile_tutorial::account_sign_up"_s);
    ASSERT_EQ(welcomed, QStringList{u"new@example.org"_s});
    EXPECT_EQ(view->signUpState(), SignUpState::ACCOUNT_CREATION);
    EXPECT_TRUE(toastTexts().isEmpty()) << "nothing is claimed before the answer";

    // The new family may have moved on to the wizard before the answer comes.
    delete view;
    // Lets the held coroutine continue; the answer prepared above is what it returns.
    releaseWelcomeAnswer(true);
    testing_support::drainEvents();
    // An opening is expected whenever the answer had a page, also when the browser then refuses:
    // that attempt is what leads to the toast with the address.
    EXPECT_EQ(opened, c.page ? QList<QUrl>{page} : QList<QUrl>{});
    // An empty key begins with its terminating zero, which marks a case without a toast.
    if (!*c.toast) {
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(u" | "_s).toStdString();
        return;
    }
    ASSERT_EQ(toastTexts().size(), 1);
    const QString expected = locText(u"page_login"_s, QString::fromUtf16(c.toast));
    // Only the text for the missing browser has a %1, so the address is filled in for that case
    // alone.
    EXPECT_EQ(toastTexts()[0], c.toastNamesThePage ? expected.arg(page.toString()) : expected);
    EXPECT_FALSE(toastTexts()[0].contains(u"sent you"_s) && c.page) << "no mail claimed without a mail server";
    grab(window(), u"auth_view_welcome_mail_"_s + QString::fromLatin1(c.name));
}

// A failed call opens nothing and shows no toast; the sign-up itself is not reported as failed
// because its mail was not sent.
INSTANTIATE_TEST_SUITE_P(
    Answers, AuthViewWelcomeMail,
    testing::Values(WelcomeMailCase{"Mailed", std::nullopt, true, false, u"welcome_set_password_email_sent", false},
                    WelcomeMailCase{"NoMailServer",
                                    u"http://127.0.0.1:47615/__/auth/action?mode=resetPassword&oobCode=c1"_s, true,
                                    false, u"welcome_set_password_no_mail_server", false},
                    WelcomeMailCase{"NoMailServerNorBrowser",
                                    u"http://127.0.0.1:47615/__/auth/action?mode=resetPassword&oobCode=c1"_s, false,
                                    false, u"welcome_set_password_no_mail_server_no_browser", true},
                    WelcomeMailCase{"Failed", std::nullopt, true, true, u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two refusals with different results. A known address is no error: the page changes to sign-in
// and keeps the address typed. Any text from a timeout is shown on the sign-up form instead.
TEST_F(AuthViewTest, ARegisteredAddressMovesToTheSignInForm) {
    AuthView* page = showPage(true);
    createAnswer = Pair<QString, QString>(u"email-already-in-use"_s, u"in use"_s);
    typeInto(u"page_login::hint_email_text"_s, u"ann@example.org"_s);
    press(u"mobile_tutorial::account_sign_up"_s);
    EXPECT_EQ(page->signUpState(), SignUpState::IDLE);
    EXPECT_EQ(page->signUpMode(), std::optional(false));
    EXPECT_EQ(field(u"page_login::hint_email_text"_s)->text(), u"ann@example.org"_s);
    EXPECT_FALSE(page->signUpError());

    createAnswer = Pair<QString, QString>(u"timeout"_s, u"Timeout exception, please check internet connection"_s);
    // The address is still in the field after switching back, so the sign-up can be pressed
    // without typing.
    press(u"tid_switch_to_sign_up"_s);
    press(u"mobile_tutorial::account_sign_up"_s);
    EXPECT_EQ(page->signUpError(), std::optional(u"Timeout exception, please check internet connection"_s));
    EXPECT_TRUE(visible(u"tid_sign_up_error"_s));
}

// Follows one hand-off to its cancellation and a second one to its success, to show that the page
// tells the answers of the two apart.
TEST_F(AuthViewTest, CancellingAGoogleSignUpDeletesItsHandOff) {
    AuthView* page = showPage(true);
    press(u"page_login::btn_google_sign_up"_s);
    EXPECT_EQ(page->signUpState(), SignUpState::WAITING_BROWSER_LOGIN);
    EXPECT_EQ(page->pendingHandOffId(), std::optional(u"uuid-1"_s));
    // The browser page writes nothing here: the panel waits until Cancel.
    advanceClock(std::chrono::minutes(5));
    EXPECT_EQ(page->signUpState(), SignUpState::WAITING_BROWSER_LOGIN);
    press(u"waiting_browser_login_cancel_btn"_s);
    EXPECT_EQ(cancelled, QStringList{u"uuid-1"_s});
    EXPECT_EQ(page->signUpState(), SignUpState::IDLE);
    EXPECT_FALSE(page->pendingHandOffId());
    // A late answer of the cancelled hand-off changes nothing.
    ASSERT_TRUE(handOffCallback);
    // The fixture still holds the cancelled hand-off's callback, so this is an answer that was
    // already on its way.
    handOffCallback(true, std::nullopt);
    EXPECT_EQ(page->signUpState(), SignUpState::IDLE);

    press(u"page_login::btn_apple_sign_up"_s);
    // The same call as above, now made on the callback of the running hand-off, takes the sign-up
    // on to creating the account.
    handOffCallback(true, std::nullopt);
    EXPECT_EQ(page->signUpState(), SignUpState::ACCOUNT_CREATION);
}

// ---- The family's server ----

// A parent names the family's server on the sign-in page: an address that cannot be
// pinned is refused and kept nowhere; the text of another computer's pairing QR code is
// kept owner-only for the next start, which the page then offers; and the way back to
// this computer only is kept the same way.
TEST_F(AuthViewTest, AParentNamesTheFamilysServerAndIsOfferedTheRestartThatUsesIt) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    FamilyServerSetting& setting = FamilyServerSetting::current();
    // The setting is shared by the process, so it is pointed at this test's temporary folder
    // before use; its file then lands there.
    setting.configure(data.path(), QString(), false);
    int restarts = 0;
    // Filled before showPage(), which copies it into the page's dependencies. The restart is only
    // counted, so the test program itself keeps running.
    familyServer = {.inUse = setting.inUse(),
                    .fromCommandLine = setting.fromCommandLine(),
                    .chosen = [&setting] { return setting.chosen(); },
                    .chooseServer = [&setting](const QString& pasted) { return setting.chooseServer(pasted); },
                    .chooseThisComputerOnly = [&setting] { return setting.chooseThisComputerOnly(); },
                    .restart = [&restarts] { ++restarts; }};
    window().resize(1260, 743);
    AuthView* page = showPage();
    press(u"tid_auth_family_server"_s);
    EXPECT_EQ(page->pageState(), AuthPageState::FAMILY_SERVER);
    auto* status = visible<QLabel>(u"tid_family_server_status"_s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), locText(u"page_family_server"_s, u"status_own"_s));
    // Uses find() because the button exists but is hidden: with no other server chosen there is
    // nothing to go back from.
    EXPECT_FALSE(find(u"tid_family_server_this_computer_only"_s)->isVisible());
    const QString kept = platform::remote::FamilyServerFile(data.path()).path();

    // This address has no fingerprint part, so the server's certificate could not be pinned. The
    // refusal must leave neither a file nor a restart prompt.
    typeInto(u"tid_family_server_address"_s, u"wss://192.168.1.20:47620/secret-path"_s);
    press(u"tid_family_server_use"_s);
    InputField* address = field(u"tid_family_server_address"_s);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->shownError(), locText(u"page_family_server"_s, u"error_no_fingerprint"_s));
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(find(u"tid_family_server_restart_prompt"_s)->isVisible());

    // A SHA-256 fingerprint is 32 bytes, written as 64 hexadecimal digits; one repeated digit is
    // enough for the form.
    const QString server = u"wss://192.168.1.20:47620#sha256="_s + QString(64, u'c');
    address->lineEdit()->clear();
    // The server address is percent-encoded inside the pairing text, since its own # would
    // otherwise end the query and cut the fingerprint off.
    typeInto(u"tid_family_server_address"_s,
             u"?code=K3XQ7&server="_s + QString::fromLatin1(QUrl::toPercentEncoding(server)));
    press(u"tid_family_server_use"_s);
    EXPECT_FALSE(address->shownError());
    auto chosen = platform::remote::FamilyServerFile(data.path()).read();
    // Three things can be missing: the read may fail, the file may hold no choice, and a choice
    // may name no server.
    ASSERT_TRUE(chosen && *chosen && (*chosen)->server);
    EXPECT_EQ((*chosen)->server->toString(), server);
    struct stat status_ {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &status_), 0);
    // Only the permission bits are compared, since st_mode also holds the file type; 0600 lets the
    // owner read and write and nobody else.
    EXPECT_EQ(status_.st_mode & 0777, 0600u);
    ASSERT_TRUE(visible(u"tid_family_server_restart_prompt"_s));
    // The prompt names host and port alone, without the scheme and the fingerprint.
    EXPECT_EQ(visible<QLabel>(u"tid_family_server_restart_text"_s)->text(),
              locText(u"page_family_server"_s, u"restart_server"_s).replace(u"{}"_s, u"192.168.1.20:47620"_s));
    grab(*page, u"auth_family_server_chosen"_s);
    press(u"tid_family_server_restart"_s);
    EXPECT_EQ(restarts, 1);

    press(u"tid_family_server_this_computer_only"_s);
    // Going back keeps a choice on file, but one without a server, which is different from having
    // no choice at all.
    chosen = platform::remote::FamilyServerFile(data.path()).read();
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_FALSE((*chosen)->server);
    EXPECT_EQ(visible<QLabel>(u"tid_family_server_restart_text"_s)->text(),
              locText(u"page_family_server"_s, u"restart_own"_s));
    EXPECT_FALSE(find(u"tid_family_server_this_computer_only"_s)->isVisible());
}

// Without the form's services (the web edition) the sign-in page offers no server.
TEST_F(AuthViewTest, NoFamilysServerLinkWithoutItsServices) {
    showPage();
    // With the dependencies left empty the link is not even created, so find() returns nothing,
    // unlike the hidden widgets in the test above.
    EXPECT_FALSE(find(u"tid_auth_family_server"_s));
}

}  // namespace
