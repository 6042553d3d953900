/*
 * Checks how ModeRuleService chooses between rules, works out free, paid and shared time, builds
 * rules for parent actions and stores them. Small helpers make calendars, rules and sessions with
 * only the differing fields spelled out; tables of cases then feed parameterised tests, while
 * plain tests cover behaviour that takes several calls. A fixture supplies the clock, calendar,
 * store, account holder and log, and each test builds its own, so nothing written by one test
 * reaches another. Storage tests are asynchronous: they select an account, write, and then process
 * events until the rule stream or the log shows the effect.
 */
#include "app/extensions/int_extensions.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/services/mode_rule_service.h"
#include "server/server.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using session_info::SessionInfo;
using testing_support::berlin;
using testing_support::run;
using testing_support::stamp;

namespace {

// Wednesday 13 March 2024, 11:00 in Berlin.
const QDateTime kRuleServiceNow = berlin(2024, 3, 13, 11);

// The end is exclusive and is a moment, not a time of day on the start date: 13 March 20:00 to 14
// March 02:00 still counts at 01:59 on the 14th and no longer at 02:00. Without an end the
// calendar runs on for good. The interval is in days, so 2 means every other day counted from the
// start.
Calendar daily(const QDateTime& start, std::optional<QDateTime> end = std::nullopt, std::vector<CalendarTimeSlot> slots = {},
               qint64 interval = 1) {
    return Calendar(std::nullopt, std::nullopt, stamp(start), end ? std::optional(stamp(*end)) : std::nullopt,
                    std::move(slots), RecurrenceType::DAILY, {}, interval);
}

// Starts on Monday 1 January 2024, well before the test clock, so the listed weekdays alone decide
// whether it counts. Days are short English names such as Wed.
Calendar weekly(QStringList days) {
    return Calendar(std::nullopt, std::nullopt, stamp(berlin(2024, 1, 1)), std::nullopt, {}, RecurrenceType::WEEKLY,
                    std::move(days));
}

// Listed dates are written day-month-year with dashes, while exemption dates are year-month-day. A
// date in another form, such as 13/03/2024, is skipped without spoiling the readable ones beside
// it.
Calendar oneOff(QStringList dates, std::vector<CalendarTimeSlot> slots = {}) {
    // The start lies after the listed dates: a listed date ignores it.
    return Calendar(std::nullopt, std::nullopt, stamp(berlin(2030, 1, 1)), std::nullopt, std::move(slots),
                    RecurrenceType::ONE_OFF, std::move(dates));
}

// By default the rule covers all avatars, modes and devices, so a case names only the list it is
// about. Fields not set here keep what ModeRule::instance() gives them, including the enabled flag
// that disabled() turns off.
ModeRule rule(QString name, ModeRuleType type, qint64 priority, std::vector<Calendar> calendars,
              QStringList avatars = {u"ALL"_s}, QStringList modes = {u"ALL"_s}, QStringList devices = {u"ALL"_s}) {
    ModeRule r = ModeRule::instance();
    // The id takes a copy of the name, so this has to come before the name is moved from on the
    // next line.
    r.id = name;
    r.name = std::move(name);
    r.ruleType = type;
    r.priority = priority;
    r.calendars = std::move(calendars);
    r.avatars = std::move(avatars);
    r.modes = std::move(modes);
    r.devices = std::move(devices);
    return r;
}

// Takes the rule by value, so the caller's rule stays as it was; disabled() works the same way,
// which lets a test compare both forms of one rule.
ModeRule withExemptions(ModeRule r, std::vector<ModeRuleExemption> exemptions) {
    r.excludeCalendars = std::move(exemptions);
    return r;
}

ModeRule disabled(ModeRule r) {
    r.enabled = false;
    return r;
}

const auto kAllowed = ModeRuleType::ALLOWED;
const auto kRestricted = ModeRuleType::RESTRICTED;
// Daily from 1 January 2024 with no end and no slots, so it counts at each moment the tests use.
// Cases built on it therefore turn on priority, lists or exemptions and not on the calendar.
const Calendar kAlways = daily(berlin(2024, 1, 1));

// ---- Matching and ordering -------------------------------------------------------------

struct RuleMatchCase {
    const char* name;
    // The order given here matters: several cases list the rules in the reverse of the expected
    // order, so a result that merely kept the input order would fail.
    std::vector<ModeRule> rules;
    QDateTime now;
    std::optional<QString> avatarId;
    // An absent id is matched by a list holding ALL, but not by a list of particular ids. The
    // cases show this for the device and for the mode.
    std::optional<QString> deviceId;
    std::optional<QString> modeId;
    QStringList expected;  // names in the order findMatchedRules gives them
};

// Days are counted by date in Berlin, not as blocks of 24 hours. An every-other-day calendar
// starting 30 March 09:00 must count on 1 April 09:00, only 47 hours later because the clock went
// forward on the 31st; dividing hours by 24 would give one day and miss it. In autumn, 26 to 28
// October spans 49 hours and must still be two days.
std::vector<RuleMatchCase> ruleMatchCases() {
    // Slots are seconds since midnight: 36000 to 43200 is 10:00 to 12:00. The start is included
    // and the end is not, so a rule with this slot no longer matches at exactly 12:00.
    const CalendarTimeSlot tenToNoon(std::nullopt, 10 * 3600, 12 * 3600);
    // An end of 0 stands for the midnight that closes the day. Read as the day's first second, it
    // would lie before the start at 79200 and the slot would never hold; here it still holds at
    // 23:59:59 and is over at 00:00:01 the next day.
    const CalendarTimeSlot lateEvening(std::nullopt, 22 * 3600, 0);
    const QString a = u"a1"_s;
    const QString d = u"d1"_s;
    const QString m = u"m1"_s;
    // The fall-back night: 02:30 comes twice; this is the second time (CET).
    const QDateTime secondHalfPastTwo =
        QDateTime(QDate(2024, 10, 27), QTime(1, 30), QTimeZone::utc()).toTimeZone(QTimeZone("Europe/Berlin"));
    // Higher priority comes first, so a pass with 2 precedes a restriction with 1. At equal
    // priority the calendar kind decides: a listed date precedes weekly, and weekly precedes
    // daily. An exemption removes the rule for its avatar only, on its date or, with no date, on
    // every day. Being switched off does not keep a rule out of this list, and a rule with two
    // calendars that both count appears twice.
    return {
        {"AccessPassOutranksARestriction",
         {rule(u"block"_s, kRestricted, 1, {kAlways}), rule(u"pass"_s, kAllowed, 2, {kAlways})}, kRuleServiceNow, a, d, m,
         {u"pass"_s, u"block"_s}},
        {"OneOffBeforeWeeklyAtEqualPriority",
         {rule(u"weekly"_s, kRestricted, 1, {weekly({u"Wed"_s})}), rule(u"once"_s, kRestricted, 1, {oneOff({u"13-03-2024"_s})})},
         kRuleServiceNow, a, d, m, {u"once"_s, u"weekly"_s}},
        {"CalendarOrderOfEqualPriorities",
         {rule(u"daily"_s, kAllowed, 0, {kAlways}), rule(u"weekly"_s, kAllowed, 0, {weekly({u"Wed"_s})}),
          rule(u"none"_s, kAllowed, 0,
               {Calendar(std::nullopt, std::nullopt, stamp(kRuleServiceNow), std::nullopt, {}, RecurrenceType::NONE, {u"13-03-2024"_s})})},
         kRuleServiceNow, a, d, m, {u"none"_s, u"weekly"_s, u"daily"_s}},
        {"OneOffYesterdayNeverMatches", {rule(u"once"_s, kAllowed, 0, {oneOff({u"12-03-2024"_s})})}, kRuleServiceNow, a, d, m, {}},
        {"OneOffTodayInsideItsSlot", {rule(u"once"_s, kAllowed, 0, {oneOff({u"13-03-2024"_s}, {tenToNoon})})}, kRuleServiceNow, a, d,
         m, {u"once"_s}},
        {"OneOffSlotEndIsExcluded", {rule(u"once"_s, kAllowed, 0, {oneOff({u"13-03-2024"_s}, {tenToNoon})})},
         berlin(2024, 3, 13, 12), a, d, m, {}},
        {"OneOffSlotEndingAtMidnightHoldsUntilMidnight",
         {rule(u"once"_s, kAllowed, 0, {oneOff({u"13-03-2024"_s}, {lateEvening})})}, berlin(2024, 3, 13, 23, 59, 59), a,
         d, m, {u"once"_s}},
        {"OneOffSlotEndingAtMidnightIsOverNextDay",
         {rule(u"once"_s, kAllowed, 0, {oneOff({u"13-03-2024"_s}, {lateEvening})})}, berlin(2024, 3, 14, 0, 0, 1), a, d,
         m, {}},
        {"UnreadableListedDateIsSkipped", {rule(u"once"_s, kAllowed, 0, {oneOff({u"13/03/2024"_s, u"13-03-2024"_s})})},
         kRuleServiceNow, a, d, m, {u"once"_s}},
        {"CalendarAcrossMidnightBeforeMidnight",
         {rule(u"night"_s, kAllowed, 0, {daily(berlin(2024, 3, 13, 20), berlin(2024, 3, 14, 2))})},
         berlin(2024, 3, 13, 23), a, d, m, {u"night"_s}},
        {"CalendarAcrossMidnightAfterMidnight",
         {rule(u"night"_s, kAllowed, 0, {daily(berlin(2024, 3, 13, 20), berlin(2024, 3, 14, 2))})},
         berlin(2024, 3, 14, 1, 59), a, d, m, {u"night"_s}},
        {"CalendarAcrossMidnightAtItsEnd",
         {rule(u"night"_s, kAllowed, 0, {daily(berlin(2024, 3, 13, 20), berlin(2024, 3, 14, 2))})},
         berlin(2024, 3, 14, 2), a, d, m, {}},
        {"EveryOtherDayAcrossTheSpringClockChange",
         {rule(u"alt"_s, kAllowed, 0, {daily(berlin(2024, 3, 30, 9), std::nullopt, {}, 2)})}, berlin(2024, 4, 1, 9), a, d,
         m, {u"alt"_s}},
        {"EveryOtherDaySkipsTheShortDay",
         {rule(u"alt"_s, kAllowed, 0, {daily(berlin(2024, 3, 30, 9), std::nullopt, {}, 2)})}, berlin(2024, 3, 31, 9), a, d,
         m, {}},
        {"EveryOtherDayAcrossTheAutumnClockChange",
         {rule(u"alt"_s, kAllowed, 0, {daily(berlin(2024, 10, 26, 9), std::nullopt, {}, 2)})}, berlin(2024, 10, 28, 9), a,
         d, m, {u"alt"_s}},
        {"OneOffSlotInTheRepeatedHour",
         {rule(u"once"_s, kAllowed, 0, {oneOff({u"27-10-2024"_s}, {CalendarTimeSlot(std::nullopt, 2 * 3600, 3 * 3600)})})},
         secondHalfPastTwo, a, d, m, {u"once"_s}},
        {"ExemptionForTodayHolds",
         {withExemptions(rule(u"r"_s, kAllowed, 0, {kAlways}), {{a, u"2024-03-13"_s}})}, kRuleServiceNow, a, d, m, {}},
        {"ExemptionForTodayEndsTomorrow",
         {withExemptions(rule(u"r"_s, kAllowed, 0, {kAlways}), {{a, u"2024-03-13"_s}})}, berlin(2024, 3, 14, 11), a, d,
         m, {u"r"_s}},
        {"ExemptionWithoutDateHoldsEveryDay",
         {withExemptions(rule(u"r"_s, kAllowed, 0, {kAlways}), {{a, std::nullopt}})}, berlin(2024, 5, 1, 11), a, d, m, {}},
        {"ExemptionOfAnotherAvatar", {withExemptions(rule(u"r"_s, kAllowed, 0, {kAlways}), {{u"b7"_s, std::nullopt}})},
         kRuleServiceNow, a, d, m, {u"r"_s}},
        {"ExemptionOfAListedDate",
         {withExemptions(rule(u"once"_s, kAllowed, 0, {oneOff({u"13-03-2024"_s})}), {{a, u"2024-03-13"_s}})}, kRuleServiceNow, a, d,
         m, {}},
        {"AllModesMatchAnAbsentMode", {rule(u"r"_s, kAllowed, 0, {kAlways})}, kRuleServiceNow, a, d, std::nullopt, {u"r"_s}},
        {"AListedModeDoesNotMatchAnAbsentMode", {rule(u"r"_s, kAllowed, 0, {kAlways}, {u"ALL"_s}, {m})}, kRuleServiceNow, a, d,
         std::nullopt, {}},
        {"ListedIdsMatch", {rule(u"r"_s, kAllowed, 0, {kAlways}, {a}, {m}, {d})}, kRuleServiceNow, a, d, m, {u"r"_s}},
        {"AnotherAvatarDoesNotMatch", {rule(u"r"_s, kAllowed, 0, {kAlways}, {u"b7"_s})}, kRuleServiceNow, a, d, m, {}},
        {"AListedDeviceDoesNotMatchAnAbsentDevice", {rule(u"r"_s, kAllowed, 0, {kAlways}, {a}, {m}, {d})}, kRuleServiceNow, a,
         std::nullopt, m, {}},
        {"ADisabledRuleStillMatchesHere", {disabled(rule(u"off"_s, kRestricted, 1, {kAlways}))}, kRuleServiceNow, a, d, m,
         {u"off"_s}},
        {"TwoCountingCalendarsListTheRuleTwice", {rule(u"r"_s, kAllowed, 0, {kAlways, weekly({u"Wed"_s})})}, kRuleServiceNow, a, d, m,
         {u"r"_s, u"r"_s}},
        {"ACalendarNotYetStarted", {rule(u"r"_s, kAllowed, 0, {daily(berlin(2024, 3, 14))})}, kRuleServiceNow, a, d, m, {}},
    };
}

class MatchTest : public ::testing::TestWithParam<RuleMatchCase> {
protected:
    // Must stay declared before service_: members are initialised in declaration order, and the
    // service is built from parts of the fixture.
    testing_support::ServiceFixture fixture_{kRuleServiceNow};
    ModeRuleService service_{fixture_.time(), fixture_.calendar(), fixture_.firestore(), fixture_.holder(),
                             fixture_.log()};
};

TEST_P(MatchTest, MatchesAndOrders) {
    const RuleMatchCase& c = GetParam();
    QStringList names;
    // Collects names only, which keeps the comparison to which rules matched and in what order,
    // repeats included.
    for (const ModeRule& r : service_.findMatchedRules(c.rules, c.now, c.avatarId, c.deviceId, c.modeId))
        names.append(r.name);
    EXPECT_EQ(names, c.expected);
}

// The name of the case becomes part of the test name, so it has to be unique within its table and
// hold only letters, digits and underscores. The other tables follow the same rule.
INSTANTIATE_TEST_SUITE_P(ModeRuleService, MatchTest, ::testing::ValuesIn(ruleMatchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Disabled rules are never enforced -------------------------------------------------

class ModeRuleServiceTest : public ::testing::Test {
protected:
    // Same order requirement as in MatchTest. PassTest derives from this class to get the same
    // service at the same fixed time.
    testing_support::ServiceFixture fixture_{kRuleServiceNow};
    ModeRuleService service_{fixture_.time(), fixture_.calendar(), fixture_.firestore(), fixture_.holder(),
                             fixture_.log()};
};

// findMatchedRules keeps switched-off rules, while findEnforcedRules and findMatchedRule leave
// them out. Here the disabled restriction has priority 5 and the enabled rule 0, so the lower one
// decides; if the flag were ignored, the restriction would win by priority.
TEST_F(ModeRuleServiceTest, ARuleAParentSwitchedOffDecidesNothing) {
    const std::vector<ModeRule> rules{disabled(rule(u"off"_s, kRestricted, 5, {kAlways})),
                                      rule(u"on"_s, kAllowed, 0, {kAlways})};
    const auto decisive = service_.findMatchedRule(rules, kRuleServiceNow, u"a1"_s, u"d1"_s, u"m1"_s);
    // Ends the test when no rule was found, since the next line would otherwise read through an
    // empty optional.
    ASSERT_TRUE(decisive);
    EXPECT_EQ(decisive->name, u"on"_s);
    EXPECT_EQ(service_.findEnforcedRules(rules, kRuleServiceNow, u"a1"_s, u"d1"_s, u"m1"_s).size(), 1u);
    // With nothing but a disabled rule there is no decision at all, rather than a fallback to that
    // rule.
    EXPECT_FALSE(service_.findMatchedRule({rules[0]}, kRuleServiceNow, u"a1"_s, u"d1"_s, u"m1"_s));

    // A switched-off device block does not show the mode as blocked on the device.
    ModeRule deviceBlock = rule(u"dev"_s, kRestricted, 1, {kAlways}, {u"ALL"_s}, {u"m1"_s}, {u"d1"_s});
    EXPECT_TRUE(service_.isRestrictedModeRuleExist({deviceBlock}, kRuleServiceNow, u"d1"_s, u"m1"_s));
    EXPECT_FALSE(service_.isRestrictedModeRuleExist({disabled(deviceBlock)}, kRuleServiceNow, u"d1"_s, u"m1"_s));

    // Both rules apply to all avatars, so a size of one shows that the disabled one was dropped by
    // this filter as well.
    EXPECT_TRUE(ModeRuleService::filterByAvatarId(rules, u"a1"_s).size() == 1);
    // Called without a type, the filter returns neither rule: the restriction is switched off, and
    // the enabled rule is an allowing one.
    EXPECT_TRUE(ModeRuleService::filterByType(rules).empty());
}

// This lookup asks about a device and a mode with no avatar in hand. A rule for one avatar cannot
// speak for the whole device, so priority 3 does not help it, and an exemption for one avatar does
// not lift a rule meant for everybody.
TEST_F(ModeRuleServiceTest, RestrictedRuleForADeviceIgnoresExemptionsAndPerAvatarRules) {
    const ModeRule perAvatar = rule(u"mine"_s, kRestricted, 3, {kAlways}, {u"a1"_s});
    const ModeRule forAll =
        withExemptions(rule(u"all"_s, kRestricted, 1, {kAlways}, {u"ALL"_s}, {u"m1"_s}), {{u"a1"_s, std::nullopt}});
    // Has the highest priority of the three, yet does not hide the restriction: allowing rules are
    // no candidates in this lookup.
    const ModeRule allowing = rule(u"allow"_s, kAllowed, 4, {kAlways});
    const auto found = service_.isRestrictedModeRuleExist({perAvatar, forAll, allowing}, kRuleServiceNow, u"d1"_s, u"m1"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, u"all"_s);
    // The remaining rule lists only m1, so another mode on the same device is not reported as
    // blocked.
    EXPECT_FALSE(service_.isRestrictedModeRuleExist({forAll}, kRuleServiceNow, u"d1"_s, u"m2"_s));
}

// ---- Free and paid time ----------------------------------------------------------------

Session spent(QString avatarId, QString modeId, double seconds) {
    Session s;
    // Built before the two strings are moved from below. Equal arguments give equal ids, as in
    // SecondsAreCutPerSession, where both sessions still have to count.
    s.id = avatarId + modeId + QString::number(seconds);
    s.avatarId = std::move(avatarId);
    s.profileId = std::move(modeId);
    s.secondsOnline = seconds * 0.25;
    s.secondsOffline = seconds * 0.75;
    return s;
}

struct TimeCase {
    const char* name;
    double multiplier;
    // Free seconds for the day. maxAllowedTime below is the limit for free and paid time together,
    // so paid time is what lies between the two.
    qint64 userBaseTime;
    qint64 maxAllowedTime;
    QStringList modes;
    std::vector<Session> sessions;
    QDateTime now;
    Result<qint64> free;
    Result<qint64> paid;
};

// Builds expected messages with the app's own formatter, so the cases check the number of seconds
// and do not depend on how a duration is worded.
QString hrs(qint64 seconds) { return IntExtensions::formatSecondsToHrsMin(seconds); }

// With 3600 free of 7200 and 1800 spent, 1800 free seconds remain, and paid time is 7200 - 3600 =
// 3600, since unused free time is not added to it. At 7200 spent both are gone. Two sessions of
// 10.8 seconds are cut to 10 each, so 100 - 20 = 80 remain, not 78. With a multiplier of zero or
// less, usage is ignored and the free time is what is left of the day: 3600 at 23:00.
std::vector<TimeCase> timeCases() {
    const QStringList all{u"ALL"_s};
    return {
        {"MultiplierZeroLeavesTheRestOfTheDay", 0, 3600, 7200, all, {spent(u"a1"_s, u"m1"_s, 9000)},
         berlin(2024, 3, 13, 23),
         {true, u"Multiplier is zero. Left time "_s + hrs(3600), 3600},
         {false, u"Multiplier is zero. All available time is free."_s}},
        {"MultiplierBelowZeroCountsAsZero", -1, 3600, 7200, all, {spent(u"a1"_s, u"m1"_s, 9000)},
         berlin(2024, 3, 13, 23),
         {true, u"Multiplier is zero. Left time "_s + hrs(3600), 3600},
         {false, u"Multiplier is zero. All available time is free."_s}},
        {"FreeAndPaidTimeLeft", 1, 3600, 7200, all, {spent(u"a1"_s, u"m1"_s, 1800)}, kRuleServiceNow,
         {true, u"Left time for today: "_s + hrs(1800), 1800},
         {true, u"Left paid time for today: "_s + hrs(3600), 3600}},
        {"FreeTimeUsedUpExactly", 1, 3600, 7200, all, {spent(u"a1"_s, u"m1"_s, 3600)}, kRuleServiceNow,
         {false, u"Total time spent: "_s + hrs(3600) + u" out of "_s + hrs(3600), 0},
         {true, u"Left paid time for today: "_s + hrs(3600), 3600}},
        {"EverythingUsedUp", 1, 3600, 7200, all, {spent(u"a1"_s, u"m1"_s, 7200)}, kRuleServiceNow,
         {false, u"Total time spent: "_s + hrs(7200) + u" out of "_s + hrs(3600), 0},
         {false, u"There is no paid time left to today"_s}},
        {"OnlyTheRulesModesAndAvatarCount", 1, 3600, 7200, {u"m1"_s},
         {spent(u"a1"_s, u"m1"_s, 600), spent(u"a1"_s, u"m2"_s, 5000), spent(u"b7"_s, u"m1"_s, 5000)}, kRuleServiceNow,
         {true, u"Left time for today: "_s + hrs(3000), 3000},
         {true, u"Left paid time for today: "_s + hrs(3600), 3600}},
        {"SecondsAreCutPerSession", 1, 100, 200, all, {spent(u"a1"_s, u"m1"_s, 10.8), spent(u"a1"_s, u"m1"_s, 10.8)}, kRuleServiceNow,
         {true, u"Left time for today: "_s + hrs(80), 80}, {true, u"Left paid time for today: "_s + hrs(100), 100}},
        {"NoFreeTimeAtAll", 1, 0, 0, all, {}, kRuleServiceNow, {false, u"Total time spent: "_s + hrs(0) + u" out of "_s + hrs(0), 0},
         {false, u"There is no paid time left to today"_s}},
    };
}

class TimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTest, FreeAndPaidTime) {
    const TimeCase& c = GetParam();
    // Built per case because the clock differs: the zero-multiplier cases depend on the time left
    // until midnight.
    testing_support::ServiceFixture fixture(c.now);
    ModeRuleService service(fixture.time(), fixture.calendar(), fixture.firestore(), fixture.holder(), fixture.log());
    ModeRule r = rule(u"r"_s, kAllowed, 0, {kAlways}, {u"a1"_s}, c.modes);
    r.multiplier = c.multiplier;
    r.userBaseTime = c.userBaseTime;
    r.maxAllowedTime = c.maxAllowedTime;
    // Free time needs a service object because it can depend on the clock. Paid time is static and
    // follows from the rule and the sessions alone. Both get the same sessions and must skip other
    // avatars and modes outside the rule's list.
    EXPECT_EQ(service.isAvatarHasFreeTime(u"a1"_s, r, c.sessions), c.free);
    EXPECT_EQ(ModeRuleService::isAvatarHasPaidTime(u"a1"_s, r, c.sessions), c.paid);
}

INSTANTIATE_TEST_SUITE_P(ModeRuleService, TimeTest, ::testing::ValuesIn(timeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Multipliers -----------------------------------------------------------------------

Session running(std::vector<double> multipliers, bool finished = false) {
    Session s;
    s.finished = finished;
    for (double m : multipliers) s.historicalMultipliers.push_back(HistoricalMultiplier{0, m, u"n"_s, Timestamp{}});
    return s;
}

struct MultiplierCase {
    const char* name;
    double multiplier;
    double illegalMultiplier;
    bool allowConcurrency;
    std::vector<Session> sessions;
    Result<SessionInfo> expected;
};

// Sharing divides by the number of active sessions: three give 1/3 each, and a session with
// several multipliers in its history still counts once. Finished and never charged sessions are
// left out. Without concurrency the three are still counted in the message, but the share stays 1.
// Negative multipliers become 0, each on its own: -1 and 2 give 0 and 2.
std::vector<MultiplierCase> multiplierCases() {
    // When nothing changes the price, the result is marked as not succeeded but still carries a
    // body of ones, so multiplying by it leaves a time unchanged.
    const SessionInfo ones{1, 1, 1, std::nullopt};
    return {
        {"NoEffectWithOneRunningSession", 1, 1, true, {running({1})},
         {false, u"No effects from multipliers, allowConcurrency=true, activeSessions=1"_s, ones}},
        {"ThreeRunningSessionsShareTheTime", 1, 1, true, {running({1}), running({0.5, 2}), running({1})},
         {true, u"Multiply it"_s, SessionInfo{1, 1.0 / 3, 1, std::nullopt}}},
        {"FinishedAndNeverChargedSessionsDoNotShare", 1, 1, true,
         {running({1}), running({1}, true), running({}), running({0, 0})},
         {false, u"No effects from multipliers, allowConcurrency=true, activeSessions=1"_s, ones}},
        {"NoSharingWithoutConcurrency", 1, 1, false, {running({1}), running({1}), running({1})},
         {false, u"No effects from multipliers, allowConcurrency=false, activeSessions=3"_s, ones}},
        {"MultiplierZeroMakesTimeFree", 0, 0, false, {}, {true, u"Multiply it"_s, SessionInfo{0, 1, 0, std::nullopt}}},
        {"HalfPriceShared", 0.5, 0.5, true, {running({1}), running({1})},
         {true, u"Multiply it"_s, SessionInfo{0.5, 0.5, 0.5, std::nullopt}}},
        {"MultipliersBelowZeroCountAsZero", -1, 2, false, {}, {true, u"Multiply it"_s, SessionInfo{0, 1, 2, std::nullopt}}},
        {"IllegalMultiplierBelowZeroCountsAsZero", 1, -0.5, false, {},
         {true, u"Multiply it"_s, SessionInfo{1, 1, 0, std::nullopt}}},
    };
}

class MultiplierTest : public ::testing::TestWithParam<MultiplierCase> {};

TEST_P(MultiplierTest, Multipliers) {
    const MultiplierCase& c = GetParam();
    ModeRule r = rule(u"r"_s, kAllowed, 0, {kAlways});
    r.multiplier = c.multiplier;
    r.illegalMultiplier = c.illegalMultiplier;
    r.allowConcurrency = c.allowConcurrency;
    const auto result = ModeRuleService::getMultiplier(r, c.sessions);
    // Compared field by field instead of as a whole, because a share such as 1/3 needs the small
    // tolerance of EXPECT_DOUBLE_EQ. The fourth member of SessionInfo is not compared.
    EXPECT_EQ(result.isSucceed, c.expected.isSucceed);
    EXPECT_EQ(result.message, c.expected.message);
    ASSERT_TRUE(result.body);
    EXPECT_DOUBLE_EQ(result.body->profileMplr, c.expected.body->profileMplr);
    EXPECT_DOUBLE_EQ(result.body->concurrencyMplr, c.expected.body->concurrencyMplr);
    EXPECT_DOUBLE_EQ(result.body->illegalTimeMplr, c.expected.body->illegalTimeMplr);
}

INSTANTIATE_TEST_SUITE_P(ModeRuleService, MultiplierTest, ::testing::ValuesIn(multiplierCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Tokens ------------------------------------------------------------------------------

struct TokenCase {
    const char* name;
    double minutesPerToken;
    double secondsOnPoints;
    Result<double> expected;
};

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

// The conversion is seconds / 60 / minutesPerToken: 600 seconds are 10 minutes, which at 5 minutes
// per token make 2 tokens. A price of zero or less gives a failed result with a message instead of
// a division, while zero seconds is a valid 0 tokens.
TEST_P(TokenTest, PaidSecondsInTokens) {
    ModeRule r = rule(u"r"_s, kAllowed, 0, {kAlways});
    r.minutesPerToken = GetParam().minutesPerToken;
    Session s;
    s.secondsOnPoints = GetParam().secondsOnPoints;
    EXPECT_EQ(ModeRuleService::spentTimeInTokens(r, s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ModeRuleService, TokenTest,
    ::testing::Values(TokenCase{"FiveMinutesEach", 5, 600, {true, QString(), 2.0}},
                      TokenCase{"FractionalPrice", 2.5, 300, {true, QString(), 2.0}},
                      TokenCase{"NothingPaid", 5, 0, {true, QString(), 0.0}},
                      TokenCase{"PriceZeroCannotConvert", 0, 600, {false, u"spent time can not be recalculate"_s}},
                      TokenCase{"NegativePriceCannotConvert", -1, 600, {false, u"spent time can not be recalculate"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rules made for parent actions ------------------------------------------------------

Avatar child() {
    Avatar avatar(AvatarFields{.id = u"a1"_s, .tokenTimeRate = 4});
    // Wednesday: 1 h free of 3 h; Monday's warning is what the pass warns with.
    return avatar.copyWith({.allowances = Allowances(Day(3600, 18000, 600), Day(3600, 18000, 0), Day(3600, 10800, 0),
                                                     Day(3600, 18000, 0), Day(3600, 18000, 0), Day(7200, 25200, 0),
                                                     Day(7200, 25200, 0))});
}

struct PassCase {
    const char* name;
    AccessType type;
    qint64 base;
    qint64 max;
    double multiplier;
};

// The base fixture already derives from ::testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PassTest : public ModeRuleServiceTest, public ::testing::WithParamInterface<PassCase> {};

// The kind of pass sets the price and the limits. A free pass has multiplier 0 and needs no
// limits, so both are 0; the other two take Wednesday's 3600 and 10800 with multiplier 0.5 or 1.
TEST_P(PassTest, AccessPassFollowsTodaysAllowance) {
    const PassCase& c = GetParam();
    const Timestamp end = stamp(berlin(2024, 3, 13, 18));
    const ModeRule pass = service_.accessPassRule(child(), {u"m1"_s}, end, c.type);
    EXPECT_TRUE(pass.enabled);
    EXPECT_EQ(pass.name, u"Temporary Access Pass"_s);
    EXPECT_EQ(pass.ruleType, kAllowed);
    EXPECT_EQ(pass.priority, 2);
    EXPECT_EQ(pass.modes, QStringList{u"m1"_s});
    EXPECT_EQ(pass.avatars, QStringList{u"a1"_s});
    EXPECT_EQ(pass.devices, QStringList{u"ALL"_s});
    ASSERT_EQ(pass.calendars.size(), 1u);
    // The calendar starts at midnight today and not at the moment of the grant, so the pass
    // already holds when it is made at 11:00.
    EXPECT_EQ(pass.calendars[0], Calendar::instanceDaily(stamp(berlin(2024, 3, 13)), end));
    EXPECT_EQ(pass.userBaseTime, c.base);
    EXPECT_EQ(pass.maxAllowedTime, c.max);
    EXPECT_EQ(pass.multiplier, c.multiplier);
    EXPECT_EQ(pass.illegalMultiplier, c.multiplier);
    EXPECT_EQ(pass.minutesPerToken, 4);
    EXPECT_EQ(pass.warning, 600);
    EXPECT_FALSE(pass.allowConcurrency);
    EXPECT_EQ(pass.ttl, end);
    EXPECT_TRUE(pass.excludeCalendars.empty());
    // It decides now and stops at its end.
    const ModeRule blocking = rule(u"block"_s, kRestricted, 1, {kAlways});
    // The pass wins with priority 2 against 1. At exactly 18:00 its calendar is over, because the
    // end is exclusive, and the block decides again with no need for the pass to be deleted first.
    EXPECT_EQ(service_.findMatchedRule({blocking, pass}, kRuleServiceNow, u"a1"_s, u"d1"_s, u"m1"_s)->name, pass.name);
    EXPECT_EQ(service_.findMatchedRule({blocking, pass}, berlin(2024, 3, 13, 18), u"a1"_s, u"d1"_s, u"m1"_s)->name,
              u"block"_s);
}

INSTANTIATE_TEST_SUITE_P(ModeRuleService, PassTest,
                         ::testing::Values(PassCase{"Free", AccessType::FREE_PASS, 0, 0, 0},
                                           PassCase{"HalfPrice", AccessType::DISCOUNT_50_PERCENT_PASS, 3600, 10800, 0.5},
                                           PassCase{"Counted", AccessType::ACCESS_PASS, 3600, 10800, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary block has an end, which serves both as the end of its calendar and as its ttl. A
// device block has neither, so it holds until it is removed.
TEST_F(ModeRuleServiceTest, BlockRulesRestrictUntilTheirEnd) {
    const Timestamp end = stamp(berlin(2024, 3, 13, 15));
    const ModeRule block = service_.temporaryBlockRule(child(), end, {u"ALL"_s});
    EXPECT_EQ(block.name, u"User Temporarily Blocked"_s);
    EXPECT_EQ(block.ruleType, kRestricted);
    EXPECT_EQ(block.priority, 1);
    EXPECT_EQ(block.avatars, QStringList{u"a1"_s});
    EXPECT_EQ(block.calendars, std::vector<Calendar>{Calendar::instanceDaily(stamp(berlin(2024, 3, 13)), end)});
    EXPECT_EQ(block.ttl, end);
    EXPECT_EQ(block.multiplier, 0);
    EXPECT_EQ(block.minutesPerToken, 0);
    // Stored without a priority it would read as 1 all the same.
    EXPECT_EQ(block.priority, ModeRule::defaultPriority(kRestricted));

    Profile mode(ProfileFields{.id = u"m1"_s, .name = u"Games"_s, .multiplier = 0.5, .illegalMultiplier = 2});
    const ModeRule deviceBlock = service_.deviceBlockRule(mode, u"d1"_s);
    EXPECT_EQ(deviceBlock.name, u"Blocked in Device Settings"_s);
    EXPECT_EQ(deviceBlock.modes, QStringList{u"m1"_s});
    EXPECT_EQ(deviceBlock.avatars, QStringList{u"ALL"_s});
    EXPECT_EQ(deviceBlock.devices, QStringList{u"d1"_s});
    // The device block takes its multipliers from the mode, whereas the temporary block above sets
    // its own to 0.
    EXPECT_EQ(deviceBlock.multiplier, 0.5);
    EXPECT_EQ(deviceBlock.illegalMultiplier, 2);
    EXPECT_FALSE(deviceBlock.ttl);
    EXPECT_FALSE(deviceBlock.calendars.at(0).endDate);
    // Checked months after the test clock to show that the block does not run out. Comparing with
    // the whole rule also proves that the lookup hands back the rule itself.
    EXPECT_EQ(service_.isRestrictedModeRuleExist({deviceBlock}, berlin(2025, 1, 1), u"d1"_s, u"m1"_s), deviceBlock);
}

// ---- Storage ------------------------------------------------------------------------------

TEST_F(ModeRuleServiceTest, WithoutAnAccountNothingIsWrittenOrRead) {
    EXPECT_FALSE(service_.modeRuleCollection());
    service_.add(rule(u"r"_s, kAllowed, 0, {kAlways}));
    EXPECT_EQ(run(service_.set(u"r1"_s, rule(u"r"_s, kAllowed, 0, {kAlways}))),
              u"Set ModeRule error: no account is selected"_s);
    EXPECT_FALSE(run(service_.modeRuleFuture(u"r1"_s)));
    bool heard = false;
    auto subscription = service_.modeRuleStream([&](const auto&) { heard = true; });
    // Gives a wrongly started stream the chance to deliver. Without it the check below would pass
    // merely because no event had been processed yet.
    testing_support::drainEvents();
    EXPECT_FALSE(heard);
}

// Follows one rule through its life while a stream records each list it delivers. The waits
// between steps matter: a later check reads the last list heard, which could otherwise still show
// the state before the write.
TEST_F(ModeRuleServiceTest, RulesAreWrittenReadAndFollowedInTheAccountsCollection) {
    // Comes before the subscription, because a stream opened without an account delivers nothing.
    fixture_.holder().accountId.add(u"acc1"_s);
    std::vector<std::vector<ModeRule>> heard;
    auto subscription = service_.modeRuleStream([&](const std::vector<ModeRule>& rules) { heard.push_back(rules); });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_TRUE(heard[0].empty());

    // set returns an error text or, on success, an empty optional, so the empty value is the good
    // outcome in the calls below.
    EXPECT_EQ(run(service_.set(u"r1"_s, std::nullopt)), u"ModeRule is null"_s);
    ModeRule stored = disabled(rule(u"r"_s, kRestricted, 1, {kAlways}));
    // The rule is stored without an id, so the r1 read back further down comes from the document's
    // name.
    stored.id.reset();
    EXPECT_EQ(run(service_.set(u"r1"_s, stored)), std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.size() == 2 && heard[1].size() == 1; }));
    // The stream holds switched-off rules too.
    EXPECT_FALSE(heard[1][0].enabled);
    EXPECT_EQ(heard[1][0].id, u"r1"_s);

    // Exemptions are added to those already stored, and an equal one is not added twice: two
    // entries, then a repeat of the first, leave two.
    service_.addExcludedCalendars(u"r1"_s, {{u"a1"_s, u"2024-03-13"_s}, {u"a2"_s, std::nullopt}});
    service_.addExcludedCalendars(u"r1"_s, {{u"a1"_s, u"2024-03-13"_s}});
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !heard.back().empty() && heard.back()[0].excludeCalendars.size() == 2; }));
    // The wait above may already be satisfied by the first of the two writes. Draining lets the
    // repeated one finish too, so the read really tests that it added nothing.
    testing_support::drainEvents();
    const auto read = run(service_.modeRuleFuture(u"r1"_s));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->excludeCalendars,
              (std::vector<ModeRuleExemption>{{u"a1"_s, u"2024-03-13"_s}, {u"a2"_s, std::nullopt}}));

    service_.accessPassAvatarUntil(child(), {u"ALL"_s}, stamp(berlin(2024, 3, 13, 18)), AccessType::ACCESS_PASS);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.back().size() == 2; }));

    service_.update(u"r1"_s, ValueMap{{u"enabled"_s, Value(true)}});
    // Removing without an id deletes nothing: r1 is still there for the next wait, and the pass is
    // still there at the end.
    service_.remove(std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto& rules = heard.back();
        return std::any_of(rules.begin(), rules.end(), [](const ModeRule& r) { return r.id == u"r1"_s && r.enabled; });
    }));
    service_.remove(u"r1"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.back().size() == 1; }));
    EXPECT_EQ(heard.back()[0].name, u"Temporary Access Pass"_s);
    EXPECT_FALSE(run(service_.modeRuleFuture(u"r1"_s)));
}

// remove() gives no answer, whereas removeAndWait() answers true only once the store has carried
// out the delete. The read straight after it therefore needs no waiting.
TEST_F(ModeRuleServiceTest, AnAwaitedDeleteAnswersWhetherTheStoreTookIt) {
    EXPECT_FALSE(run(service_.removeAndWait(u"r1"_s))) << "no account";
    fixture_.holder().accountId.add(u"acc1"_s);
    for (const QString& id : {u"r1"_s, u"r2"_s})
        ASSERT_EQ(run(service_.set(id, rule(u"r"_s, kRestricted, 1, {kAlways}))), std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return run(service_.modeRuleFuture(u"r2"_s)).has_value(); }));
    EXPECT_FALSE(run(service_.removeAndWait(std::nullopt)));
    EXPECT_FALSE(run(service_.removeAndWait(u""_s)));

    EXPECT_TRUE(run(service_.removeAndWait(u"r1"_s)));
    EXPECT_FALSE(run(service_.modeRuleFuture(u"r1"_s))) << "gone when the answer came";
    EXPECT_TRUE(run(service_.modeRuleFuture(u"r2"_s)));

    // Under the family rules with nobody signed in, the store refuses the delete.
    server::Server server(fixture_.backend());
    EXPECT_FALSE(run(service_.removeAndWait(u"r2"_s)));
    // Reads through the backend's server-side Firestore to see what is really stored, independent
    // of what the service reports.
    auto kept = run(fixture_.backend().serverFirestore()->doc(u"accounts/acc1/mode_rule/r2"_s).get());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->exists());
    // One line for each of the four calls that answered false: no account, two unusable ids and
    // the refusal by the store.
    EXPECT_EQ(fixture_.logged().filter(u"Delete ModeRule error"_s).size(), 4);
}

// Neither update() nor addExcludedCalendars() returns an error, so a failure can be seen only in
// the log. The filter for the second is the text addExceptions, which differs from the method's
// name.
TEST_F(ModeRuleServiceTest, FailedWritesAndUnreadableRulesAreLoggedNotThrown) {
    fixture_.holder().accountId.add(u"acc1"_s);
    // Updating a rule that does not exist fails in the store, after the call returned.
    service_.update(u"missing"_s, ValueMap{{u"enabled"_s, Value(false)}});
    service_.addExcludedCalendars(u"missing"_s, {{u"a1"_s, std::nullopt}});
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const QStringList lines = fixture_.logged();
        return lines.filter(u"ModeRuleService.update"_s).size() == 1 &&
               lines.filter(u"ModeRuleService.addExceptions"_s).size() == 1;
    }));

    // Written straight to the store, past the service, because set() takes a ModeRule and could
    // not produce a name that is a number.
    ASSERT_TRUE(run(fixture_.store().doc(u"accounts/acc1/mode_rule/bad"_s).set(ValueMap{{u"name"_s, Value(3)}})));
    EXPECT_FALSE(run(service_.modeRuleFuture(u"bad"_s)));
    // Optional so that a delivered empty list can be told from no delivery yet. The unreadable
    // rule is left out and the stream still delivers, so one bad document does not silence it.
    std::optional<std::vector<ModeRule>> heard;
    auto subscription = service_.modeRuleStream([&](const std::vector<ModeRule>& rules) { heard = rules; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_TRUE(heard->empty());
}

}  // namespace
