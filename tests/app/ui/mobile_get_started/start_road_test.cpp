/*
 * Tests the road from the program's start to the first page after signing in: a fresh start,
 * sign-up, password recovery, suspended or already registered accounts, and the Google hand-off.
 * The fixture joins the desktop's routes to an embedded server; a test then replaces the routes,
 * acts on the page through press and typeInto, and waits for the outcome with reaches or
 * waitUntil. Outcomes are read from the back end, the server's outbox and two lists, visited for
 * routes and opened for browser addresses. Accounts that must exist beforehand come from
 * familyMember, which leaves signing in to the test.
 */
#include "app/constants/generated_environment.h"
#include "app/main/app_sign_out_shell.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/desktop_router.h"
#include "app/routing/navigator.h"
#include "app/services/auth_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The start road as the program runs it: the desktop's navigator over its route table,
// the embedded back end with the server's functions and reactions, and the claims
// check's waits moving the fake clock.
class StartRoadTest : public ScreenTest {
protected:
    // The base class goes first, since backend() and container() come from it. The browser opener,
    // the retry delay and the sign-out shell are in place before a test sets its first route.
    void SetUp() override {
        ScreenTest::SetUp();
        server = std::make_unique<server::Server>(backend());
        // What the App would open in the browser; nothing leaves the test.
        container().htmlUtils() = HtmlUtils([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // A retry costs no real time: the fake clock jumps by the wait, then events run until the
        // claims are there. Moving the clock alone would not be enough, because the server's
        // reaction needs the event loop to run.
        container().authService().setRetryDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            advance(wait);
            // What the back end does in those seconds: its reaction gives a new user her claims.
            testing_support::processEventsUntil([this] { return claimsReady(); });
            co_return;
        });
        shell =
            std::make_unique<AppSignOutShell>(container().navigationService(), container().guideDataHolder(), nullptr);
        container().globalDataHolder().setSignOutShell(shell.get());
        GlobalsProvider* provider = &container();
        navigator = show(new Navigator(
            [provider](const RouteSettings& settings) { return DesktopRouter::generateRoute(settings, *provider); }));
        container().navigationService().setNavigator(navigator, &container().globalDataHolder());
        // Appends on each signal, even if the current route is the same as before, so a route
        // reached twice is counted twice. Signals without a current route are skipped.
        QObject::connect(navigator, &Navigator::routesChanged, [this] {
            if (const auto route = currentRoute()) visited.append(*route);
        });
    }
    // The holder and the navigation service get raw pointers, so both are cleared while their
    // targets still exist. The server goes after the base class has torn down its part, since it
    // was built over the same back end.
    void TearDown() override {
        container().globalDataHolder().setSignOutShell(nullptr);
        container().navigationService().setNavigator(nullptr);
        ScreenTest::TearDown();
        server.reset();
    }

    // Without a signed-in user there are no claims to wait for, so the answer is true and the wait
    // ends at once. Otherwise the user's stored record is read, and the account_id claim stands
    // for all of them.
    bool claimsReady() {
        const auto user = backend().auth().currentUser();
        if (!user) return true;
        const auto record = backend().authStore().userByUid(user->uid);
        return record && record->customClaims.find(u"account_id") != nullptr;
    }
    std::optional<QString> currentRoute() { return container().navigationService().getCurrentRoute(); }
    bool reaches(const QString& route) {
        return waitUntil([&] { return currentRoute() == route; });
    }
    // Null when another page is on top, so callers assert the result. For the right page it also
    // waits until signUpMode() holds a value, so that a test does not press buttons before the
    // page has settled on a form.
    AuthView* authPage() {
        auto* page = qobject_cast<AuthView*>(navigator->currentWidget());
        if (page) {
            EXPECT_TRUE(waitUntil([&] { return page->signUpMode().has_value(); }));
        }
        return page;
    }
    // A failed ASSERT here leaves this helper but not the test that called it; the failure is
    // recorded and the test's next line still runs.
    void press(const QString& id) {
        QWidget* button = visible(id);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void typeInto(const QString& id, const QString& text) {
        auto* editor = visible<QLineEdit>(id);
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }
    // A member of a family as the back end knows her, with the claims given.
    QString familyMember(const QString& email, platform::ValueMap claims) {
        // Tests that sign this user in repeat this password word for word, so a change here has to
        // be made there too.
        const auto created = testing_support::run(backend().authStore().createUser(email, u"Family-pass-1"_s));
        EXPECT_TRUE(created);
        if (!created) return {};
        // The server's reaction gives a new user her own family first; these claims win.
        waitUntil([&] {
            // Waiting for account_id shows that the reaction has run. If the claims were set
            // earlier, the reaction could still write its own over them.
            const auto record = backend().authStore().userByUid(created->uid);
            return record && record->customClaims.find(u"account_id") != nullptr;
        });
        EXPECT_TRUE(backend().authStore().setCustomClaims(created->uid, claims));
        return created->uid;
    }

    std::unique_ptr<server::Server> server;
    std::unique_ptr<AppSignOutShell> shell;
    Navigator* navigator = nullptr;
    QStringList visited;
    QList<QUrl> opened;
};

TEST_F(StartRoadTest, AFreshStartReachesTheSignInPage) {
    // Nobody has been signed in, so the root route has to end at the sign-in page.
    ASSERT_TRUE(navigator->replaceAll(u"/"_s, {}));
    ASSERT_TRUE(reaches(u"/auth"_s)) << visited.join(u' ').toStdString();
    ASSERT_TRUE(authPage());
    EXPECT_TRUE(visible(u"tid_qr_code_pairing"_s));
    grab(*navigator, u"start_road_sign_in"_s);
}

TEST_F(StartRoadTest, SigningUpCreatesTheTrimmedAddressAndReachesOnboarding) {
    ASSERT_TRUE(navigator->replaceAll(u"/auth"_s, {}));
    AuthView* page = authPage();
    ASSERT_TRUE(page);
    press(u"tid_switch_to_sign_up"_s);
    // The spaces around the address are typed on purpose: the user created below must have it
    // without them.
    typeInto(u"page_login::hint_email_text"_s, u" ann@example.org "_s);
    press(u"mobile_tutorial::account_sign_up"_s);

    ASSERT_TRUE(reaches(u"/onboarding"_s)) << visited.join(u' ').toStdString();
    const auto user = backend().auth().currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, std::optional(u"ann@example.org"_s));
    // No mail server is set up: the mail stays in the outbox, and its password page
    // opens on this computer.
    QString link;
    for (const auto& mail : server->outbox().mails())
        if (mail.to == u"ann@example.org"_s)
            link = QRegularExpression(u"http://\\S+"_s).match(mail.body).captured(0);
    ASSERT_FALSE(link.isEmpty()) << "no welcome mail in the outbox";
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Comparing whole lists also proves that the page was opened once and that nothing else was
    // opened.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(link)});
    EXPECT_EQ(QUrl(link).host(), u"127.0.0.1"_s);
}

// No mail server is set up here: a reset link mailed to an address anyone may type would
// stay on this computer, so none is written and the form says why instead of "sent".
TEST_F(StartRoadTest, APasswordRecoveryWithoutAMailServerSaysSoAndWritesNoMail) {
    // The address belongs to a real user, so the refusal below cannot come from an unknown
    // address.
    familyMember(u"ann@family.test"_s, {{u"account_id"_s, u"fam"_s}, {u"email"_s, u"ann@family.test"_s}});
    // The program window's popup layer, where the page's confirmation opens.
    addPopupLayer();
    ASSERT_TRUE(navigator->replaceAll(u"/auth"_s, {}));
    AuthView* page = authPage();
    ASSERT_TRUE(page);
    press(u"page_login::forgot_your_password"_s);
    ASSERT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_REQUEST);
    typeInto(u"page_login::hint_email_text"_s, u"ann@family.test"_s);
    press(u"page_login::send_recovery_email"_s);
    ASSERT_TRUE(page->recoveryConfirmShown());
    auto* confirm = window().findChild<MobileConfirmDialog*>(u"tid_reset_password_confirm"_s);
    ASSERT_TRUE(confirm);
    // The confirmation's yes button has to be enabled before it is clicked. The fake clock is
    // moved past the delay and tick() is called by hand, so the dialog sees the new time without a
    // real wait.
    advanceClock(AuthView::kRecoveryConfirmDelay);
    confirm->tick();
    testing_support::drainEvents();
    auto* yes = confirm->findChild<QWidget*>(u"global::yes"_s);
    ASSERT_TRUE(yes);
    ASSERT_TRUE(yes->isEnabled());
    QTest::mouseClick(yes, Qt::LeftButton);

    InputField* field = nullptr;
    // The id finds the inner line edit, while the error is kept by the InputField around it. The
    // walk goes up through the parents and ends at the first match or, with field still null, at
    // the top.
    for (QWidget* up = visible<QLineEdit>(u"page_login::hint_email_text"_s); up && !field; up = up->parentWidget())
        field = qobject_cast<InputField*>(up);
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitUntil([&] { return field->shownError().has_value(); }));
    EXPECT_EQ(field->shownError(), std::optional(locText(u"page_login"_s, u"forgot_password_no_mail_server"_s)));
    // The page stays on the request form, so the error is shown beside the address it is about.
    EXPECT_EQ(page->pageState(), AuthPageState::FORGOT_PASSWORD_REQUEST);
    EXPECT_TRUE(server->outbox().mails().empty());
    EXPECT_TRUE(opened.isEmpty()) << "no reset page opens here";
}

TEST_F(StartRoadTest, ASignedInStartReachesThePostLoginCheckExactlyOnce) {
    familyMember(u"ann@family.test"_s, {{u"account_id"_s, u"fam"_s}, {u"email"_s, u"ann@family.test"_s}});
    ASSERT_TRUE(
        testing_support::run(backend().auth().signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
    ASSERT_TRUE(navigator->replaceAll(u"/"_s, {}));
    ASSERT_TRUE(waitUntil([&] { return visited.contains(u"/desktop_post_login"_s); }))
        << visited.join(u' ').toStdString();
    // The wait above ends at the first visit. Running the remaining events gives a second visit
    // the chance to show up before the count.
    testing_support::drainEvents();
    EXPECT_EQ(visited.count(u"/desktop_post_login"_s), 1) << visited.join(u' ').toStdString();
    EXPECT_FALSE(visited.contains(u"/auth"_s));
}

TEST_F(StartRoadTest, ASuspendedAccountIsSignedOutAndSentToSignIn) {
    familyMember(u"ann@family.test"_s,
                 {{u"account_id"_s, u"fam"_s}, {u"email"_s, u"ann@family.test"_s}, {u"suspended"_s, qint64(1'000)}});
    ASSERT_TRUE(
        testing_support::run(backend().auth().signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
    ASSERT_TRUE(navigator->replaceAll(u"/"_s, {}));
    ASSERT_TRUE(reaches(u"/auth"_s)) << visited.join(u' ').toStdString();
    // The three checks together mean that the user is signed out at the back end, the post-login
    // check was never visited, and no suspended account id is left in the holder.
    EXPECT_FALSE(backend().auth().currentUser());
    EXPECT_FALSE(visited.contains(u"/desktop_post_login"_s));
    EXPECT_FALSE(container().globalDataHolder().suspendedAccountId.currentValue());
}

TEST_F(StartRoadTest, ARegisteredAddressMovesToTheSignInForm) {
    familyMember(u"ann@family.test"_s, {{u"account_id"_s, u"fam"_s}, {u"email"_s, u"ann@family.test"_s}});
    ASSERT_TRUE(navigator->replaceAll(u"/auth"_s, {}));
    AuthView* page = authPage();
    ASSERT_TRUE(page);
    press(u"tid_switch_to_sign_up"_s);
    typeInto(u"page_login::hint_email_text"_s, u"ann@family.test"_s);
    press(u"mobile_tutorial::account_sign_up"_s);
    // signUpMode() is an optional, so this waits for a definite false; a page that has not decided
    // yet does not match.
    ASSERT_TRUE(waitUntil([&] { return page->signUpMode() == std::optional(false); }));
    EXPECT_EQ(page->signUpState(), SignUpState::IDLE);
    // The typed address has to survive the change of form, so that she need not type it again.
    EXPECT_EQ(visible<QLineEdit>(u"page_login::hint_email_text"_s)->text(), u"ann@family.test"_s);
    EXPECT_EQ(currentRoute(), std::optional(u"/auth"_s));
}

TEST_F(StartRoadTest, GoogleOpensTheBrowserOnAFreshHandOffAndIsUsableAgainAfterTenSeconds) {
    GeneratedEnvironment::set({{u"baseUrl"_s, u"http://127.0.0.1:4242"_s}});
    // Hides the fixture's list of the same name. The opener set just below replaces the one from
    // SetUp, so addresses go here and the fixture's list stays empty.
    std::vector<QUrl> opened;
    container().htmlUtils() = HtmlUtils([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_TRUE(navigator->replaceAll(u"/auth"_s, {}));
    AuthView* page = authPage();
    ASSERT_TRUE(page);
    press(u"page_login::btn_google_login_new"_s);
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // The pattern asks for a random (version 4) UUID: the third group starts with 4 and the fourth
    // with 8, 9, a or b. The anchors leave no room for anything after it.
    const QRegularExpression handOffPage(
        uR"(^http://[^/]+/#/desktop_google_login\?uuid=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)"_s);
    EXPECT_TRUE(handOffPage.match(opened[0].toString()).hasMatch()) << opened[0].toString().toStdString();
    EXPECT_TRUE(container().authService().isListeningForHandOff());
    // The provider cannot be reached from here: nothing is written, the button comes back.
    EXPECT_TRUE(page->googleBusy());
    // The clock is moved and the timeout handler is called directly, so the test does not depend
    // on a timer firing.
    advanceClock(AuthView::kProviderBusy);
    page->providerBusyTimeout();
    EXPECT_FALSE(page->googleBusy());
    EXPECT_TRUE(visible(u"page_login::btn_google_login_new"_s)->isEnabled());

    // Signing up the same way waits until Cancel, which deletes the hand-off document.
    press(u"tid_switch_to_sign_up"_s);
    press(u"page_login::btn_google_sign_up"_s);
    // The first opening is still in the list, so the sign-up's own address is the second entry.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    // The id is copied before Cancel is pressed, because the document has to be looked up by it
    // afterwards.
    const std::optional<QString> uuid = page->pendingHandOffId();
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(opened[1].toString().endsWith(*uuid));
    // The test writes the hand-off document itself. Without it the last check would pass even if
    // Cancel deleted nothing.
    ASSERT_TRUE(testing_support::run(
        backend()
            .serverFirestore()
            ->doc(u"authentication/"_s + *uuid)
            .set(platform::ValueMap{{u"createdAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(0)}})));
    press(u"waiting_browser_login_cancel_btn"_s);
    EXPECT_EQ(page->signUpState(), SignUpState::IDLE);
    EXPECT_FALSE(container().authService().isListeningForHandOff());
    // The document is polled, as the deletion may end after the click has returned. A failed read
    // counts as not deleted yet and is tried again.
    EXPECT_TRUE(waitUntil([&] {
        auto snapshot = testing_support::run(backend().serverFirestore()->doc(u"authentication/"_s + *uuid).get());
        return snapshot && !snapshot->exists();
    }));
}

}  // namespace
