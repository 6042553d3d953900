/*
 * Drives a real tab widget, shown in a window, through clicks, keys and direct calls, then checks
 * which page is current, how many pages were built and what the change callback reported. The
 * widget gets one builder per tab; each run of a builder raises a shared counter and names the
 * page after its index, so an object name is enough to tell which page is up. The tabs member has
 * to be filled, mostly by make, before clickTab or a check dereferences it. Pages are discarded on
 * leaving a tab unless keepPagesAlive is set, so pointers to a page rarely outlive a switch.
 */
#include "app/widget/tabs/material_tabs_new.h"
#include "app/main/guide_data_holder.h"
#include "app/widget/guide/guide_wrapper.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A tab page: its label says which tab it belongs to; a field keeps typed state.
struct TabsPages {
    // Runs on over all lists made by this object, so builds before and after a setTabs add up.
    int built = 0;
    // The builders keep a pointer to this object, which must outlive the widget that calls them.
    // The index is captured by value, since a builder may run long after the loop has ended.
    std::vector<MaterialTabsNew::PageBuilder> make(int count) {
        std::vector<MaterialTabsNew::PageBuilder> pages;
        for (int i = 0; i < count; ++i) {
            pages.push_back([this, i] {
                ++built;
                auto* page = new QLineEdit(u"page %1"_s.arg(i));
                page->setObjectName(u"tid_page_%1"_s.arg(i));
                return page;
            });
        }
        return pages;
    }
};

// Labels count from 0: two tabs are "Tab 0" and "Tab 1", the names the tests later find the tab
// labels by.
std::vector<MaterialTab> tabsNamed(int count) {
    std::vector<MaterialTab> tabs;
    for (int i = 0; i < count; ++i) tabs.push_back({.label = u"Tab %1"_s.arg(i)});
    return tabs;
}

class MaterialTabsNewTest : public ::testing::Test {
protected:
    // A second call in one test replaces the widget but leaves the build count and both report
    // lists as they were.
    MaterialTabsNew* make(int count, int initial = 0, bool keepPagesAlive = false) {
        MaterialTabsNew::Options options{.tabs = tabsNamed(count), .pages = pages.make(count), .initialIndex = initial};
        options.keepPagesAlive = keepPagesAlive;
        // Reads the page through the member, which holds the new widget only once its constructor
        // has returned.
        options.onTabChanged = [this](int index) {
            reported.push_back(index);
            // What the page area shows at the moment of each report.
            shownAtReport.push_back(tabs->currentPage() ? tabs->currentPage()->objectName() : QString());
        };
        tabs = std::make_unique<MaterialTabsNew>(std::move(options));
        tabs->resize(600, 300);
        tabs->show();
        // Qt gives keyboard focus only inside the active window, and the key test depends on
        // focus.
        tabs->activateWindow();
        QApplication::setActiveWindow(tabs.get());
        testing_support::drainEvents();
        return tabs.get();
    }

    // The index must belong to an existing tab, as the click is aimed at the centre of that tab's
    // rectangle.
    void clickTab(int index) {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        testing_support::drainEvents();
    }

    // Declared before the widget and so destroyed after it, because the widget's builders point
    // here.
    TabsPages pages;
    std::unique_ptr<MaterialTabsNew> tabs;
    // Grows in step with shownAtReport: equal positions belong to the same report.
    std::vector<int> reported;
    std::vector<QString> shownAtReport;
};

// One tap gives {2, 2}, and both reports already see page 2, so the page is swapped before the
// first of them. The exact match also shows that the start at tab 0 reported nothing.
TEST_F(MaterialTabsNewTest, TappingTheThirdTabReportsItTwiceWithItsPageShownFromTheFirst) {
    make(3);
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_0"_s);
    clickTab(2);
    EXPECT_EQ(reported, (std::vector<int>{2, 2}));
    EXPECT_EQ(shownAtReport, (std::vector<QString>{u"tid_page_2"_s, u"tid_page_2"_s}));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(tabs->currentPage()->isVisible());
}

TEST_F(MaterialTabsNewTest, LeavingATabDiscardsItsPageAndComingBackBuildsItAnew) {
    make(2);
    auto* first = qobject_cast<QLineEdit*>(tabs->currentPage());
    first->setText(u"typed"_s);
    // Turns null when the page is deleted, which tells destruction from mere hiding.
    QPointer<QWidget> watched = first;
    clickTab(1);
    EXPECT_TRUE(watched.isNull());
    clickTab(0);
    auto* again = qobject_cast<QLineEdit*>(tabs->currentPage());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), u"page 0"_s);
    // Page 0 at the start, page 1 on leaving, page 0 again on return.
    EXPECT_EQ(pages.built, 3);
}

TEST_F(MaterialTabsNewTest, KeptPagesAreBuiltOnceAndKeepWhatWasTyped) {
    make(3, 0, true);
    // Keeping pages does not build them ahead: of three builders only the current tab's has run.
    EXPECT_EQ(pages.built, 1);
    auto* first = qobject_cast<QLineEdit*>(tabs->currentPage());
    ASSERT_TRUE(first);
    first->setText(u"typed"_s);
    first->setCursorPosition(2);
    clickTab(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_1"_s);
    clickTab(0);
    EXPECT_EQ(tabs->currentPage(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), u"typed"_s);
    EXPECT_EQ(first->cursorPosition(), 2);
    clickTab(1);
    EXPECT_EQ(pages.built, 2);
    // New tabs bring new builders: the kept pages of the old ones go.
    QPointer<QWidget> watched = first;
    tabs->setTabs(tabsNamed(2), pages.make(2));
    testing_support::drainEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_1"_s);
    // Index 1 still exists among two tabs, so it stays current and only its new page is built: 2 +
    // 1 = 3.
    EXPECT_EQ(pages.built, 3);
}

// Index 3 of four tabs does not exist among two, so the widget falls back to the last one, 1.
TEST_F(MaterialTabsNewTest, FewerTabsKeepTheIndexWithinThem) {
    make(4, 3);
    EXPECT_EQ(tabs->currentIndex(), 3);
    tabs->setTabs(tabsNamed(2), pages.make(2));
    testing_support::drainEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabBar()->currentIndex(), 1);
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_1"_s);
    EXPECT_TRUE(tabs->findChild<QWidget*>(u"Tab 1"_s));
    EXPECT_FALSE(tabs->tabLabel(2));
}

// The target is index 1, not the next tab: from tab 2 of three it goes back to 1. With a single
// tab nothing moves and nothing is reported.
TEST_F(MaterialTabsNewTest, ChangeTabGoesToTheSecondTabOnlyWhenThereIsOne) {
    make(1);
    tabs->changeTab();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(reported.empty());
    make(3, 2);
    tabs->changeTab();
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(MaterialTabsNewTest, ANewInitialIndexMovesTheBar) {
    make(3);
    // No events are drained afterwards, so the move must be complete when the call returns.
    tabs->setInitialIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_2"_s);
}

struct TabsStartCase {
    int initial;
    int count;
    int expected;
};

class TabsStartTest : public MaterialTabsNewTest, public ::testing::WithParamInterface<TabsStartCase> {};

TEST_P(TabsStartTest, StartsAtTheNearestValidTab) {
    const TabsStartCase& c = GetParam();
    // The static function and a widget built with the same numbers must agree.
    EXPECT_EQ(MaterialTabsNew::getTabIndex(c.initial, c.count), c.expected);
    make(c.count, c.initial);
    EXPECT_EQ(tabs->currentIndex(), c.expected);
    EXPECT_EQ(tabs->currentPage()->objectName(), u"tid_page_%1"_s.arg(c.expected));
}

// Three tabs allow 0 to 2, so -4 becomes 0 and 9 becomes 2.
INSTANTIATE_TEST_SUITE_P(Indexes, TabsStartTest,
                         ::testing::Values(TabsStartCase{0, 3, 0}, TabsStartCase{2, 3, 2}, TabsStartCase{-4, 3, 0},
                                           TabsStartCase{9, 3, 2}));

TEST_F(MaterialTabsNewTest, KeysMoveAlongTheTabs) {
    make(3);
    tabs->currentPage()->setFocus();
    QTest::keyClick(tabs->currentPage(), Qt::Key_Tab, Qt::ControlModifier);
    testing_support::drainEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The page is asked for anew with each key, since the one left behind is discarded. The two
    // steps go from 1 to 0 and then round to 2.
    QTest::keyClick(tabs->currentPage(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(tabs->currentPage(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    testing_support::drainEvents();
    EXPECT_EQ(tabs->currentIndex(), 2) << "moving back from the first tab wraps to the last";
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Left);
    testing_support::drainEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(MaterialTabsNewTest, TabsWithAGuideIdAreCoachMarkTargets) {
    GuideDataHolder holder;
    std::vector<MaterialTab> named = tabsNamed(2);
    named[1].guideId = u"mobile_guide_activities_template_tab"_s;
    tabs = std::make_unique<MaterialTabsNew>(
        MaterialTabsNew::Options{.tabs = named, .pages = pages.make(2), .guide = &holder});
    // The target found by id is the tab's own label widget, which keeps its usual object name.
    EXPECT_EQ(GuideTarget::find(tabs.get(), u"mobile_guide_activities_template_tab"_s), tabs->tabLabel(1));
    EXPECT_EQ(tabs->tabLabel(1)->objectName(), u"Tab 1"_s);
}

}  // namespace
