/*
 * Runs the notification settings tab for avatar "m" and its user "u-m" on in-memory streams, and
 * checks which rows show, what is written and which toast follows. The fixture feeds the tab
 * through its dependencies and records writes and toasts in vectors instead of reaching a back
 * end. Data goes in through publish and the tab is built by open; either may come first, as the
 * streams stay connected. Changes to the user and to the warning time leave by two separate
 * callbacks, and both answer with the shared flag that decides between success and failure.
 */
#include "app/ui/mobile_settings/settings_notifications_mobile_web.h"

#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

struct NoticesWrite {
    QString record;
    QString id;
    ValueMap fields;
};

// A fixed moment, given both to the tab and to its fields, so "passed" and "ahead" do not depend
// on when the test runs. The pause test builds its two times as offsets from it.
const Timestamp kNoticesNow = Timestamp::fromMillisecondsSinceEpoch(1'800'000'000'000);

// The avatar id "m" and the user id "u-m" differ on purpose: the tests can then tell a write
// addressed to the avatar from one addressed to its user.
Avatar noticesAvatar(UserType type, std::optional<Allowances> allowances = std::nullopt) {
    return Avatar().copyWith({.id = u"m"_s,
                              .allowances = allowances,
                              .groupId = u"g"_s,
                              .name = u"Max"_s,
                              .userId = u"u-m"_s,
                              .userType = type});
}

// The id must equal the userId in noticesAvatar, as that is how the avatar's user is found in the
// list.
User noticesUser(UserType type) {
    User user = User::getInstance(u"u-m"_s, type);
    user.name = u"Max"_s;
    return user;
}

class NoticesTabTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // Builds the tab for avatar "m" and lets pending events run before returning it, so a test can
    // look at rows at once. The lambdas capture the fixture, so what they record is there for the
    // test to read afterwards.
    SettingsNotificationsMobileWeb* open() {
        SettingsNotificationsMobileWeb::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.users = liveSourceOf(users);
        d.hasBox = liveSourceOf(box);
        // The write is recorded before the answer is given, so a refused write is in the list as
        // well. The flag is read on each call, which lets one test store first and fail later.
        d.updateUser = [this](QString id, ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"user"_s, id, fields});
            co_return stores;
        };
        d.updateWarning = [this](QString id, qint64 seconds) -> QCoro::Task<bool> {
            // The number of seconds is wrapped in a map so that both kinds of write fit one record
            // type; the record word tells them apart.
            writes.push_back({u"warning"_s, id, ValueMap{{u"seconds"_s, seconds}}});
            co_return stores;
        };
        d.now = [] { return kNoticesNow; };
        d.fields.now = [] { return kNoticesNow.toDateTime(); };
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back({*toast.text, toast.type}); };
        tab = onPage(new SettingsNotificationsMobileWeb(std::move(d), u"m"_s));
        window().resize(520, 1400);
        testing_support::drainEvents();
        return tab;
    }
    // Each list is replaced by one holding a single element, so a second call acts as an update
    // from the back end. Draining the events lets the tab react before the caller checks it.
    void publish(const Avatar& avatar, const User& user) {
        avatars.add(std::vector<Avatar>{avatar});
        users.add(std::vector<User>{user});
        testing_support::drainEvents();
    }
    // Returns the first visible widget with this object name, or null. A hidden widget and one
    // that does not exist give the same answer, so a test that expects null accepts either.
    QWidget* shown(const QString& id) {
        for (QWidget* widget : window().findChildren<QWidget*>(id))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<User>> users;
    // Starts with a value, unlike the two lists above, so a test that says nothing about a box
    // runs without one.
    ValueStreamController<bool> box{false};
    SettingsNotificationsMobileWeb* tab = nullptr;
    std::vector<NoticesWrite> writes;
    std::vector<std::pair<QString, ToastType>> toasts;
    // What both update callbacks answer: true stands for stored, false for a failed write.
    bool stores = true;
};

// The avatar is known from the start but its user is not, so the tab has to wait for both. The
// last check reads the spinner again, which is therefore expected to be hidden rather than
// removed.
TEST_F(NoticesTabTest, AnAvatarOrUserNotInTheListsKeepsTheSpinner) {
    avatars.add(std::vector<Avatar>{noticesAvatar(UserType::CHILD)});
    users.add(std::vector<User>{});
    open();
    EXPECT_TRUE(get(u"tid_avatar_notifications_spinner"_s).isVisible());
    users.add(std::vector<User>{noticesUser(UserType::CHILD)});
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_avatar_notifications_spinner"_s).isVisible());
}

// Which cards and rows each kind of member has, with and without a box device.
struct NoticesCardsCase {
    const char* name;
    UserType type;
    bool box;
    QStringList shownIds;
    // Checked with shown, so these may be either hidden or not built at all.
    QStringList hiddenIds;
};

// GoogleTest picks this up for failure messages, which then show the case name instead of the raw
// bytes of the struct.
void PrintTo(const NoticesCardsCase& c, std::ostream* os) { *os << c.name; }

class NoticesCards : public NoticesTabTest, public testing::WithParamInterface<NoticesCardsCase> {};

TEST_P(NoticesCards, AParentReceivesAndAChildSends) {
    const NoticesCardsCase& c = GetParam();
    // The box state and the lists are in place before the tab is built, so the cards are checked
    // as first laid out.
    box.add(c.box);
    publish(noticesAvatar(c.type), noticesUser(c.type));
    open();
    for (const QString& id : c.shownIds) EXPECT_TRUE(shown(id)) << id.toStdString();
    for (const QString& id : c.hiddenIds) EXPECT_FALSE(shown(id)) << id.toStdString();
    grab(*tab, u"avatar_notifications_"_s + QString::fromUtf8(c.name));
}

// The tampering rows are the ones that depend on the box: without it the parent's incoming and the
// child's outgoing row are absent, with it they appear. The names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roles, NoticesCards,
    testing::Values(
        NoticesCardsCase{"Parent",
                         UserType::ACCOUNT_MANAGER,
                         false,
                         {u"tid_session_notifications_card"_s, u"tid_incoming_notifications_card"_s,
                          u"tid_email_notifications_card"_s, u"disallowed_usage_occurs_incoming"_s,
                          u"warning_notification_interval"_s, u"daily_summary_switcher"_s, u"alert_minutes"_s},
                         {u"tid_outgoing_notifications_card"_s, u"label_user_devices_tampering_detected_incoming"_s}},
        NoticesCardsCase{"ParentWithBox",
                         UserType::ACCOUNT_MANAGER,
                         true,
                         {u"label_user_devices_tampering_detected_incoming"_s},
                         {}},
        NoticesCardsCase{"Child",
                         UserType::CHILD,
                         false,
                         {u"tid_session_notifications_card"_s, u"tid_outgoing_notifications_card"_s,
                          u"used_devices_offline_out_coming"_s, u"device_offline_notification_delay"_s},
                         {u"tid_incoming_notifications_card"_s, u"tid_email_notifications_card"_s,
                          u"label_user_devices_tampering_detected_out_coming"_s}},
        NoticesCardsCase{"TrustedChildWithBox",
                         UserType::TRUSTED_CHILD,
                         true,
                         {u"label_user_devices_tampering_detected_out_coming"_s},
                         {u"tid_incoming_notifications_card"_s}}),
    [](const testing::TestParamInfo<NoticesCardsCase>& info) { return std::string(info.param.name); });

TEST_F(NoticesTabTest, ASwitchWritesItsDottedKeyAndConfirmsOnceStored) {
    publish(noticesAvatar(UserType::ACCOUNT_MANAGER), noticesUser(UserType::ACCOUNT_MANAGER));
    open();
    auto* daily = find<SwitchField>(u"daily_summary_switcher"_s);
    ASSERT_TRUE(daily);
    // The starting value is read rather than assumed, so the expected write is its opposite
    // whatever the default is.
    const bool before = daily->value();
    daily->toggleByUser();
    // The toast comes after the awaited write, so once it is there the write can be checked too.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].id, u"u-m"_s);
    EXPECT_EQ(writes[0].fields, (ValueMap{{u"emailNotificationSettings.dailySummary"_s, !before}}));
    EXPECT_EQ(toasts[0], (std::pair<QString, ToastType>{locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS}));

    // The same path with a failing store. The first toast stays in the list, so the second one is
    // awaited by count and read at index 1.
    stores = false;
    find<SwitchField>(u"disallowed_usage_occurs_incoming"_s)->toggleByUser();
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts[1].second, ToastType::ERROR);
}

// The warning is Monday's; a new one goes to each day's own field, an hour at most.
struct NoticesWarningCase {
    const char* name;
    int hour, minute;
    bool written;
};

void PrintTo(const NoticesWarningCase& c, std::ostream* os) { *os << c.name; }

class NoticesWarning : public NoticesTabTest, public testing::WithParamInterface<NoticesWarningCase> {};

TEST_P(NoticesWarning, AtMostAnHourIsWrittenToEveryDaysOwnField) {
    const NoticesWarningCase& c = GetParam();
    // The other six days warn at 900 seconds and Monday at 600, so a field showing 10 minutes can
    // only have taken its value from Monday.
    const Day day(3600, 7200, 900);
    publish(noticesAvatar(UserType::CHILD, Allowances(Day(3600, 7200, 600), day, day, day, day, day, day)),
            noticesUser(UserType::CHILD));
    open();
    auto* warning = find<DurationField>(u"alert_minutes"_s);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->selected().hour * 3600 + warning->selected().minute * 60, 600);  // Monday's
    warning->openPicker();
    pickTime({c.hour, c.minute});
    // The cases give 3600, 3660 and 300 seconds. The limit includes the full hour: 3600 is
    // written, 3660 is refused.
    const qint64 seconds = c.hour * 3600 + c.minute * 60;
    // A refused time leaves its message on the field and never reaches the update callback.
    if (!c.written) {
        EXPECT_EQ(warning->errorMessage(), std::optional<QString>(locText(u"global"_s, u"max_one_hour"_s)));
        EXPECT_TRUE(writes.empty());
        return;
    }
    EXPECT_EQ(warning->errorMessage(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].record, u"warning"_s);
    // The warning is addressed to the avatar, not to the user as the switches are.
    EXPECT_EQ(writes[0].id, u"m"_s);
    EXPECT_EQ(writes[0].fields, (ValueMap{{u"seconds"_s, seconds}}));
}

INSTANTIATE_TEST_SUITE_P(Warnings, NoticesWarning,
                         testing::Values(NoticesWarningCase{"OneHour", 1, 0, true},
                                         NoticesWarningCase{"OneHourOneMinute", 1, 1, false},
                                         NoticesWarningCase{"FiveMinutes", 0, 5, true}),
                         [](const testing::TestParamInfo<NoticesWarningCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NoticesTabTest, APassedPauseShowsEmptyAndOneAheadShows) {
    User user = noticesUser(UserType::ACCOUNT_MANAGER);
    // One minute before the fixed now, so the stored pause is already over and the field must be
    // empty although the user still carries a value.
    user.notificationsToReceive.suppressNotificationsUntil =
        Timestamp::fromMillisecondsSinceEpoch(kNoticesNow.millisecondsSinceEpoch() - 60'000);
    publish(noticesAvatar(UserType::ACCOUNT_MANAGER), user);
    open();
    auto* pause = find<DateTimeField>(u"pause_devices_notification_incoming"_s);
    ASSERT_TRUE(pause);
    EXPECT_FALSE(pause->selected());
    // One hour after the fixed now. The field found earlier is checked again, so the tab has to
    // update it in place rather than build a new one.
    user.notificationsToReceive.suppressNotificationsUntil =
        Timestamp::fromMillisecondsSinceEpoch(kNoticesNow.millisecondsSinceEpoch() + 3'600'000);
    publish(noticesAvatar(UserType::ACCOUNT_MANAGER), user);
    ASSERT_TRUE(pause->selected());
    EXPECT_EQ(*pause->selected(), *user.notificationsToReceive.suppressNotificationsUntil);
}

TEST_F(NoticesTabTest, TurningTheOutgoingOfflineSwitchOffHidesTheDelayRow) {
    User user = noticesUser(UserType::CHILD);
    // Set explicitly so the test does not lean on the default; between the two publishes only this
    // flag changes.
    user.notificationsToGenerate.deviceOfflineNotify = true;
    publish(noticesAvatar(UserType::CHILD), user);
    open();
    EXPECT_TRUE(shown(u"device_offline_notification_delay"_s));
    user.notificationsToGenerate.deviceOfflineNotify = false;
    publish(noticesAvatar(UserType::CHILD), user);
    EXPECT_FALSE(shown(u"device_offline_notification_delay"_s));
}

}  // namespace
