/*
 * Builds pages through MainPageTable and compares what comes out with a list of expected class
 * names. One parameterised test runs each listed route through makePage and looks at either the
 * page's class or, for a placeholder, the route and arguments it holds. The plain tests look at
 * the table itself and at the home page made without an avatar. Nothing is shown on screen; each
 * test owns the page it makes.
 */
#include "app/root/main_page_table.h"

#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"
#include "tests/support/screen_test.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using PageRequest = GlobalDataHolder::PageRequest;

struct MainPageCase {
    const char16_t* route;
    bool takesArguments;
    const char16_t* shownRoute;  // the placeholder's route; null for a built page
    // Compared as text with the meta-object's class name, so this file needs no header of the
    // pages, but renaming a page class means changing its case here.
    const char* builtClass = nullptr;  // the built page's class
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MainPageCase. A failing case is then reported by its route instead of as raw bytes.
void PrintTo(const MainPageCase& c, std::ostream* os) { *os << QString::fromUtf16(c.route).toStdString(); }

// The parameter is mixed in with WithParamInterface because ScreenTest already brings the
// ::testing::Test base; TestWithParam would bring a second one.
class MainPageTableTest : public testing_support::ScreenTest, public ::testing::WithParamInterface<MainPageCase> {};

// Every name of the table gives its page; the argument reaches only the pages that take
// one; "/main" and any other name give the home page with the avatar it was given.
TEST_P(MainPageTableTest, ARouteGivesItsPageWithTheArgumentsItTakes) {
    const MainPageCase& c = GetParam();
    const platform::Value arguments(platform::ValueMap{{u"redirectDeviceId"_s, platform::Value(u"mac"_s)}});
    // The null parent leaves the page to the unique_ptr, which deletes it at the end of the case.
    std::unique_ptr<QWidget> page(MainPageTable::makePage(
        container(), PageRequest(QString::fromUtf16(c.route), arguments), u"av-ann"_s, nullptr));
    ASSERT_TRUE(page);
    if (!c.shownRoute) {
        // The match is exact: className() names the object's own class, so a page derived from the
        // expected one does not pass.
        EXPECT_STREQ(page->metaObject()->className(), c.builtClass);
        return;
    }
    auto* placeholder = qobject_cast<PagePlaceholder*>(page.get());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->route(), QString::fromUtf16(c.shownRoute));
    EXPECT_EQ(placeholder->arguments(), c.takesArguments ? arguments : platform::Value());
}

// The first eighteen cases are the table's routes. The last four fall through to the home page:
// "/Devices" differs from "/devices" only in its capital, so the lookup must respect case, and the
// empty name must not fail.
INSTANTIATE_TEST_SUITE_P(
    Pages, MainPageTableTest,
    ::testing::Values(
        MainPageCase{u"/activities", true, nullptr, "ActivitiesScreenMobileWeb"},
        MainPageCase{u"/goals", true, nullptr, "GoalsScreenMobileWeb"},
        MainPageCase{u"/transactions", true, nullptr, "TransactionsScreenMobileWeb"},
        MainPageCase{u"/sessions", true, nullptr, "SessionsScreenMobileWeb"},
        MainPageCase{u"/avatars", false, nullptr, "AvatarsScreenMobileWeb"}, MainPageCase{u"/devices", true, nullptr, "DevicesScreenMobileWeb"},
        MainPageCase{u"/modes", false, nullptr, "ModesScreenMobileWeb"}, MainPageCase{u"/app_categories", false, nullptr, "AppCategoriesScreenMobileWeb"},
        MainPageCase{u"/bonuses", false, nullptr, "BonusesScreenMobileWeb"}, MainPageCase{u"/rewards", false, nullptr, "RewardsScreenMobileWeb"},
        MainPageCase{u"/ideas_and_issues", false, nullptr, "IdeasAndIssuesScreenMobileWeb"},
        MainPageCase{u"/web_history", false, nullptr, "MobileWebHistoryView"}, MainPageCase{u"/surveys", false, nullptr, "SurveysScreenMobileWeb"},
        MainPageCase{u"/learning_cards", false, nullptr, "LearningCardsScreenMobileWeb"}, MainPageCase{u"/account_settings", false, nullptr, "AccountSettingsScreenMobileWeb"},
        MainPageCase{u"/mode_rules", false, nullptr, "ModeRulesView"}, MainPageCase{u"/events", true, nullptr, "EventsScreenMobileWeb"},
        MainPageCase{u"/daily_summaries", false, nullptr, "DailySummariesScreenMobileWeb"}, MainPageCase{u"/main", false, nullptr, "MobileParentHome"},
        MainPageCase{u"/nowhere", false, nullptr, "MobileParentHome"},
        MainPageCase{u"/Devices", false, nullptr, "MobileParentHome"}, MainPageCase{u"", false, nullptr, "MobileParentHome"}));

TEST(MainPageTable, HoldsTheEighteenPagesOfTheMainRoutesAndNotTheHomePage) {
    EXPECT_EQ(MainPageTable::rows().size(), 18u);
    EXPECT_FALSE(MainPageTable::find(u"/main"_s));
    // Comparing addresses proves that find() returns the table's own row. It also rules out
    // duplicate routes: two rows sharing a name would get the same pointer back, and one of them
    // would differ.
    for (const MainPageTable::Row& row : MainPageTable::rows()) EXPECT_EQ(MainPageTable::find(row.route), &row);
}

class MainPageTableHome : public testing_support::ScreenTest {};

TEST_F(MainPageTableHome, TheWebHomePageHasNoAvatar) {
    // The argument is a bare number instead of a map, and the avatar is absent; the home page must
    // be built all the same.
    std::unique_ptr<QWidget> page(
        MainPageTable::makePage(container(), PageRequest(u"/main"_s, platform::Value(7)), std::nullopt, nullptr));
    ASSERT_TRUE(page);
    EXPECT_STREQ(page->metaObject()->className(), "MobileParentHome");
}

}  // namespace
