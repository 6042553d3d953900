/*
 * Drives the access time and daily limits tabs through real clicks and dialogs, then checks both
 * the mode they report and the labels they show. A test builds a mode, puts a tab on the fixture's
 * page, acts on it by widget name, and pumps events until a dialog opens or a change arrives.
 * Changes reach a callback that records them in a shared list and hands them back to the tab, so
 * label checks after an edit see the state the tab itself produced. The tab's member pointer has
 * to be set before its callback first runs, which holds because edits come only after
 * construction.
 */
#include "app/constants/app_constants.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"
#include "app/ui/mobile_modes/mobile_mode_daily_limits_tab.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/radio_field.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mode_time_test::modeTimeSlotsText;
using mode_time_test::modeTimeSlot;

namespace {

const QStringList kModeTimeWeekdays{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s};

// `limits` needs seven entries, Monday first, because the days are read by fixed index 0 to 6. The
// default of 86400 seconds is a whole day, which the tabs treat as no limit. The other two values
// of each day, 86400 and 900, stay constant so that a test can tell whether an edit touched more
// than the limit.
Profile modeTimeMode(std::vector<TimeSlot> slots, std::vector<qint64> limits = std::vector<qint64>(7, 86400)) {
    std::vector<Day> days;
    for (qint64 limit : limits) days.emplace_back(limit, 86400, 900);
    return Profile(
        ProfileFields{.id = u"m1"_s,
                      .name = u"School"_s,
                      .allowances = Allowances(days[0], days[1], days[2], days[3], days[4], days[5], days[6]),
                      .timeSlots = std::move(slots)});
}

// The editor's side of the tabs: each change is written down and handed back, as the
// editor hands every local edit to its tabs.
class ModeTimeTabsTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // Takes the address of the pointer, not the tab, because the callback is a constructor
    // argument and the tab does not exist yet. The pointer is read only when an edit arrives, by
    // which time accessTime() or dailyLimits() has stored the tab in it.
    template <typename Tab>
    ModeEditorTab::UpdateMode editor(Tab** tab) {
        // Recording comes before setMode(), so `writes` holds what the tab sent. Modes a test
        // delivers itself through setMode() do not pass here and are not counted.
        return [this, tab](const Profile& mode) {
            writes.push_back(mode);
            (*tab)->setMode(mode);
        };
    }
    MobileModeAccessTimeTab* accessTime(const Profile& mode) {
        accessTab_ = onPage(new MobileModeAccessTimeTab({.now = clockNow()}, editor(&accessTab_)));
        accessTab_->setMode(mode);
        testing_support::drainEvents();
        return accessTab_;
    }
    MobileModeDailyLimitsTab* dailyLimits(const Profile& mode) {
        limitsTab_ = onPage(new MobileModeDailyLimitsTab(editor(&limitsTab_)));
        limitsTab_->setMode(mode);
        testing_support::drainEvents();
        return limitsTab_;
    }
    // The cast is unchecked, so `tid` must name a QLabel.
    QString text(const QString& tid) { return static_cast<QLabel&>(get(tid)).text(); }
    // The slot lines a day's card shows.
    QStringList lines(const QString& day) {
        QStringList shown;
        // The trailing underscore keeps out the day's own title: "tid_day_mon" does not match the
        // prefix "tid_day_mon_", while longer names do. Labels come back in child order, and
        // hidden ones are skipped.
        const QString prefix = u"tid_day_"_s + day + u'_';
        for (QLabel* label : window().findChildren<QLabel*>())
            if (label->objectName().startsWith(prefix) && label->isVisible()) shown.append(label->text());
        return shown;
    }
    // Expected texts come from the slot's own formatter at the fixture's present, so the tests do
    // not spell out a time format. The days are left empty, as only start and end are of interest.
    QString friendly(const QString& start, const QString& end) {
        return modeTimeSlot({}, start, end).toFriendlyString(TZDateTimeExtensions::toTimestamp(now()));
    }
    // Several widgets may share a name; the first visible one is returned, or null when none is
    // visible.
    QWidget* visibleIn(QWidget* parent, const QString& name) {
        for (QWidget* w : parent->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // Modes sent by the tab under test, oldest first. Tests use the size to prove that an action
    // wrote once or not at all.
    std::vector<Profile> writes;

private:
    // Callbacks made by editor() keep the address of these members, so each tab kind has its own
    // and a test holds at most one of each at a time.
    MobileModeAccessTimeTab* accessTab_ = nullptr;
    MobileModeDailyLimitsTab* limitsTab_ = nullptr;
};

// ---- Access time -------------------------------------------------------------------------

TEST_F(ModeTimeTabsTest, EachDayShowsItsSlotsEarliestFirstWithAnEditOrAnAddButton) {
    // The fixture's day is Friday 1 March 2024.
    accessTime(
        modeTimeMode({modeTimeSlot({u"mon"_s, u"fri"_s}, u"18:00:00"_s, u"20:00:00"_s),
                      modeTimeSlot({u"mon"_s}, u"06:00:00"_s, u"08:00:00"_s), modeTimeSlot({u"sat"_s}, u"00:00:00"_s, u"00:00:00"_s)}));
    // The mode lists 18:00 before 06:00 for Monday, so this order shows that the card sorts.
    EXPECT_EQ(lines(u"mon"_s),
              (QStringList{friendly(u"06:00:00"_s, u"08:00:00"_s), friendly(u"18:00:00"_s, u"20:00:00"_s)}));
    EXPECT_EQ(lines(u"fri"_s), QStringList{friendly(u"18:00:00"_s, u"20:00:00"_s)});
    // Equal start and end at midnight stand for the whole day, not for an empty slot.
    EXPECT_EQ(lines(u"sat"_s), QStringList{locText(u"time_slot_dialog"_s, u"available_24_hours"_s)});
    EXPECT_TRUE(lines(u"tue"_s).isEmpty());
    const QString edit = locText(u"time_slot_dialog"_s, u"dialog_title_edit"_s);
    const QString add = locText(u"time_slot_dialog"_s, u"dialog_title_add"_s);
    EXPECT_EQ(get(u"tid_day_mon_timeslots_edit"_s).toolTip(), edit);
    EXPECT_EQ(get(u"tid_day_tue_timeslots_edit"_s).toolTip(), add);
    const QStringList names = AppConstants::DAYS_FULL_MODES();
    // The list of names starts on Monday, so index 4 is Friday, the only day here that should
    // carry the "today" suffix.
    EXPECT_EQ(text(u"tid_day_fri"_s),
              names.at(4) + u" ("_s + locText(u"date_selection_type"_s, u"today"_s).toLower() + u')');
    EXPECT_EQ(text(u"tid_day_thu"_s), names.at(3));
    EXPECT_EQ(get(u"tid_day_tue_timeslots_edit"_s).accessibleName(), names.at(1) + u": "_s + add);
}

// 24 hours after Friday is Saturday: the suffix must move there and Friday must go back to its
// bare name. The mode is delivered again after the clock moves, so the labels are read after a
// fresh setMode().
TEST_F(ModeTimeTabsTest, TodayFollowsTheClock) {
    MobileModeAccessTimeTab* tab = accessTime(modeTimeMode({}));
    advanceClock(std::chrono::hours(24));
    tab->setMode(modeTimeMode({}));
    EXPECT_TRUE(text(u"tid_day_sat"_s).endsWith(u')'));
    EXPECT_EQ(text(u"tid_day_fri"_s), AppConstants::DAYS_FULL_MODES().at(4));
}

struct AccessTimeEditCase {
    const char* name;
    // Also ticks Tuesday in the dialog opened from Monday, so the answer covers both days.
    bool withTuesday;
    bool keepOneSlot;  // else every slot is deleted
    // Order matters: the slots that remain from the old mode come first, the dialog's answer last.
    std::vector<QString> expected;
};

class AccessTimeEditTest : public ModeTimeTabsTest, public testing::WithParamInterface<AccessTimeEditCase> {};

// With Monday and Tuesday chosen, the weekday slot shrinks to Wednesday to Friday, the weekend
// slot stays, Monday's 18:00 slot goes, and 08:00-12:00 is appended for the two days.
TEST_P(AccessTimeEditTest, TheDialogsAnswerReplacesOnlyItsDays) {
    accessTime(modeTimeMode({modeTimeSlot(kModeTimeWeekdays, u"06:00:00"_s, u"22:00:00"_s, u"school"_s),
                             modeTimeSlot({u"sat"_s, u"sun"_s}, u"09:00:00"_s, u"21:00:00"_s),
                             modeTimeSlot({u"mon"_s}, u"18:00:00"_s, u"20:00:00"_s)}));
    click(get(u"tid_day_mon_timeslots_edit"_s));
    auto* dialog = openLayer<TimeSlotDialog>();
    ASSERT_NE(dialog, nullptr);
    // The day's slots, earliest first.
    EXPECT_EQ(modeTimeSlotsText(dialog->timeSlots()),
              (std::vector<QString>{u"mon,tue,wed,thu,fri 06:00:00-22:00:00"_s, u"mon 18:00:00-20:00:00"_s}));
    if (GetParam().withTuesday) click(*dialog->findChild<WeekdayToggles*>()->toggle(u"tue"_s));
    // Index 1 is the 18:00 slot. Removing it first leaves the 06:00 slot at index 0 for the steps
    // below.
    dialog->removeSlot(1);
    if (GetParam().keepOneSlot) {
        dialog->setStart(0, {8, 0});
        dialog->setEnd(0, {12, 0});
    } else {
        dialog->removeSlot(0);
    }
    click(*visibleIn(dialog, u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !writes.empty(); }));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(modeTimeSlotsText(writes.back().timeSlots), GetParam().expected);
    // The cards follow the edit.
    EXPECT_EQ(lines(u"mon"_s),
              GetParam().keepOneSlot ? QStringList{friendly(u"08:00:00"_s, u"12:00:00"_s)} : QStringList{});
    // Wednesday shared the edited slot but was not chosen, so it keeps the old hours.
    EXPECT_EQ(lines(u"wed"_s), QStringList{friendly(u"06:00:00"_s, u"22:00:00"_s)});
    EXPECT_EQ(get(u"tid_day_mon_timeslots_edit"_s).toolTip(),
              locText(u"time_slot_dialog"_s, GetParam().keepOneSlot ? u"dialog_title_edit"_s : u"dialog_title_add"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTimeEditTest,
    testing::Values(
        AccessTimeEditCase{
            "MondayWithTuesday",
            true,
            true,
            {u"wed,thu,fri 06:00:00-22:00:00"_s, u"sat,sun 09:00:00-21:00:00"_s, u"mon,tue 08:00:00-12:00:00"_s}},
        AccessTimeEditCase{
            "NoSlotLeft", true, false, {u"wed,thu,fri 06:00:00-22:00:00"_s, u"sat,sun 09:00:00-21:00:00"_s}},
        AccessTimeEditCase{
            "MondayAlone",
            false,
            true,
            {u"tue,wed,thu,fri 06:00:00-22:00:00"_s, u"sat,sun 09:00:00-21:00:00"_s, u"mon 08:00:00-12:00:00"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeTimeTabsTest, ACancelledDialogWritesNothingAndAnAnswerAppliesToTheModeAsItIsThen) {
    MobileModeAccessTimeTab* tab = accessTime(modeTimeMode({modeTimeSlot({u"mon"_s}, u"06:00:00"_s, u"22:00:00"_s)}));
    click(get(u"tid_day_mon_timeslots_edit"_s));
    auto* dialog = openLayer<TimeSlotDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !anyLayerOpen(); }));
    // Events are drained once more after the layer closes, so that a late write would still be
    // caught by the check below.
    testing_support::drainEvents();
    EXPECT_TRUE(writes.empty());
    // A delivery while the dialog is open: the answer builds on it.
    click(get(u"tid_day_tue_timeslots_edit"_s));
    dialog = openLayer<TimeSlotDialog>();
    ASSERT_NE(dialog, nullptr);
    // Sunday's slot arrives after the dialog opened. Had the answer been built on the mode from
    // opening time, that slot would be missing from the result.
    tab->setMode(
        modeTimeMode({modeTimeSlot({u"mon"_s}, u"06:00:00"_s, u"22:00:00"_s), modeTimeSlot({u"sun"_s}, u"10:00:00"_s, u"11:00:00"_s)}));
    // The new slot is submitted untouched, so its starting hours, 06:00 to 22:00, appear in the
    // expected text.
    dialog->addSlot();
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !writes.empty(); }));
    EXPECT_EQ(
        modeTimeSlotsText(writes.back().timeSlots),
        (std::vector<QString>{u"mon 06:00:00-22:00:00"_s, u"sun 10:00:00-11:00:00"_s, u"tue 06:00:00-22:00:00"_s}));
}

// ---- Daily limits ------------------------------------------------------------------------

struct DailyLimitCase {
    const char* name;
    // Limits in seconds for seven days, Monday first.
    std::vector<qint64> given;
    bool chooseLimit;                     // the choice made: "set a limit", else "no limit"
    std::optional<qint64> everyDayAfter;  // none: nothing written
};

class DailyLimitToggleTest : public ModeTimeTabsTest, public testing::WithParamInterface<DailyLimitCase> {};

// Picking the choice that already applies must write nothing. In "LimitAgain" a single day at 3600
// already counts as limited, so choosing a limit again must not overwrite the week with 7200.
TEST_P(DailyLimitToggleTest, TheChoiceSetsEveryDayOrWritesNothing) {
    dailyLimits(modeTimeMode({}, GetParam().given));
    const QString choice =
        GetParam().chooseLimit ? u"mode_daily_limit::set_limit_title"_s : u"mode_daily_limit::no_limit_title"_s;
    click(get(choice));
    testing_support::drainEvents();
    if (!GetParam().everyDayAfter) {
        EXPECT_TRUE(writes.empty());
        return;
    }
    ASSERT_EQ(writes.size(), 1u);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const Day& day = writes.back().allowances.ofWeekday(weekday);
        EXPECT_EQ(day.limitSeconds, *GetParam().everyDayAfter);
        // Only the limit changes.
        EXPECT_EQ(day.maxSeconds, 86400);
        EXPECT_EQ(day.warningSeconds, 900);
    }
    // A limit of 86400 means none, and the per-day times are then hidden.
    const bool limited = *GetParam().everyDayAfter != 86400;
    EXPECT_EQ(find(u"tid_mon_max_time"_s)->isVisible(), limited);
    if (limited) EXPECT_EQ(text(u"tid_sun_max_time"_s), IntExtensions::formatSecondsToHm(7200));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyLimitToggleTest,
    testing::Values(DailyLimitCase{"LimitOn", std::vector<qint64>(7, 86400), true, 7200},
                    DailyLimitCase{"LimitOff", std::vector<qint64>(7, 3600), false, 86400},
                    DailyLimitCase{"NoLimitAgain", std::vector<qint64>(7, 86400), false, std::nullopt},
                    DailyLimitCase{"LimitAgain", {3600, 86400, 86400, 86400, 86400, 86400, 86400}, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeTimeTabsTest, OneDayBelowTheWholeDayCountsAsLimitedAndShowsEveryDay) {
    dailyLimits(modeTimeMode({}, {86400, 86400, 3600, 86400, 86400, 86400, 86400}));
    // The widget found by this name hands its focus to the radio field, so the checked state is
    // read through the focus proxy.
    EXPECT_TRUE(static_cast<RadioField*>(get(u"mode_daily_limit::set_limit_title"_s).focusProxy())->isChecked());
    EXPECT_FALSE(static_cast<RadioField*>(get(u"mode_daily_limit::no_limit_title"_s).focusProxy())->isChecked());
    for (const QString& day : TimeSlot::weekdayKeys()) {
        EXPECT_TRUE(get(u"tid_day_"_s + day).isVisible()) << day.toStdString();
        EXPECT_TRUE(get(u"tid_day_"_s + day + u"_edit"_s).isVisible());
    }
    EXPECT_EQ(text(u"tid_wed_max_time"_s), IntExtensions::formatSecondsToHm(3600));
    EXPECT_EQ(text(u"tid_mon_max_time"_s), IntExtensions::formatSecondsToHm(86400));
}

// Opened from Saturday with Monday added, the answer of 5400 lands on those two days. Sunday had
// the same 3600 as Saturday but was not chosen, so it stays.
TEST_F(ModeTimeTabsTest, ADaysMaximumTimeGoesToTheDaysChosenInTheDialog) {
    dailyLimits(modeTimeMode({}, {7200, 7200, 7200, 7200, 7200, 3600, 3600}));
    click(get(u"tid_day_sat_edit"_s));
    auto* dialog = openLayer<MaxModeTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->limit(), 3600);
    click(*dialog->findChild<WeekdayToggles*>()->toggle(u"mon"_s));
    dialog->setLimit(5400);
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !writes.empty(); }));
    std::vector<qint64> after;
    for (int weekday = 1; weekday <= 7; ++weekday)
        after.push_back(writes.back().allowances.ofWeekday(weekday).limitSeconds);
    EXPECT_EQ(after, (std::vector<qint64>{5400, 7200, 7200, 7200, 7200, 5400, 3600}));
    EXPECT_EQ(text(u"tid_sat_max_time"_s), IntExtensions::formatSecondsToHm(5400));
    // Cancelling writes nothing.
    click(get(u"tid_day_tue_edit"_s));
    dialog = openLayer<MaxModeTimeDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !anyLayerOpen(); }));
    testing_support::drainEvents();
    // Still the one write from the Saturday edit.
    EXPECT_EQ(writes.size(), 1u);
}

}  // namespace
