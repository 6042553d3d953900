/*
 * Checks the parent side menu: which entries it lists, which one it marks, and what a click or key
 * press on them does. The fixture builds MobileParentSettingsView with callbacks that record
 * opened routes and requested badges and count openings of the always-allowed dialog. It also
 * keeps the listener for pending surveys, so a test can send a new count after the menu is built.
 * Two parameterized suites cover the optional entries and the marked route; the other tests cover
 * badges, the collapsed form and the keyboard.
 */
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"

#include "tests/support/screen_test.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SideMenuTest : public testing_support::ScreenTest {
protected:
    // The defaults describe a parent with no web blocking and a known count of zero surveys.
    // Passing std::nullopt instead means the count has not arrived, and then the listener is not
    // called during setup.
    MobileParentSettingsView* makeMenu(bool collapsed, const QString& selected, bool staff = false,
                                       bool webBlocking = false, std::optional<qint64> pendingSurveys = 0) {
        menu = show(new MobileParentSettingsView(
            {.openPage = [this](const QString& route) { opened.push_back(route); },
             .makeBadge = [this](const QString& route, QWidget* parent) -> QWidget* {
                 // Recording the route shows both which entries ask for a badge and in what order;
                 // a collapsed menu must leave this vector empty.
                 badged.push_back(route);
                 auto* badge = new QLabel(u"3"_s, parent);
                 badge->setObjectName(u"tid_badge_"_s + route);
                 return badge;
             },
             .webBlocking = [webBlocking] { return webBlocking; },
             .watchSurveysToVote = [this, pendingSurveys](std::function<void(qint64)> onPending,
                                                          QWidget* parent) -> QWidget* {
                 // Kept before the first count is delivered, so a test can call it later to act as
                 // a survey arriving or being voted on.
                 surveysListener = onPending;
                 if (pendingSurveys) onPending(*pendingSurveys);
                 return new QWidget(parent);
             },
             .openAlwaysAllowedApps = [this](QWidget*) { ++alwaysAllowed; }},
            {.accountId = u"fam"_s, .isSuperAdmin = staff, .collapsed = collapsed, .selectedRoute = selected}));
        return menu;
    }
    // Turns a route into the entry's object name, for instance "/devices" into
    // "app_constants::pagetitle_devices", and looks the button up by it.
    QToolButton* entry(const QString& route) { return find<QToolButton>(MobileParentSettingsView::entryId(route)); }
    // Reads shownEntries() anew on each call, so the result follows entries that appear or vanish
    // after the menu was built.
    QStringList shownIds() {
        QStringList ids;
        for (QToolButton* button : menu->shownEntries()) ids.append(button->objectName());
        return ids;
    }

    MobileParentSettingsView* menu = nullptr;
    std::vector<QString> opened;
    std::vector<QString> badged;
    std::function<void(qint64)> surveysListener;
    int alwaysAllowed = 0;
};

TEST_F(SideMenuTest, ListsThePagesInGroupsMarksTheShownOneAndBadgesThree) {
    makeMenu(false, u"/devices"_s);
    EXPECT_EQ(menu->width(), MobileParentSettingsView::kWidth);
    for (QToolButton* button : menu->shownEntries()) {
        // Comparing each button with the expected one checks both sides at once: "/devices" is
        // marked and no other entry is.
        EXPECT_EQ(button->property("marked").toBool(), button == entry(u"/devices"_s))
            << button->objectName().toStdString();
        EXPECT_FALSE(button->text().isEmpty());
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    EXPECT_EQ(entry(u"/devices"_s)->objectName(), u"app_constants::pagetitle_devices"_s);
    // The vector fixes the order of the requests as well as the three routes.
    EXPECT_EQ(badged, (std::vector<QString>{u"/activities"_s, u"/goals"_s, u"/surveys"_s}));
    EXPECT_EQ(menu->findChildren<QFrame*>(u"tid_side_menu_divider"_s).size(), 6);
    EXPECT_FALSE(menu->accessibleName().isEmpty());
    grab(*menu, u"side_menu_open"_s);

    click(*entry(u"/modes"_s));
    // The click only reports the route; changing the page is left to whoever supplied openPage.
    EXPECT_EQ(opened, std::vector<QString>{u"/modes"_s});
    // The mark follows the page the shell shows, not the click.
    EXPECT_FALSE(entry(u"/modes"_s)->property("marked").toBool());
}

// Which entries are listed for who is signed in and what the family has.
struct SideMenuShownCase {
    const char* name;
    bool staff;
    bool webBlocking;
    std::optional<qint64> pendingSurveys;  // none: not known yet
    // From here on the fields are expected results; the ones above are inputs.
    bool webHistory;
    bool surveys;
    bool modeRules;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const SideMenuShownCase& c, std::ostream* os) { *os << c.name; }

class SideMenuShown : public SideMenuTest, public ::testing::WithParamInterface<SideMenuShownCase> {};

TEST_P(SideMenuShown, ListsTheEntriesThatApply) {
    const SideMenuShownCase& c = GetParam();
    makeMenu(false, u"/main"_s, c.staff, c.webBlocking, c.pendingSurveys);
    const QStringList ids = shownIds();
    EXPECT_EQ(ids.contains(u"web_history::page_title"_s), c.webHistory);
    EXPECT_EQ(ids.contains(u"surveys::surveys"_s), c.surveys);
    EXPECT_EQ(ids.contains(u"app_constants::pagetitle_mode_rules"_s), c.modeRules);
    // 17 entries are listed in every case, and each optional one adds one. Staff with web blocking
    // get 17 + 3 = 20, a parent with nothing pending gets 17. The total also catches an entry that
    // appears without being named above.
    EXPECT_EQ(ids.size(), 17 + int(c.webHistory) + int(c.surveys) + int(c.modeRules));
    // Staff-only entries are amber.
    if (c.modeRules) EXPECT_TRUE(entry(u"/mode_rules"_s)->property("amber").toBool());
    // The surveys entry can show for two reasons: staff get it in amber, a parent with a survey to
    // vote on gets it in the normal colour.
    if (c.surveys) EXPECT_EQ(entry(u"/surveys"_s)->property("amber").toBool(), c.staff);
}

// An unknown count must behave like zero for a parent, while staff see the surveys entry even with
// zero pending.
INSTANTIATE_TEST_SUITE_P(
    Table, SideMenuShown,
    ::testing::Values(SideMenuShownCase{"ParentNothingPending", false, false, 0, false, false, false},
                      SideMenuShownCase{"ParentSurveysUnknown", false, false, std::nullopt, false, false, false},
                      SideMenuShownCase{"ParentWithASurveyToVote", false, false, 2, false, true, false},
                      SideMenuShownCase{"ParentWithWebBlocking", false, true, 0, true, false, false},
                      SideMenuShownCase{"Staff", true, false, 0, false, true, true},
                      SideMenuShownCase{"StaffWithWebBlocking", true, true, 3, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu starts with zero pending. A count of 1 must add the entry at once and a return to 0
// must remove it, without rebuilding the menu.
TEST_F(SideMenuTest, ASurveyArrivingLaterShowsItsEntry) {
    makeMenu(false, u"/main"_s);
    EXPECT_FALSE(shownIds().contains(u"surveys::surveys"_s));
    ASSERT_TRUE(surveysListener);
    surveysListener(1);
    EXPECT_TRUE(shownIds().contains(u"surveys::surveys"_s));
    surveysListener(0);
    EXPECT_FALSE(shownIds().contains(u"surveys::surveys"_s));
}

// The mark for the route shown.
struct SideMenuMarkCase {
    const char* name;
    QString route;
    QString marked;
};

void PrintTo(const SideMenuMarkCase& c, std::ostream* os) { *os << c.name; }

class SideMenuMark : public SideMenuTest, public ::testing::WithParamInterface<SideMenuMarkCase> {};

TEST_P(SideMenuMark, MarksTheEntryOfTheRoute) {
    // Staff, web blocking and one pending survey together list every optional entry, so the mark
    // is checked against the longest menu.
    makeMenu(false, GetParam().route, true, true, 1);
    EXPECT_EQ(menu->markedRoute(), GetParam().marked);
    // Counts marked buttons by adding their flags; exactly one must be set, so a wrong second mark
    // fails even when the expected entry is marked.
    int marked = 0;
    for (QToolButton* button : menu->shownEntries()) marked += button->property("marked").toBool();
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(entry(GetParam().marked)->property("marked").toBool());
}

// A route with no entry, and the empty route, both fall back to "/main", so the menu is never left
// without a mark.
INSTANTIATE_TEST_SUITE_P(Table, SideMenuMark,
                         ::testing::Values(SideMenuMarkCase{"Main", u"/main"_s, u"/main"_s},
                                           SideMenuMarkCase{"Avatars", u"/avatars"_s, u"/avatars"_s},
                                           SideMenuMarkCase{"AccountSettings", u"/account_settings"_s,
                                                            u"/account_settings"_s},
                                           SideMenuMarkCase{"ModeRules", u"/mode_rules"_s, u"/mode_rules"_s},
                                           SideMenuMarkCase{"UnknownMarksTheDashboard", u"/nowhere"_s, u"/main"_s},
                                           SideMenuMarkCase{"EmptyIsNoDialogEntry", u""_s, u"/main"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideMenuTest, TheAlwaysAllowedAppsEntryOpensItsDialogAndIsNeverMarked) {
    makeMenu(false, u"/app_categories"_s);
    // Looked up by its id, because this entry opens a dialog and has no route. For the same reason
    // the click must not reach openPage.
    auto* always = find<QToolButton>(u"drawer_mobile::manage_always_allowed_apps"_s);
    ASSERT_NE(always, nullptr);
    EXPECT_FALSE(always->property("marked").toBool());
    click(*always);
    EXPECT_EQ(alwaysAllowed, 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SideMenuTest, CollapsedItKeepsTheIconsWithTheirNamesAsToolTipsAndNoBadges) {
    makeMenu(true, u"/goals"_s);
    EXPECT_EQ(menu->width(), MobileParentSettingsView::kCollapsedWidth);
    EXPECT_TRUE(badged.empty());
    for (QToolButton* button : menu->shownEntries()) {
        EXPECT_TRUE(button->text().isEmpty()) << button->objectName().toStdString();
        // With the text gone, the tooltip is what tells the user which page an icon stands for, so
        // it must equal the accessible name and not be empty.
        EXPECT_EQ(button->toolTip(), button->accessibleName());
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    grab(*menu, u"side_menu_collapsed"_s);
}

TEST_F(SideMenuTest, UpAndDownMoveBetweenTheEntriesAndEnterOpensOne) {
    makeMenu(false, u"/main"_s);
    QToolButton* first = entry(u"/main"_s);
    first->setFocus();
    // Focus can arrive later than setFocus() returns, and the key checks below depend on it.
    ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }));
    QTest::keyClick(first, Qt::Key_Up);  // nothing above the first
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), entry(u"/activities"_s));
    // Sent to whichever widget has focus, so the steps chain: main, activities, goals. Return then
    // opens the entry reached last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<QString>{u"/goals"_s});
    // The hidden surveys entry is skipped.
    entry(u"/learning_cards"_s)->setFocus();
    // makeMenu's default of zero pending surveys is what hides that entry here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), entry(u"/ideas_and_issues"_s));
}

}  // namespace
