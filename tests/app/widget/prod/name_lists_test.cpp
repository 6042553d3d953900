/*
 * Checks the lists that show members, devices and modes as chips: what an empty one shows, when a
 * chip can be tapped, and how names are chosen and cut. Taps are observed through
 * Openers::current(), which is shared by the whole process. Tests that fill it do so before they
 * build their lists, and reset it at the end.
 */
#include "app/routing/openers.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/prod/name_chip.h"
#include "app/widget/wrappers/ink_well.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Avatar chipMember(const QString& id, const QString& name) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    return Avatar(fields);
}

Device chipDevice(const QString& id, const QString& name, const QString& platform) {
    Device device;
    device.id = id;
    device.name = name;
    device.platform = platform;
    return device;
}

// The chips of a list in their order.
QList<NameChip*> chipsOf(const QWidget& list) { return list.findChildren<NameChip*>(); }

// Each single form without its item shows a dash, bold for members and modes.
TEST(NameLists, NoItemShowsADash) {
    // The single forms return a widget without a parent, so the test owns it.
    std::unique_ptr<QWidget> avatars(AvatarsTextWidget::single(std::nullopt));
    std::unique_ptr<QWidget> devices(DevicesTextWidget::single(std::nullopt));
    std::unique_ptr<QWidget> modes(ModesTextWidget::single(std::nullopt));
    // Only the device list has a dash that is not bold. The object name in the messages tells
    // which of the three lists failed.
    for (const auto& [list, bold] : {std::pair{avatars.get(), true}, {devices.get(), false}, {modes.get(), true}}) {
        auto* dash = list->findChild<QLabel*>(u"tid_name_list_empty"_s);
        ASSERT_TRUE(dash) << list->objectName().toStdString();
        EXPECT_EQ(dash->text(), u"—"_s);
        EXPECT_EQ(dash->font().bold(), bold) << list->objectName().toStdString();
        EXPECT_TRUE(chipsOf(*list).isEmpty());
    }
}

struct ChipOpenerCase {
    const char* name;
    bool filled;
};

class NameChipOpeners : public ::testing::TestWithParam<ChipOpenerCase> {};

// A chip is a focusable button named by its text only while its opener is filled; a
// click, Enter or Space opens the item.
TEST_P(NameChipOpeners, TappableOnlyWithAnOpener) {
    QStringList opened;
    if (GetParam().filled) {
        Openers::current().avatarSettings = [&](QWidget*, const QString& id, int tab) {
            opened << u"avatar %1 tab %2"_s.arg(id).arg(tab);
        };
        Openers::current().deviceDetail = [&](QWidget*, const QString& id) { opened << u"device "_s + id; };
        Openers::current().modeEditor = [&](QWidget*, const QString& id) { opened << u"mode "_s + id; };
    }
    // The 2 is the tab a member chip opens, and it comes back below as "avatar a1 tab 2".
    AvatarsTextWidget avatars({chipMember(u"SYSTEM_USER"_s, u"System"_s), chipMember(u"a1"_s, u"Ann"_s)}, 2);
    DevicesTextWidget devices({chipDevice(u"d1"_s, u"Study Mac"_s, u"darwin"_s)});
    ModesTextWidget modes({Profile(ProfileFields{.id = u"m1"_s, .name = u"Games"_s})});

    NameChip* system = avatars.findChild<NameChip*>(u"tid_avatar_chip_SYSTEM_USER"_s);
    ASSERT_TRUE(system);
    // The system's own author: its name alone, never a button.
    EXPECT_FALSE(system->isTappable());
    EXPECT_EQ(system->focusPolicy(), Qt::NoFocus);
    // Without direct children there is no ink well on the chip either, so nothing in it could
    // react to a tap.
    EXPECT_EQ(system->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);

    const QList<NameChip*> chips{avatars.findChild<NameChip*>(u"tid_avatar_chip_a1"_s),
                                 devices.findChild<NameChip*>(u"tid_device_chip_d1"_s),
                                 modes.findChild<NameChip*>(u"tid_mode_chip_m1"_s)};
    for (NameChip* chip : chips) {
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->isTappable(), GetParam().filled) << chip->objectName().toStdString();
        // The ink well must be there exactly when the chip can be tapped; without an opener it
        // must be missing, not merely inactive.
        EXPECT_EQ(InkWell::of(chip) != nullptr, GetParam().filled);
        EXPECT_EQ(chip->accessibleName(), chip->text());
    }
    for (QWidget* list :
         {static_cast<QWidget*>(&avatars), static_cast<QWidget*>(&devices), static_cast<QWidget*>(&modes)}) {
        list->resize(400, 40);
        list->show();
    }
    // Clicked in both cases and must leave no trace: the expected list below has three entries,
    // none of them for the system's author.
    QTest::mouseClick(system, Qt::LeftButton);
    QTest::mouseClick(chips[0], Qt::LeftButton);
    // Each kind of chip is opened in another way: the member by a click, the device by Return and
    // the mode by Space. Key presses need the focus first.
    chips[1]->setFocus();
    QTest::keyClick(chips[1], Qt::Key_Return);
    chips[2]->setFocus();
    QTest::keyClick(chips[2], Qt::Key_Space);
    if (GetParam().filled)
        EXPECT_EQ(opened, (QStringList{u"avatar a1 tab 2"_s, u"device d1"_s, u"mode m1"_s}));
    else
        EXPECT_TRUE(opened.isEmpty());
    // The openers capture `opened`, a local of this test, by reference. Left in place they would
    // point to a dead list, and the case without openers would find them filled.
    Openers::current() = Openers();
}

INSTANTIATE_TEST_SUITE_P(NameLists, NameChipOpeners,
                         ::testing::Values(ChipOpenerCase{"WithOpeners", true},
                                           ChipOpenerCase{"WithoutOpeners", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameLists, TheSingleMemberOpensOnTheFirstTab) {
    // Starts at -1 so that an opener that never ran cannot pass for the first tab, which is 0.
    int openedTab = -1;
    Openers::current().avatarSettings = [&](QWidget*, const QString&, int tab) { openedTab = tab; };
    std::unique_ptr<AvatarsTextWidget> single(AvatarsTextWidget::single(chipMember(u"a1"_s, u"Ann"_s)));
    EXPECT_EQ(single->index(), 0);
    single->show();
    QTest::mouseClick(single->findChild<NameChip*>(u"tid_avatar_chip_a1"_s), Qt::LeftButton);
    EXPECT_EQ(openedTab, 0);
    Openers::current() = Openers();
}

TEST(NameLists, AModeWithoutANameShowsItsLocalisedName) {
    // The name is two spaces, not an empty string: a blank name has to count as no name.
    ModesTextWidget modes(
        {Profile(ProfileFields{.id = u"m1"_s, .name = u"  "_s, .localizedName = u"modes::school"_s})});
    NameChip* chip = modes.findChild<NameChip*>(u"tid_mode_chip_m1"_s);
    ASSERT_TRUE(chip);
    // The expected text comes from a profile that has only the localised name, so the test does
    // not depend on the wording of the translation.
    EXPECT_EQ(chip->text(), Profile(ProfileFields{.localizedName = u"modes::school"_s}).displayName());
    // Needed beside the comparison above, which would also hold if both texts were blank.
    EXPECT_FALSE(chip->text().trimmed().isEmpty());
}

// A name longer than its line is cut with an ellipsis; the chips wrap onto more lines.
TEST(NameLists, ALongNameShrinksToItsLineAndChipsWrap) {
    DevicesTextWidget devices({chipDevice(u"d1"_s, u"A device with a remarkably long name indeed"_s, u"win32"_s),
                               chipDevice(u"d2"_s, u"Phone"_s, u"ios"_s)});
    // The height is the one the list asks for at a width of 120, so the wrapped lines have room.
    devices.resize(120, devices.heightForWidth(120));
    devices.show();
    // Places the chips at once; the positions are read below without going through the event loop.
    devices.layout()->activate();
    auto* first = devices.findChild<NameChip*>(u"tid_device_chip_d1"_s);
    auto* second = devices.findChild<NameChip*>(u"tid_device_chip_d2"_s);
    EXPECT_LE(first->width(), 120);
    // shownText() is what fits on the line, here the start of the long name with an ellipsis at
    // its end.
    EXPECT_TRUE(first->shownText().endsWith(u'…'));
    // The second chip starts lower than the first, so it has wrapped onto a new line although its
    // own name is short.
    EXPECT_GT(second->y(), first->y());
}

}  // namespace
