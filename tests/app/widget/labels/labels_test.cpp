/*
 * Checks how the small label widgets turn their options into colours, corner radius, cut text and
 * taps, and that the header dismissal keys are known to the preference store. The widgets are
 * built directly, without a window or back end, and their resulting properties are read back.
 */
#include "app/enum/custom_header_dismissed_type.h"
#include "app/services/app_shared_preferences.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/labels/ts_card.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StatusBadge, ACircleHasNoCornersAndTheTintIsTheTextColourAtATenth) {
    // The radius of 20 is passed on purpose: the circle shape must override it and report 0.
    StatusBadge circle(
        {.text = u"3"_s, .color = KitColors::kGreen, .cornerRadius = 20, .shape = StatusBadge::Shape::circle});
    EXPECT_EQ(circle.cornerRadius(), 0);
    EXPECT_EQ(circle.backgroundColor(), KitColors::withAlpha(KitColors::kGreen, 0.1));
    // No radius is given, so the default of 8 applies, and an explicit background replaces the
    // tint.
    StatusBadge box({.text = u"Paused"_s, .color = KitColors::kRed, .backgroundColor = Qt::yellow});
    EXPECT_EQ(box.cornerRadius(), 8);
    EXPECT_EQ(box.backgroundColor(), QColor(Qt::yellow));
}

TEST(StatusBadge, ALongTextIsCutAfterOneLineAndShownWholeInTheTooltip) {
    const QString text = u"A status far too long to fit into the narrow badge it was given"_s;
    StatusBadge badge({.text = text, .color = KitColors::kPrimary, .width = 90, .testId = u"tid_badge"_s});
    // The lines depend on the real size, so the badge first gets the height it asks for at 90
    // pixels.
    badge.resize(90, badge.heightForWidth(90));
    const QStringList lines = badge.shownLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(u'…'));
    EXPECT_EQ(badge.toolTip(), UIExtension::tooltipText(text));
    EXPECT_EQ(badge.objectName(), u"tid_badge"_s);

    StatusBadge twoLines({.text = text, .color = KitColors::kPrimary, .width = 90, .maxLines = 2});
    twoLines.resize(90, twoLines.heightForWidth(90));
    EXPECT_EQ(twoLines.shownLines().size(), 2);
    // The second line must also be reserved in the height, or a layout would clip it.
    EXPECT_GT(twoLines.heightForWidth(90), badge.heightForWidth(90));
}

TEST(WarningLabel, IsTintedWithItsTextColourUnlessGivenABackground) {
    WarningLabel tinted({.testId = u"tid_warning"_s, .text = u"Careful"_s, .color = KitColors::kOrange});
    EXPECT_EQ(tinted.backgroundColor(), KitColors::withAlpha(KitColors::kOrange, 0.1));
    EXPECT_EQ(tinted.objectName(), u"tid_warning"_s);
    WarningLabel filled({.text = u"Careful"_s, .color = KitColors::kOrange, .backgroundColor = Qt::white});
    EXPECT_EQ(filled.backgroundColor(), QColor(Qt::white));
}

TEST(TsCard, ATapAnywhereOrTheKeyboardRunsTheAction) {
    int taps = 0;
    TsCard card({.text = u"09:30"_s, .onTap = [&] { ++taps; }});
    card.resize(80, 30);
    card.show();
    // In a card of 80 by 30 this point lies near the bottom right corner, so the whole area has to
    // react.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(70, 25));
    EXPECT_EQ(taps, 1);
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(card.text(), u"09:30"_s);
}

TEST(CustomHeaderDismissedType, TheTenKeysAreAcceptedByThePreferenceStore) {
    // A set drops duplicates, so a size of 10 also proves that no two headers share a key.
    QSet<QString> keys;
    for (CustomHeaderDismissedType header : enumValues<CustomHeaderDismissedType>())
        keys.insert(CustomHeaderDismissedTypeExt::key(header));
    EXPECT_EQ(keys.size(), 10);
    EXPECT_TRUE(keys.contains(u"app_categories_header_dismiss_key"_s));
    EXPECT_TRUE(AppSharedPreferences::allowList().contains(keys));
}

}  // namespace
