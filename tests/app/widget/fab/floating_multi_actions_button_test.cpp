/*
 * Tests the floating area that lies over a page and offers its actions as one button or as a menu
 * that opens. make() builds a page with an ordinary button under the area, and clickAt() clicks
 * whatever is on top at a point of the page, so the tests see which widget really gets the click.
 * Actions record their index in `ran`, and clicks that reach the page are counted in
 * `beneathClicks`. The last two tests check the pure calculations behind the dashed line and the
 * icon poses.
 */
#include "app/widget/fab/floating_multi_actions_button.h"
#include "app/widget/fab/animated_icon_widget.h"
#include "app/widget/fab/dashed_line.h"
#include "app/widget/kit_motion.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// A page with a button beneath the floating area, which covers it whole.
class FloatingActionsTest : public ::testing::Test {
protected:
    // The tests expect the menu to be fully open or closed after one drain of the events, so
    // motion is reduced before any widget is made.
    FloatingActionsTest() { KitMotion::setReduced(true); }

    // Replaces the page of an earlier call, which destroys its button and floating area as well.
    // The counters are not reset, so a test that calls this twice would go on adding to them.
    FloatingMultiActionsButton* make(int actions, bool leading = true) {
        page = std::make_unique<QWidget>();
        page->resize(500, 400);
        beneath = new QPushButton(u"Beneath"_s, page.get());
        beneath->setGeometry(10, 10, 100, 30);
        QObject::connect(beneath, &QPushButton::clicked, [this] { ++beneathClicks; });
        FloatingMultiActionsButton::Options options;
        for (int i = 0; i < actions; ++i) {
            // The index is captured by value, so each action reports its own number after the loop
            // has ended.
            options.actions.push_back(
                {.id = u"tid_action_%1"_s.arg(i), .icon = 0xe145, .label = u"Action %1"_s.arg(i), .onTap = [this, i] {
                     ran.push_back(i);
                 }});
        }
        if (leading) {
            options.leading = new QLabel(u"Help"_s);
            options.leading->setObjectName(u"tid_leading"_s);
        }
        // Made after the button beneath, so it is stacked above it and covers it once it fills the
        // page.
        fab = new FloatingMultiActionsButton(std::move(options), page.get());
        fab->setGeometry(page->rect());
        page->show();
        testing_support::drainEvents();
        return fab;
    }

    template <typename W = QWidget>
    W* find(const QString& tid) const {
        return page->findChild<W*>(tid);
    }

    // Takes a point in page coordinates and maps it into the widget found there. A failed
    // assertion returns only from this helper, so the calling test goes on.
    void clickAt(QPoint at) {
        QWidget* target = page->childAt(at);
        ASSERT_TRUE(target) << at.x() << "," << at.y();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(page.get(), at));
        testing_support::drainEvents();
    }

    // Owns all the widgets; `beneath` and `fab` point into its tree and are valid only until the
    // next make().
    std::unique_ptr<QWidget> page;
    QPushButton* beneath = nullptr;
    FloatingMultiActionsButton* fab = nullptr;
    int beneathClicks = 0;
    std::vector<int> ran;
};

TEST_F(FloatingActionsTest, WithoutActionsOnlyTheLeadingWidgetShows) {
    make(0);
    EXPECT_TRUE(find(u"tid_leading"_s)->isVisible());
    EXPECT_FALSE(find(u"floating_action_button"_s));
    EXPECT_EQ(find(u"tid_leading"_s)->x(), FloatingMultiActionsButton::kLeadingLeft);
    clickAt(beneath->geometry().center());
    EXPECT_EQ(beneathClicks, 1) << "the floating area lets clicks through to the page";
}

// A lone action needs no menu: its button carries the action's own id, runs it at once, and no
// opener exists.
TEST_F(FloatingActionsTest, OneActionIsASingleButtonThatRunsIt) {
    make(1);
    auto* single = find<QAbstractButton>(u"tid_action_0"_s);
    ASSERT_TRUE(single);
    EXPECT_FALSE(find(u"floating_action_button"_s));
    clickAt(single->geometry().center());
    EXPECT_EQ(ran, (std::vector<int>{0}));
    EXPECT_FALSE(fab->isOpen());
}

TEST_F(FloatingActionsTest, OpenEntriesRestAbove64ApartAndFourFromTheRight) {
    make(3);
    // Entries exist before the menu opens but are hidden, so the test checks visibility and not
    // just presence.
    EXPECT_FALSE(find(u"tid_action_0"_s)->isVisible());
    clickAt(find(u"floating_action_button"_s)->geometry().center());
    ASSERT_TRUE(fab->isOpen());
    EXPECT_FALSE(find(u"tid_leading"_s)->isVisible());
    const QRect box = fab->actionBox();
    // Distances from the bottom of the box: the first entry rests 68 above it and each next one 64
    // higher, giving 132 and 196.
    const std::vector<int> above = {68, 132, 196};
    for (int i = 0; i < 3; ++i) {
        QWidget* entry = find(u"tid_action_%1"_s.arg(i));
        ASSERT_TRUE(entry && entry->isVisible());
        const QRect at = entry->geometry();
        // QRect::bottom() and right() give the last pixel inside, so one is added to get the real
        // edge.
        EXPECT_EQ(box.bottom() + 1 - (at.bottom() + 1), above[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(box.right() + 1 - (at.right() + 1), FloatingMultiActionsButton::kEntryInset) << i;
    }
}

TEST_F(FloatingActionsTest, AnEntryClosesTheMenuAndRunsItsActionOnce) {
    make(3);
    fab->toggle();
    clickAt(find(u"tid_action_1"_s)->geometry().center());
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_FALSE(fab->isOpen());
    EXPECT_FALSE(find(u"tid_action_1"_s)->isVisible());
}

TEST_F(FloatingActionsTest, WhileOpenAClickWhereTheOpenerWasReachesTheCloseButton) {
    make(3);
    // Noted before opening, so that the same spot can be tried again once the menu covers it.
    const QPoint opener = find(u"floating_action_button"_s)->geometry().center();
    clickAt(opener);
    ASSERT_TRUE(fab->isOpen());
    // The close button must lie exactly over the opener, so a second click in place closes the
    // menu and runs no action.
    EXPECT_EQ(page->childAt(opener)->objectName(), u"floating_action_close"_s);
    clickAt(opener);
    EXPECT_FALSE(fab->isOpen());
    EXPECT_TRUE(ran.empty());
}

TEST_F(FloatingActionsTest, TheScrimClosesTheMenuAndKeepsClicksFromThePage) {
    make(2);
    fab->toggle();
    // Aims at the page's button, which takes clicks while the menu is closed; with it open, the
    // click must only close the menu.
    clickAt(beneath->geometry().center());
    EXPECT_FALSE(fab->isOpen());
    EXPECT_EQ(beneathClicks, 0);
}

TEST_F(FloatingActionsTest, EnterOrSpaceOpensAndEscCloses) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        make(2);
        QWidget* opener = find(u"floating_action_button"_s);
        opener->setFocus();
        QTest::keyClick(opener, key);
        testing_support::drainEvents();
        ASSERT_TRUE(fab->isOpen()) << key;
        // Opening must move the focus into the floating area, otherwise Esc would go to a widget
        // that cannot close the menu.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && fab->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        testing_support::drainEvents();
        EXPECT_FALSE(fab->isOpen()) << key;
    }
}

TEST(DashedLine, DashesEvery11AndClampsTheLastToTheHeight) {
    using Segments = std::vector<std::pair<double, double>>;
    // A dash of 3 and a gap of 8 repeat every 11. At a height of 25 the third dash fits as 22 to
    // 25; at 23 it is cut to 22 to 23.
    EXPECT_EQ(DashedLine::segments(25, 3, 8), (Segments{{0, 3}, {11, 14}, {22, 25}}));
    EXPECT_EQ(DashedLine::segments(23, 3, 8), (Segments{{0, 3}, {11, 14}, {22, 23}}));
    EXPECT_TRUE(DashedLine::segments(0, 3, 8).empty());
    EXPECT_TRUE(DashedLine::segments(10, 0, 0).empty()) << "a zero step draws nothing rather than hang";
}

TEST(AnimatedIconWidget, PosesFollowTheCycle) {
    using Pose = AnimatedIconWidget::Pose;
    // A quarter of the cycle is a quarter turn, 0.25 × 360 = 90 degrees.
    const Pose turned = AnimatedIconWidget::poseAt(IconAnimationType::rotation, 0.25);
    EXPECT_DOUBLE_EQ(turned.angle, 90);
    const Pose pulsed = AnimatedIconWidget::poseAt(IconAnimationType::pulse, 0.125);  // sin(π/2) = 1
    EXPECT_NEAR(pulsed.opacity, 1.0, 1e-9);
    EXPECT_NEAR(pulsed.scale, 1.1, 1e-9);
    // A negative offset is upwards, as y grows downwards in Qt; half a cycle later the icon is the
    // same 4 below its place.
    const Pose bounced = AnimatedIconWidget::poseAt(IconAnimationType::bounce, 0.25);
    EXPECT_NEAR(bounced.dy, -4, 1e-9) << "up first";
    EXPECT_NEAR(AnimatedIconWidget::poseAt(IconAnimationType::bounce, 0.75).dy, 4, 1e-9);
}

}  // namespace
