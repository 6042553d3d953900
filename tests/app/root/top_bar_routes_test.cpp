/*
 * Puts a WebApp of the web edition on a test screen and checks the top bars that TopBarRoutes
 * supplies. One case pushes a staff route, then calls the bar's own callback and follows it to the
 * route the navigation service reports. The other looks at which callbacks the bar's dependencies
 * carry. The edition and the URL opener are set before the WebApp is built.
 */
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/top_bar_routes.h"
#include "app/root/web_app.h"
#include "app/routing/navigator.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/utils/secure_platform.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The staff bar as the web edition's routes build it.
class StaffBarRoutesTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SecurePlatform::setEdition(u"web"_s);
        container().htmlUtils() = HtmlUtils([](const QUrl&) { return true; });
        app_ = show(new WebApp(container()));
    }

    Navigator& navigator() { return *app_->navigator(); }

    WebApp* app_ = nullptr;
};

TEST_F(StaffBarRoutesTest, TheStaffDashboardShowsTheBarAndTheFamilyListItemOpensTheFamilies) {
    // Signed in as staff: the dashboard's guard keeps them.
    container().globalDataHolder().accountId.add(u"staff"_s);
    container().globalDataHolder().isSuperAdmin.add(true);
    ASSERT_TRUE(navigator().pushNamed(u"/releases"_s));
    QWidget* dashboard = navigator().currentWidget();
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(dashboard->findChild<QWidget*>(u"tid_super_admin_top_bar_dashboard"_s));
    EXPECT_TRUE(dashboard->findChild<QWidget*>(u"tid_super_admin_dashboard_title"_s));

    TopBarRoutes::superAdminTopBar(container()).openFamilyList();
    // The callback may leave work in the event queue, so the route is read after the queue has
    // run.
    testing_support::drainEvents();
    EXPECT_EQ(container().navigationService().getCurrentRoute(), u"/accounts"_s);
}

TEST_F(StaffBarRoutesTest, WithoutAHostTheTopBarLeavesTheHostsControlsOut) {
    const DashboardTopBar::Dependencies bar = TopBarRoutes::dashboardTopBar(container());
    // An empty callback stands for a control that is left out. toggleSession being set shows that
    // the struct was filled in and not just left at its defaults.
    EXPECT_FALSE(bar.hideWindow);
    EXPECT_FALSE(bar.shutdownDevice);
    EXPECT_FALSE(bar.restartDevice);
    EXPECT_TRUE(bar.toggleSession);
}

}  // namespace
