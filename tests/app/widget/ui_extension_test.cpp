/*
 * Checks helpers that each add one behaviour to an existing widget, such as a cross, a tooltip, a
 * blocked tap or an opacity. They change the widget in place, so the tests look for what was
 * added: a child painter, a tooltip text, a caught click or a graphics effect.
 */
#include "app/widget/ui_extension.h"
#include "app/widget/diagonal_cross_painter.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(UIExtension, CrossRisesThroughTheMiddleAndFollowsTheSize) {
    QLabel day(u"12"_s);
    day.resize(100, 40);
    EXPECT_EQ(UIExtension::wrapCrossed(&day, Qt::red), &day);
    auto* cross = day.findChild<DiagonalCrossPainter*>();
    ASSERT_TRUE(cross);
    // The line rises at 45 degrees through the centre: at 100 x 40 the middle is x = 50 and half
    // the height is 20, so it runs from x = 70 at the top to x = 30 at the bottom.
    EXPECT_EQ(cross->stroke(), QLineF(QPointF(70, 0), QPointF(30, 40)));
    EXPECT_TRUE(cross->testAttribute(Qt::WA_TransparentForMouseEvents));
    day.show();
    // Resized after show(), because a hidden widget gets its resize event only when it is shown.
    day.resize(60, 60);
    EXPECT_EQ(cross->stroke(), QLineF(QPointF(60, 0), QPointF(0, 60)));

    QLabel plain;
    UIExtension::wrapCrossed(&plain, Qt::red, false);
    UIExtension::makeItGrey(&plain, false);
    EXPECT_FALSE(plain.findChild<DiagonalCrossPainter*>());
    EXPECT_FALSE(plain.graphicsEffect());
}

TEST(UIExtension, TooltipIsMarkdownOnlyWithItsPunctuation) {
    QLabel icon;
    UIExtension::wrapSimpleTooltip(&icon, u"Time left today"_s);
    EXPECT_EQ(icon.toolTip(), u"Time left today"_s);
    EXPECT_EQ(icon.accessibleName(), u"Time left today"_s);
    UIExtension::wrapSimpleTooltip(&icon, u"**Bold** <script>x</script>"_s);
    EXPECT_TRUE(icon.toolTip().contains(u"font-weight"_s) || icon.toolTip().contains(u"<b>"_s));
    EXPECT_FALSE(icon.toolTip().contains(u"<script>"_s)) << "HTML in the message stays text";
}

TEST(UIExtension, BlockedTapSwallowsTheChildrensClicks) {
    QWidget card;
    auto* layout = new QVBoxLayout(&card);
    int inner = 0;
    int taps = 0;
    auto* button = new QPushButton(u"Inner"_s);
    QObject::connect(button, &QPushButton::clicked, [&] { ++inner; });
    layout->addWidget(button);
    UIExtension::wrapBlockedTap(&card, [&] { ++taps; });
    card.show();
    // The click goes to the button itself, so the wrapper has to catch it before the child does.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(taps, 1);

    UIExtension::wrapOpacity(&card, 0.4);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card.graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
}

}  // namespace
