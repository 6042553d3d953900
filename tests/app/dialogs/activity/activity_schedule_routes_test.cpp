/*
 * Checks the schedule dialog through the registered opener, from opening to the value handed back.
 * fillOpeners has to run first, because the helper calls the activitySchedule slot that it fills.
 * The helper starts a coroutine that awaits the dialog and writes into a shared slot, and each
 * test then sends clicks and keys and inspects that slot.
 */
#include "app/root/activity_schedule_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ActivityScheduleAnswer = std::optional<std::pair<Activity, std::optional<ModeRule>>>;

// The dialog as the activity editor opens it: through its slot, over the real container.
class ActivityScheduleRoutesTest : public DialogTestWindow {
protected:
    // The outer optional is empty while the dialog is still open; the inner one is empty when it
    // closed without a result.
    std::shared_ptr<std::optional<ActivityScheduleAnswer>> openThroughTheRegistry(const Activity& activity,
                                                                                  const std::optional<ModeRule>& rule) {
        auto answer = std::make_shared<std::optional<ActivityScheduleAnswer>>();
        // Everything is passed by value, not captured: the coroutine outlives this local lambda,
        // and its parameters are kept in the coroutine's own frame.
        auto keep = [](QWidget* from, Activity a, std::optional<ModeRule> r,
                       std::shared_ptr<std::optional<ActivityScheduleAnswer>> out) -> QCoro::Task<void> {
            auto task = Openers::current().activitySchedule(from, a, r);
            *out = co_await std::move(task);
        };
        auto running = keep(opener(), activity, rule, answer);
        (void)running;
        testing_support::drainEvents();
        return answer;
    }
    static Activity dueAtSix() {
        Activity activity;
        activity.calendars = {Calendar::instanceDaily(platform::Timestamp::fromMillisecondsSinceEpoch(0))};
        // 64800 seconds is 18 × 3600, so the slot ends at 18:00 on day offset 0, with no start
        // given.
        activity.timeSlot = CalendarTimeSlot(std::nullopt, 0, 64800);
        return activity;
    }
};

TEST_F(ActivityScheduleRoutesTest, EscapeClosesWithNothing) {
    fillOpeners(window());
    ASSERT_TRUE(Openers::current().activitySchedule);
    auto answer = openThroughTheRegistry(dueAtSix(), std::nullopt);
    ASSERT_NE(find(u"tid_manage_activity_schedule_dialog"_s), nullptr);
    press(Qt::Key_Escape);
    // The outer value shows that the dialog has answered, and the empty inner one that nothing was
    // saved.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

TEST_F(ActivityScheduleRoutesTest, AReminderFromTheReminderDialogThenEnterSaves) {
    fillOpeners(window());
    auto answer = openThroughTheRegistry(dueAtSix(), std::nullopt);
    click(get(u"tid_btn_add_reminder"_s));
    // The reminder dialog opens over the schedule, at the time chosen first.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find(u"tid_dialog_submit"_s) != nullptr; }));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find(u"tid_btn_clear_reminder"_s) != nullptr; }));
    // Submitting the reminder closes only the inner dialog; the schedule must still be waiting.
    EXPECT_FALSE(answer->has_value());
    get(u"tid_manage_activity_schedule_dialog"_s).setFocus();
    // Return goes to the schedule dialog, which was given the focus just before.
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_TRUE(answer->value().has_value());
    const Activity& saved = answer->value()->first;
    ASSERT_EQ(saved.reminders.size(), 1u);
    // The reminder was submitted without changing anything, so its value is 0, and the due time
    // must come back untouched.
    EXPECT_EQ(saved.reminders[0].value, 0);
    EXPECT_EQ(saved.timeSlot, CalendarTimeSlot(std::nullopt, 0, 64800));
    // No rule was passed in and none was chosen, so none comes back.
    EXPECT_FALSE(answer->value()->second);
}

}  // namespace
