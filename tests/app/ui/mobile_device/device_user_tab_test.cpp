/*
 * Checks the tab that sets which family members may use a device. The device stores the user ids
 * that are blocked, so a member counts as allowed while the id is missing from that list. A quick
 * choice writes a whole new list, whereas one switch or card sends a union or a removal for a
 * single id. Writes are only recorded, so the tab keeps showing the list that open() was given.
 */
#include "app/ui/mobile_device/device_user_tab.h"

#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/switch_field.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The user id differs from the avatar id, so a write that mixed up the two would fail the
// comparison.
Avatar userTabMember(const QString& name, UserType type) {
    return Avatar().copyWith({.id = name, .name = name, .userId = u"u-"_s + name, .userType = type});
}

class DeviceUserTabTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        family = {userTabMember(u"Ann"_s, UserType::ACCOUNT_MANAGER), userTabMember(u"Bob"_s, UserType::ACCOUNT_MANAGER),
                  userTabMember(u"Tim"_s, UserType::CHILD), userTabMember(u"Zoe"_s, UserType::TRUSTED_CHILD)};
    }
    DeviceUserTab* open(platform::ValueList blocked = {}) {
        avatars.add(family);
        devices.add(std::vector<Device>{Device().copyWith(
            {.id = u"dev"_s, .name = u"Phone"_s, .platform = u"android"_s, .usersBlackList = std::move(blocked)})});
        DeviceUserTab::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.devices = liveSourceOf(devices);
        d.updateDevice = [this](const QString& id, const platform::ValueMap& fields) {
            EXPECT_EQ(id, u"dev"_s);
            writes.push_back(fields.value(u"usersBlackList"_s));
        };
        d.showToast = [this](const QString&, ToastType) { ++toasts; };
        tab = show(new DeviceUserTab(std::move(d), u"dev"_s));
        testing_support::drainEvents();
        return tab;
    }
    static platform::Value ids(std::initializer_list<const char16_t*> names) {
        platform::ValueList list;
        for (const char16_t* name : names) list.push_back(QString(u"u-"_s + QString::fromUtf16(name)));
        return list;
    }

    std::vector<Avatar> family;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    DeviceUserTab* tab = nullptr;
    std::vector<platform::Value> writes;
    int toasts = 0;
};

struct QuickCase {
    // The group names who stays allowed, and the list beside it names the others, who end up
    // blocked.
    RegisteredAvatarsGroup group;
    std::vector<const char16_t*> blocked;
};

class DeviceUserTabQuickTest : public DeviceUserTabTest, public testing::WithParamInterface<QuickCase> {};

TEST_P(DeviceUserTabQuickTest, AQuickChoiceReplacesTheListAndDropsUsersWhoLeft) {
    // This id belongs to nobody in the family. A quick choice must drop it, even for ALL, where
    // the new list is empty.
    open({platform::Value(u"u-gone"_s)});
    tab->quickSelect(GetParam().group);
    ASSERT_EQ(writes.size(), 1u);
    platform::ValueList expected;
    // The lists are compared element by element, so the names have to stand in the order of the
    // family.
    for (const char16_t* name : GetParam().blocked) expected.push_back(QString(u"u-"_s + QString::fromUtf16(name)));
    EXPECT_EQ(writes[0], platform::Value(expected));
    EXPECT_EQ(toasts, 1);
}

INSTANTIATE_TEST_SUITE_P(Groups, DeviceUserTabQuickTest,
                         testing::Values(QuickCase{RegisteredAvatarsGroup::ALL, {}},
                                         QuickCase{RegisteredAvatarsGroup::CHILDREN, {u"Ann", u"Bob"}},
                                         QuickCase{RegisteredAvatarsGroup::PARENTS, {u"Tim", u"Zoe"}},
                                         QuickCase{RegisteredAvatarsGroup::NONE, {u"Ann", u"Bob", u"Tim", u"Zoe"}}));

TEST_F(DeviceUserTabTest, OneMemberIsAddedOrRemovedAloneSoOtherChangesStay) {
    open({platform::Value(u"u-gone"_s), platform::Value(u"u-Tim"_s)});
    // Only Tim is blocked. No group leaves out exactly one child, so no quick choice is shown as
    // selected.
    EXPECT_FALSE(tab->quickChoice().has_value());
    EXPECT_FALSE(find<SwitchField>(u"tid_mode_dialog_avatar_switch_Tim"_s)->value());
    EXPECT_TRUE(find<SwitchField>(u"tid_mode_dialog_avatar_switch_Zoe"_s)->value());
    find<SwitchField>(u"tid_mode_dialog_avatar_switch_Zoe"_s)->toggleByUser();
    ASSERT_EQ(writes.size(), 1u);
    // The write carries Zoe's id alone. Sending the full list would overwrite a change made
    // elsewhere in the meantime; the union also leaves "u-gone" where it is.
    EXPECT_EQ(writes[0], platform::Value::arrayUnion({platform::Value(u"u-Zoe"_s)}));
    // A tap on the card does what the switch does.
    click(get(u"tid_mode_dialog_avatar_card_Tim"_s));
    ASSERT_EQ(writes.size(), 2u);
    // Tim started out blocked, so the tap allows him and takes his id off the list.
    EXPECT_EQ(writes[1], platform::Value::arrayRemove({platform::Value(u"u-Tim"_s)}));
}

}  // namespace
