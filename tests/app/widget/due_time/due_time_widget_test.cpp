/*
 * Checks the due time badge: the time left until a window ends on the activity's own day, a
 * negative count once it is over, and how long ago the activity was made on other days. The first
 * tests pass in a `now` callback and move a local time by hand; the last one takes its clock from
 * the app's container and advances that. In both, refresh() is called directly instead of waiting
 * for the timer.
 */
#include "app/widget/due_time/due_time_widget.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/relative_time.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/screen_test.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Slot times are seconds since midnight, so 18:00 is 64800.
constexpr qint64 kDueWindowEnd = 18 * 3600;

// A time in March 2026 in the app's own time zone, so the results do not depend on the machine's
// zone.
QDateTime dueAt(int day, int hour, int minute) { return AppTimeZone::at(QDate(2026, 3, day), QTime(hour, minute)); }

platform::Timestamp dueDay(int day) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(dueAt(day, 8, 0).toMSecsSinceEpoch());
}

// An empty `text` stands for the relative time, which the test works out itself because it depends
// on the selected language.
struct DueTimeCase {
    const char* name;
    QDateTime now;
    QString text;
    bool open;
};

class DueTimeBadge : public testing::TestWithParam<DueTimeCase> {};

// No refresh is called here, so the constructor must already have set the text and colour. With an
// end at 18:00, 17:15 leaves 45 minutes and 18:30 gives -30.
TEST_P(DueTimeBadge, CountsDownOnItsDayAndTurnsPinkWhenOver) {
    const auto& c = GetParam();
    DueTimeWidget badge({.now = [&] { return c.now; }}, AppStyleEnum::DEFAULT_STYLE,
                        CalendarTimeSlot(std::nullopt, 8 * 3600, kDueWindowEnd), dueDay(10), false);
    // On another day: how long ago the activity was made, in the selected language.
    const QString expected = c.text.isEmpty() ? RelativeTime::format(dueDay(10).toDateTime(), c.now) : c.text;
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(badge.text(), expected);
    EXPECT_EQ(badge.isOpen(), c.open);
    EXPECT_EQ(badge.accent(), c.open ? KitColors::kOrange : KitColors::kPink);
}

INSTANTIATE_TEST_SUITE_P(
    DueTimeWidget, DueTimeBadge,
    testing::Values(DueTimeCase{"OpenWindow", dueAt(10, 17, 15), u"45 data_time_extensions::min"_s, true},
                    DueTimeCase{"Overdue", dueAt(10, 18, 30), u"-30 data_time_extensions::min"_s, false},
                    DueTimeCase{"NextDayShowsHowLongAgo", dueAt(11, 8, 0), QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DueTimeWidget, RefreshesEveryTenSecondsUntilDestroyedAndShowsNothingWithoutAWindow) {
    QDateTime now = dueAt(10, 17, 15);
    auto* badge = new DueTimeWidget({.now = [&] { return now; }}, AppStyleEnum::CHILD_STYLE,
                                    CalendarTimeSlot(std::nullopt, 0, kDueWindowEnd), dueDay(10), true);
    const auto* timer = badge->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), DueTimeWidget::kRefreshMs);
    EXPECT_TRUE(badge->refreshesPeriodically());
    // Ten minutes before 18:00; the badge reads the callback again at each refresh, so changing
    // the local variable is enough.
    now = dueAt(10, 17, 50);
    badge->refresh();  // what the timer does every ten seconds
    EXPECT_EQ(badge->text(), u"10 data_time_extensions::min"_s);
    delete badge;  // its timer goes with it

    // Without a slot the badge takes no room and needs no timer.
    DueTimeWidget empty({.now = [&] { return now; }}, AppStyleEnum::DEFAULT_STYLE, std::nullopt, dueDay(10), false);
    EXPECT_TRUE(empty.text().isEmpty());
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(empty.refreshesPeriodically());
}

}  // namespace

namespace {

using testing_support::ScreenTest;

class DueTimeWidgetRoute : public ScreenTest {};

TEST_F(DueTimeWidgetRoute, ReadsTheFamilysClockWhenRefreshed) {
    const CorrectedClock& clock = container().timeService().clock();
    const QDateTime start = clock.dateTimeNow();
    // Seconds since midnight, from which the slot's end is rounded down to a whole minute. A start
    // at 10:20:35 is 37235, less 35 plus 7200 is 44400, or 12:20. From 23:00 the sum would be
    // 90000, so it is capped at 86400.
    const qint64 startSecond = QTime(0, 0).secsTo(start.time());
    // A window that ends two hours from now, or at midnight when that is sooner.
    const CalendarTimeSlot slot(std::nullopt, 0, std::min<qint64>(startSecond - startSecond % 60 + 7200, 86400));
    // Created on the clock's current day, so the badge counts down instead of telling how long ago
    // that was.
    const auto created = platform::Timestamp::fromMillisecondsSinceEpoch(start.toMSecsSinceEpoch());
    auto* badge = show(
        new DueTimeWidget(ScreenRoutes::dueTimeWidget(container()), AppStyleEnum::CHILD_STYLE, slot, created, false));
    EXPECT_EQ(badge->text(), IntExtensions::formatSecondsToHm(slot.getTimeLeft(start).second));

    advanceClock(std::chrono::minutes(20));
    const QDateTime later = clock.dateTimeNow();
    // Past midnight the badge would switch to the relative time, and the comparison below would no
    // longer hold.
    ASSERT_TRUE(TZDateTimeExtensions::isSameDate(later, start)) << "the fake clock starts early enough in its day";
    badge->refresh();  // what the ten-second timer does
    EXPECT_EQ(badge->text(), IntExtensions::formatSecondsToHm(slot.getTimeLeft(later).second));
    // Makes sure the two expected texts differ, so a badge that never refreshed could not pass.
    EXPECT_NE(badge->text(), IntExtensions::formatSecondsToHm(slot.getTimeLeft(start).second));
    grab(*badge, u"due_time_widget_open"_s);
}

}  // namespace
