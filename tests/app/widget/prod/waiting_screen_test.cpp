/*
 * Tests a waiting screen that reveals diagnostics after repeated taps on its spinner and offers a
 * new sign-in from there. The table covers the tap counts on both sides of the limit, and a
 * separate test checks the spinner's colour on each background.
 */
#include "app/widget/prod/waiting_screen.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct WaitingTapsCase {
    const char* name;
    int taps;
    bool shown;
};

void PrintTo(const WaitingTapsCase& c, std::ostream* os) { *os << c.name; }

class WaitingScreenTaps : public testing::TestWithParam<WaitingTapsCase> {};

TEST_P(WaitingScreenTaps, ShowTheDiagnosticsFromTheSixthTap) {
    int signedOut = 0;
    WaitingScreen screen({.waitingClass = u"_AuthView"_s,
                          .awaited = {u"Account"_s, std::nullopt},
                          .background = DesktopBackgroundType::GRADIENT,
                          .signOut = [&] { ++signedOut; }});
    screen.resize(400, 400);
    screen.show();
    // Five taps must leave the panel hidden and the sixth must open it, so the two rows pin the
    // limit exactly.
    for (int i = 0; i < GetParam().taps; ++i) QTest::mouseClick(screen.spinner(), Qt::LeftButton);
    EXPECT_EQ(screen.tapCount(), GetParam().taps);
    EXPECT_EQ(screen.diagnosticsShown(), GetParam().shown);
    auto* diagnostics = screen.findChild<QWidget*>(u"tid_waiting_diagnostics"_s);
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->isVisible(), GetParam().shown);
    // The remaining checks need the open panel, since a hidden button could not be tapped by a
    // user.
    if (!GetParam().shown) return;
    // The waiting class comes first, then one line per awaited entry: a present name reads OK, and
    // an empty entry becomes \"Null: null\".
    EXPECT_EQ(screen.diagnosticLines(), (QStringList{u"Class: _AuthView"_s, u"Account: OK"_s, u"Null: null"_s}));
    auto* relogin = screen.findChild<QWidget*>(u"itd_relogin"_s);
    ASSERT_TRUE(relogin);
    QTest::mouseClick(relogin, Qt::LeftButton);
    EXPECT_EQ(signedOut, 1);
}

INSTANTIATE_TEST_SUITE_P(WaitingScreen, WaitingScreenTaps,
                         testing::Values(WaitingTapsCase{"Five", 5, false}, WaitingTapsCase{"Six", 6, true}));

TEST(WaitingScreen, TheSpinnerIsBlueOnWhiteAndWhiteOnTheGradient) {
    WaitingScreen white({.waitingClass = u"X"_s, .background = DesktopBackgroundType::SOLID_WHITE});
    EXPECT_EQ(white.spinner()->palette().color(QPalette::WindowText), WaitingScreen::kSpinnerBlue);
    WaitingScreen gradient({.waitingClass = u"X"_s, .background = DesktopBackgroundType::GRADIENT});
    EXPECT_EQ(gradient.spinner()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The text form includes the type's name as well as the value's.
    EXPECT_EQ(toString(DesktopBackgroundType::SOLID_WHITE), u"DesktopBackgroundType.SOLID_WHITE"_s);
}

}  // namespace
