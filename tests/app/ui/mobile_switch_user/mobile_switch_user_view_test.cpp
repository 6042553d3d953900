/*
 * Checks the panel that hands the computer to another family member: whom it lists, when it asks
 * for a PIN, and what it passes on to the mode choice. The fixture supplies streams for the
 * device, members, current member, mode and users, and records PIN requests, mode choices and
 * log-outs. A tap goes through the PIN proof first if that member's user has a PIN, and otherwise
 * straight to the mode choice. The members and the users must both have arrived before the panel
 * counts as ready.
 */
#include "app/ui/mobile_switch_user/mobile_switch_user_view.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The user id is derived from the avatar id, so "b" belongs to user "u_b". PINs and the blacklist
// go by the user id, taps and results by the avatar id.
Avatar switchUserMember(const QString& id, UserType type = UserType::CHILD) {
    AvatarFields fields;
    fields.id = id;
    fields.name = u"Member "_s + id;
    fields.userId = u"u_"_s + id;
    fields.userType = type;
    return Avatar(fields);
}

// One request for the mode choice: the member who was picked, the member who was using the
// computer, and the device.
struct SwitchModeOpened {
    QString avatarId;
    QString viewerAvatarId;
    std::optional<QString> deviceId;
};

// The panel over its own streams; the PIN pad and the mode choice are recorded.
class SwitchUserTest : public testing_support::AppTest {
protected:
    // The initialisers must keep the order in which the struct declares its fields, as C++
    // requires for designated ones. Sorting returns the list unchanged, so the listed order is the
    // order in which a test adds the members.
    MobileSwitchUserView::Dependencies dependencies() {
        return {
            .selectedDevice = liveSourceOf(device),
            .avatars = liveSourceOf(avatars),
            .selectedAvatar = liveSourceOf(current),
            .selectedMode = liveSourceOf(mode),
            .sortAvatars = [](const std::vector<Avatar>& list, const std::optional<QString>&) { return list; },
            .users = liveSourceOf(users),
            .usersError = liveSourceOf(usersError),
            .pinOfUser =
                [this](const QString& userId) {
                    // An empty set means the user has no PIN.
                    return pins.contains(userId) ? PinSet({pins.value(userId)}) : PinSet();
                },
            .provePin = [this](QWidget*, PinSet, Avatar, Avatar tapped) -> QCoro::Task<bool> {
                // The request is noted before the answer, so a refused proof can be seen as well.
                // The answer is read on each call, and a test may change it between two taps.
                pinAskedFor.append(tapped.id);
                co_return pinProved;
            },
            .switchMode =
                [this](QWidget*, QString avatarId, QString viewer, std::optional<QString> deviceId) {
                    opened.push_back({avatarId, viewer, deviceId});
                },
            .deviceId = [] { return std::optional<QString>(u"d1"_s); },
            .logMeOut = [this]() -> QCoro::Task<void> {
                ++logOuts;
                co_return;
            },
        };
    }

    // Publishes a whole family with its first member as the current one, so the list must not be
    // empty. That first member is read before the vector is moved into the stream. The list of
    // users is sent empty: the panel needs it to have arrived, while PINs come from the fixture's
    // own table.
    void family(std::vector<Avatar> members, QStringList blacklisted = {}, bool withUsers = true) {
        if (withUsers) users.add(std::vector<User>{});
        Device here;
        here.id = u"d1"_s;
        for (const QString& userId : blacklisted) here.usersBlackList.push_back(platform::Value(userId));
        device.add(here);
        current.add(members.front());
        avatars.add(std::move(members));
    }

    // Reduces the listed members to their ids, in the panel's order.
    static QStringList listed(const MobileSwitchUserView& view) {
        QStringList ids;
        for (const Avatar& avatar : view.listedAvatars()) ids.append(avatar.id);
        return ids;
    }

    ValueStreamController<Device> device;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> current;
    ValueStreamController<Profile> mode;
    ValueStreamController<std::vector<User>> users;
    ValueStreamController<QString> usersError;
    QHash<QString, QString> pins;
    bool pinProved = false;
    QStringList pinAskedFor;
    std::vector<SwitchModeOpened> opened;
    int logOuts = 0;
};

// The panel exists before any data, so it has to move from spinner to list by itself. Of the
// three, "a" is the current member and "c" is blacklisted through "u_c", which leaves "b".
TEST_F(SwitchUserTest, WaitsForTheMembersThenListsTheOthersButTheBlacklisted) {
    MobileSwitchUserView view(dependencies());
    EXPECT_FALSE(view.isReady());
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_switch_user_spinner"_s));
    family({switchUserMember(u"a"_s, UserType::ACCOUNT_MANAGER), switchUserMember(u"b"_s), switchUserMember(u"c"_s)},
           {u"u_c"_s});
    EXPECT_TRUE(view.isReady());
    EXPECT_EQ(listed(view), QStringList{u"b"_s});
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_user_b"_s));
    EXPECT_TRUE(view.findChild<QWidget*>(u"choose_bonus_close"_s));
}

TEST_F(SwitchUserTest, AFamilyOfOneStillSwitchesModeAndLogsOut) {
    family({switchUserMember(u"a"_s)});
    MobileSwitchUserView view(dependencies());
    EXPECT_TRUE(listed(view).isEmpty());
    view.findChild<ProgressButton*>(u"drawer_mobile::menu_switch_mode"_s)->click();
    ASSERT_EQ(opened.size(), 1u);
    // With nobody else to pick, the current member is both the one chosen and the one viewing.
    EXPECT_EQ(opened[0].avatarId, u"a"_s);
    EXPECT_EQ(opened[0].viewerAvatarId, u"a"_s);
    EXPECT_EQ(opened[0].deviceId, u"d1"_s);
    view.findChild<ProgressButton*>(u"drawer_mobile::menu_log_me_out"_s)->click();
    EXPECT_EQ(logOuts, 1);
}

TEST_F(SwitchUserTest, AMemberWithAPinIsHandedTheComputerOnlyWhenItIsProved) {
    family({switchUserMember(u"a"_s), switchUserMember(u"b"_s), switchUserMember(u"c"_s)});
    pins.insert(u"u_b"_s, u"1357"_s);
    MobileSwitchUserView view(dependencies());
    // Nobody has to prove anything here, so the mode choice is already recorded when the tap
    // returns and no events need to run.
    view.onTapAvatar(switchUserMember(u"c"_s));
    ASSERT_EQ(opened.size(), 1u) << "no PIN: the mode choice at once";
    EXPECT_EQ(opened[0].avatarId, u"c"_s);
    EXPECT_EQ(opened[0].viewerAvatarId, u"a"_s);

    view.onTapAvatar(switchUserMember(u"b"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return pinAskedFor.size() == 1; }));
    // Gives the refused proof time to finish; without it the next check could pass before a wrong
    // mode choice had been made.
    testing_support::drainEvents();
    EXPECT_EQ(opened.size(), 1u) << "closed without proof: nothing changes";
    // A refusal is not remembered: the second tap asks again, and this time the count of openings
    // goes from 1 to 2.
    pinProved = true;
    view.onTapAvatar(switchUserMember(u"b"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1].avatarId, u"b"_s);
}

// Who has a PIN is read from the users: before they arrive the panel waits (with the
// back end's reason when they cannot be read) and hands the computer to nobody.
TEST_F(SwitchUserTest, NobodyIsHandedTheComputerBeforeTheUsersArrive) {
    family({switchUserMember(u"a"_s), switchUserMember(u"b"_s)}, {}, false);
    // The PIN is in the table from the start, yet it must not be used until the users have
    // arrived.
    pins.insert(u"u_b"_s, u"1357"_s);
    MobileSwitchUserView view(dependencies());
    EXPECT_FALSE(view.isReady());
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_switch_user_spinner"_s));
    view.onTapAvatar(switchUserMember(u"b"_s));
    testing_support::drainEvents();
    EXPECT_TRUE(opened.empty());
    // The early tap is dropped altogether: it neither opens the mode choice nor asks for a PIN.
    EXPECT_TRUE(pinAskedFor.isEmpty());

    usersError.add(u"Missing or insufficient permissions."_s);
    const auto* error = view.findChild<QLabel*>(u"tid_switch_user_users_error"_s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), u"Missing or insufficient permissions."_s);

    users.add(std::vector<User>{});
    // Clearing the error together with the arrival of the users removes the label and ends the
    // wait.
    usersError.add(std::nullopt);
    EXPECT_TRUE(view.isReady());
    EXPECT_FALSE(view.findChild<QWidget*>(u"tid_switch_user_users_error"_s));
    view.onTapAvatar(switchUserMember(u"b"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return pinAskedFor.size() == 1; }));
    testing_support::drainEvents();
    EXPECT_TRUE(opened.empty()) << "not proved: nothing changes";
}

TEST_F(SwitchUserTest, TheSwitchModeButtonFollowsTheModeInUse) {
    family({switchUserMember(u"a"_s)});
    MobileSwitchUserView view(dependencies());
    EXPECT_EQ(view.switchModeColour(), MobileSwitchUserView::kNoModeColour);
    // The first byte is the alpha, here fully opaque, so the button is expected to take the mode's
    // colour exactly as stored.
    mode.add(Profile(ProfileFields{.id = u"m1"_s, .bgColor = QColor::fromRgba(0xFFE91C63)}));
    EXPECT_EQ(view.switchModeColour(), QColor::fromRgba(0xFFE91C63));
}

}  // namespace
