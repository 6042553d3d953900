/*
 * Checks the two-step tour drawn over the dashboard: where its panel goes, when its button works,
 * how it holds the focus and how it ends. Placement is tested as a plain calculation through the
 * static place(). The other tests lay out a small page with a card and a help button, begin the
 * tour with start() and step through it by calling passButtonDelay() and then clicking the tour's
 * button. The done counter records the final callback, which must come once after the fade-out and
 * not at all if the tour is deleted early.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_coach_mark.h"
#include "app/widget/buttons/progress_button.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

using Hole = DashboardCoachMark::Hole;

// Expected result of place() for one window size, hole and step; the wanted panel height passed in
// is 218 throughout.
struct CoachMarkPlacementCase {
    const char* name;
    QSizeF window;
    Hole hole;
    int step;
    QRectF panel;
    bool above;
};

class CoachMarkPlacementTest : public ::testing::TestWithParam<CoachMarkPlacementCase> {};

TEST_P(CoachMarkPlacementTest, PlacesThePanelByTheRules) {
    const CoachMarkPlacementCase& c = GetParam();
    const DashboardCoachMark::Placement placed = DashboardCoachMark::place(c.window, 0, 0, c.hole, c.step, 218);
    EXPECT_EQ(placed.panel, c.panel) << c.name;
    EXPECT_EQ(placed.above, c.above) << c.name;
    EXPECT_GE(placed.maxHeight, 120) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CoachMarkPlacementTest,
    ::testing::Values(
        // 600 wide or less: 40 narrower than the window, 20 from each edge.
        CoachMarkPlacementCase{"narrow", {600, 800}, {{250, 100, 100, 80}, 20}, 0, {20, 196, 560, 218}, false},
        // A card high in the window with room for the panel below it: below.
        CoachMarkPlacementCase{"high card", {1200, 800}, {{100, 100, 400, 200}, 20}, 0, {110, 316, 380, 218}, false},
        // A card low in the window: above it, 18 over the hole.
        CoachMarkPlacementCase{"low card", {1200, 800}, {{100, 500, 400, 200}, 20}, 0, {110, 264, 380, 218}, true},
        // The help button's step always goes above, kept inside the window's right edge;
        // with little room above, the panel is cut to its least height.
        CoachMarkPlacementCase{"help button", {1200, 800}, {{1130, 100, 56, 56}, 28}, 1, {800, 12, 380, 120}, true}),
    [](const auto& info) {
        // gtest allows no spaces in a test name, so "high card" becomes "high_card".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

class DashboardCoachMarkTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        page = new QWidget;
        auto* column = new QVBoxLayout(page);
        other = new QLineEdit(page);
        card = new QWidget(page);
        card->setFixedSize(300, 160);
        help = new QWidget(page);
        help->setFixedSize(56, 56);
        column->addWidget(other);
        column->addWidget(card);
        // The stretch pushes the help button to the bottom right, which leaves room for the second
        // step's panel above it.
        column->addStretch(1);
        column->addWidget(help, 0, Qt::AlignRight);
        show(page.data());
    }
    // The targets are looked up through callbacks that read the guarded pointers, so a deleted
    // widget comes back as null rather than dangling. The clock is in microseconds and is divided
    // down to milliseconds.
    DashboardCoachMark* start() {
        tour = DashboardCoachMark::show(page,
                                        {.learningCard = [this] { return card.data(); },
                                         .helpButton = [this] { return help.data(); },
                                         .monotonicMs = [this] { return clock().monotonicMicros() / 1000; }},
                                        [this] { ++done; });
        return tour;
    }
    // Moving the clock is not enough: onButtonDelay() has to be called as well, and it checks the
    // elapsed time itself, as the call at 2999 ms shows.
    void passButtonDelay() {
        advanceClock(std::chrono::milliseconds(DashboardCoachMark::kButtonDelayMs));
        tour->onButtonDelay();
    }

    QPointer<QWidget> page;
    QPointer<QLineEdit> other;
    QPointer<QWidget> card;
    QPointer<QWidget> help;
    // Goes null when the tour is deleted, which is how a test sees that it has removed itself.
    QPointer<DashboardCoachMark> tour;
    int done = 0;
};

TEST_F(DashboardCoachMarkTest, TheButtonShowsThreeSecondsAfterEachStepAndTheEndComesAfterTheFade) {
    start();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->step(), 0);
    EXPECT_FALSE(tour->isButtonShown());
    EXPECT_FALSE(tour->button()->isEnabled());  // a click now does nothing
    grab(window(), u"dashboard_coach_mark_step_1"_s);

    advanceClock(std::chrono::milliseconds(2999));
    tour->onButtonDelay();
    EXPECT_FALSE(tour->isButtonShown());
    advanceClock(std::chrono::milliseconds(1));
    tour->onButtonDelay();
    ASSERT_TRUE(tour->isButtonShown());

    // The hole sits round the card, grown by 4.
    const QRect cardInTour(card->mapTo(page, QPoint()), card->size());
    ASSERT_TRUE(tour->currentHole());
    EXPECT_EQ(tour->currentHole()->rect, QRectF(cardInTour).adjusted(-4, -4, 4, 4));

    click(*tour->button());
    EXPECT_EQ(tour->step(), 1);
    EXPECT_FALSE(tour->isButtonShown());
    click(*tour->button());  // the fast second click
    EXPECT_EQ(tour->step(), 1);
    passButtonDelay();
    // The panel may still be on its way from the first step's place, so this polls until its
    // bottom edge is above the help button.
    ASSERT_TRUE(waitUntil([&] { return tour->panel()->geometry().bottom() < help->mapTo(page, QPoint()).y(); }));
    grab(window(), u"dashboard_coach_mark_step_2"_s);

    click(*tour->button());
    EXPECT_EQ(done, 0);  // not before the fade-out has finished
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_TRUE(waitUntil([&] { return tour.isNull(); }));
}

TEST_F(DashboardCoachMarkTest, ATourTornDownEarlyReportsNothing) {
    start();
    passButtonDelay();
    click(*tour->button());
    passButtonDelay();
    // Step 1 is waiting for its last click here, so the final callback is still due and deletion
    // must not trigger it.
    delete tour.data();
    EXPECT_EQ(done, 0);
}

TEST_F(DashboardCoachMarkTest, WhileItShowsItsButtonIsTheOnlyFocus) {
    start();
    passButtonDelay();
    ASSERT_TRUE(waitUntil([&] { return tour->button()->hasFocus(); }));
    other->setFocus();
    EXPECT_TRUE(waitUntil([&] { return tour->button()->hasFocus(); }));
    click(*other);  // the backdrop takes the click
    EXPECT_TRUE(tour->button()->hasFocus());
}

TEST_F(DashboardCoachMarkTest, WithoutALaidOutTargetItDrawsNothingAndLetsInputThrough) {
    // The tour still starts with its target hidden, and start() gives a live object; it just has
    // no hole and passes the mouse on to the page.
    card->hide();
    start();
    EXPECT_FALSE(tour->currentHole());
    EXPECT_TRUE(tour->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(tour->panel()->isVisible());
}

}  // namespace
