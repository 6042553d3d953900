/*
 * Checks the corrected clock, the counting of calendar days and the handling of the family's time
 * zone. The clock is set late on a Sunday in Berlin, where one added hour changes the day. The
 * offset and zone name live in the preferences and the active zone in AppTimeZone, state shared by
 * the static calls and the service, so the fixture installs Berlin anew for each test.
 */
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::run;

namespace {

using testing_support::berlin;

class TimeServiceTest : public testing_support::AppTest {
protected:
    TimeServiceTest() : AppTest(berlin(2024, 3, 10, 23, 30)) { AppTimeZone::set(QTimeZone("Europe/Berlin")); }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }
    static QStringList logged() {
        QStringList messages;
        for (const auto& entry : LogService::instance().buffer()) messages.append(entry.message);
        return messages;
    }

    TimeService service_{prefs()};
};

}  // namespace

TEST_F(TimeServiceTest, CorrectedClockAddsTheStoredOffset) {
    EXPECT_EQ(TimeService::now(), Timestamp::fromMillisecondsSinceEpoch(berlin(2024, 3, 10, 23, 30).toMSecsSinceEpoch()));
    EXPECT_EQ(TimeService::nowAsDaySeconds(), 23 * 3600 + 1800);
    EXPECT_EQ(TimeService::getWeekDayName(), u"sun"_s);

    // 23:30 plus 3600 seconds is 00:30 on Monday, so the seconds of the day drop from 84600 to
    // 1800. The static calls follow the new offset at once, with no service rebuilt.
    prefs().setCorrectionTimeOffset(3600);
    EXPECT_EQ(TimeService::now().millisecondsSinceEpoch(), berlin(2024, 3, 11, 0, 30).toMSecsSinceEpoch());
    EXPECT_EQ(TimeService::nowAsDaySeconds(), 1800);
    EXPECT_EQ(TimeService::getWeekDayName(), u"mon"_s);
    EXPECT_EQ(TimeService::dateTimeNow(), berlin(2024, 3, 11, 0, 30));
    EXPECT_EQ(TimeService::nowAtDayStart(), berlin(2024, 3, 11));
    EXPECT_EQ(TimeService::nowAtDayEnd(), berlin(2024, 3, 11, 23, 59, 59));
    // The clock object handed to services is the same corrected clock.
    EXPECT_EQ(service_.clock().now(), berlin(2024, 3, 11, 0, 30));
}

TEST_F(TimeServiceTest, DaysAgoCountsCalendarDaysInTheFamilyZone) {
    EXPECT_EQ(TimeService::daysAgo(std::nullopt), 0);
    // Negative means past, and dates count, not hours: 01:00 on the 11th is 90 minutes ahead and
    // gives 1, while midnight of the 10th is over 23 hours back and gives 0.
    EXPECT_EQ(TimeService::daysAgo(berlin(2024, 3, 9, 23)), -1);
    EXPECT_EQ(TimeService::daysAgo(berlin(2024, 3, 11, 1)), 1);
    EXPECT_EQ(TimeService::daysAgo(berlin(2024, 3, 10, 0)), 0);
    // The 23-hour day of the spring change still counts as one day.
    clock().set(berlin(2024, 4, 1, 12));
    EXPECT_EQ(TimeService::daysAgo(berlin(2024, 3, 31, 12)), -1);
    // Noon to noon is 167 hours here, not 168; counting whole spans of 24 hours would give 6.
    EXPECT_EQ(TimeService::daysAgo(berlin(2024, 3, 25, 12)), -7);
}

TEST_F(TimeServiceTest, ParsesListedDates) {
    const auto day = TimeService::parseToDateTime(u"31-03-2024"_s);
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, berlin(2024, 3, 31));
    // Day, month, year is the accepted order; a leading year and a month 13 both give no date.
    EXPECT_FALSE(TimeService::parseToDateTime(u"2024-03-31"_s));
    EXPECT_FALSE(TimeService::parseToDateTime(u"31-13-2024"_s));
}

TEST_F(TimeServiceTest, SetTimeZoneStoresWhatChangedAndInstallsTheZone) {
    run(service_.setTimeZone(u"Asia/Tokyo"_s, 120));
    // Zone and offset are logged separately, the zone first, so two changes make two entries in
    // this order.
    EXPECT_EQ(logged(), (QStringList{u"TimeZone changed: New TimeZone: Asia/Tokyo"_s, u"Time offset changed: New offset: 120"_s}));
    EXPECT_EQ(prefs().getCorrectionTimeZone(), u"Asia/Tokyo"_s);
    EXPECT_EQ(prefs().getCorrectionTimeOffset(), 120);
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArray("Asia/Tokyo"));

    // The same again: nothing logged or stored, the zone installed once more.
    LogService::instance().reset();
    // Moved away to UTC, so that finding Tokyo afterwards proves the zone was installed although
    // no setting had changed.
    AppTimeZone::set(QTimeZone::utc());
    run(service_.setTimeZone(u"Asia/Tokyo"_s, 120));
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArray("Asia/Tokyo"));

    // An unknown zone is stored all the same but not installed.
    LogService::instance().reset();
    run(service_.setTimeZone(u"Mars/Olympus"_s, 0));
    EXPECT_EQ(prefs().getCorrectionTimeZone(), u"Mars/Olympus"_s);
    EXPECT_EQ(prefs().getCorrectionTimeOffset(), 0);
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArray("Asia/Tokyo"));
    // The entries are the zone change, the offset going from 120 to 0, and the invalid zone; the
    // size is asserted before the third is read.
    ASSERT_EQ(logged().size(), 3);
    EXPECT_TRUE(logged()[2].startsWith(u"Invalid timezone from server: Mars/Olympus "_s));

    // No zone: the stored one is removed and the installed one kept.
    run(service_.setTimeZone(std::nullopt, 0));
    EXPECT_EQ(prefs().getCorrectionTimeZone(), std::nullopt);
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArray("Asia/Tokyo"));
}

TEST_F(TimeServiceTest, RestoresTheCachedZoneAtStartUp) {
    AppTimeZone::set(QTimeZone::utc());
    prefs().setCorrectionTimeZone(u"America/New_York"_s);
    TimeService::restoreCachedTimeZone(prefs());
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArray("America/New_York"));

    AppTimeZone::set(QTimeZone::utc());
    // Unlike setTimeZone, which keeps an unknown zone stored, restoring removes it, so the next
    // start does not meet it again.
    prefs().setCorrectionTimeZone(u"Nowhere/Land"_s);
    TimeService::restoreCachedTimeZone(prefs());
    EXPECT_TRUE(AppTimeZone::isUtc());
    EXPECT_EQ(prefs().getCorrectionTimeZone(), std::nullopt);
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_TRUE(logged().back().startsWith(u"Invalid cached timezone: Nowhere/Land, clearing cache and using default timezone "_s));
}

TEST_F(TimeServiceTest, FamilyLocalTime) {
    const QDateTime t = berlin(2024, 3, 10, 17, 30);
    EXPECT_EQ(TimeService::getFamilyLocalTime(t, std::nullopt), std::nullopt);
    // Berlin is still on winter time on 10 March: 17:30 is 16:30 UTC, and Tokyo at UTC+9 has 01:30
    // the next day.
    EXPECT_EQ(TimeService::getFamilyLocalTime(t, u"Asia/Tokyo"_s), u"1:30am"_s);
    // An unknown zone gives nullopt like a missing one, but leaves an error in the log.
    EXPECT_EQ(TimeService::getFamilyLocalTime(t, u"No/Zone"_s), std::nullopt);
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_TRUE(logged().back().startsWith(u"Error getting family local time: "_s));
}
