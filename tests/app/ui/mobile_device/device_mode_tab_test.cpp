/*
 * Drives the device page's mode tab with doubles: three streams supply modes, devices and rules,
 * and the calls the tab makes are recorded in lists that the tests compare. open() fills the
 * streams before it builds the tab, then a test toggles a switch or clicks and, where a write
 * coroutine is involved, waits for the toast before it reads the lists. A recorded write changes
 * nothing by itself, so a test that needs the new state adds the rules to the stream. The block
 * double can also be held at a gate, and both write doubles can be told to answer false.
 */
#include "app/ui/mobile_device/device_mode_tab.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A Monday.
const QDateTime kModeTabNow = QDateTime(QDate(2026, 12, 14), QTime(10, 0));

// The flag belongs to the mode itself and disables its switch. It has nothing to do with the
// fixture's list of the same name, which records block writes.
Profile modeTabMode(const QString& id, const QString& name, std::vector<TimeSlot> slots = {},
                    bool blocked = false) {
    return Profile(ProfileFields{.id = id, .name = name, .blocked = blocked, .timeSlots = std::move(slots)});
}

// Names one mode and one device, for all avatars. Passing "ALL" for either makes the ruleInForce
// double below match whatever it is asked about.
ModeRule modeTabRule(const QString& id, const QString& name, const QString& mode, const QString& device) {
    return ModeRule{.id = id,
                    .name = name,
                    .ruleType = ModeRuleType::RESTRICTED,
                    .modes = {mode},
                    .avatars = {u"ALL"_s},
                    .devices = {device}};
}

class DeviceModeTabTest : public testing_support::ScreenTest {
protected:
    // The values go in first and the events are drained last, so the rows are already built when a
    // test gets the tab back.
    DeviceModeTab* open(std::vector<Profile> shown, std::vector<ModeRule> stored = {}) {
        modes.add(std::move(shown));
        rules.add(std::move(stored));
        devices.add(std::vector<Device>{Device().copyWith({.id = u"dev"_s, .name = u"Phone"_s})});
        DeviceModeTab::Dependencies d;
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        d.modeRules = liveSourceOf(rules);
        d.dateTimeNow = [] { return kModeTabNow; };
        // Every rule handed in is in force: the calendars are the service's business.
        d.ruleInForce = [](const std::vector<ModeRule>& list, const QDateTime&, const QString& deviceId,
                           const QString& modeId) -> std::optional<ModeRule> {
            // The first match in list order wins and the time is ignored. Asked for mode s on dev
            // with the rules other (s on tv) and own (s on dev), the loop passes over the first
            // because its device differs and returns the second.
            for (const ModeRule& rule : list)
                if ((rule.modes.contains(modeId) || rule.modes.contains(u"ALL"_s)) &&
                    (rule.devices.contains(deviceId) || rule.devices.contains(u"ALL"_s)))
                    return rule;
            return std::nullopt;
        };
        d.blockMode = [this](Profile mode, QString deviceId) -> QCoro::Task<bool> {
            // Recorded before the gate, so a test can see that the write has begun while its
            // answer is still held back.
            blocked.append(*mode.id + u"@"_s + deviceId);
            if (holdWrites) co_await gate.wait();
            co_return writesSucceed;
        };
        // Shares writesSucceed with blockMode but does not wait at the gate, so holdWrites has no
        // effect on a removal.
        d.removeRule = [this](QString id) -> QCoro::Task<bool> {
            removed.append(id);
            co_return writesSucceed;
        };
        d.logModeRule = [this](QString reason, QString) -> QCoro::Task<bool> {
            logged.append(reason);
            co_return true;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        d.openModeEditor = [this](QWidget*, const QString& id) { edited.append(id); };
        tab = show(new DeviceModeTab(std::move(d), u"dev"_s));
        testing_support::drainEvents();
        return tab;
    }
    SwitchField* modeSwitch(const QString& name) { return find<SwitchField>(u"tid_device_mode_switch_"_s + name); }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<ModeRule>> rules;
    DeviceModeTab* tab = nullptr;
    testing_support::HandGate gate;
    bool holdWrites = false;
    bool writesSucceed = true;
    QStringList blocked, removed, logged, edited;
    std::vector<std::pair<QString, ToastType>> toasts;
};

TEST_F(DeviceModeTabTest, ModesSortByCharacterCodeAndShowTodayOrTheWholeWeek) {
    open({modeTabMode(u"b"_s, u"bedtime"_s), modeTabMode(u"s"_s, u"School"_s, {TimeSlot({u"tue"_s}, u"08:00:00"_s,
                                                                                            u"12:00:00"_s, u"x"_s)})});
    ASSERT_EQ(tab->modes().size(), 2u);
    // 'S' has code 83 and 'b' has 98, so School comes first although bedtime was handed in first.
    // A sort that ignores case would turn this round.
    EXPECT_EQ(tab->modes()[0].name, u"School"_s);
    // Nothing on Monday.
    EXPECT_EQ(find<QLabel>(u"tid_device_mode_times_School_mon"_s)->text(), locText(u"page_user"_s, u"not_available"_s));
    // A collapsed row carries today's label only, and the fixed clock says Monday, so the Tuesday
    // slot has no label until the row is expanded.
    EXPECT_EQ(find<QLabel>(u"tid_device_mode_times_School_tue"_s), nullptr);
    click(get(u"tid_device_mode_expand_School"_s));
    testing_support::drainEvents();
    EXPECT_NE(find<QLabel>(u"tid_device_mode_times_School_tue"_s), nullptr);
    // Expanding another collapses the first.
    click(get(u"tid_device_mode_expand_bedtime"_s));
    testing_support::drainEvents();
    EXPECT_EQ(tab->expandedMode(), std::optional<QString>(u"b"_s));
    EXPECT_EQ(find<QLabel>(u"tid_device_mode_times_School_tue"_s), nullptr);
    // The editor gets the mode's id "s", while the test ids of the row are built from its name.
    click(get(u"tid_mode_edit_School"_s));
    EXPECT_EQ(edited, QStringList{u"s"_s});
}

TEST_F(DeviceModeTabTest, BlockingAddsTheRuleAndAllowingDeletesOnlyThatRule) {
    open({modeTabMode(u"s"_s, u"School"_s)});
    // On means allowed: with no rule in force for this mode and device the switch starts on, and a
    // matching rule turns it off.
    EXPECT_TRUE(modeSwitch(u"School"_s)->value());
    modeSwitch(u"School"_s)->toggleByUser();
    // Blocking and logging run in coroutines, so the lists are read only after the toast has come.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(blocked, QStringList{u"s@dev"_s});
    EXPECT_EQ(logged, QStringList{u"The the mode School has been temporarily blocked on device"_s});
    EXPECT_EQ(toasts.back().second, ToastType::SUCCESS);
    // The store answers with this tab's rule and an unrelated one for another device.
    rules.add(std::vector<ModeRule>{modeTabRule(u"other"_s, DeviceModeTab::kRuleName, u"s"_s, u"tv"_s),
                                    modeTabRule(u"own"_s, DeviceModeTab::kRuleName, u"s"_s, u"dev"_s)});
    testing_support::drainEvents();
    EXPECT_FALSE(modeSwitch(u"School"_s)->value());
    modeSwitch(u"School"_s)->toggleByUser();
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    // Both rules carry the tab's own rule name and the same mode, so only the device tells them
    // apart. Removing "other" as well would lift the block on the tv.
    EXPECT_EQ(removed, QStringList{u"own"_s});
    EXPECT_EQ(logged.back(), u"The the mode School has been unblocked on device"_s);
}

TEST_F(DeviceModeTabTest, AFamilyWideRuleStaysAndTheToastNamesIt) {
    open({modeTabMode(u"s"_s, u"School"_s), modeTabMode(u"g"_s, u"Games"_s)},
         {modeTabRule(u"bed"_s, u"Bedtime"_s, u"ALL"_s, u"ALL"_s)});
    // One rule with ALL for modes and devices is enough to turn both switches off.
    EXPECT_FALSE(modeSwitch(u"School"_s)->value());
    EXPECT_FALSE(modeSwitch(u"Games"_s)->value());
    modeSwitch(u"School"_s)->toggleByUser();
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    // Deleting this rule to free School would free Games and the other devices too, so nothing is
    // removed and nothing is logged.
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(toasts[0].second, ToastType::WARNING);
    EXPECT_EQ(toasts[0].first,
              StringExtensions::inject(locText(u"page_device_view"_s, u"mode_blocked_by_rule"_s), u"Bedtime"_s));
    // The toggle has to be taken back on screen, since the rule is still in force.
    EXPECT_FALSE(modeSwitch(u"School"_s)->value());
}

TEST_F(DeviceModeTabTest, TheSwitchIsBusyUntilTheWriteEndsAndAFailureSaysSo) {
    open({modeTabMode(u"s"_s, u"School"_s)});
    // Both are set before the toggle: the write stops at the gate and answers false once the gate
    // opens.
    holdWrites = true;
    writesSucceed = false;
    modeSwitch(u"School"_s)->toggleByUser();
    testing_support::drainEvents();
    EXPECT_TRUE(tab->isBusy(u"s"_s));
    EXPECT_FALSE(modeSwitch(u"School"_s)->isEnabled());
    // The disabled switch cannot start a second toggle, so the tab is called directly. The list
    // keeps its one entry, which shows that a busy mode turns the request away before it reaches
    // the store.
    auto second = tab->toggle(modeTabMode(u"s"_s, u"School"_s), false);
    (void)second;
    EXPECT_EQ(blocked.size(), 1);
    EXPECT_TRUE(toasts.empty());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_FALSE(tab->isBusy(u"s"_s));
    // A log entry is made only for a write that succeeded.
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(DeviceModeTabTest, ADisabledModeCannotBeSwitchedAndSaysWhy) {
    open({modeTabMode(u"s"_s, u"School"_s, {}, true)});
    EXPECT_FALSE(modeSwitch(u"School"_s)->isEnabled());
    // The tap goes to the allow element because a disabled Qt widget takes no mouse input of its
    // own.
    click(get(u"tid_device_mode_allow_School"_s));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"global"_s, u"message_mode_disabled"_s));
    EXPECT_TRUE(blocked.isEmpty());
}

}  // namespace
