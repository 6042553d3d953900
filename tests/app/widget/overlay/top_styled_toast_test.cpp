/*
 * Tests the toasts shown at the top of the window: swiping them away, tapping them, how long each
 * type stays, shaking, and wrapping of long texts. toast() puts one into the container's toast
 * layer, above a button that counts the clicks which get through. Toasts are mostly held in a
 * QPointer, which turns null once the toast is deleted, so a removal is checked by draining events
 * and looking at the pointer.
 */
#include "app/widget/overlay/top_styled_toast.h"
#include "app/main/globals_provider.h"
#include "app/widget/kit_motion.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The real container as the window, with a button beneath its toast layer.
class TopToastTest : public testing_support::AppTest {
protected:
    // Runs anew for each test, so a test that turns animations on does not leave them on for the
    // next one in this fixture.
    TopToastTest() { KitMotion::setReduced(true); }

    GlobalsProvider& window() {
        GlobalsProvider& provider = container();
        if (!button_) {
            button_ = new QPushButton(u"Beneath"_s);
            QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
            provider.layout()->addWidget(button_);
            provider.resize(640, 480);
            provider.show();
            testing_support::drainEvents();
        }
        return provider;
    }

    // The toast may be deleted as soon as it is dismissed, so keep the result in a QPointer if the
    // test goes on after that.
    DismissibleToast* toast(ToastOptions options = {.text = u"Saved"_s}) {
        return TopToast::show(window().toastOverlay(), options);
    }

    // Goes through the native window, so Qt decides whether the toast, its layer or the button
    // gets the click.
    void clickAt(QPoint at) {
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, at);
        testing_support::drainEvents();
    }

    QPushButton* button_ = nullptr;
    int clicks_ = 0;
};

// Upward is negative for both the distance and the velocity.
struct ToastDragCase {
    const char* name;
    double dy;
    double velocity;
    bool removed;
};

class ToastDragTest : public TopToastTest, public testing::WithParamInterface<ToastDragCase> {};

TEST_P(ToastDragTest, OnlyAFarOrFastUpwardSwipeRemovesTheToast) {
    const ToastDragCase& c = GetParam();
    QPointer<DismissibleToast> shown = toast();
    shown->dragUpdate(c.dy);
    // The toast fades in step with the drag, over 150 pixels: at -99 its opacity is 1 - 99 / 150 =
    // 0.34, and at -20 about 0.87.
    if (c.dy < 0)
        EXPECT_NEAR(shown->opacity(), 1.0 - std::min(1.0, -c.dy / 150.0), 1e-9);
    else
        EXPECT_EQ(shown->dragOffset(), 0.0);  // never follows downward
    shown->dragEnd(c.velocity);
    testing_support::drainEvents();
    EXPECT_EQ(shown.isNull(), c.removed);
    // A drag that falls short puts the toast back where it was, fully opaque.
    if (!c.removed) {
        EXPECT_EQ(shown->dragOffset(), 0.0);
        EXPECT_EQ(shown->opacity(), 1.0);
        EXPECT_TRUE(window().toastOverlay()->isVisible());
    } else {
        EXPECT_FALSE(window().toastOverlay()->isVisible());
    }
}

// Distance and speed each suffice alone: 101 pixels up with no speed removes the toast, and so
// does 20 pixels at -600. With 99 pixels at -100 neither is enough.
INSTANTIATE_TEST_SUITE_P(Drags, ToastDragTest,
                         testing::Values(ToastDragCase{"up99slow", -99, -100, false},
                                         ToastDragCase{"up101slow", -101, 0, true},
                                         ToastDragCase{"flick", -20, -600, true}, ToastDragCase{"down", 80, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopToastTest, TheToastTakesItsTapsAndTheRestOfTheLayerLetsClicksThrough) {
    window();
    int taps = 0;
    QPointer<DismissibleToast> silent = toast();
    // Kept for later: the second toast appears over the same spot, so the same point then hits the
    // newer one.
    const QPoint onToast = silent->geometry().center();
    // Without an action the toast takes the tap but stays.
    clickAt(onToast);
    EXPECT_FALSE(silent.isNull());
    EXPECT_EQ(clicks_, 0);
    // Beside the toast the click reaches the window beneath.
    clickAt(QPoint(320, 400));
    EXPECT_EQ(clicks_, 1);

    QPointer<DismissibleToast> tappable = toast({.text = u"Undo"_s, .onTap = [&] { ++taps; }});
    window().grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/top_styled_toast.png"));
    clickAt(onToast);
    EXPECT_EQ(taps, 1);
    // A tap on a toast with an action runs the action and removes the toast as well, while the
    // older one beneath it stays.
    EXPECT_TRUE(tappable.isNull());
    EXPECT_EQ(clicks_, 1);

    // An upward drag of the mouse swipes it away (a quick one: the events come 1 ms apart).
    const QPoint from = silent->geometry().center();
    QTest::mousePress(window().windowHandle(), Qt::LeftButton, {}, from);
    // Six steps of 20 pixels end 120 pixels up, which is far enough to remove the toast whatever
    // the speed.
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(window().windowHandle(), from - QPoint(0, 20 * step));
    QTest::mouseRelease(window().windowHandle(), Qt::LeftButton, {}, from - QPoint(0, 120));
    testing_support::drainEvents();
    EXPECT_TRUE(silent.isNull());
    EXPECT_FALSE(window().toastOverlay()->isVisible());
    EXPECT_EQ(clicks_, 1);
}

struct ToastTimeCase {
    ToastType type;
    std::chrono::milliseconds expected;
};

class ToastTimeTest : public TopToastTest, public testing::WithParamInterface<ToastTimeCase> {};

TEST_P(ToastTimeTest, EachTypeStaysItsTimeUnlessGivenOne) {
    QPointer<DismissibleToast> shown = toast({.text = u"x"_s, .type = GetParam().type});
    EXPECT_EQ(shown->duration(), GetParam().expected);
    QPointer<DismissibleToast> given = toast({.text = u"y"_s, .type = GetParam().type, .duration = 7s});
    EXPECT_EQ(given->duration(), 7s);
    // The error toast would shake, but animations are reduced.
    EXPECT_FALSE(shown->shaking());
    // Only this toast may go. The other one on the layer has its own time and must still be there
    // afterwards.
    shown->expire();  // what the timer does when the time is up
    testing_support::drainEvents();
    EXPECT_TRUE(shown.isNull());
    EXPECT_FALSE(given.isNull());
}

INSTANTIATE_TEST_SUITE_P(Types, ToastTimeTest,
                         testing::Values(ToastTimeCase{ToastType::INFO, 2s}, ToastTimeCase{ToastType::SUCCESS, 2s},
                                         ToastTimeCase{ToastType::WARNING, 3s}, ToastTimeCase{ToastType::ERROR, 4s}));

TEST_F(TopToastTest, AnErrorToastShakesOnlyWithAnimationsOn) {
    // Has to come before the toasts are made, as they are asked right away whether they shake.
    KitMotion::setReduced(false);
    QPointer<DismissibleToast> error = toast({.text = u"Failed"_s, .type = ToastType::ERROR});
    QPointer<DismissibleToast> success = toast({.text = u"Done"_s});
    EXPECT_TRUE(error->shaking());
    EXPECT_FALSE(success->shaking());
    delete error.data();  // no test waits for an animation
    // With animations on, a swipe fades first and the end of the fade removes it.
    success->dragUpdate(-120);
    success->dragEnd(0);
    EXPECT_TRUE(success->dismissing());
    EXPECT_FALSE(success.isNull());
    // Called by hand in place of the end of the fade, so the test need not wait for it. The toast
    // is gone only after the drain.
    success->finishDismiss();
    testing_support::drainEvents();
    EXPECT_TRUE(success.isNull());
}

// With no layer to show it on, show() returns null, so callers must be ready for that.
TEST_F(TopToastTest, WithoutALayerNothingIsShown) { EXPECT_EQ(TopToast::show(nullptr, {.text = u"Lost"_s}), nullptr); }

}  // namespace

namespace {

// A text that wraps gets the height of all its lines, at the width it is laid out in.
TEST_F(TopToastTest, ALongTextShowsAllItsLines) {
    DismissibleToast* shown =
        toast({.text = u"We have sent you an e-mail with a link to choose your password. Open it on this computer "
                       u"to go on, or ask for another one if it did not arrive."_s});
    testing_support::drainEvents();
    auto* label = shown->findChild<QLabel*>(u"tid_top_toast_text"_s);
    ASSERT_TRUE(label);
    ASSERT_GT(label->heightForWidth(label->width()), label->fontMetrics().height() * 3 / 2);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

}  // namespace
