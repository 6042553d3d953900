/*
 * Drives a SuperAdminDashboardView from streams the test owns and checks which page it shows and
 * where it asks to be sent. DashboardWorld supplies the dependencies and records each requested
 * path in sentTo. It also feeds accepted paths back into the route stream, which closes the loop
 * from a side-bar click to a new page. Tests publish the starting values first and then call
 * open(), except where a late staff flag is the point. The guard cases run on the same fixture
 * with a table of account and staff states.
 */
#include "app/ui/super_admin/super_admin_dashboard_view.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The dashboard over its own streams: the routes it is sent to are recorded.
struct DashboardWorld {
    // The first three streams start without a value, so a test can leave one silent to mean "not
    // known yet"; only the drawer starts with an empty map.
    ValueStreamController<QString> route;
    ValueStreamController<QString> accountId;
    ValueStreamController<bool> staff;
    ValueStreamController<std::map<QString, bool>> drawer{std::map<QString, bool>{}};
    std::vector<QString> sentTo;

    // The callbacks capture this, so the world must stay alive and in place for as long as the
    // view built from it.
    SuperAdminDashboardView::Dependencies dependencies() {
        std::vector<SuperAdminSideBar::Entry> entries{{u"/accounts"_s, u"families_title"_s, 0xea21},
                                                      {u"/account_tools"_s, u"account_tools_title"_s, 0xe26b},
                                                      {u"/localisation"_s, u"localisation_title"_s, 0xe894},
                                                      {u"/releases"_s, u"releases_title"_s, 0xe031}};
        return {
            .sideBar = {.entries = entries,
                        .routePath = liveSourceOf(route),
                        .drawerState = liveSourceOf(drawer),
                        .publishDrawerState = [this](std::map<QString, bool> state) { drawer.add(std::move(state)); },
                        .replaceTo =
                            [this](const QString& to) {
                                // Recording comes before the filter, so "/auth" and "/splash" show
                                // up in sentTo although they never change the route stream.
                                sentTo.push_back(to);
                                // The router answers a side-bar choice with the route again.
                                if (to.startsWith(u'/') && to != u"/auth" && to != u"/splash") route.add(to);
                            }},
            .accountId = liveSourceOf(accountId),
            .isStaff = liveSourceOf(staff),
            .makePage = [](const QString& route, QWidget* parent) -> QWidget* {
                // Just two of the four side-bar entries have a page. For the others nullptr comes
                // back, which is how a test reaches the empty-page state.
                if (route != u"/accounts" && route != u"/releases") return nullptr;
                auto* page = new QLabel(route, parent);
                // The route brings its own slash, so "/releases" gives the name "page/releases"
                // that the tests look up.
                page->setObjectName(u"page"_s + route);
                return page;
            },
            .makeTopBar = {},
            .buildType = u"debug"_s,
            .version = u"1.2.3"_s,
        };
    }
};

class SuperAdminDashboardTest : public testing_support::ScreenTest {
protected:
    // Returns the view but does not set the dashboard member. The caller has to assign it, because
    // highlighted() reads that member.
    SuperAdminDashboardView* open() {
        auto* dashboard = show(new SuperAdminDashboardView(world.dependencies()));
        testing_support::drainEvents();
        return dashboard;
    }
    // Infers the selection from state, not from painting: the entry must exist, its tooltip must
    // be empty exactly when the bar is expanded, and bar and dashboard must agree on the route.
    // Only the two keys whose routes have pages can give true.
    bool highlighted(const QString& key) {
        auto* entry = find<QAbstractButton>(u"page_super_admin::"_s + key);
        return entry && entry->toolTip().isEmpty() == !dashboard->sideBar()->collapsed() &&
               dashboard->sideBar()->route() == dashboard->route() &&
               ((key == u"families_title" && dashboard->route() == u"/accounts") ||
                (key == u"releases_title" && dashboard->route() == u"/releases"));
    }
    DashboardWorld world;
    SuperAdminDashboardView* dashboard = nullptr;
};

TEST_F(SuperAdminDashboardTest, ShowsTheRoutesPageAndFollowsTheSideBar) {
    world.accountId.add(u"staff-family"_s);
    world.staff.add(true);
    world.route.add(u"/releases"_s);
    dashboard = open();
    EXPECT_NE(find(u"page/releases"_s), nullptr);
    EXPECT_TRUE(highlighted(u"releases_title"_s));
    // The click reaches the page only by way of replaceTo and the route stream, hence the wait for
    // the new page.
    click(get(u"page_super_admin::families_title"_s));
    ASSERT_TRUE(waitUntil([&] { return find(u"page/accounts"_s) != nullptr; }));
    EXPECT_TRUE(highlighted(u"families_title"_s));
    // Comparing the whole list also proves that opening the dashboard asked for no route, and that
    // the echoed route caused no second request.
    EXPECT_EQ(world.sentTo, std::vector<QString>{u"/accounts"_s});
    // A route without a page leaves the area empty, and the note still shows.
    world.route.add(u"/localisation"_s);
    ASSERT_TRUE(waitUntil([&] { return find(u"tid_super_admin_empty_page"_s) != nullptr; }));
    auto* note = find<QLabel>(u"tid_super_admin_build_note"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(u"1.2.3"_s));
    // The note must let clicks through to whatever lies beneath it.
    EXPECT_TRUE(note->testAttribute(Qt::WA_TransparentForMouseEvents));
}

struct DashboardGuardCase {
    const char* name;
    std::optional<QString> accountId;
    std::optional<bool> staffAtStart;  // none: not known yet
    // Published only after open(), so the guard has to decide on a value that arrives while the
    // view is already up.
    std::optional<bool> staffLater;
    std::vector<QString> sentTo;
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of raw
// bytes.
void PrintTo(const DashboardGuardCase& c, std::ostream* os) { *os << c.name; }

class SuperAdminGuardTest : public SuperAdminDashboardTest, public ::testing::WithParamInterface<DashboardGuardCase> {};

TEST_P(SuperAdminGuardTest, SendsAwayOnlyWhoMayNotBeHere) {
    const DashboardGuardCase& c = GetParam();
    if (c.accountId) world.accountId.add(*c.accountId);
    if (c.staffAtStart) world.staff.add(*c.staffAtStart);
    world.route.add(u"/accounts"_s);
    dashboard = open();
    if (c.staffLater) world.staff.add(*c.staffLater);
    testing_support::drainEvents();
    // Later changes send nobody away.
    world.staff.add(false);
    // By now the guard has decided. The false before this would add a second "/splash" if the
    // guard were still listening.
    world.staff.add(true);
    testing_support::drainEvents();
    EXPECT_EQ(world.sentTo, c.sentTo);
}

// The vectors compare in order, so the signed-out case demands "/auth" first and "/splash" after
// it: a missing account and a false staff flag each cause their own request.
INSTANTIATE_TEST_SUITE_P(
    Guard, SuperAdminGuardTest,
    ::testing::Values(DashboardGuardCase{"Staff", u"fam"_s, true, std::nullopt, {}},
                      DashboardGuardCase{"NotStaff", u"fam"_s, false, std::nullopt, {u"/splash"_s}},
                      DashboardGuardCase{"SignedOut", std::nullopt, false, std::nullopt, {u"/auth"_s, u"/splash"_s}},
                      // The flag comes after the start: staff stay, others go then.
                      DashboardGuardCase{"StaffKnownLater", u"fam"_s, std::nullopt, true, {}},
                      DashboardGuardCase{"NotStaffKnownLater", u"fam"_s, std::nullopt, false, {u"/splash"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SuperAdminDashboardTest, TheSideBarCollapsesIntoTheDrawerMapAndTakesKeys) {
    world.accountId.add(u"fam"_s);
    world.staff.add(true);
    // Stored state is there before the view opens, so the bar must come up collapsed without any
    // click.
    world.drawer.add(std::map<QString, bool>{{u"main_drawer"_s, true}});
    world.route.add(u"/accounts"_s);
    dashboard = open();
    SuperAdminSideBar* bar = dashboard->sideBar();
    EXPECT_TRUE(bar->collapsed());
    EXPECT_EQ(bar->width(), SuperAdminSideBar::kCollapsedWidth);
    EXPECT_FALSE(get(u"page_super_admin::account_tools_title"_s).toolTip().isEmpty()) << "icons name themselves";
    click(get(u"tid_side_bar_toggle"_s));
    testing_support::drainEvents();
    EXPECT_FALSE(bar->collapsed());
    EXPECT_EQ(bar->width(), SuperAdminSideBar::kExpandedWidth);
    EXPECT_EQ(world.drawer.currentValue()->at(u"main_drawer"_s), false);
    EXPECT_TRUE(get(u"page_super_admin::account_tools_title"_s).toolTip().isEmpty());

    // Down moves along the entries, Enter opens one.
    QWidget& first = get(u"page_super_admin::families_title"_s);
    // Down moves the focus from this entry to the next one, so the widget that receives Enter is
    // then read from QApplication, not assumed.
    first.setFocus();
    QTest::keyClick(&first, Qt::Key_Down);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), u"page_super_admin::account_tools_title"_s);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(world.sentTo.back(), u"/account_tools"_s);
}

}  // namespace
