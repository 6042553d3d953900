/*
 * Checks where a guide's card is placed, how far a low target is scrolled, and how a guide lives
 * and dies with the control it points at. The placement tests are pure arithmetic on rectangles,
 * while the others build a real window with one button. There, mark() attaches a guide to the
 * button, and adding an entry to holder.current makes that guide react when the ids match. A guide
 * draws its overlay at once if the window is already shown; otherwise it retries, and the tests
 * drive those retries by hand. So whether window->show() comes before or after the add decides
 * which of the two paths a test takes.
 */
#include "app/main/guide_data_holder.h"
#include "app/widget/coach_marks/coach_mark_overlay.h"
#include "app/widget/coach_marks/guide_popup_coordinates.h"
#include "app/widget/coach_marks/guide_widget.h"
#include "app/widget/guide/guide_wrapper.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Coordinates = GuidePopupCoordinates;

struct PlacementCase {
    const char* name;
    QRectF target;  // in a window of 1000 × 800
    bool phone;
    // The order is left, top, right, bottom. Right and bottom are distances from the window's
    // right and bottom sides, not coordinates: a target whose left edge is at 800 gives a right of
    // 1000 - 800 + 20 = 220.
    Coordinates expected;
};

class GuidePlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The case name is streamed into the failure message because the rectangles alone do not tell
// which position failed.
TEST_P(GuidePlacementTest, CardGoesBesideTheTargetTowardsTheMiddle) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(Coordinates::calc(c.target, c.phone, 1000, 800), c.expected) << c.name;
}

// Marks a side the card is not pinned to. Desktop cases pin one horizontal and one vertical side,
// so the card can grow away from the target; phone cases pin left and right to 0 and so take the
// full width.
constexpr std::nullopt_t kFree = std::nullopt;

// L, T, R, B as edges; the window's middle is (500, 400).
QRectF edges(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// The gap to the target is 20. In "1 narrow short" the card starts at 110 + 20 = 130 and 60 + 20 =
// 80. A tall target uses its own vertical middle instead, (10 + 600) / 2 = 305, and a wide one its
// horizontal middle, (0 + 700) / 2 = 350. Measured from the far side the same rules hold: "3
// narrow tall" has its middle at 445, so its bottom is 800 - 445 = 355. A centred target gets its
// card below it, starting at the middle, even when it spans the window.
INSTANTIATE_TEST_SUITE_P(
    Positions, GuidePlacementTest,
    ::testing::Values(PlacementCase{"1 narrow short", edges(10, 10, 110, 60), false, {130, 80, kFree, kFree}},
                      PlacementCase{"1 narrow tall", edges(10, 10, 110, 600), false, {130, 305, kFree, kFree}},
                      PlacementCase{"1 wide", edges(0, 10, 700, 60), false, {350, 80, kFree, kFree}},
                      PlacementCase{"2 narrow short", edges(800, 10, 900, 60), false, {kFree, 80, 220, kFree}},
                      PlacementCase{"2 narrow tall", edges(800, 10, 900, 600), false, {kFree, 305, 220, kFree}},
                      PlacementCase{"2 wide", edges(300, 10, 1000, 60), false, {kFree, 80, 350, kFree}},
                      PlacementCase{"3 narrow short", edges(800, 700, 900, 750), false, {kFree, kFree, 220, 120}},
                      PlacementCase{"3 narrow tall", edges(800, 100, 900, 790), false, {kFree, kFree, 220, 355}},
                      PlacementCase{"3 wide", edges(300, 700, 1000, 750), false, {kFree, kFree, 350, 120}},
                      PlacementCase{"4 narrow short", edges(10, 700, 110, 750), false, {130, kFree, kFree, 120}},
                      PlacementCase{"4 narrow tall", edges(10, 100, 110, 790), false, {130, kFree, kFree, 355}},
                      PlacementCase{"4 wide", edges(0, 700, 700, 750), false, {350, kFree, kFree, 120}},
                      PlacementCase{"5 centre", edges(450, 350, 550, 450), false, {500, 470, kFree, kFree}},
                      PlacementCase{"5 centre wide", edges(0, 350, 1000, 450), false, {500, 470, kFree, kFree}},
                      PlacementCase{"6 middle left", edges(10, 350, 110, 450), false, {130, 400, kFree, kFree}},
                      PlacementCase{"7 top centre", edges(450, 10, 550, 60), false, {500, 80, kFree, kFree}},
                      PlacementCase{"8 middle right", edges(800, 350, 900, 450), false, {kFree, 400, 220, kFree}},
                      PlacementCase{"9 bottom centre", edges(450, 700, 550, 750), false, {500, kFree, kFree, 120}},
                      PlacementCase{"phone 1", edges(10, 10, 110, 60), true, {0, 80, 0, kFree}},
                      PlacementCase{"phone 2", edges(800, 10, 900, 60), true, {0, 80, 0, kFree}},
                      PlacementCase{"phone 3", edges(800, 700, 900, 750), true, {0, kFree, 0, 120}},
                      PlacementCase{"phone 4", edges(10, 700, 110, 750), true, {0, kFree, 0, 120}},
                      PlacementCase{"phone 5", edges(450, 350, 550, 450), true, {0, 470, 0, kFree}},
                      PlacementCase{"phone 6", edges(10, 350, 110, 450), true, {0, 400, 0, kFree}},
                      PlacementCase{"phone 7", edges(450, 10, 550, 60), true, {0, 80, 0, kFree}},
                      PlacementCase{"phone 8", edges(800, 350, 900, 450), true, {0, 400, 0, kFree}},
                      PlacementCase{"phone 9", edges(450, 700, 550, 750), true, {0, kFree, 0, 120}}));

TEST(CoachMarkOverlay, ATargetBelowTheWindowMovesEverythingUp) {
    // The target ends at 700 + 130 = 830, which is 30 past the window, and the gap of 20 is added
    // to make 50.
    EXPECT_EQ(CoachMarkOverlay::maybeScroll(QRect(10, 700, 100, 130), 800), 50);
    // Ending exactly at 800 counts as inside, so nothing moves and no gap is added.
    EXPECT_EQ(CoachMarkOverlay::maybeScroll(QRect(10, 700, 100, 100), 800), 0);
}

// A window of 1000 × 800 with a small button at its top left as the target of a step.
class GuideWidgetTest : public testing_support::AppTest {
protected:
    // The button's edges are 10, 10, 110 and 60, the same rectangle as "1 narrow short" above, so
    // the card position can be compared with that case. The window is left hidden; each test
    // decides when to show it.
    GuideWidgetTest() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        target = new QPushButton(u"Devices"_s, window.get());
        target->setGeometry(10, 10, 100, 50);
    }

    const GuideEntity& entry(const QString& id) const {
        for (const auto& sequence : holder.sequences())
            for (const GuideEntity& e : sequence)
                if (e.id == id) return e;
        // Throwing makes a mistyped or renamed id fail the test at once, instead of leaving a
        // guide that silently never matches.
        throw std::logic_error("no such step");
    }

    // Wraps the button for one step, then looks the guide up by its target. Call it before adding
    // the entry to holder.current, so that the guide is there to hear of the step.
    GuideWidget* mark(const QString& id) {
        GuideWrapper::wrapGuide(target.data(), id, holder, true);
        return GuideWidget::of(target);
    }

    // The layer shown over the window now, or null (a removed one is hidden at once and
    // destroyed later).
    QWidget* overlay() const {
        for (CoachMarkOverlay* layer : window->findChildren<CoachMarkOverlay*>())
            if (!layer->isHidden()) return layer;
        return nullptr;
    }

    // Declared before the window so that it is destroyed after it: the guide goes with its target
    // and listens to this holder until then.
    GuideDataHolder holder;
    std::unique_ptr<QWidget> window;
    // The window owns the button, but some tests delete it early; QPointer then turns null instead
    // of dangling.
    QPointer<QPushButton> target;
};

TEST_F(GuideWidgetTest, ASmallTargetAtTheTopLeftGetsItsCardRightAndBelowIt) {
    window->show();
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    CoachMarkOverlay* shown = guide->overlay();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->geometry(), window->rect());
    // The hole is the button grown by 5 on each side: 10 - 5 = 5 for the corner, 100 + 10 and 50 +
    // 10 for the size.
    EXPECT_EQ(shown->hole(), QRect(5, 5, 110, 60));
    // The card keeps its gap of 20 from the button itself, not from the larger hole: 110 + 20 and
    // 60 + 20.
    EXPECT_EQ(shown->card()->pos(), QPoint(130, 80));
    EXPECT_EQ(shown->card()->accessibleName(), u"page_guide::mobile_guide_chat_icon_title"_s);
    EXPECT_TRUE(shown->card()->findChild<QWidget*>(u"global::tid_next"_s));
    EXPECT_FALSE(shown->card()->findChild<QWidget*>(u"global::tid_prev"_s)) << "the first step has no previous";
}

TEST_F(GuideWidgetTest, NextRemovesTheCardAndMovesTheWalkOn) {
    window->show();
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    auto* next = guide->overlay()->card()->findChild<QAbstractButton*>(u"global::tid_next"_s);
    ASSERT_TRUE(next);
    next->click();
    testing_support::drainEvents();
    // The walk has moved on, but this button was marked for the first step only, so no new overlay
    // replaces the old one.
    EXPECT_FALSE(overlay());
    ASSERT_TRUE(holder.current.currentValue());
    EXPECT_EQ(holder.current.currentValue()->id, u"mobile_guide_add_activity"_s);
}

TEST_F(GuideWidgetTest, CloseAndEscRemoveTheCardWithoutMovingTheWalk) {
    window->show();
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    auto* close = guide->overlay()->findChild<QAbstractButton*>(u"tid_coach_mark_close"_s);
    ASSERT_TRUE(close);
    close->click();
    testing_support::drainEvents();
    EXPECT_FALSE(overlay());
    // Closing left the walk on the same step, so the guide is asked directly to show it again for
    // the Escape half.
    guide->onShowGuide(entry(u"mobile_guide_chat_icon"_s));
    ASSERT_TRUE(overlay());
    QWidget* focused = guide->overlay()->focusWidget();
    // The overlay's focus widget can be null when nothing in it has taken focus; the key then goes
    // to the overlay itself.
    QTest::keyClick(focused ? focused : guide->overlay(), Qt::Key_Escape);
    testing_support::drainEvents();
    EXPECT_FALSE(overlay());
    EXPECT_EQ(holder.current.currentValue()->id, u"mobile_guide_chat_icon"_s);
}

TEST_F(GuideWidgetTest, TheDontShowAgainBoxFollowsTheHolder) {
    window->show();
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    const GuideEntity& step = entry(u"mobile_guide_chat_icon"_s);
    holder.current.add(step);
    auto* box = guide->overlay()->findChild<QCheckBox*>(u"global::tid_dont_show_again"_s);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    box->click();
    // Reads the choice back from the holder, which shows that the click was stored there and did
    // not only change the box.
    EXPECT_TRUE(holder.getDontShowAgain(step));
}

struct LastStepCase {
    const char* id;
    const char* button;
};

// Both steps come after the first one, so each must offer a way back; only the button that goes
// forward differs.
class GuideLastStepTest : public GuideWidgetTest, public ::testing::WithParamInterface<LastStepCase> {};

TEST_P(GuideLastStepTest, TheLastStepFinishesTheOthersGoOn) {
    window->show();
    const QString id = QString::fromUtf8(GetParam().id);
    GuideWidget* guide = mark(id);
    holder.current.add(entry(id));
    ASSERT_TRUE(guide->overlay());
    EXPECT_TRUE(guide->overlay()->findChild<QWidget*>(QString::fromUtf8(GetParam().button)));
    EXPECT_TRUE(guide->overlay()->findChild<QWidget*>(u"global::tid_prev"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GuideLastStepTest,
    ::testing::Values(LastStepCase{"mobile_guide_user_transactions_deposit_withdraw", "global::tid_finish"},
                      LastStepCase{"mobile_guide_user_transactions_transfer", "global::tid_next"}));

TEST_F(GuideWidgetTest, ATargetNotLaidOutYetIsShownWhenARetryCanMeasureIt) {
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    // The window was never shown, so the button cannot be measured yet and the guide waits instead
    // of drawing at a wrong place.
    EXPECT_FALSE(guide->overlay());
    EXPECT_TRUE(guide->isRetrying());
    advance(200ms);
    // This try fails as well, because the window is still hidden; it must leave the guide
    // retrying.
    guide->retryTick();
    EXPECT_FALSE(guide->overlay());
    window->show();
    advance(200ms);
    guide->retryTick();
    EXPECT_TRUE(guide->overlay());
    EXPECT_FALSE(guide->isRetrying());
}

// Two rounds pin the limit from both sides: in the first the eleventh try succeeds, in the second
// all eleven fail.
TEST_F(GuideWidgetTest, RetriesStopAfterElevenTries) {
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    for (int tick = 1; tick <= 10; ++tick) {
        advance(200ms);
        guide->retryTick();
        // Ten failures must not end the retries, or the eleventh below would have nothing left to
        // do.
        ASSERT_TRUE(guide->isRetrying()) << tick;
    }
    window->show();
    advance(200ms);
    guide->retryTick();
    EXPECT_TRUE(guide->overlay()) << "the eleventh tick still tries";

    // The overlay from the first round has to go and the window be hidden again before the step is
    // added, otherwise the second round would draw at once and never retry.
    guide->triggerClose();
    window->hide();
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    for (int tick = 1; tick <= 11; ++tick) {
        advance(200ms);
        guide->retryTick();
    }
    EXPECT_FALSE(guide->isRetrying());
    // The button can be measured now, so only the ended retries can keep the overlay away.
    window->show();
    guide->retryTick();
    EXPECT_FALSE(guide->overlay()) << "after eleven failed tries nothing is shown";
}

TEST_F(GuideWidgetTest, ATargetDisposedWhileRetryingStops) {
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    QPointer<GuideWidget> watched = guide;
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    ASSERT_TRUE(guide->isRetrying());
    // Deleting the button takes the guide with it, so from here on the test may not touch the
    // guide pointer, only the watched one.
    delete target.data();
    EXPECT_TRUE(watched.isNull());
    window->show();
    // Far longer than one 200 ms retry interval, so a timer left behind would have come due.
    advance(2s);
    testing_support::drainEvents();
    EXPECT_FALSE(overlay());
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));  // no listener left
}

TEST_F(GuideWidgetTest, TheCardGoesWithItsTarget) {
    window->show();
    mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_chat_icon"_s));
    ASSERT_TRUE(overlay());
    delete target.data();
    // Looks through the window rather than the guide, which was destroyed together with the
    // button.
    testing_support::drainEvents();
    EXPECT_FALSE(overlay()) << "no scrim may stay over the window once its control is gone";
}

TEST_F(GuideWidgetTest, AnActionStepIsNeverDrawnAndMovesOn) {
    window->show();
    mark(u"mobile_guide_create_activity_insert_text"_s);
    holder.current.add(entry(u"mobile_guide_create_activity_insert_text"_s));
    // Checked before events run as well as after, so an overlay that only flashed up for a moment
    // would be noticed too.
    EXPECT_FALSE(overlay());
    testing_support::drainEvents();
    EXPECT_FALSE(overlay());
    EXPECT_EQ(holder.current.currentValue()->id, u"mobile_guide_create_activity_suggest_area_add_new"_s);
}

TEST_F(GuideWidgetTest, OtherStepsAreNotThisTargets) {
    window->show();
    GuideWidget* guide = mark(u"mobile_guide_chat_icon"_s);
    holder.current.add(entry(u"mobile_guide_add_activity"_s));
    EXPECT_FALSE(guide->overlay());
    // A step meant for another target must not start retries either, or this guide would keep
    // trying for a step that is not its own.
    EXPECT_FALSE(guide->isRetrying());
}

}  // namespace
