#include "app/extensions/date_time_extensions.h"
#include "app/services/localisation_service_new.h"
#include "app/utils/relative_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kNow(QDate(2025, 5, 10), QTime(12, 0), QTimeZone::utc());
}

TEST(RelativeTimeTest, LargestUnitInEachLanguage) {
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-30), kNow, u"en"_s), u"now"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-300), kNow, u"en"_s), u"5 minutes ago"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-3600), kNow, u"en"_s), u"1 hour ago"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addDays(-3), kNow, u"en"_s), u"3 days ago"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addDays(2), kNow, u"en"_s), u"in 2 days"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addDays(-400), kNow, u"en"_s), u"1 year ago"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-300), kNow, u"de"_s), u"vor 5 Minuten"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-300), kNow, u"uk"_s), u"5 хвилин тому"_s);
    EXPECT_EQ(RelativeTime::format(kNow.addSecs(-300), kNow, u"ja"_s), u"5 分前"_s);
}

TEST(RelativeTimeTest, FollowsTheSelectedLanguage) {
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    const QString relative = RelativeTime::format(kNow.addSecs(-7200), kNow);
    const QString date = TZDateTimeExtensions::toFriendlyDate(kNow, false);
    EXPECT_EQ(relative, u"vor 2 Stunden"_s);
    EXPECT_EQ(date, u"10 Mai 2025"_s);
}
