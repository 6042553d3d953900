/*
 * Exercises wrapInkWell, which makes an existing widget tappable in place and returns that same
 * widget. A parameterised test sends one gesture per case to a fresh card and compares the number
 * of callbacks, then checks that no press is left hanging. The remaining tests look at what
 * wrapping changes on the widget, such as focus policy, names and the ink laid over it, and at the
 * picture painted during a press.
 */
#include "app/widget/wrappers/ink_well.h"
#include "app/widget/ui_extension.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One gesture and the number of taps it must cause. The name becomes part of the generated test's
// name, so it has to be unique and made of letters and digits.
struct InkWellInputCase {
    const char* name;
    std::function<void(QWidget*)> input;
    int taps;
};

class InkWellInput : public ::testing::TestWithParam<InkWellInputCase> {};

TEST_P(InkWellInput, TapsOnlyOnAClickOrAnActivatingKey) {
    QLabel card(u"Reading time"_s);
    card.resize(120, 40);
    int taps = 0;
    UIExtension::wrapInkWell(&card, [&] { ++taps; });
    card.show();
    GetParam().input(&card);
    EXPECT_EQ(taps, GetParam().taps);
    EXPECT_FALSE(InkWell::of(&card)->isPressed()) << "the splash ends with the gesture";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InkWellInput,
    ::testing::Values(InkWellInputCase{"Click", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, 1},
                      InkWellInputCase{"Space", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, 1},
                      InkWellInputCase{"Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 1},
                      InkWellInputCase{"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter); }, 1},
                      InkWellInputCase{"OtherKey", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }, 0},
                      InkWellInputCase{"RightClick", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }, 0},
                      InkWellInputCase{"ReleasedOutside",
                                       [](QWidget* w) {
                                           // The press lands inside the 120 by 40 card and the
                                           // release at x = 500, far past its right edge, so the
                                           // gesture ends without a tap.
                                           QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
                                           QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(500, 10));
                                       },
                                       0},
                      InkWellInputCase{"DisabledKey",
                                       [](QWidget* w) {
                                           // QWidget drops keys sent to a disabled widget, but an
                                           // event filter would see them first, so the zero here
                                           // holds whichever way the ink listens.
                                           w->setEnabled(false);
                                           QTest::keyClick(w, Qt::Key_Space);
                                       },
                                       0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InkWell, IsAFocusableNamedAreaThatFollowsItsWidget) {
    QLabel card(u"Reading time"_s);
    card.setToolTip(u"Open reading time"_s);
    card.resize(120, 40);
    EXPECT_EQ(UIExtension::wrapInkWell(&card, [] {}, {.borderRadius = 8, .id = u"tid_card"_s}), &card);
    EXPECT_EQ(card.focusPolicy(), Qt::StrongFocus);
    // No accessible name was passed, so the tooltip set before wrapping supplies it. Setting the
    // tooltip after the wrap would be a different case.
    EXPECT_EQ(card.accessibleName(), u"Open reading time"_s);
    EXPECT_EQ(card.objectName(), u"tid_card"_s);
    InkWell* ink = InkWell::of(&card);
    ASSERT_TRUE(ink);
    // The ink covers the whole card, so it must let mouse events through to the card and its
    // children.
    EXPECT_TRUE(ink->testAttribute(Qt::WA_TransparentForMouseEvents));
    card.show();
    card.resize(200, 50);
    // The card grew from 120 by 40 to 200 by 50 after it was wrapped, so the ink has to follow
    // later resizes.
    EXPECT_EQ(ink->geometry(), card.rect());

    QLabel named;
    UIExtension::wrapInkWell(&named, [] {}, {.accessibleName = u"Tokens"_s});
    EXPECT_EQ(named.accessibleName(), u"Tokens"_s);
}

TEST(InkWell, PressPaintsTheSplashAndWrapOffLeavesTheWidget) {
    QWidget card;
    card.resize(60, 30);
    UIExtension::wrapInkWell(&card, [] {});
    card.show();
    const QImage idle = card.grab().toImage();
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(InkWell::of(&card)->isPressed());
    EXPECT_NE(card.grab().toImage(), idle);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(5, 5));

    QWidget plain;
    // Wrap off wins over the other options: the id is not applied either.
    EXPECT_EQ(UIExtension::wrapInkWell(&plain, [] {}, {.id = u"tid_plain"_s, .wrap = false}), &plain);
    EXPECT_FALSE(InkWell::of(&plain));
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(plain.objectName().isEmpty());
}

}  // namespace
