/*
 * Drives the tap area with simulated mouse and key input and counts its callbacks in a local
 * variable. The first test covers an area with an action, with and without press feedback; the
 * second covers one without an action, which gets no ink at all.
 */
#include "app/widget/wrappers/ink_well_t.h"
#include "app/widget/wrappers/ink_well.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(InkWellT, IsTheKitsTapAreaMarkedWithItsTestId) {
    int taps = 0;
    InkWellT area({.testId = u"tid_day_mon"_s, .child = new QLabel(u"Mon"_s), .onTap = [&] { ++taps; }});
    area.resize(60, 30);
    area.show();
    EXPECT_EQ(area.objectName(), u"tid_day_mon"_s);
    EXPECT_TRUE(area.enableFeedback()) << "feedback is on when not given";
    ASSERT_TRUE(InkWell::of(&area));
    EXPECT_EQ(area.focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(&area, Qt::LeftButton);
    QTest::keyClick(&area, Qt::Key_Space);
    // One tap comes from the click and one from the space key.
    EXPECT_EQ(taps, 2);

    // Without feedback a press draws no splash, and the tap still counts.
    InkWellT quiet(
        {.testId = u"tid_quiet"_s, .child = new QLabel(u"Tue"_s), .onTap = [&] { ++taps; }, .enableFeedback = false});
    quiet.resize(60, 30);
    quiet.show();
    QTest::mouseClick(&quiet, Qt::LeftButton);  // focused from here on, as during a press
    const QImage idle = quiet.grab().toImage();
    QTest::mousePress(&quiet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(InkWell::of(&quiet)->isPressed());
    EXPECT_EQ(quiet.grab().toImage(), idle);
    QTest::mouseRelease(&quiet, Qt::LeftButton, {}, QPoint(5, 5));
    // The count runs on from the first area: 2, then 1 for the click on the quiet one and 1 for
    // its press and release.
    EXPECT_EQ(taps, 4);
}

TEST(InkWellT, WithoutAnActionATapDoesNothingAndTheIdStays) {
    InkWellT area({.testId = u"global::change_user"_s, .child = new QLabel(u"Change user"_s)});
    area.resize(80, 30);
    area.show();
    EXPECT_EQ(area.objectName(), u"global::change_user"_s);
    EXPECT_FALSE(area.tappable());
    // With no onTap there is no ink to find, and the area stays out of the keyboard focus order.
    EXPECT_FALSE(InkWell::of(&area));
    EXPECT_EQ(area.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&area, Qt::LeftButton);  // nothing to call, nothing breaks
}

}  // namespace
