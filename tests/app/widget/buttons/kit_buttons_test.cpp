/*
 * Presses the small buttons of the kit by mouse, key or direct call and checks the action that
 * runs, the accessible name and the object name that automation looks up. Each control is built
 * from one options value whose callbacks capture local counters or lists, so those locals are
 * declared before the control. The tests run no event loop by hand: the effects of a press are
 * expected as soon as the call returns.
 */
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/buttons/ts_button_icon.h"
#include "app/widget/theme/kit_colors.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(KsIconButton, TapTriggerWithoutActionOnlyShowsItsTooltip) {
    KsIconButton tipOnly({.glyph = 0xe88e, .tooltip = u"What is this?"_s, .showTooltipOnTap = true});
    EXPECT_TRUE(tipOnly.isEnabled());
    EXPECT_EQ(tipOnly.accessibleName(), u"What is this?"_s);
    // The spy has to be connected before the click, since it counts only signals sent after it was
    // made.
    QSignalSpy shown(&tipOnly, &KsIconButton::tooltipShown);
    tipOnly.show();
    QTest::mouseClick(&tipOnly, Qt::LeftButton);
    EXPECT_EQ(shown.count(), 1);

    int pressed = 0;
    KsIconButton both(
        {.glyph = 0xe88e, .onPressed = [&] { ++pressed; }, .tooltip = u"Info"_s, .showTooltipOnTap = true});
    QSignalSpy bothShown(&both, &KsIconButton::tooltipShown);
    both.click();
    EXPECT_EQ(bothShown.count(), 1);
    EXPECT_EQ(pressed, 1) << "a tap both shows the tip and runs the action";

    // A tooltip alone does not enable the button; it needs an action or the tap trigger.
    KsIconButton inert({.glyph = 0xe88e, .tooltip = u"Info"_s});
    EXPECT_FALSE(inert.isEnabled());
}

TEST(IconButtonDropdown, OneEntryPerItemWithDividersBetween) {
    std::vector<QString> chosen;
    IconButtonDropdown power(
        {.tooltip = u"Power"_s,
         .glyph = 0xe8ac,
         .items = {{u"tid_power_shutdown"_s, u"Shut down"_s, 0xe8ac, [&] { chosen.push_back(u"off"_s); }},
                   {u"tid_power_restart"_s, u"Restart"_s, 0xe5d5, [&] { chosen.push_back(u"re"_s); }},
                   {u"tid_power_lock"_s, u"Lock"_s, 0xe897, [&] { chosen.push_back(u"lock"_s); }}}});
    power.show();
    power.click();
    // Stops before the menu is dereferenced if the click made none.
    ASSERT_TRUE(power.menu());
    const QList<QAction*> actions = power.menu()->actions();
    // Three items and the two dividers between them make five actions, so the items sit at 0, 2
    // and 4 and the dividers at 1 and 3.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[0]->objectName(), u"tid_power_shutdown"_s);
    EXPECT_EQ(actions[2]->objectName(), u"tid_power_restart"_s);
    actions[2]->trigger();
    EXPECT_EQ(chosen, std::vector<QString>{u"re"_s});
    EXPECT_EQ(power.accessibleName(), u"Power"_s);
}

TEST(KitButtons, SmallButtonsKeepTheirShapeAndNames) {
    // One counter serves all the controls below, so each expected number includes the taps of the
    // earlier ones: 1, 2, 3, then 4.
    int taps = 0;
    TsButtonIcon edit({.glyph = 0xe3c9, .onTap = [&] { ++taps; }, .tooltip = u"Edit"_s});
    EXPECT_EQ(edit.size(), QSize(24, 24));
    edit.click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(edit.accessibleName(), u"Edit"_s);

    NumberedOutlinedButtonNew chip(
        {.onTap = [&] { ++taps; }, .accent = KitColors::kPrimary, .selected = true, .count = 3, .label = u"Open"_s});
    // The spoken name joins the label and the count, so a reader hears both.
    EXPECT_EQ(chip.accessibleName(), u"Open 3"_s);
    chip.show();
    QTest::keyClick(&chip, Qt::Key_Space);
    EXPECT_EQ(taps, 2);

    auto* title = new QLabel(u"Schedule"_s);
    StyledSectionButton section(
        {.testId = u"tid_section_schedule"_s, .glyph = 0xe916, .content = {title}, .onTap = [&] { ++taps; }});
    EXPECT_EQ(section.card()->objectName(), u"tid_section_schedule"_s);
    // No name is passed for the card; it comes from the text of the label in its content.
    EXPECT_EQ(section.card()->accessibleName(), u"Schedule"_s);
    section.show();
    QTest::keyClick(section.card(), Qt::Key_Return);
    EXPECT_EQ(taps, 3);

    QPushButton* text = TextButtonT(u"tid_more"_s, u"More"_s, [&] { ++taps; });
    text->click();
    EXPECT_EQ(taps, 4);
    EXPECT_EQ(text->objectName(), u"tid_more"_s);
    // Made without a parent, so nothing else would delete it.
    delete text;
    QLabel* plain = TextT(u"tid_title"_s, u"<b>x</b>"_s);
    // Plain text format shows the tags as typed instead of reading them as markup.
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    delete plain;
}

}  // namespace
