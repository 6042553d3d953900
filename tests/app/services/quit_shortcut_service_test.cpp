/*
 * Pins the daily quit code: which digits a date and a secret give, and which input is accepted.
 * The table calls the static codeFor directly, while the fixture tests build a service over the
 * container's TimeService, so that the date comes from a clock and the app time zone. The secret
 * comes from GeneratedEnvironment, static state that both fixture tests set before building their
 * service.
 */
#include "app/services/quit_shortcut_service.h"

#include "app/constants/generated_environment.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "tests/support/app_test.h"
#include "tests/support/fake_clock.h"

using namespace Qt::StringLiterals;

namespace {

struct QuitCodeCase {
    QDate day;
    QByteArray secret;
    QString code;
};

class QuitCodeRule : public ::testing::TestWithParam<QuitCodeCase> {};

// Support computes the same codes with its own tools (HMAC-SHA256 of "MM-DD").
TEST_P(QuitCodeRule, GivesSupportsCode) {
    EXPECT_EQ(QuitShortcutService::codeFor(GetParam().day, GetParam().secret), GetParam().code);
}

// The hashed text has no year and pads with zeros, so 1 March 2024 goes in as "03-01".
INSTANTIATE_TEST_SUITE_P(Days, QuitCodeRule,
                         ::testing::Values(QuitCodeCase{QDate(2024, 3, 1), "support-secret", u"413566"_s},
                                           QuitCodeCase{QDate(2030, 12, 31), "support-secret", u"638133"_s},
                                           QuitCodeCase{QDate(2031, 5, 7), "s3cret", u"314558"_s}));

class QuitShortcutTest : public testing_support::AppTest {
protected:
    // 23:30 UTC is already the next day in Berlin.
    QuitShortcutTest() : AppTest(QDateTime(QDate(2031, 5, 6), QTime(23, 30), QTimeZone::utc())) {}
    TimeService& time() { return container().timeService(); }
};

// Berlin is two hours ahead of UTC in May, so 23:30 on 6 May is 01:30 on 7 May there, the day of
// the table's third row. The refused inputs are the code of the UTC date, the right code cut by a
// digit and the right code with a digit added.
TEST_F(QuitShortcutTest, TheCodeFollowsTheFamilysDateAndTheSecretSetting) {
    testing_support::ScopedAppTimeZone berlin("Europe/Berlin");
    GeneratedEnvironment::set({{u"quitCodeSecret"_s, u"s3cret"_s}});
    QuitShortcutService quit(time());
    EXPECT_EQ(quit.getCurrentSecretCode(), u"314558"_s);  // 7 May, not the UTC 6 May (698215)
    EXPECT_TRUE(quit.acceptsCode(u"314558"_s));
    EXPECT_FALSE(quit.acceptsCode(u"698215"_s));
    EXPECT_FALSE(quit.acceptsCode(u"31455"_s));
    EXPECT_FALSE(quit.acceptsCode(u"3145580"_s));
    // The code never reaches the log.
    for (const auto& entry : LogService::instance().buffer()) EXPECT_FALSE(entry.message.contains(u"314558"_s));
}

TEST_F(QuitShortcutTest, WithoutTheSettingThereIsNoCodeAndNothingQuits) {
    GeneratedEnvironment::set({{u"quitCodeSecret"_s, u""_s}});
    QuitShortcutService quit(time());
    EXPECT_FALSE(quit.getCurrentSecretCode());
    EXPECT_FALSE(quit.acceptsCode(u""_s));
    EXPECT_FALSE(quit.acceptsCode(QuitShortcutService::codeFor(QDate(2031, 5, 7), QByteArray())));
    EXPECT_FALSE(container().quitShortcutService().getCurrentSecretCode());
}

}  // namespace
