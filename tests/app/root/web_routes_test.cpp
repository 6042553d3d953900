/*
 * Opens links in a shown WebApp of the web edition and checks where their parts end up. A link
 * goes through the Navigator, which brings up a page; values in it may change the selection in
 * GlobalDataHolder, become a page request or reach the page itself. WebAppStore follows the
 * holder's facts until it is disposed. The table cases check which page a path builds, and the
 * single cases follow the values. Facts a link is meant to keep or clear have to be in the holder
 * before the link is opened.
 */
#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/web_app.h"
#include "app/root/web_app_store.h"
#include "app/routing/navigator.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/ui/desktop_google_login/desktop_google_login_view.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"
#include "app/ui/super_admin/account_tools/account_tools_view.h"
#include "app/ui/web_url_action/one_off_action_view.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "tests/support/screen_test.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

using PageRequest = GlobalDataHolder::PageRequest;

class WebRoutesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SecurePlatform::setEdition(u"web"_s);
        // The browser pages open in a recorded browser, never the desktop's.
        container().htmlUtils() = HtmlUtils([this](const QUrl& url) {
            // URLs are kept in the order they were opened, which the browser test relies on when
            // it reads them by index.
            opened.push_back(url);
            return true;
        });
        app_ = show(new WebApp(container()));
    }

    GlobalDataHolder& holder() { return container().globalDataHolder(); }
    Navigator& navigator() { return *app_->navigator(); }
    QWidget* page() { return navigator().currentWidget(); }
    // Pushes the link and gives the object name of the page that is then current. A refused push
    // fails the test but does not stop it, so the name returned may then be that of the page from
    // before.
    QString open(const QString& link) {
        EXPECT_TRUE(navigator().pushNamed(link));
        return page()->objectName();
    }
    // Gives the selection known values, so that a test can tell a fact the link cleared from one
    // it left alone.
    void selectAll() {
        holder().accountId.add(u"acc"_s);
        holder().profileId.add(u"mode"_s);
        holder().deviceId.add(u"mac"_s);
        holder().userId.add(u"u1"_s);
        holder().avatarId.add(u"kid"_s);
    }

    WebApp* app_ = nullptr;
    // Filled by the opener that SetUp installs, which reaches it through the captured fixture.
    std::vector<QUrl> opened;
};

// The pointers refer to string literals, which live as long as the program, so gtest can copy the
// cases freely.
struct WebRouteCase {
    const char16_t* link;
    const char16_t* objectName;
};

class WebRouteTableTest : public WebRoutesTest, public ::testing::WithParamInterface<WebRouteCase> {};

// The name check has to come first, as it is open() that brings up the page whose accessible name
// is then read. The test adds no account and no staff flag, so the staff paths are expected to
// build the dashboard view here too.
TEST_P(WebRouteTableTest, EveryPathBuildsItsPage) {
    EXPECT_EQ(open(QString::fromUtf16(GetParam().link)), QString::fromUtf16(GetParam().objectName));
    EXPECT_FALSE(page()->accessibleName().isEmpty());
}

std::vector<WebRouteCase> webRouteCases() {
    // Two rows show the fallback to the splash page: a path that does not exist, and
    // /avatar-details without "av", although the same path with av=kid builds the tabs. The query
    // of the unknown path does not change its outcome.
    std::vector<WebRouteCase> cases = {
        {u"/", u"tid_web_spinner"},
        {u"/splash", u"tid_web_splash_view"},
        {u"/no/such/page?a=x", u"tid_web_splash_view"},
        {u"/web_mobile_account_settings", u"tid_account_settings_screen_mobile_web"},
        {u"/auth?signup=true", u"tid_auth_view"},
        {u"/onboarding", u"tid_onboarding_view"},
        {u"/onboarding-finish", u"tid_onboarding_finish_web"},
        {u"/open-settings-notifications", u"tid_redirect_to_settings_notifications"},
        {u"/one-off-action?e=a%40b.c", u"tid_one_off_action_view"},
        {u"/desktop_google_login?uuid=1", u"tid_desktop_google_login_view"},
        {u"/desktop_apple_login", u"tid_desktop_apple_login_view"},
        {u"/confirm_email_route?uuid=1", u"tid_confirmation_email_view"},
        {u"/qr_code_education", u"tid_qr_code_education"},
        {u"/avatar-details?av=kid", u"tid_avatar_details_tabs"},
        {u"/avatar-details", u"tid_web_splash_view"},
    };
    // These paths share one screen, so its object name cannot tell them apart. Which page was
    // asked for is checked through pageRequest in APageLinkSelectsTheAccountAndRequestsItsPage.
    for (const char16_t* path :
         {u"/activities", u"/goals", u"/devices", u"/events", u"/main", u"/transactions", u"/sessions", u"/avatars",
          u"/modes", u"/app_categories", u"/bonuses", u"/rewards", u"/ideas_and_issues", u"/web_history", u"/surveys",
          u"/learning_cards", u"/mode_rules", u"/daily_summaries", u"/account_settings"})
        cases.push_back({path, u"tid_web_main_screen"});
    for (const char16_t* path : {u"/accounts", u"/account_tools", u"/localisation", u"/releases", u"/testing",
                                 u"/dev_tools", u"/quizzes_super"})
        cases.push_back({path, u"tid_super_admin_dashboard_view"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, WebRouteTableTest, ::testing::ValuesIn(webRouteCases()));

// The account tools open on the tab their link names, clamped to the tabs there are.
TEST_F(WebRoutesTest, TheAccountToolsOpenTheTabTheirLinkNames) {
    selectAll();
    holder().isSuperAdmin.add(true);
    // Index 4 is the last tab, so asking for 9 gives 4, and asking for -1 gives 0. A value that is
    // not a number, and a link without one, open the first tab as well.
    const std::vector<std::pair<QString, int>> links{{u"/account_tools?system_config_tab=4"_s, 4},
                                                     {u"/account_tools?system_config_tab=9"_s, 4},
                                                     {u"/account_tools?system_config_tab=-1"_s, 0},
                                                     {u"/account_tools?system_config_tab=x"_s, 0},
                                                     {u"/account_tools"_s, 0}};
    for (const auto& [link, tab] : links) {
        open(link);
        // Looked up afresh for each link, since the push may have replaced the page the round
        // before it found.
        auto* tools = page()->findChild<AccountToolsView*>();
        ASSERT_NE(tools, nullptr) << link.toStdString();
        EXPECT_EQ(tools->tabs()->currentIndex(), tab) << link.toStdString();
    }
}

// The ideas-and-issues tab is the board, with the staff's "created" column.
TEST_F(WebRoutesTest, TheAccountToolsShowTheBoardAsATab) {
    selectAll();
    holder().isSuperAdmin.add(true);
    open(u"/account_tools?system_config_tab=3"_s);
    auto* tools = page()->findChild<AccountToolsView*>();
    ASSERT_NE(tools, nullptr);
    // The tab's content may be built after the page itself, so the board is waited for. The wait
    // tells just that it is there; the lookup below fetches it.
    ASSERT_TRUE(waitUntil([&] { return tools->findChild<IdeasAndIssuesScreenMobileWeb*>() != nullptr; }));
    auto* board = tools->findChild<IdeasAndIssuesScreenMobileWeb*>();
    const auto& columns = board->table()->engine().columns();
    // The column is found by the text locText gives for its key, so the check does not depend on
    // the wording of a translation.
    EXPECT_TRUE(std::any_of(columns.begin(), columns.end(),
                            [](const CellWidget& c) { return c.columnName == locText(u"global"_s, u"created"_s); }));
}

TEST_F(WebRoutesTest, APageLinkSelectsTheAccountAndRequestsItsPage) {
    selectAll();
    holder().isSuperAdmin.add(true);
    // "%2C" is an encoded comma, so the filter has to arrive as the single text "Due,Done".
    open(u"/activities?a=other&defaultStatusFilter=Due%2CDone"_s);
    EXPECT_EQ(holder().accountId.currentValue(), u"other"_s);
    // The link switches from "acc" to "other". The profile, device, user and avatar were chosen
    // under the old account, so they are cleared and not carried over to the new one.
    EXPECT_FALSE(holder().profileId.currentValue());
    EXPECT_FALSE(holder().deviceId.currentValue());
    EXPECT_FALSE(holder().userId.currentValue());
    EXPECT_FALSE(holder().avatarId.currentValue());
    EXPECT_EQ(holder().routePath.currentValue(), u"/activities"_s);
    EXPECT_EQ(app_->store().page(), u"/activities"_s);
    // The request holds what is left of the query once the selection has been taken out: "a" is
    // gone and the status filter stays, already decoded.
    EXPECT_EQ(
        holder().pageRequest.currentValue(),
        PageRequest(u"/activities"_s,
                    platform::Value(platform::ValueMap{{u"defaultStatusFilter"_s, platform::Value(u"Due,Done"_s)}})));

    // A link without "a" keeps the account and takes the rest.
    open(u"/main?p=mode&av=kid"_s);
    EXPECT_EQ(holder().accountId.currentValue(), u"other"_s);
    EXPECT_EQ(holder().profileId.currentValue(), u"mode"_s);
    EXPECT_EQ(holder().avatarId.currentValue(), u"kid"_s);
    // "p" and "av" both went into the selection, so this request has no arguments left.
    EXPECT_EQ(holder().pageRequest.currentValue(), PageRequest(u"/main"_s, {}));
}

TEST_F(WebRoutesTest, ALinkToAnotherFamilysAccountSelectsNothing) {
    selectAll();
    User user(u"u1"_s, {}, {}, {});
    // The link's account is measured against this map. It holds "acc" alone and the staff flag is
    // not set, so "stranger" is not one this person may select.
    user.accountsMap.insert(u"acc"_s, platform::Value(true));
    holder().loggedUser.add(user);

    // The refusal covers the whole selection: p, d, u and av are dropped along with the account.
    // Were they taken, "acc" would be paired with a profile, a device, a user and an avatar from a
    // link meant for another account. The page itself still opens.
    open(u"/devices?a=stranger&p=x&d=y&u=z&av=w"_s);
    EXPECT_EQ(holder().accountId.currentValue(), u"acc"_s);
    EXPECT_EQ(holder().profileId.currentValue(), u"mode"_s);
    EXPECT_EQ(holder().deviceId.currentValue(), u"mac"_s);
    EXPECT_EQ(holder().userId.currentValue(), u"u1"_s);
    EXPECT_EQ(holder().avatarId.currentValue(), u"kid"_s);
    EXPECT_EQ(page()->objectName(), u"tid_web_main_screen"_s);

    // The person's own account is taken.
    open(u"/devices?a=acc&d=mac2"_s);
    EXPECT_EQ(holder().accountId.currentValue(), u"acc"_s);
    EXPECT_EQ(holder().deviceId.currentValue(), u"mac2"_s);
    // Naming an account clears the narrower facts even when it is the one already selected: the
    // profile was "mode" before this link, while the device is set again from "d".
    EXPECT_FALSE(holder().profileId.currentValue());
}

TEST_F(WebRoutesTest, TheHandOffValueReachesTheSignInPageButIsKeptNowhere) {
    open(u"/auth?dt=hand-off-secret&uuid=u-1&signup=true"_s);
    auto* auth = qobject_cast<AuthView*>(page());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->handOff(), u"hand-off-secret"_s);
    EXPECT_EQ(auth->uuid(), u"u-1"_s);
    EXPECT_TRUE(auth->signUp());
    // The full page, its controls marked for the UI tests, following the phone's hand-off.
    EXPECT_TRUE(auth->findChild<QWidget*>(u"mobile_tutorial::sign_in"_s));
    EXPECT_TRUE(auth->findChild<QWidget*>(u"page_login::hint_email_text"_s));
    EXPECT_TRUE(auth->handOffWaiting());
    // Both the value and its key have to be gone from the kept route. That uuid=u-1 is still there
    // shows the query was trimmed and not dropped whole; it also makes the test fail if no route
    // was kept, as the empty text would pass the two checks before it.
    const QString kept = container().navigationService().getCurrentRoute().value_or(QString());
    EXPECT_FALSE(kept.contains(u"hand-off-secret"_s)) << kept.toStdString();
    EXPECT_FALSE(kept.contains(u"dt="_s));
    EXPECT_TRUE(kept.contains(u"uuid=u-1"_s));
    EXPECT_EQ(holder().routePath.currentValue(), u"/auth"_s);
    EXPECT_EQ(app_->store().page(), u"/auth"_s);
}

TEST_F(WebRoutesTest, LinkValuesReachTheirPages) {
    open(u"/one-off-action?e=a%40b.c&did=mac&ts=12&act=lock&h=ff"_s);
    // The arguments may live inside the page, so they are checked before the next link is opened.
    const auto& arguments = qobject_cast<OneOffActionView*>(page())->arguments();
    EXPECT_EQ(arguments.email, u"a@b.c"_s);
    EXPECT_EQ(arguments.deviceId, u"mac"_s);
    EXPECT_EQ(arguments.timeStamp, u"12"_s);
    EXPECT_EQ(arguments.action, u"lock"_s);
    EXPECT_EQ(arguments.hash, u"ff"_s);
    open(u"/desktop_google_login"_s);
    // A link without a uuid still builds the page. QString compares null and empty as equal, so
    // either one passes here.
    EXPECT_EQ(qobject_cast<DesktopGoogleLoginView*>(page())->uuid(), QString());
    // A value other than "true" counts as no sign-up: "maybe" gives false, where signup=true gave
    // true in the hand-off test.
    open(u"/auth?signup=maybe"_s);
    EXPECT_FALSE(qobject_cast<AuthView*>(page())->signUp());
}

// A page a browser shows is the back end's HTML: its route opens it there, the hand-off
// key after "#".
TEST_F(WebRoutesTest, TheBrowserPagesOpenInTheBrowser) {
    // The browser's URLs start with this address, so it is set before the links are opened.
    GeneratedEnvironment::set({{u"baseUrl"_s, u"http://127.0.0.1:4242"_s}});
    open(u"/qr_code_education?code=ABCDE"_s);
    open(u"/desktop_google_login?uuid=u-9"_s);
    // The counterexample: three links are opened but two URLs are recorded, because the sign-in
    // page stays within the app.
    open(u"/auth"_s);
    ASSERT_EQ(opened.size(), 2u);
    // The route and its query both come after "#". A browser keeps that part to itself and does
    // not send it to the server with the request.
    EXPECT_EQ(opened[0], QUrl(u"http://127.0.0.1:4242/#/qr_code_education?code=ABCDE"_s));
    EXPECT_EQ(opened[1], QUrl(u"http://127.0.0.1:4242/#/desktop_google_login?uuid=u-9"_s));
}

TEST_F(WebRoutesTest, TheStoreMirrorsTheHoldersFacts) {
    // The start page sends a visitor on to the sign-in page.
    ASSERT_TRUE(waitUntil([&] { return app_->store().page() == u"/auth"_s; }));
    holder().isManager.add(true);
    holder().isSuperAdmin.add(true);
    holder().accountId.add(u"acc"_s);
    EXPECT_TRUE(app_->store().isManager());
    EXPECT_TRUE(app_->store().isSuperAdmin());
    EXPECT_EQ(app_->store().accountId(), u"acc"_s);
}

TEST_F(WebRoutesTest, TheStoreFollowsTheHoldersFactsUntilDisposed) {
    // The reference is used after dispose() as well, so the store has to outlive that call. The
    // app on the screen keeps it.
    WebAppStore& store = app_->store();
    QSignalSpy managerChanges(&store, &BaseStore::isManagerChanged);
    QSignalSpy accountChanges(&store, &BaseStore::accountIdChanged);
    holder().isManager.add(true);
    holder().isManager.add(true);  // the same value again: no change
    holder().isSuperAdmin.add(true);
    holder().accountId.add(u"acc"_s);
    holder().accountId.add(u"other"_s);
    // The flag starts out false, so the first true is a change and the second is not, which makes
    // one signal. The account goes from none to "acc" and then to "other", which makes two.
    EXPECT_EQ(managerChanges.count(), 1);
    EXPECT_EQ(accountChanges.count(), 2);
    EXPECT_EQ(store.accountId(), u"other"_s);

    // Back again: a cleared flag or account reaches the store as well.
    holder().isManager.add(false);
    holder().isSuperAdmin.add(std::nullopt);
    holder().accountId.add(std::nullopt);
    EXPECT_FALSE(store.isManager());
    EXPECT_FALSE(store.isSuperAdmin());
    EXPECT_FALSE(store.accountId());

    // How far the start page's redirect has come is not fixed here, so the page is noted and later
    // compared with itself instead of with a named route.
    const auto pageBefore = store.page();
    // From here on the holder's facts change without the store taking them over. It keeps the
    // values it had, which were cleared above, so a fact that still got through would show as true
    // or "acc".
    store.dispose();
    holder().isManager.add(true);
    holder().isSuperAdmin.add(true);
    holder().accountId.add(u"acc"_s);
    holder().routePath.add(u"/devices"_s);
    EXPECT_FALSE(store.isManager());
    EXPECT_FALSE(store.isSuperAdmin());
    EXPECT_FALSE(store.accountId());
    EXPECT_EQ(store.page(), pageBefore);
}

TEST_F(WebRoutesTest, ASignInWhileADesktopSignInIsFinishedIsNotAdopted) {
    // The desktop sign-in page has to be open before the sign-in takes place, since that page is
    // what keeps the app from taking the account as its own.
    open(u"/desktop_google_login?uuid=1"_s);
    auto& auth = backend().auth();
    // The account has to exist before it can sign in, and both steps are run to their end. A
    // failed sign-in would also leave authUid empty and make the last check worthless.
    ASSERT_TRUE(testing_support::run(backend().authStore().createUser(u"ann@family.test"_s, u"Family-pass-1"_s)));
    ASSERT_TRUE(testing_support::run(auth.signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
    // Gives a listener the time to adopt the sign-in. Without this the uid could be empty simply
    // because nothing had run yet.
    testing_support::drainEvents();
    EXPECT_FALSE(holder().authUid.currentValue());
}

}  // namespace
