#include "app/extensions/date_time_extensions.h"
#include "app/services/localisation_service_new.h"
#include "app/utils/relative_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kRelativeTimeNow(QDate(2025, 5, 10), QTime(12, 0), QTimeZone::utc());
}

TEST(RelativeTimeTest, LargestUnitInEachLanguage) {
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-30), kRelativeTimeNow, u"en"_s), u"now"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"en"_s), u"5 minutes ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-3600), kRelativeTimeNow, u"en"_s), u"1 hour ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(-3), kRelativeTimeNow, u"en"_s), u"3 days ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(2), kRelativeTimeNow, u"en"_s), u"in 2 days"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(-400), kRelativeTimeNow, u"en"_s), u"1 year ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"de"_s), u"vor 5 Minuten"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"uk"_s), u"5 хвилин тому"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"ja"_s), u"5 分前"_s);
}

TEST(RelativeTimeTest, FollowsTheSelectedLanguage) {
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    const QString relative = RelativeTime::format(kRelativeTimeNow.addSecs(-7200), kRelativeTimeNow);
    const QString date = TZDateTimeExtensions::toFriendlyDate(kRelativeTimeNow, false);
    EXPECT_EQ(relative, u"vor 2 Stunden"_s);
    EXPECT_EQ(date, u"10 Mai 2025"_s);
}
