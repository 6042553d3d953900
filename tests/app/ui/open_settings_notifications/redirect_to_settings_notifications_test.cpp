/*
 * Tests the page behind the link "/open-settings-notifications", which sends the user on according
 * to who is signed in. The fixture's navigator builds that page itself and leaves other names to
 * the desktop router. Each test sets the account id and the user in the data holder, pushes the
 * link and looks at where the navigator ends up: on the splash or sign-in page, on a child's page,
 * or still on the redirect.
 */
#include "app/ui/open_settings_notifications/redirect_to_settings_notifications.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/desktop_router.h"
#include "app/root/screen_routes.h"
#include "app/routing/navigator.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The redirect page on the desktop's navigator, built through its route as the web
// route table builds it.
class RedirectToSettingsNotificationsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        GlobalsProvider* provider = &container();
        // The provider's pointer is captured by value because the navigator keeps this function
        // after SetUp has returned, when a reference to the local variable would dangle.
        navigator_ = show(new Navigator([provider](const RouteSettings& settings) -> std::optional<Navigator::Route> {
            if (settings.name == u"/open-settings-notifications")
                return Navigator::Route{
                    settings,
                    [provider] { return ScreenRoutes::makeRedirectToSettingsNotifications(*provider, nullptr); }};
            return DesktopRouter::generateRoute(settings, *provider);
        }));
        container().navigationService().setNavigator(navigator_, &holder());
        ASSERT_TRUE(navigator_->replaceAll(u"/auth"_s, {}));
    }
    GlobalDataHolder& holder() { return container().globalDataHolder(); }
    void openRedirect() { ASSERT_TRUE(navigator_->pushNamed(u"/open-settings-notifications"_s, {})); }
    static User userWithAvatars(const QStringList& avatars) {
        User user(u"u1"_s, {}, {}, {});
        // The children are the keys of the map, and they are inserted in the order given.
        for (const QString& avatar : avatars) user.avatarsMap.insert(avatar, platform::Value(true));
        return user;
    }

    Navigator* navigator_ = nullptr;
};

TEST_F(RedirectToSettingsNotificationsTest, AVisitorGoesToTheSplashAndTheLinkIsKeptForAfterSignIn) {
    openRedirect();
    // The splash page, which with nobody signed in goes on to the sign-in page.
    ASSERT_TRUE(waitUntil([&] {
        const auto route = navigator_->currentSettings();
        return route && (route->name == u"/" || route->name == u"/auth");
    })) << navigator_->depth();
    // The link was pushed on top of "/auth", so a depth of 1 shows that the stack was replaced and
    // that going back cannot reach the redirect page.
    EXPECT_EQ(navigator_->depth(), 1);
    EXPECT_EQ(AppSharedPreferences::instance().getPostLoginRoute(), u"/open-settings-notifications"_s);
}

TEST_F(RedirectToSettingsNotificationsTest, ASignedInParentGoesToTheFirstChildsPage) {
    holder().accountId.add(u"acc"_s);
    holder().loggedUser.add(userWithAvatars({u"zoe"_s, u"adam"_s}));
    openRedirect();
    ASSERT_TRUE(waitUntil([&] { return navigator_->currentSettings()->name == u"/avatar-details"; }));
    // "zoe" was inserted before "adam", so the first child is the first one inserted; sorting by
    // id would give "adam".
    EXPECT_EQ(qobject_cast<AvatarDetailsTabs*>(navigator_->currentWidget())->avatarId(), u"zoe"_s);
    // The link has been followed, so nothing may be left over to be opened after a later sign-in.
    EXPECT_FALSE(AppSharedPreferences::instance().getPostLoginRoute());
}

// Moving on needs both an account id and a child. The first half has a child but no account, the
// second an account but a user without children, and the page stays in both.
TEST_F(RedirectToSettingsNotificationsTest, WithoutAnAccountOrAChildThePageWaits) {
    holder().loggedUser.add(userWithAvatars({u"zoe"_s}));
    openRedirect();
    testing_support::drainEvents();
    EXPECT_EQ(navigator_->currentSettings()->name, u"/open-settings-notifications"_s);

    holder().accountId.add(u"acc"_s);
    auto& page = *qobject_cast<RedirectToSettingsNotifications*>(navigator_->currentWidget());
    // Hands the user straight to the open page, so the decision is made again with the account id
    // that is now set.
    page.setLoggedUser(userWithAvatars({}));
    EXPECT_EQ(navigator_->currentSettings()->name, u"/open-settings-notifications"_s);
    grab(page, u"redirect_to_settings_notifications"_s);
}

}  // namespace
