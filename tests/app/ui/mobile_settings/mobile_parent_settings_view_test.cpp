#include "app/ui/mobile_settings/mobile_parent_settings_view.h"

#include "tests/support/screen_test.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SideMenuTest : public testing_support::ScreenTest {
protected:
    MobileParentSettingsView* makeMenu(bool collapsed, const QString& selected) {
        return show(new MobileParentSettingsView(
            {.openPage = [this](const QString& route) { opened.push_back(route); },
             .makeBadge = [this](const QString& route, QWidget* parent) -> QWidget* {
                 badged.push_back(route);
                 auto* badge = new QLabel(u"3"_s, parent);
                 badge->setObjectName(u"tid_badge_"_s + route);
                 return badge;
             }},
            {.accountId = u"fam"_s, .isSuperAdmin = false, .collapsed = collapsed, .selectedRoute = selected}));
    }
    QToolButton* entry(const QString& route) { return find<QToolButton>(MobileParentSettingsView::entryId(route)); }

    std::vector<QString> opened;
    std::vector<QString> badged;
};

TEST_F(SideMenuTest, ListsEveryPageOfTheShellMarksTheSelectedOneAndBadgesThree) {
    auto* menu = makeMenu(false, u"/devices"_s);
    EXPECT_EQ(menu->width(), MobileParentSettingsView::kWidth);
    EXPECT_EQ(MobileParentSettingsView::entries().size(), 19u);
    for (const auto& item : MobileParentSettingsView::entries()) {
        QToolButton* button = entry(item.route);
        ASSERT_TRUE(button) << item.route.toStdString();
        EXPECT_EQ(button->property("marked").toBool(), item.route == u"/devices") << item.route.toStdString();
        EXPECT_FALSE(button->text().isEmpty());
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    EXPECT_EQ(badged, (std::vector<QString>{u"/activities"_s, u"/goals"_s, u"/surveys"_s}));
    grab(*menu, u"side_menu_open"_s);

    click(*entry(u"/modes"_s));
    EXPECT_EQ(opened, std::vector<QString>{u"/modes"_s});
    // The mark follows the page the shell shows, not the click.
    EXPECT_FALSE(entry(u"/modes"_s)->property("marked").toBool());
}

TEST_F(SideMenuTest, CollapsedItKeepsTheIconsAndAnyOtherNameMarksTheHomePage) {
    auto* menu = makeMenu(true, u"/nowhere"_s);
    EXPECT_EQ(menu->width(), MobileParentSettingsView::kCollapsedWidth);
    EXPECT_EQ(menu->markedRoute(), u"/main"_s);
    EXPECT_TRUE(entry(u"/main"_s)->property("marked").toBool());
    EXPECT_TRUE(entry(u"/goals"_s)->text().isEmpty());
    EXPECT_FALSE(entry(u"/goals"_s)->toolTip().isEmpty());
}

}  // namespace
