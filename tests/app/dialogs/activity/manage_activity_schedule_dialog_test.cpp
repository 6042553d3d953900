/*
 * Drives the activity schedule dialog through its widgets and methods, then checks what it hands
 * back on Save. Each test builds an activity, and at times a rule, with the helpers at the top and
 * opens the dialog through the fixture's make(), which swaps the clock, id source, mode list and
 * reminder chooser for stubs. The dialog's finished signal fills closed and answer, so a test acts
 * first, saves or dismisses, and then reads those two. Clock times in a slot are seconds after
 * midnight, so 64800 is 18:00 and 79200 is 22:00. Table-driven suites cover the opening state,
 * time type switches, validation, rule expiry and consequences.
 */
#include "app/dialogs/activity/manage_activity_schedule_dialog.h"

#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/fields/time_field.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QListView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// 1 March 2024, 12:00, is the fixture's now.
const QDate kActivityScheduleToday(2024, 3, 1);

// Reads the day and time in the app's time zone, not the machine's, so the expected timestamps
// hold wherever the tests run. Without a time it gives midnight at the start of the day.
platform::Timestamp activityScheduleAt(QDate day, QTime time = QTime(0, 0)) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, time).toMSecsSinceEpoch());
}

// Looks the message up by key, so the tables below can hold plain C strings and the tests don't
// depend on the wording. Callers check for a null key first and expect an empty string then.
QString activityScheduleError(const char* key) { return locText(u"app_constants"_s, QString::fromLatin1(key)); }

// Starts at midnight of the fixture's day and has no end. Tests use it both as input and as the
// expected value, so it must build an equal calendar on each call.
Calendar activityScheduleDaily() { return Calendar::instanceDaily(activityScheduleAt(kActivityScheduleToday)); }

// The list, the end and the interval are all set away from what a plain daily schedule has, so a
// test can see which of them a recurrence change keeps and which it drops.
Calendar activityScheduleWeekly() {
    Calendar c = Calendar::instance(RecurrenceType::WEEKLY, activityScheduleAt(kActivityScheduleToday));
    c.recurrenceList = {u"Mon"_s, u"Thu"_s};
    // Sixty days after 1 March 2024 is 30 April 2024.
    c.endDate = activityScheduleAt(kActivityScheduleToday.addDays(60));
    // Differs from 1, the value a switch to daily puts back, so a kept interval can be told from a
    // reset one.
    c.repeatInterval = 3;
    return c;
}

// An empty calendar list means an activity without a schedule, and an empty slot one without a
// stored time. Both are legal and open the dialog differently.
Activity activityScheduled(std::vector<Calendar> calendars, std::optional<CalendarTimeSlot> slot) {
    Activity activity;
    activity.id = u"a1"_s;
    activity.calendars = std::move(calendars);
    activity.timeSlot = std::move(slot);
    // Not all zeros, so choosing the no-rewards consequence takes something away. The test for the
    // no-effect note replaces this value.
    activity.reward = ActivityReward(0, 1, 0, 5);
    return activity;
}

// Fills just the id and the name: rules refer to modes by id, and the row test ids are built from
// the name.
Profile activityScheduleMode(const QString& id, const QString& name) {
    Profile mode;
    mode.id = id;
    mode.name = name;
    return mode;
}

// The order matters. The test for blocking some modes reads list rows by index, so Games must stay
// second and Videos third.
std::vector<Profile> activityScheduleModes() {
    return {activityScheduleMode(u"m1"_s, u"School"_s), activityScheduleMode(u"m2"_s, u"Games"_s),
            activityScheduleMode(u"m3"_s, u"Videos"_s), activityScheduleMode(u"m4"_s, u"Reading"_s)};
}

// The id, name and avatars are distinct values, so a test can tell an edited rule, which keeps
// them, from a new one. Pass ALL for a rule on all modes, or mode ids for a rule on some.
ModeRule activityScheduleRule(QStringList modes) {
    ModeRule rule = ModeRule::restrictedInstance(u"rule-7"_s);
    rule.name = u"\"Dishes\" not done"_s;
    rule.avatars = {u"kid"_s};
    rule.modes = std::move(modes);
    rule.devices = {u"ALL"_s};
    return rule;
}

// Holds the stubs' inputs and the recorded outcome. The stubs capture the fixture itself, so a
// test can change modes or nextReminder after the dialog is open and the next call sees the new
// value.
class ActivityScheduleTest : public testing_support::ScreenTest {
protected:
    // Set modes before calling this if the list should be there from the start. Otherwise the
    // dialog opens without one and the test sends it later through sendModes(). Without a rule the
    // dialog starts from the activity alone.
    ManageActivityScheduleDialog* make(Activity activity, std::optional<ModeRule> rule = std::nullopt) {
        auto* dialog = new ManageActivityScheduleDialog(
            std::move(activity), std::move(rule),
            {.now = [this] { return now(); },
             .newUuid = [] { return u"new-uuid"_s; },
             .modes =
                 [this](std::function<void(const std::optional<std::vector<Profile>>&)> listener) {
                     // Keeps each listener, so that sendModes() can reach it after the dialog has
                     // opened.
                     modeListeners.push_back(listener);
                     // Calls back at once only when a list is already set. While modes is empty
                     // the listener hears nothing, which is how a test gets a dialog still waiting
                     // for its modes.
                     if (modes) listener(modes);
                     // An empty subscription cancels nothing here: the listener stays in
                     // modeListeners for the rest of the test.
                     return platform::Subscription();
                 },
             .chooseReminder = [this](QWidget*, std::vector<Reminder> chosen) -> QCoro::Task<std::optional<Reminder>> {
                 // Records the list the dialog passed in, so a test can compare it with the
                 // reminders it expects to be shown as chosen.
                 askedWith = chosen;
                 // Answers without waiting, so the click on the add button needs no second dialog.
                 // An empty nextReminder plays the user who picks nothing.
                 std::optional<Reminder> answer = nextReminder;
                 co_return answer;
             }});
        // The dialog is also the context object, so Qt drops the connection along with it.
        QObject::connect(dialog, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result& result) {
            // Set on each finish, whatever the result, while answer is filled only by a result of
            // the dialog's own type. A cancelled dialog therefore gives closed true and answer
            // empty, and a refused save gives neither.
            closed = true;
            if (result && result->canConvert<ManageActivityScheduleDialog::Result>())
                answer = result->value<ManageActivityScheduleDialog::Result>();
        });
        return show(dialog);
    }
    // Goes through the real button, so the checks run as they do for a user. A failing check
    // leaves the dialog open, so a test must not read answer before asserting that it is set.
    void save() { click(get(u"global::save"_s)); }
    // Gives an empty string when there is no such label as well as when its text is empty.
    // Comparing with QString() therefore means that no message is showing, however the dialog
    // hides it.
    QString shown(const QString& id) {
        auto* label = find<QLabel>(id);
        return label ? label->text() : QString();
    }
    // Stores the list before calling the listeners, so one that subscribes later gets the same
    // list at once. It can be called repeatedly to play a list that changes while the dialog is
    // open.
    void sendModes(std::vector<Profile> list) {
        modes = std::move(list);
        for (auto& listener : modeListeners) listener(modes);
    }

    // Empty until the list has arrived, which is not the same as a list that arrived with no modes
    // in it.
    std::optional<std::vector<Profile>> modes;
    std::vector<std::function<void(const std::optional<std::vector<Profile>>&)>> modeListeners;
    // What the next press of the add button chooses. It is copied and not used up, so it answers
    // later presses too until a test resets it.
    std::optional<Reminder> nextReminder;
    std::vector<Reminder> askedWith;
    bool closed = false;
    // The activity to store comes first, then the rule, which is empty when the consequence needs
    // none.
    std::optional<ManageActivityScheduleDialog::Result> answer;
};

// ---- Opening ----------------------------------------------------------------------------------

struct ActivityScheduleOpeningCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters and digits. The same goes for the name in the other case tables.
    const char* name;
    std::vector<Calendar> calendars;
    // Empty means the activity stores no time, which differs from a slot of 0 to 0, a due time of
    // midnight.
    std::optional<CalendarTimeSlot> slot;
    ScheduleTimeType type;
    // The start of the window in seconds after midnight. It is 0 for a due time, which has an end
    // but no start.
    qint64 start;
    qint64 end;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test. TestWithParam would bring in a second copy of that base.
class ActivityScheduleOpeningTest : public ActivityScheduleTest,
                                    public testing::WithParamInterface<ActivityScheduleOpeningCase> {};

// The type isn't stored with the activity, so the dialog has to work it out from the slot and the
// calendars. This test pins that rule along with the sections each state shows.
TEST_P(ActivityScheduleOpeningTest, TheTimeTypeIsReadBackFromTheActivity) {
    const auto& c = GetParam();
    ManageActivityScheduleDialog* dialog = make(activityScheduled(c.calendars, c.slot));
    EXPECT_EQ(dialog->scheduleTimeType(), c.type);
    EXPECT_EQ(dialog->timeSlot().startTime, c.start);
    EXPECT_EQ(dialog->timeSlot().endTime, c.end);
    // The time and reminder sections exist only with a schedule; the note only without.
    const bool scheduled = !c.calendars.empty();
    // Comparing presence with scheduled checks both directions in one line: a missing section
    // fails with a schedule, and a stray one fails without.
    EXPECT_EQ(find(u"manage_schedule_time_type"_s) != nullptr, scheduled);
    EXPECT_EQ(find(u"tid_btn_add_reminder"_s) != nullptr, scheduled);
    EXPECT_EQ(find(u"tid_btn_clear_date"_s) != nullptr, scheduled);
    EXPECT_EQ(find(u"manage_schedule_view::no_schedule_note"_s) != nullptr, !scheduled);
    // Without a schedule the dropdown still shows a type, ONE_OFF. The conditional also keeps
    // front() from being called on an empty list, which would be undefined.
    EXPECT_EQ(find<InputDropdownField<RecurrenceType>>(u"manage_schedule_recurrence_type"_s)->currentValue(),
              std::optional(scheduled ? c.calendars.front().recurrenceType : RecurrenceType::ONE_OFF));
}

// A start above 0 gives RANGE, as 36000 does, and a start of 0 gives DUE. With no slot the
// schedule decides: a daily one opens as NO_DUE_TIME with 0 to 0, while no schedule at all opens
// as DUE at 79200, ready for the first day picked. A stored range survives even without a
// schedule, as 3600 to 7200 shows.
INSTANTIATE_TEST_SUITE_P(Cases, ActivityScheduleOpeningTest,
                         testing::Values(
                             ActivityScheduleOpeningCase{
                                 "NoScheduleIsDueAtTen", {}, std::nullopt, ScheduleTimeType::DUE, 0, 79200},
                             ActivityScheduleOpeningCase{"ScheduleWithoutTimeHasNoDueTime",
                                                         {activityScheduleDaily()},
                                                         std::nullopt,
                                                         ScheduleTimeType::NO_DUE_TIME,
                                                         0,
                                                         0},
                             ActivityScheduleOpeningCase{"DueAtSix",
                                                         {activityScheduleDaily()},
                                                         CalendarTimeSlot(std::nullopt, 0, 64800),
                                                         ScheduleTimeType::DUE,
                                                         0,
                                                         64800},
                             ActivityScheduleOpeningCase{"AStartMakesARange",
                                                         {activityScheduleWeekly()},
                                                         CalendarTimeSlot(std::nullopt, 36000, 64800),
                                                         ScheduleTimeType::RANGE,
                                                         36000,
                                                         64800},
                             ActivityScheduleOpeningCase{"AStoredRangeWithoutSchedule",
                                                         {},
                                                         CalendarTimeSlot(std::nullopt, 3600, 7200),
                                                         ScheduleTimeType::RANGE,
                                                         3600,
                                                         7200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The activity carries a time, a reminder, the no-rewards flag and a rule, but no calendar. Since
// all four hang on a schedule, Save must remove each of them, and the rule must come back empty.
TEST_F(ActivityScheduleTest, WithoutAScheduleTheDateFieldIsEmptyAndSaveDropsEverything) {
    Activity activity = activityScheduled({}, CalendarTimeSlot(std::nullopt, 0, 64800));
    activity.reminders = {{u"at the time"_s, 0}};
    activity.consequencesNoRewards = true;
    make(activity, activityScheduleRule({u"ALL"_s}));
    auto* date = find<DateField>(u"manage_schedule_view::date"_s);
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->selected());
    EXPECT_EQ(date->text(), locText(u"data_time_extensions"_s, u"anytime"_s));
    save();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first.calendars.empty());
    EXPECT_FALSE(answer->first.timeSlot);
    EXPECT_TRUE(answer->first.reminders.empty());
    // The flag is an optional, so this passes only when it holds nothing. A stored false would
    // fail just as true would.
    EXPECT_FALSE(answer->first.consequencesNoRewards);
    EXPECT_FALSE(answer->second);
}

// Picking ONE_OFF alone creates no calendar, because a one-off schedule is nothing without its
// day. The first day picked creates it, and the time section appears with the default due time.
TEST_F(ActivityScheduleTest, OneOffNeedsADayAndTheFirstDayShowsTheTimeAtTen) {
    ManageActivityScheduleDialog* dialog = make(activityScheduled({}, std::nullopt));
    dialog->chooseType(RecurrenceType::ONE_OFF);
    EXPECT_FALSE(dialog->calendar());
    dialog->pickStartDate(activityScheduleAt(QDate(2024, 3, 9)));
    ASSERT_TRUE(dialog->calendar());
    EXPECT_EQ(dialog->calendar()->recurrenceType, RecurrenceType::ONE_OFF);
    // The day is held as text with the day first and leading zeros, so 9 March 2024 becomes
    // 09-03-2024.
    EXPECT_EQ(dialog->calendar()->recurrenceList, QStringList{u"09-03-2024"_s});
    auto* due = find<TimeField>(u"manage_schedule_view::due_time_field_name"_s);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->selected(), (TimeOfDay{22, 0}));
    save();
    ASSERT_TRUE(answer);
    // 22:00 is 22 * 3600 = 79200. The default is saved although the test never touched the time
    // field.
    EXPECT_EQ(answer->first.timeSlot, CalendarTimeSlot(std::nullopt, 0, 79200));
}

// ---- Time type switches -----------------------------------------------------------------------

struct ActivityScheduleSwitchCase {
    const char* name;
    std::optional<CalendarTimeSlot> slot;
    // Applied in order on the open dialog. It must hold at least one pick, since the test reads
    // back() for the expected type.
    std::vector<ScheduleTimeType> picks;
    // The window inside the dialog after the last pick. It can differ from what is saved:
    // NO_DUE_TIME keeps 36000 to 64800 here yet saves no slot.
    qint64 start;
    qint64 end;
    std::optional<CalendarTimeSlot> saved;  // what Save gives
};

class ActivityScheduleSwitchTest : public ActivityScheduleTest,
                                   public testing::WithParamInterface<ActivityScheduleSwitchCase> {};

// Checks the dialog's state before Save and the stored slot after it, because the two follow
// different rules for NO_DUE_TIME.
TEST_P(ActivityScheduleSwitchTest, TypePicksMoveTheWindow) {
    const auto& c = GetParam();
    ManageActivityScheduleDialog* dialog = make(activityScheduled({activityScheduleDaily()}, c.slot));
    // Picks through the dropdown and not through the dialog's method, so the link between the two
    // is tested as well. The field is looked up anew for each pick, so the loop doesn't rely on it
    // surviving the one before.
    for (ScheduleTimeType pick : c.picks)
        find<InputDropdownField<ScheduleTimeType>>(u"manage_schedule_time_type"_s)->choose(int(pick));
    EXPECT_EQ(dialog->scheduleTimeType(), c.picks.back());
    EXPECT_EQ(dialog->timeSlot().startTime, c.start);
    EXPECT_EQ(dialog->timeSlot().endTime, c.end);
    save();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first.timeSlot, c.saved);
}

// DUE sets the start to 0 and forgets the old one, so going back to RANGE begins at 28800, which
// is 8:00, and not at the earlier 36000. The end is left alone in each case. A schedule opened
// without a time has 0 to 0, so a switch to DUE means midnight there, not the 22:00 that a new
// schedule gets.
INSTANTIATE_TEST_SUITE_P(Cases, ActivityScheduleSwitchTest,
                         testing::Values(ActivityScheduleSwitchCase{"RangeToDueZeroesTheStart",
                                                                    CalendarTimeSlot(std::nullopt, 36000, 64800),
                                                                    {ScheduleTimeType::DUE},
                                                                    0,
                                                                    64800,
                                                                    CalendarTimeSlot(std::nullopt, 0, 64800)},
                                         ActivityScheduleSwitchCase{"BackToRangeStartsAtEight",
                                                                    CalendarTimeSlot(std::nullopt, 36000, 64800),
                                                                    {ScheduleTimeType::DUE, ScheduleTimeType::RANGE},
                                                                    28800,
                                                                    64800,
                                                                    CalendarTimeSlot(std::nullopt, 28800, 64800)},
                                         ActivityScheduleSwitchCase{"DueToRangeKeepsAStart",
                                                                    CalendarTimeSlot(std::nullopt, 0, 64800),
                                                                    {ScheduleTimeType::RANGE},
                                                                    28800,
                                                                    64800,
                                                                    CalendarTimeSlot(std::nullopt, 28800, 64800)},
                                         ActivityScheduleSwitchCase{"NoDueTimeKeepsTheWindowButSavesNone",
                                                                    CalendarTimeSlot(std::nullopt, 36000, 64800),
                                                                    {ScheduleTimeType::NO_DUE_TIME},
                                                                    36000,
                                                                    64800,
                                                                    std::nullopt},
                                         ActivityScheduleSwitchCase{"NoDueTimeToDueIsMidnight",
                                                                    std::nullopt,
                                                                    {ScheduleTimeType::DUE},
                                                                    0,
                                                                    0,
                                                                    CalendarTimeSlot(std::nullopt, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

// 9:30 is 9 * 3600 + 1800 = 34200, and 17:15 is 17 * 3600 + 900 = 62100. Setting a time must also
// update the field that shows it, not just the slot.
TEST_F(ActivityScheduleTest, RangeTimesAreSetByTheirFieldsAndTheNoteTurnsOverdueWithAConsequence) {
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 36000, 64800)));
    dialog->setStartTime({9, 30});
    dialog->setEndTime({17, 15});
    EXPECT_EQ(dialog->timeSlot(), CalendarTimeSlot(std::nullopt, 34200, 62100));
    EXPECT_EQ(find<TimeField>(u"manage_schedule_view::start_time"_s)->selected(), (TimeOfDay{9, 30}));
    // Kept to compare with later. The test asks only that the text changes with the consequence,
    // so new wording or another language can't break it.
    const QString plain = shown(u"tid_time_description"_s);
    dialog->chooseConsequence(ConsequencesType::NO_REWARDS);
    EXPECT_NE(shown(u"tid_time_description"_s), plain);
}

// ---- Checks -----------------------------------------------------------------------------------

struct ActivityScheduleCheckCase {
    const char* name;
    // Runs on the open dialog just before Save. It starts from the weekly schedule on Mon and Thu
    // with a due time of 18:00, which passes both checks.
    std::function<void(ManageActivityScheduleDialog*)> change;
    const char* dateError;  // none: passes
    // Checked apart from the date error, so a case can expect either message, both or none.
    const char* timeError;
};

class ActivityScheduleCheckTest : public ActivityScheduleTest,
                                  public testing::WithParamInterface<ActivityScheduleCheckCase> {};

// Both messages are compared in each case, so one that appears without cause fails as surely as
// one that is missing. The dialog may close only when neither is expected.
TEST_P(ActivityScheduleCheckTest, SaveShowsEachFailingCheck) {
    const auto& c = GetParam();
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleWeekly()}, CalendarTimeSlot(std::nullopt, 0, 64800)));
    c.change(dialog);
    save();
    EXPECT_EQ(shown(u"tid_date_validation_error"_s), c.dateError ? activityScheduleError(c.dateError) : QString());
    EXPECT_EQ(shown(u"tid_time_validation_error"_s), c.timeError ? activityScheduleError(c.timeError) : QString());
    EXPECT_EQ(closed, !c.dateError && !c.timeError);
}

// A recurrence that needs a list fails while the list is empty. Changing from weekly to monthly or
// yearly gets there in one step, because Mon and Thu don't carry over. Daily needs no list and
// weekdays bring their own, so both pass right after the pick. For the dates, an end before the
// start day fails and an end on that day passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityScheduleCheckTest,
    testing::Values(
        ActivityScheduleCheckCase{"Valid", [](ManageActivityScheduleDialog*) {}, nullptr, nullptr},
        ActivityScheduleCheckCase{"WeeklyWithoutDays",
                                  [](ManageActivityScheduleDialog* d) { d->chooseType(RecurrenceType::MONTHLY); },
                                  "error_message_recurrence_empty_list", nullptr},
        ActivityScheduleCheckCase{"YearlyWithoutDates",
                                  [](ManageActivityScheduleDialog* d) { d->chooseType(RecurrenceType::ANNUALLY); },
                                  "error_message_recurrence_empty_list", nullptr},
        ActivityScheduleCheckCase{"DatesWithoutDates",
                                  [](ManageActivityScheduleDialog* d) {
                                      d->chooseType(RecurrenceType::NONE);
                                      // Takes the start day, 1 March, out of the list so that it
                                      // is empty when Save runs.
                                      d->recurrence()->remove(u"01-03-2024"_s);
                                  },
                                  "error_message_recurrence_empty_list", nullptr},
        ActivityScheduleCheckCase{"DailyNeedsNoList",
                                  [](ManageActivityScheduleDialog* d) { d->chooseType(RecurrenceType::DAILY); },
                                  nullptr, nullptr},
        ActivityScheduleCheckCase{"WeekdaysHaveTheirDays",
                                  [](ManageActivityScheduleDialog* d) { d->chooseType(RecurrenceType::WEEKDAYS); },
                                  nullptr, nullptr},
        ActivityScheduleCheckCase{"EndBeforeStart",
                                  [](ManageActivityScheduleDialog* d) {
                                      // One day before 1 March 2024 is 29 February, so the end
                                      // falls before the start.
                                      d->pickEndDate(activityScheduleAt(kActivityScheduleToday.addDays(-1)));
                                  },
                                  "error_message_compare_date", nullptr},
        ActivityScheduleCheckCase{
            "EndOnTheStartDay",
            [](ManageActivityScheduleDialog* d) { d->pickEndDate(activityScheduleAt(kActivityScheduleToday)); },
            nullptr, nullptr},
        // A type picked without a schedule starts at the clock time (noon); an end of
        // today is that same day.
        ActivityScheduleCheckCase{"EndTodayOfAScheduleStartedAtTheClockTime",
                                  [](ManageActivityScheduleDialog* d) {
                                      // Drops the loaded schedule, whose start is midnight, so
                                      // that the next pick has to create a new one.
                                      d->resetDate();
                                      d->chooseType(RecurrenceType::MONTHLY);
                                      // Gives the monthly schedule a day. Otherwise the empty-list
                                      // check would fail and hide what this case is about.
                                      d->recurrence()->toggle(u"5"_s);
                                      // This end is 00:00, twelve hours before the noon start when
                                      // taken as a timestamp. The case passes only if the check
                                      // compares days and not times.
                                      d->pickEndDate(activityScheduleAt(kActivityScheduleToday));
                                  },
                                  nullptr, nullptr},
        ActivityScheduleCheckCase{"RangeEndBeforeStart",
                                  [](ManageActivityScheduleDialog* d) {
                                      // The type comes first because the start counts only for a
                                      // range, and picking RANGE from DUE moves it to 8:00. The
                                      // start set next replaces that value.
                                      d->chooseTimeType(ScheduleTimeType::RANGE);
                                      d->setStartTime({10, 0});
                                      d->setEndTime({9, 0});
                                  },
                                  nullptr, "error_message_compare_time"},
        ActivityScheduleCheckCase{"RangeEndEqualToStart",
                                  [](ManageActivityScheduleDialog* d) {
                                      d->chooseTimeType(ScheduleTimeType::RANGE);
                                      d->setStartTime({10, 0});
                                      // The window is 36000 to 36000. An empty range is refused
                                      // just like a reversed one, so the end must be later than
                                      // the start.
                                      d->setEndTime({10, 0});
                                  },
                                  nullptr, "error_message_compare_time"},
        ActivityScheduleCheckCase{"RangeToMidnight",
                                  [](ManageActivityScheduleDialog* d) {
                                      d->chooseTimeType(ScheduleTimeType::RANGE);
                                      d->setStartTime({23, 0});
                                      // An end of 0 stands for the midnight that closes the day,
                                      // so 82800 to 0 passes although 0 is the smaller number. A
                                      // check that simply compared the two would refuse it.
                                      d->setEndTime({0, 0});
                                  },
                                  nullptr, nullptr},
        ActivityScheduleCheckCase{"NoDueTimeSkipsTheTimeCheck",
                                  [](ManageActivityScheduleDialog* d) {
                                      d->chooseTimeType(ScheduleTimeType::RANGE);
                                      d->setStartTime({10, 0});
                                      d->setEndTime({9, 0});
                                      // The window is still 10:00 to 9:00, which fails as a range.
                                      // With NO_DUE_TIME no slot is saved, so the time check
                                      // doesn't apply.
                                      d->chooseTimeType(ScheduleTimeType::NO_DUE_TIME);
                                  },
                                  nullptr, nullptr},
        ActivityScheduleCheckCase{"BothAtOnce",
                                  [](ManageActivityScheduleDialog* d) {
                                      d->chooseType(RecurrenceType::MONTHLY);
                                      d->chooseTimeType(ScheduleTimeType::RANGE);
                                      // Picking RANGE has put the start at 8:00, so this end makes
                                      // the window 28800 to 28800. Together with the emptied
                                      // monthly list, both messages must show after a single Save.
                                      d->setEndTime({8, 0});
                                  },
                                  "error_message_recurrence_empty_list", "error_message_compare_time"}),
    [](const auto& info) { return std::string(info.param.name); });

// A message is not worked out again as the user edits. It stays from the failed Save until its own
// control is used, even when the value behind it has become valid.
TEST_F(ActivityScheduleTest, MessagesAreClearedOnlyByTheirOwnControls) {
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleWeekly()}, CalendarTimeSlot(std::nullopt, 0, 64800)));
    // Monthly without a day breaks the date check, and an end equal to the 8:00 start breaks the
    // time check, so one Save sets both messages.
    dialog->chooseType(RecurrenceType::MONTHLY);
    dialog->chooseTimeType(ScheduleTimeType::RANGE);
    dialog->setEndTime({8, 0});
    save();
    ASSERT_TRUE(dialog->dateError());
    ASSERT_TRUE(dialog->timeError());
    // Dates and times do not clear them.
    dialog->pickEndDate(activityScheduleAt(kActivityScheduleToday.addDays(5)));
    // 8:00 to 9:00 is a valid range, yet the time message must remain.
    dialog->setEndTime({9, 0});
    EXPECT_TRUE(dialog->dateError());
    EXPECT_TRUE(dialog->timeError());
    // A change of the list and a time type pick (even the one shown) do.
    dialog->recurrence()->toggle(u"3"_s);
    // Toggling a day clears the date message alone. The time message waits for the pick below.
    EXPECT_FALSE(dialog->dateError());
    dialog->chooseTimeType(ScheduleTimeType::RANGE);
    EXPECT_FALSE(dialog->timeError());
    // Picking RANGE again while it is already shown clears the message but must not move the
    // window, so the start is still 8:00.
    EXPECT_EQ(dialog->timeSlot().startTime, 28800);
}

// The picks run on one dialog, so each step starts from what the last one left. The start date has
// to survive all of them, while the list, the interval and the end depend on the type.
TEST_F(ActivityScheduleTest, RecurrencePicksKeepOrDropWhatTheNewTypeHas) {
    ManageActivityScheduleDialog* dialog = make(activityScheduled({activityScheduleWeekly()}, std::nullopt));
    dialog->chooseType(RecurrenceType::MONTHLY);
    EXPECT_TRUE(dialog->calendar()->recurrenceList.isEmpty());
    // Monthly repeats at an interval and may end, so both values carry over from the weekly
    // schedule. Its days can't, since Mon and Thu mean nothing to a monthly list.
    EXPECT_EQ(dialog->calendar()->repeatInterval, 3);
    EXPECT_TRUE(dialog->calendar()->endDate);
    dialog->chooseType(RecurrenceType::DAILY);
    // Daily drops the end and goes back to an interval of 1, so the earlier values are lost for
    // the picks that follow.
    EXPECT_FALSE(dialog->calendar()->endDate);
    EXPECT_EQ(dialog->calendar()->repeatInterval, 1);
    EXPECT_EQ(dialog->calendar()->startDate, activityScheduleWeekly().startDate);
    dialog->chooseType(RecurrenceType::ONE_OFF);
    // With a schedule already there, ONE_OFF takes its start day as the day. Without one, a day
    // has to be picked first.
    EXPECT_EQ(dialog->calendar()->recurrenceList, QStringList{u"01-03-2024"_s});
    // The day buttons carry their label and value in their names.
    dialog->chooseType(RecurrenceType::MONTHLY);
    click(get(u"tid_checkboxTuple{first: 5, second: 5}"_s));
    EXPECT_EQ(dialog->calendar()->recurrenceList, QStringList{u"5"_s});
}

enum class ActivityScheduleDismiss { closeIcon, cancel };

class ActivityScheduleDismissTest : public ActivityScheduleTest,
                                    public testing::WithParamInterface<ActivityScheduleDismiss> {};

// Changes the recurrence first, so there is an edit that could leak out. The dialog must finish,
// and its result must not carry an activity.
TEST_P(ActivityScheduleDismissTest, ClosingWithoutSavingAnswersNothing) {
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800)));
    dialog->chooseType(RecurrenceType::WEEKDAYS);
    click(get(GetParam() == ActivityScheduleDismiss::closeIcon ? u"manage_schedule_close"_s : u"global::cancel"_s));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(answer);
}

INSTANTIATE_TEST_SUITE_P(Ways, ActivityScheduleDismissTest,
                         testing::Values(ActivityScheduleDismiss::closeIcon, ActivityScheduleDismiss::cancel));

// ---- Reset links --------------------------------------------------------------------------------

TEST_F(ActivityScheduleTest, TheDateResetHidesTheOtherSectionsAndKeepsTheConsequence) {
    // Sets up all that the date link could touch: a range, a reminder, a rule and, through the
    // failed Save below, a date error.
    Activity activity = activityScheduled({activityScheduleWeekly()}, CalendarTimeSlot(std::nullopt, 36000, 64800));
    activity.reminders = {{u"15"_s, 15}};
    ManageActivityScheduleDialog* dialog = make(activity, activityScheduleRule({u"ALL"_s}));
    dialog->chooseType(RecurrenceType::MONTHLY);
    // Meant to fail: the switch to monthly emptied the list. The error has to be there before the
    // reset for its removal to prove anything.
    save();
    ASSERT_TRUE(dialog->dateError());
    click(get(u"tid_btn_clear_date"_s));
    EXPECT_FALSE(dialog->calendar());
    EXPECT_FALSE(dialog->dateError());
    // The stored 36000 to 64800 is gone, and the window is back to the default due time of 22:00,
    // ready for the next day picked.
    EXPECT_EQ(dialog->timeSlot(), CalendarTimeSlot(std::nullopt, 0, 79200));
    EXPECT_EQ(dialog->scheduleTimeType(), ScheduleTimeType::DUE);
    EXPECT_TRUE(dialog->reminders().empty());
    // The consequence outlives the date reset although its dropdown is hidden. The time reset,
    // tested next, sets it back to NONE.
    EXPECT_EQ(dialog->consequences().type(), ConsequencesType::BLOCK_ALL_MODES);
    EXPECT_EQ(find(u"manage_schedule_time_type"_s), nullptr);
    EXPECT_EQ(find(u"tid_btn_clear_date"_s), nullptr);
    // A day brings them back, the consequence still chosen.
    dialog->pickStartDate(activityScheduleAt(kActivityScheduleToday.addDays(2)));
    EXPECT_NE(find(u"manage_schedule_view::consequences"_s), nullptr);
    // The window and the type are at their defaults again, and the kept consequence alone doesn't
    // bring the time link back.
    EXPECT_EQ(find(u"tid_btn_clear_time"_s), nullptr);
}

// This link sits inside the time section, so the schedule stays while the window, the type, the
// consequence and the reminders go back to their defaults.
TEST_F(ActivityScheduleTest, TheTimeResetRestoresTenOClockAndDropsConsequenceAndReminders) {
    Activity activity = activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    activity.reminders = {{u"15"_s, 15}, {u"0"_s, 0}};
    ManageActivityScheduleDialog* dialog = make(activity, activityScheduleRule({u"m1"_s}));
    // The rule names its modes by id, so the selection can be filled only after the list has
    // arrived. Without this call there would be no selected mode for the reset to remove.
    sendModes(activityScheduleModes());
    EXPECT_EQ(dialog->consequences().selectedModes().size(), 1u);
    click(get(u"tid_btn_clear_time"_s));
    EXPECT_EQ(dialog->timeSlot(), CalendarTimeSlot(std::nullopt, 0, 79200));
    EXPECT_EQ(dialog->scheduleTimeType(), ScheduleTimeType::DUE);
    EXPECT_EQ(dialog->consequences().type(), ConsequencesType::NONE);
    // The selection has to go along with the type. Otherwise a later pick of BLOCK_SOME_MODES
    // would start with the old modes.
    EXPECT_TRUE(dialog->consequences().selectedModes().empty());
    EXPECT_TRUE(dialog->reminders().empty());
    EXPECT_EQ(find(u"tid_btn_clear_time"_s), nullptr);
    EXPECT_EQ(find(u"tid_btn_clear_reminder"_s), nullptr);
    // The link comes back with a change of the type alone.
    dialog->chooseTimeType(ScheduleTimeType::NO_DUE_TIME);
    EXPECT_NE(find(u"tid_btn_clear_time"_s), nullptr);
}

// ---- Reminders ------------------------------------------------------------------------------------

TEST_F(ActivityScheduleTest, RemindersStaySortedAndAChipRemovesEveryReminderOfItsValue) {
    // The reminders are given out of order, 60 before 0, so that the sorting after an add can be
    // seen.
    Activity activity = activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    activity.reminders = {{u"1 hour"_s, 60}, {u"at the time"_s, 0}};
    ManageActivityScheduleDialog* dialog = make(activity);
    nextReminder = Reminder{u"15 minutes before"_s, 15};
    click(get(u"tid_btn_add_reminder"_s));
    // The chooser got the list in the activity's own order, 60 then 0. Vector equality depends on
    // order, so sorting before this call would fail here.
    EXPECT_EQ(askedWith, activity.reminders);
    ASSERT_EQ(dialog->reminders().size(), 3u);
    // The new 15 lands between the two old ones, and the whole list now runs by rising value: 0,
    // 15, 60.
    EXPECT_EQ(dialog->reminders()[0].value, 0);
    EXPECT_EQ(dialog->reminders()[1].value, 15);
    EXPECT_EQ(dialog->reminders()[2].value, 60);
    // Nothing chosen: the list stays.
    nextReminder.reset();
    click(get(u"tid_btn_add_reminder"_s));
    EXPECT_EQ(dialog->reminders().size(), 3u);
    // A second reminder of 15 minutes shows as one chip, and its chip removes both.
    dialog->addReminder({u"custom 15"_s, 15});
    EXPECT_EQ(dialog->reminders().size(), 4u);
    // The chip's id carries the text of the first reminder with that value. Removal goes by value,
    // so both entries of 15 leave and 0 and 60 remain.
    click(get(u"tid_delete_15 minutes before"_s));
    ASSERT_EQ(dialog->reminders().size(), 2u);
    EXPECT_EQ(dialog->reminders()[1].value, 60);
    click(get(u"tid_btn_clear_reminder"_s));
    EXPECT_TRUE(dialog->reminders().empty());
    save();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first.reminders.empty());
}

// ---- Consequences -----------------------------------------------------------------------------------

TEST_F(ActivityScheduleTest, BlockAllModesDueAtSixBuildsTheRestrictedRuleFromSixToMidnight) {
    // No rule is passed in, so Save has to build one from nothing, and its id comes from the
    // newUuid stub.
    Activity activity = activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    // The activity has no id of its own either, and the rule must not depend on one.
    activity.id.reset();
    ManageActivityScheduleDialog* dialog = make(activity);
    find<InputDropdownField<ConsequencesType>>(u"manage_schedule_view::consequences"_s)
        ->choose(int(ConsequencesType::BLOCK_ALL_MODES));
    EXPECT_EQ(dialog->consequences().type(), ConsequencesType::BLOCK_ALL_MODES);
    save();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->second);
    const ModeRule& rule = *answer->second;
    EXPECT_EQ(rule.id, u"new-uuid"_s);
    EXPECT_EQ(rule.ruleType, ModeRuleType::RESTRICTED);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.priority, 1);
    // A new rule leaves the dialog without a name and without avatars. An edited one keeps the
    // values it came with.
    EXPECT_EQ(rule.name, QString());
    EXPECT_TRUE(rule.avatars.isEmpty());
    EXPECT_EQ(rule.devices, QStringList{u"ALL"_s});
    EXPECT_EQ(rule.modes, QStringList{u"ALL"_s});
    ASSERT_EQ(rule.calendars.size(), 1u);
    // Puts the plain daily slots into a copy of the rule's calendar before comparing. The two
    // calendars then have to match in all but the time slot, which is checked on its own below.
    EXPECT_EQ(rule.calendars[0].copyWith({.timeSlots = activityScheduleDaily().timeSlots}), activityScheduleDaily());
    ASSERT_EQ(rule.calendars[0].timeSlots.size(), 1u);
    // The block begins when the activity is due, at 18:00, and runs to the end of the day, which
    // is written as 0.
    EXPECT_EQ(rule.calendars[0].timeSlots[0].startTime, 64800);
    EXPECT_EQ(rule.calendars[0].timeSlots[0].endTime, 0);
    // A daily schedule without end never expires.
    EXPECT_FALSE(rule.ttl);
    EXPECT_FALSE(answer->first.consequencesNoRewards);
    // The schedule itself keeps its all-day slot.
    EXPECT_EQ(answer->first.calendars, std::vector<Calendar>{activityScheduleDaily()});
}

// Pairs the expiry a rule already has with the end its schedule has now, to show that the second
// alone decides the result.
struct ActivityScheduleTtlCase {
    const char* name;
    std::optional<platform::Timestamp> oldTtl;
    // Empty means the schedule runs on without an end.
    std::optional<platform::Timestamp> end;
};

class ActivityScheduleTtlTest : public ActivityScheduleTest,
                                public testing::WithParamInterface<ActivityScheduleTtlCase> {};

// The rule is rebuilt on Save even when nothing was edited, so the expiry must follow the schedule
// and not the value stored before. The id, name and avatars are carried over.
TEST_P(ActivityScheduleTtlTest, AnEditedRuleExpiresExactlyWhenItsScheduleDoes) {
    ModeRule old = activityScheduleRule({u"ALL"_s});
    old.ttl = GetParam().oldTtl;
    Calendar schedule = activityScheduleDaily();
    schedule.endDate = GetParam().end;
    make(activityScheduled({schedule}, CalendarTimeSlot(std::nullopt, 0, 64800)), old);
    save();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->second);
    // Takes the expected value from the calendar's own getTtl(), so the test pins the link between
    // the two and not how an expiry is worked out.
    EXPECT_EQ(answer->second->ttl, schedule.getTtl());
    EXPECT_EQ(answer->second->id, u"rule-7"_s);
    EXPECT_EQ(answer->second->name, old.name);
    EXPECT_EQ(answer->second->avatars, old.avatars);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityScheduleTtlTest,
                         testing::Values(
                             // An end dropped: the old expiry goes with it.
                             ActivityScheduleTtlCase{"OpenEndedClearsAnOldExpiry",
                                                     activityScheduleAt(QDate(2024, 4, 1)), std::nullopt},
                             ActivityScheduleTtlCase{"AnEndMovesIt", activityScheduleAt(QDate(2024, 4, 1)),
                                                     activityScheduleAt(QDate(2024, 6, 30))},
                             ActivityScheduleTtlCase{"ANewEnd", std::nullopt, activityScheduleAt(QDate(2024, 3, 20))}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActivityScheduleTest, BlockSomeModesChoosesTheRulesModesOnceTheListArrivesAndKeepsTheRuleId) {
    // Three of these ids are in the list sent below, and the fourth, gone, matches no mode. It
    // must drop out quietly and not count as a choice.
    ModeRule old = activityScheduleRule({u"m1"_s, u"m3"_s, u"m4"_s, u"gone"_s});
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleWeekly()}, CalendarTimeSlot(std::nullopt, 0, 64800)), old);
    // Known before the mode list arrives, because naming single modes and not ALL is enough to
    // tell the type.
    EXPECT_EQ(dialog->consequences().type(), ConsequencesType::BLOCK_SOME_MODES);
    // No list yet: no selector.
    EXPECT_EQ(find(u"manage_schedule_view::select_modes"_s), nullptr);
    // Now the ids can be matched with modes. The selector appears with m1, m3 and m4 chosen.
    sendModes(activityScheduleModes());
    auto* field = find<MultiDropdownField<Profile>>(u"manage_schedule_view::select_modes"_s);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->selection().size(), 3u);
    // The selection holds whole modes in list order, so m3 comes second after m1.
    EXPECT_EQ(field->selection()[1].id, u"m3"_s);
    // Each row carries its test id.
    auto* model = qobject_cast<QStandardItemModel*>(field->listView()->model());
    ASSERT_NE(model, nullptr);
    // Rows count from 0 and follow the list that was sent, so row 1 is Games, which the rule
    // doesn't name, and row 2 is Videos, which must be checked.
    EXPECT_EQ(model->item(1)->data(ScheduleConsequences::kModeRowTestIdRole).toString(),
              u"tid_consequences_mode_Games"_s);
    EXPECT_EQ(model->item(2)->checkState(), Qt::Checked);
    field->openList();
    grab(*field->listView(), u"activity_schedule_modes_to_block"_s);
    field->closeList();
    // A later list replaces the modes and leaves the choice.
    sendModes({activityScheduleMode(u"m1"_s, u"School"_s)});
    // m3 and m4 are no longer on offer but stay chosen. The rule's ids are matched when the list
    // first arrives, not on each update.
    EXPECT_EQ(dialog->consequences().selectedModes().size(), 3u);
    // Replaces the whole selection instead of adding to it, so the saved rule has m1 and m2 while
    // m3 and m4 are gone.
    dialog->chooseModes({activityScheduleMode(u"m1"_s, u"School"_s), activityScheduleMode(u"m2"_s, u"Games"_s)});
    save();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->second);
    EXPECT_EQ(answer->second->id, u"rule-7"_s);
    EXPECT_EQ(answer->second->modes, (QStringList{u"m1"_s, u"m2"_s}));
    EXPECT_EQ(answer->second->devices, QStringList{u"ALL"_s});
}

TEST_F(ActivityScheduleTest, ARuleForAllModesChoosesNoModeFromTheList) {
    // ALL is not a mode id, so the arriving list must not tick anything. The selection is then
    // empty when the test switches to blocking some modes.
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800)),
             activityScheduleRule({u"ALL"_s}));
    sendModes(activityScheduleModes());
    EXPECT_TRUE(dialog->consequences().selectedModes().empty());
    dialog->chooseConsequence(ConsequencesType::BLOCK_SOME_MODES);
    save();
    // Blocking some modes with none chosen is refused, so the dialog stays open and shows the
    // message by the consequence.
    EXPECT_FALSE(closed);
    EXPECT_EQ(shown(u"tid_consequnces_validation_error"_s), activityScheduleError("error_message_select_modes"));
    // Only a consequence pick clears it.
    dialog->setEndTime({19, 0});
    EXPECT_EQ(shown(u"tid_consequnces_validation_error"_s), activityScheduleError("error_message_select_modes"));
    dialog->chooseConsequence(ConsequencesType::BLOCK_ALL_MODES);
    // Looks for the label itself and not its text, so the label must be gone from the dialog and
    // not merely blank.
    EXPECT_EQ(find(u"tid_consequnces_validation_error"_s), nullptr);
}

// The rule and noRewards columns describe a successful save. In a case that expects an error they
// are filled in but not read.
struct ActivityScheduleConsequenceCase {
    const char* name;
    std::optional<CalendarTimeSlot> slot;
    std::function<void(ManageActivityScheduleDialog*)> change;
    const char* error;  // none: saved
    bool rule;
    // Empty means the saved activity holds no flag at all, which is what each consequence other
    // than no rewards leaves behind.
    std::optional<bool> noRewards;
};

class ActivityScheduleConsequenceTest : public ActivityScheduleTest,
                                        public testing::WithParamInterface<ActivityScheduleConsequenceCase> {};

// The flag is set on the activity, so each case opens with the no-rewards consequence and change
// moves on from there.
TEST_P(ActivityScheduleConsequenceTest, SaveChecksAndGivesTheConsequence) {
    const auto& c = GetParam();
    Activity activity = activityScheduled({activityScheduleDaily()}, c.slot);
    activity.consequencesNoRewards = true;
    ManageActivityScheduleDialog* dialog = make(activity);
    c.change(dialog);
    save();
    EXPECT_EQ(shown(u"tid_consequnces_validation_error"_s), c.error ? activityScheduleError(c.error) : QString());
    ASSERT_EQ(answer.has_value(), c.error == nullptr);
    // Cases that expect an error end here, since there is no saved activity or rule to look at.
    if (!answer) return;
    EXPECT_EQ(answer->second.has_value(), c.rule);
    EXPECT_EQ(answer->first.consequencesNoRewards, c.noRewards);
}

// A consequence needs a due time later than midnight, so a window of 0 to 0 is refused, for no
// rewards as well as for blocking. No rewards is saved as a flag on the activity and never as a
// rule, which is why the first case expects true and no rule. The last case never receives a mode
// list, so nothing can be chosen and Save must refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityScheduleConsequenceTest,
    testing::Values(
        ActivityScheduleConsequenceCase{"NoRewardsKept", CalendarTimeSlot(std::nullopt, 0, 64800),
                                        [](ManageActivityScheduleDialog*) {}, nullptr, false, true},
        ActivityScheduleConsequenceCase{
            "NoRewardsToNone", CalendarTimeSlot(std::nullopt, 0, 64800),
            [](ManageActivityScheduleDialog* d) { d->chooseConsequence(ConsequencesType::NONE); }, nullptr, false,
            std::nullopt},
        ActivityScheduleConsequenceCase{"DueAtMidnight", CalendarTimeSlot(std::nullopt, 0, 0),
                                        [](ManageActivityScheduleDialog*) {}, "error_message_consequences_time", false,
                                        std::nullopt},
        ActivityScheduleConsequenceCase{"NoDueTimeSwitchedToDue", std::nullopt,
                                        [](ManageActivityScheduleDialog* d) {
                                            // The schedule was opened without a time, so DUE
                                            // starts at 0 and meets the midnight check without any
                                            // time being set.
                                            d->chooseTimeType(ScheduleTimeType::DUE);
                                            d->chooseConsequence(ConsequencesType::BLOCK_ALL_MODES);
                                        },
                                        "error_message_consequences_time", false, std::nullopt},
        ActivityScheduleConsequenceCase{"NoDueTimeDropsTheConsequence", CalendarTimeSlot(std::nullopt, 0, 64800),
                                        [](ManageActivityScheduleDialog* d) {
                                            d->chooseConsequence(ConsequencesType::BLOCK_ALL_MODES);
                                            // The order matters: the consequence is picked while a
                                            // due time exists, and giving up that time must remove
                                            // it. Save then passes with neither a rule nor a flag.
                                            d->chooseTimeType(ScheduleTimeType::NO_DUE_TIME);
                                        },
                                        nullptr, false, std::nullopt},
        ActivityScheduleConsequenceCase{
            "BlockSomeBeforeTheModesArrive", CalendarTimeSlot(std::nullopt, 0, 64800),
            [](ManageActivityScheduleDialog* d) { d->chooseConsequence(ConsequencesType::BLOCK_SOME_MODES); },
            "error_message_select_modes", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A consequence follows a missed due time, so it can't outlast one. Here the type itself falls
// back to NONE, unlike after the date reset, which hides the dropdown but keeps the choice.
TEST_F(ActivityScheduleTest, NoDueTimeHidesTheConsequenceDropdown) {
    ManageActivityScheduleDialog* dialog =
        make(activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800)),
             activityScheduleRule({u"ALL"_s}));
    EXPECT_NE(find(u"manage_schedule_view::consequences"_s), nullptr);
    dialog->chooseTimeType(ScheduleTimeType::NO_DUE_TIME);
    EXPECT_EQ(find(u"manage_schedule_view::consequences"_s), nullptr);
    EXPECT_EQ(dialog->consequences().type(), ConsequencesType::NONE);
}

// Checks that the time section is there first, so the missing dropdown is due to the template flag
// and not to a missing schedule.
TEST_F(ActivityScheduleTest, ATemplateOffersNoConsequence) {
    Activity activity = activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    activity.isActivityTemplate = true;
    make(activity);
    EXPECT_NE(find(u"manage_schedule_time_type"_s), nullptr);
    EXPECT_EQ(find(u"manage_schedule_view::consequences"_s), nullptr);
}

struct ActivityScheduleNoEffectCase {
    const char* name;
    // Empty means no reward is set, which the dialog treats differently from a reward of zeros.
    std::optional<ActivityReward> reward;
    bool note;
};

class ActivityScheduleNoEffectTest : public ActivityScheduleTest,
                                     public testing::WithParamInterface<ActivityScheduleNoEffectCase> {};

// The first check runs before any pick, so even a zero reward shows no note until the no-rewards
// consequence is chosen.
TEST_P(ActivityScheduleNoEffectTest, NoRewardsOnAZeroRewardSaysItChangesNothing) {
    Activity activity = activityScheduled({activityScheduleDaily()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    activity.reward = GetParam().reward;
    ManageActivityScheduleDialog* dialog = make(activity);
    EXPECT_EQ(find(u"manage_schedule_view::no_rewards_consequence_no_effect"_s), nullptr);
    dialog->chooseConsequence(ConsequencesType::NO_REWARDS);
    EXPECT_EQ(find(u"manage_schedule_view::no_rewards_consequence_no_effect"_s) != nullptr, GetParam().note);
}

// The note needs a reward that is present and all zeros. One gem or two tokens is enough to keep
// it away, and so is having no reward at all.
INSTANTIATE_TEST_SUITE_P(Cases, ActivityScheduleNoEffectTest,
                         testing::Values(ActivityScheduleNoEffectCase{"Zero", ActivityReward(0, 0, 0, 0), true},
                                         ActivityScheduleNoEffectCase{"Tokens", ActivityReward(0, 0, 0, 2), false},
                                         ActivityScheduleNoEffectCase{"Gems", ActivityReward(0, 1, 0, 0), false},
                                         ActivityScheduleNoEffectCase{"None", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps its own activity and rule to compare with at the end, after edits that change both the
// recurrence and the due time in the saved result.
TEST_F(ActivityScheduleTest, TheGivenActivityAndRuleAreNeverChanged) {
    const Activity activity = activityScheduled({activityScheduleWeekly()}, CalendarTimeSlot(std::nullopt, 0, 64800));
    const ModeRule rule = activityScheduleRule({u"ALL"_s});
    ManageActivityScheduleDialog* dialog = make(activity, rule);
    dialog->chooseType(RecurrenceType::DAILY);
    dialog->setEndTime({18, 30});
    save();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first.calendars.front().recurrenceType, RecurrenceType::DAILY);
    // 18:30 is 18 * 3600 + 1800 = 66600. The rule's slot starts at the edited due time, not at the
    // 64800 the activity came with.
    EXPECT_EQ(answer->second->calendars.front().timeSlots.front().startTime, 66600);
    EXPECT_EQ(activity.calendars.front(), activityScheduleWeekly());
    // The saved rule has a calendar while the one passed in still has none, so the schedule was
    // written to the result alone.
    EXPECT_EQ(rule.calendars.size(), 0u);
}

}  // namespace
