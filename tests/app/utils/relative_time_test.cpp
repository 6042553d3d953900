/*
 * Checks the wording of relative times: the choice of the largest fitting unit, the direction and
 * the language. Fixed samples are measured from one constant moment, so the real clock plays no
 * part. A sweep then compares the phrase table with ICU, which serves as the reference. The
 * remaining tests cover the selected language as default and the fallback for unknown codes.
 */
#include "app/extensions/date_time_extensions.h"
#include "app/services/localisation_service_new.h"
#include "app/utils/relative_time.h"

#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kRelativeTimeNow(QDate(2025, 5, 10), QTime(12, 0), QTimeZone::utc());
}

TEST(RelativeTimeTest, LargestUnitInEachLanguage) {
    // Thirty seconds reads as "now", although the table has phrases for seconds.
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-30), kRelativeTimeNow, u"en"_s), u"now"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"en"_s), u"5 minutes ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-3600), kRelativeTimeNow, u"en"_s), u"1 hour ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(-3), kRelativeTimeNow, u"en"_s), u"3 days ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(2), kRelativeTimeNow, u"en"_s), u"in 2 days"_s);
    // 400 days is more than one year but less than two, and the remainder is dropped.
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addDays(-400), kRelativeTimeNow, u"en"_s), u"1 year ago"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"de"_s), u"vor 5 Minuten"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"uk"_s), u"5 хвилин тому"_s);
    EXPECT_EQ(RelativeTime::format(kRelativeTimeNow.addSecs(-300), kRelativeTimeNow, u"ja"_s), u"5 分前"_s);
}

TEST(RelativeTimeTest, FollowsTheSelectedLanguage) {
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    // No language code is passed, so both this phrase and the month name in the date have to come
    // from the selected language.
    const QString relative = RelativeTime::format(kRelativeTimeNow.addSecs(-7200), kRelativeTimeNow);
    const QString date = TZDateTimeExtensions::toFriendlyDate(kRelativeTimeNow, false);
    EXPECT_EQ(relative, u"vor 2 Stunden"_s);
    EXPECT_EQ(date, u"10 Mai 2025"_s);
}

// Every phrase of the table against the locale library's formatter: each interface
// language, unit and direction, over the numbers a relative time can hold.
TEST(RelativeTimeTest, PhrasesMatchTheLocaleLibrary) {
    struct UnitPair {
        RelativeTime::Unit ours;
        UDateRelativeUnit library;
    };
    const UnitPair units[] = {{RelativeTime::Unit::Seconds, UDAT_RELATIVE_SECONDS},
                              {RelativeTime::Unit::Minutes, UDAT_RELATIVE_MINUTES},
                              {RelativeTime::Unit::Hours, UDAT_RELATIVE_HOURS},
                              {RelativeTime::Unit::Days, UDAT_RELATIVE_DAYS},
                              {RelativeTime::Unit::Weeks, UDAT_RELATIVE_WEEKS},
                              {RelativeTime::Unit::Months, UDAT_RELATIVE_MONTHS},
                              {RelativeTime::Unit::Years, UDAT_RELATIVE_YEARS}};
    QList<LangEnum> languages = LangEnumExt::supportedLanguages();
    languages += LangEnumExt::supperAdminLanguages();
    for (const LangEnum language : languages) {
        const QString code = LangEnumExt::code(language);
        UErrorCode status = U_ZERO_ERROR;
        icu::RelativeDateTimeFormatter library(icu::Locale(code.toLatin1().constData()), status);
        ASSERT_TRUE(U_SUCCESS(status)) << code.toStdString();
        icu::UnicodeString now;
        // ICU calls do nothing once the status holds a failure, so one variable serves the whole
        // sweep, and an error in formatting "now" surfaces at the next status check.
        library.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, now, status);
        // The ICU buffer need not end in a zero, so the length is passed along; both sides use
        // UTF-16 units.
        EXPECT_EQ(RelativeTime::now(code), QString(reinterpret_cast<const QChar*>(now.getBuffer()), now.length()));
        for (const UnitPair& unit : units) {
            for (const bool future : {false, true}) {
                // Plural forms can depend on the last digits, so each number from 0 to 999 is
                // tried: 7 units, 2 directions and 1000 numbers make 14000 phrases per language.
                for (qint64 n = 0; n < 1000; ++n) {
                    icu::UnicodeString expected;
                    library.format(double(n), future ? UDAT_DIRECTION_NEXT : UDAT_DIRECTION_LAST, unit.library, expected,
                                   status);
                    ASSERT_TRUE(U_SUCCESS(status));
                    // A fatal check ends the test at the first mismatch; the values streamed after
                    // it name the language, unit, direction and number.
                    ASSERT_EQ(RelativeTime::phrase(n, unit.ours, future, code),
                              QString(reinterpret_cast<const QChar*>(expected.getBuffer()), expected.length()))
                        << code.toStdString() << " " << int(unit.ours) << " " << future << " " << n;
                }
            }
        }
    }
}

TEST(RelativeTimeTest, AnUnknownLanguageReadsEnglish) {
    EXPECT_EQ(RelativeTime::phrase(3, RelativeTime::Unit::Hours, false, u"xx"_s), u"3 hours ago"_s);
    EXPECT_EQ(RelativeTime::now(u""_s), u"now"_s);
}
