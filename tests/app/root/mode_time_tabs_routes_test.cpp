/*
 * Builds the access-time and daily-limits tabs through their route factories and checks what each
 * is connected to: the container's clock for the first, the caller's save function for the second.
 * Both share one list of writes, so a stray write from either would show in the count.
 */
#include "app/root/mode_time_tabs_routes.h"
#include "app/constants/app_constants.h"
#include "app/main/globals_provider.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"
#include "app/ui/mobile_modes/mobile_mode_daily_limits_tab.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ModeTimeTabsRoutesTest : public testing_support::ScreenTest {};

TEST_F(ModeTimeTabsRoutesTest, TheFactoriesMakeBothTabsOverTheFamilysClock) {
    std::vector<Profile> writes;
    const ModeEditorTab::UpdateMode updateMode = [&writes](const Profile& mode) { writes.push_back(mode); };
    auto* holder = show(new QWidget);
    ModeEditorTab* access = ModeTimeTabsRoutes::accessTimeTabFactory(container())(u"m1"_s, updateMode, holder);
    ModeEditorTab* limits = ModeTimeTabsRoutes::dailyLimitsTabFactory(container())(u"m1"_s, updateMode, holder);
    ASSERT_NE(qobject_cast<MobileModeAccessTimeTab*>(access), nullptr);
    ASSERT_NE(qobject_cast<MobileModeDailyLimitsTab*>(limits), nullptr);
    EXPECT_EQ(access->parentWidget(), holder);
    // Today is the family clock's: the fixture starts on a Friday, two days later is Sunday.
    advanceClock(std::chrono::hours(48));
    // The clock is moved before the mode is set, so the day labels are checked against Sunday and
    // not the starting Friday.
    access->setMode(Profile(ProfileFields{.id = u"m1"_s}));
    const QDateTime today = container().timeService().clock().dateTimeNow();
    const QString key = TimeSlot::weekdayKey(today.date().dayOfWeek());
    EXPECT_EQ(key, u"sun"_s);
    EXPECT_TRUE(access->findChild<QLabel*>(u"tid_day_sun"_s)->text().endsWith(u')'));
    // The daily-limit tab hands its change to the editor's save.
    limits->setMode(Profile(ProfileFields{.id = u"m1"_s}));
    // The qobject_cast above has already proved the type. One write in total means that setting
    // the modes wrote nothing and the toggle wrote once.
    static_cast<MobileModeDailyLimitsTab*>(limits)->setLimitToggle(true);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes.back().hasTimeLimit());
}

}  // namespace
