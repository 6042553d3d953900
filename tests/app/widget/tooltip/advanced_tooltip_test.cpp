/*
 * Checks that the tooltip widget shows a help icon or the view it is given, and passes its id and
 * message on to the matching QWidget properties.
 */
#include "app/widget/tooltip/advanced_tooltip.h"
#include "app/widget/ui_extension.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AdvancedTooltip, WithoutAViewShowsTheHelpIconCarryingTheIdAndTheText) {
    AdvancedTooltip tooltip({.id = u"tid_help"_s, .message = u"Counts *twice*"_s});
    auto* icon = qobject_cast<QLabel*>(tooltip.view());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text(), QString(QChar(AdvancedTooltip::kHelpOutlineGlyph)));
    EXPECT_EQ(tooltip.objectName(), u"tid_help"_s);
    EXPECT_EQ(tooltip.toolTip(), UIExtension::tooltipText(u"Counts *twice*"_s));
    EXPECT_EQ(tooltip.toolTipDuration(), 3000);
    // Assistive tools get the message as written, asterisks included, not the converted tooltip
    // text.
    EXPECT_EQ(tooltip.accessibleName(), u"Counts *twice*"_s);
}

TEST(AdvancedTooltip, AGivenViewReplacesTheIcon) {
    // Made without a parent: the tooltip must adopt it, which also makes it the owner.
    auto* view = new QLabel(u"?"_s);
    AdvancedTooltip tooltip({.message = u"Help"_s, .view = view});
    EXPECT_EQ(tooltip.view(), view);
    EXPECT_EQ(view->parentWidget(), &tooltip);
    EXPECT_TRUE(tooltip.objectName().isEmpty());
}

}  // namespace
