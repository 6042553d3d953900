/*
 * Checks how sessions, day allowances, tokens, mode limits, time slots and rules combine into a
 * card state, the seconds left today and the parts of a time bar, with the clock fixed on a
 * Wednesday morning. The helpers build one ordinary child, mode and session, and a table row
 * changes just what its case is about, so altering a helper's default shifts the expected values
 * of many rows. The last suite gives the same sessions to the mode rule service and demands that
 * both services count the same free and paid seconds.
 */
#include "app/extensions/int_extensions.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_bar_service.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::berlin;
using testing_support::stamp;
using T = UserCardHeaderType;

namespace {

// Wednesday 13 March 2024, 11:00 in Berlin.
const QDateTime kTimeBarNow = berlin(2024, 3, 13, 11);

// The third place is Wednesday, the day of the fixed clock. The other days allow nothing, so
// reading the wrong day would yield 0 seconds.
Allowances wednesday(Day day) {
    const Day other(0, 0, 0);
    return Allowances(other, other, day, other, other, other, other);
}

// limit is the day's free time and max the ceiling that tokens can raise it to, both in seconds.
// rate is minutes per token, so at 5 one token buys 300 seconds.
Avatar timeBarAvatar(qint64 limit, qint64 max, qint64 warning = 600, double rate = 5, qint64 debitTokens = 0) {
    return Avatar(AvatarFields{.id = u"a1"_s, .allowances = wednesday(Day(limit, max, warning)), .debitTokens = debitTokens,
                               .tokenTimeRate = rate});
}

// Updated a minute before the clock, so it belongs to today. m1 and d1 are the ids that the mode
// and the device rules below refer to.
Session timeBarSession(double used, QString modeId = u"m1"_s) {
    Session s;
    s.id = u"s1"_s;
    s.avatarId = u"a1"_s;
    s.deviceId = u"d1"_s;
    s.profileId = std::move(modeId);
    s.secondsOnline = used;
    s.createdAt = stamp(kTimeBarNow.addSecs(-3600));
    s.updatedAt = stamp(kTimeBarNow.addSecs(-60));
    return s;
}

// The link avat_a1 is the avatar id a1 with a prefix; with avat_b7 in its place the header case
// expects MODE_NOT_ALLOWED.
Profile timeBarMode(std::vector<TimeSlot> slots = {TimeSlot(TimeSlot::weekdayKeys(), u"08:00:00"_s, u"20:00:00"_s, u"day"_s)},
             qint64 limit = 7200) {
    return Profile(ProfileFields{.id = u"m1"_s,
                                 .name = u"Games"_s,
                                 .allowances = wednesday(Day(limit, 86400, 600)),
                                 .linkedSmartIds = {u"avat_a1"_s},
                                 .timeSlots = std::move(slots)});
}

ModeRule timeBarRule(QString name, ModeRuleType type, qint64 priority, Calendar calendar, QStringList modes = {u"ALL"_s},
              QStringList devices = {u"ALL"_s}) {
    ModeRule r = ModeRule::instance();
    // Copied before the next line moves the name out; in the other order the id would be taken
    // from a moved-from string.
    r.id = name;
    r.name = std::move(name);
    r.ruleType = type;
    r.priority = priority;
    r.modes = std::move(modes);
    r.avatars = {u"a1"_s};
    r.devices = std::move(devices);
    r.calendars = {std::move(calendar)};
    r.warning = 600;
    return r;
}

Calendar dailyUntil(std::optional<QDateTime> end) {
    return Calendar::instanceDaily(stamp(berlin(2024, 3, 13)), end ? std::optional(stamp(*end)) : std::nullopt);
}

// ---- The card header's nineteen states -----------------------------------------------------

struct HeaderCase {
    const char* name;
    T expected;
    // Taken alone, the defaults mean ALL_GOOD: 600 of 3600 free seconds used leaves 3000, well
    // above the warning at 600, in a mode with 7200 seconds and a slot open until 20:00.
    Avatar avatar = timeBarAvatar(3600, 7200);
    std::vector<Session> sessions = {timeBarSession(600)};
    std::optional<Profile> mode = timeBarMode();
    std::optional<Session> lastSession = timeBarSession(600);
    double balance = 0;
    std::optional<Device> device;
    std::vector<ModeRule> rules;
    std::vector<T> ignore;
};

// With tracking unset, a device that is not a child's counts as untracked; an explicit true keeps
// even that one tracked.
Device device(std::optional<bool> tracking, bool child = true) {
    Device d;
    d.id = u"d1"_s;
    d.enableTimeTracking = tracking;
    d.childDevice = child;
    return d;
}

Session finished() {
    Session s = timeBarSession(600);
    s.finished = true;
    return s;
}

// Not finished, yet last updated at 23:59 the day before, which is enough for NO_ACTIVE_SESSION:
// an open session does not carry over midnight.
Session updatedYesterday() {
    Session s = timeBarSession(600);
    s.updatedAt = stamp(berlin(2024, 3, 12, 23, 59));
    return s;
}

ModeRule timeBarDisabled(ModeRule r) {
    r.enabled = false;
    return r;
}

// Pairs the avatar with the clock's own date, so the rule stays enabled and still does not apply
// to a1 today.
ModeRule exempted(ModeRule r) {
    r.excludeCalendars = {{u"a1"_s, u"2024-03-13"_s}};
    return r;
}

const auto kTimeBarAllowed = ModeRuleType::ALLOWED;
const auto kTimeBarRestricted = ModeRuleType::RESTRICTED;

std::vector<HeaderCase> headerCases() {
    const ModeRule userBlock = timeBarRule(u"User Temporarily Blocked"_s, kTimeBarRestricted, 1, dailyUntil(berlin(2024, 3, 13, 15)));
    // The higher number wins: this pass at priority 2 overrides the block at 1 while both are
    // running.
    const ModeRule pass = timeBarRule(u"Temporary Access Pass"_s, kTimeBarAllowed, 2, dailyUntil(berlin(2024, 3, 13, 13)));
    // Ends 300 seconds after the clock, inside the rule's warning span of 600.
    const ModeRule passEndingSoon = timeBarRule(u"Temporary Access Pass"_s, kTimeBarAllowed, 2, dailyUntil(kTimeBarNow.addSecs(300)));
    const ModeRule deviceBlock =
        timeBarRule(u"Blocked in Device Settings"_s, kTimeBarRestricted, 1, dailyUntil(std::nullopt), {u"m1"_s}, {u"d1"_s});
    const ModeRule otherDeviceBlock =
        timeBarRule(u"Blocked in Device Settings"_s, kTimeBarRestricted, 1, dailyUntil(std::nullopt), {u"m1"_s}, {u"d9"_s});
    // Has priority 1 like the user block, so the kind of calendar has to decide, and one-off beats
    // daily.
    const ModeRule oneOffPass = timeBarRule(u"Temporary Access Pass"_s, kTimeBarAllowed, 1, Calendar::instanceOneOff(stamp(kTimeBarNow)));
    Profile blocked = timeBarMode();
    blocked.blocked = true;
    Profile unlinked = timeBarMode();
    unlinked.linkedSmartIds = {u"avat_b7"_s};
    // At 11:00 this slot is over and the noon one still to come, so morning alone gives
    // NO_TIME_SLOTS_FOR_TODAY and both together NEXT_TIME_SLOT_FOR_TODAY.
    const TimeSlot morning(TimeSlot::weekdayKeys(), u"06:00:00"_s, u"10:00:00"_s, u"m"_s);
    const TimeSlot noon(TimeSlot::weekdayKeys(), u"12:00:00"_s, u"14:00:00"_s, u"n"_s);
    const TimeSlot endingSoon(TimeSlot::weekdayKeys(), u"08:00:00"_s, u"11:05:00"_s, u"e"_s);
    // Midnight to midnight spans the whole day, so that no slot border hides the mode's time limit
    // in the cases that test it.
    const TimeSlot allDay(TimeSlot::weekdayKeys(), u"00:00:00"_s, u"00:00:00"_s, u"all"_s);

    // With 3600 seconds used and no tokens the state is NOT_ENOUGH_TOKENS, as the maximum of 7200
    // is still open; at 7200 it is TODAY_TIME_EXCEEDED even with 100 tokens. 3200 used leaves 400,
    // under the warning at 600. In the tie, 3300 used leaves 300 on both the day and the mode, and
    // the mode's warning is shown.
    return {
        {.name = "AllGood", .expected = T::ALL_GOOD, .balance = 10},
        {.name = "Pending", .expected = T::PENDING, .mode = std::nullopt},
        {.name = "Untracked", .expected = T::UNTRACKED, .device = device(false)},
        {.name = "UntrackedByAnAdultsDevice", .expected = T::UNTRACKED, .device = device(std::nullopt, false)},
        {.name = "UntrackedIgnored", .expected = T::ALL_GOOD, .device = device(false), .ignore = {T::UNTRACKED}},
        {.name = "TrackedDevice", .expected = T::ALL_GOOD, .device = device(true, false)},
        {.name = "UserTemporarilyBlocked", .expected = T::USER_TEMPORARILY_BLOCKED, .lastSession = std::nullopt, .rules = {userBlock}},
        {.name = "AccessPass", .expected = T::USER_TEMPORARY_ACCESS_PASS, .rules = {userBlock, pass}},
        {.name = "AccessPassEndsSoon", .expected = T::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING, .rules = {passEndingSoon}},
        {.name = "ModeTemporarilyBlocked", .expected = T::MODE_TEMPORARILY_BLOCKED, .rules = {deviceBlock}},
        {.name = "BlockOnAnotherDevice", .expected = T::ALL_GOOD, .rules = {otherDeviceBlock}},
        {.name = "ModeDisabled", .expected = T::MODE_DISABLED, .mode = blocked},
        {.name = "ModeNotAllowed", .expected = T::MODE_NOT_ALLOWED, .mode = unlinked},
        {.name = "ModeTimeExceeded", .expected = T::MODE_TIME_EXCEEDED, .mode = timeBarMode({allDay}, 600)},
        {.name = "ModeTimeEndsSoon", .expected = T::MODE_TIME_ENDS_SOON_WARNING, .mode = timeBarMode({allDay}, 1000)},
        {.name = "ModeTimeSlotEndsSoon", .expected = T::MODE_TIME_SLOT_ENDS_SOON_WARNING, .mode = timeBarMode({endingSoon})},
        {.name = "NoPreviousUsage", .expected = T::NO_PREVIOUS_USAGE, .lastSession = std::nullopt},
        {.name = "NoActiveSessionFinished", .expected = T::NO_ACTIVE_SESSION, .lastSession = finished()},
        {.name = "NoActiveSessionSinceYesterday", .expected = T::NO_ACTIVE_SESSION, .lastSession = updatedYesterday()},
        {.name = "NoTimeSlotsForToday", .expected = T::NO_TIME_SLOTS_FOR_TODAY, .mode = timeBarMode({morning})},
        {.name = "NextTimeSlotForToday", .expected = T::NEXT_TIME_SLOT_FOR_TODAY, .mode = timeBarMode({morning, noon})},
        {.name = "NotEnoughTokens", .expected = T::NOT_ENOUGH_TOKENS, .sessions = {timeBarSession(3600)}},
        {.name = "TodayTimeExceeded", .expected = T::TODAY_TIME_EXCEEDED, .sessions = {timeBarSession(7200)}, .balance = 100},
        {.name = "TodayTimeEndsSoon", .expected = T::TODAY_TIME_ENDS_SOON_WARNING, .sessions = {timeBarSession(3200)}},
        {.name = "TieGoesToTheModesWarning", .expected = T::MODE_TIME_ENDS_SOON_WARNING, .sessions = {timeBarSession(3300)},
         .mode = timeBarMode({allDay}, 3600)},
        {.name = "TokensKeepTheDayGoing", .expected = T::ALL_GOOD, .sessions = {timeBarSession(3600)}, .balance = 100},
        {.name = "ASwitchedOffBlockDecidesNothing", .expected = T::ALL_GOOD, .rules = {timeBarDisabled(userBlock)}},
        {.name = "AnExemptedBlockDecidesNothing", .expected = T::ALL_GOOD, .rules = {exempted(deviceBlock)}},
        {.name = "OneOffOutranksDailyAtEqualPriority", .expected = T::USER_TEMPORARY_ACCESS_PASS, .rules = {userBlock, oneOffPass}},
    };
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    testing_support::ServiceFixture fixture_{kTimeBarNow};
    TimeBarService service_{fixture_.time()};
};

TEST_P(HeaderTest, State) {
    const HeaderCase& c = GetParam();
    // Parts a row leaves out go in as null; the others point into the parameter, which outlives
    // the call.
    const T state = service_.getUserCardHeaderType(u"acc1"_s, c.avatar, c.sessions, c.mode ? &*c.mode : nullptr,
                                                   c.lastSession ? &*c.lastSession : nullptr, c.balance,
                                                   c.device ? &*c.device : nullptr, c.rules, c.ignore);
    EXPECT_EQ(toString(state), toString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(TimeBarService, HeaderTest, ::testing::ValuesIn(headerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected states must be as many as the enum has, so a new state without a header case fails
// here. Being an error is not the same as warning: a pass about to end is none, while waiting for
// the next slot is one.
TEST(UserCardHeaderTypeTest, EveryStateIsCoveredAndErrorsAreTheBlockingOnes) {
    QSet<T> covered;
    for (const HeaderCase& c : headerCases()) covered.insert(c.expected);
    EXPECT_EQ(covered.size(), qsizetype(enumCount<T>()));
    QStringList errors;
    for (T type : enumValues<T>())
        if (UserCardHeaderTypeExt::isError(type)) errors.append(enumName(type));
    EXPECT_EQ(errors.size(), 11);
    EXPECT_FALSE(UserCardHeaderTypeExt::isError(T::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING));
    EXPECT_TRUE(UserCardHeaderTypeExt::isError(T::NEXT_TIME_SLOT_FOR_TODAY));
}

// ---- Time left today --------------------------------------------------------------------------

struct LeftCase {
    const char* name;
    qint64 limit, max, used;
    double balance;
    qint64 debitTokens;
    double rate;
    // left is what the tokens at hand allow now, possible what enough tokens would allow today.
    qint64 left, possible;
};

class TimeLeftTest : public ::testing::TestWithParam<LeftCase> {
protected:
    testing_support::ServiceFixture fixture_{kTimeBarNow};
    TimeBarService service_{fixture_.time()};
};

TEST_P(TimeLeftTest, SecondsLeftAndPossible) {
    const LeftCase& c = GetParam();
    // The usage is split over two sessions, so the expected values come out only if they are
    // summed.
    const auto [left, possible] = service_.getTimeLeftToday(timeBarAvatar(c.limit, c.max, 0, c.rate, c.debitTokens),
                                                            {timeBarSession(double(c.used) / 2), timeBarSession(double(c.used) / 2)},
                                                            c.balance);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(possible, c.possible);
}

// Left is the unused free time plus the token time, within the day's maximum. With 4000 used of
// 3600 no free time remains, and 10 tokens at 5 minutes give 3000. Token time stops at 18 hours:
// 3600 + 64800 = 68400. A balance of -2 with a debt limit of 5 leaves 3 tokens, so 900 seconds,
// while -10 is beyond the limit and adds nothing to 3600 - 1000 = 2600.
INSTANTIATE_TEST_SUITE_P(
    TimeBarService, TimeLeftTest,
    ::testing::Values(LeftCase{"TokensBeyondTheFreeHour", 3600, 18000, 4000, 10, 0, 5, 3000, 14000},
                      LeftCase{"TokensCappedAtEighteenHours", 3600, 86400, 0, 1e9, 0, 5, 68400, 68400},
                      LeftCase{"FractionalRateCountsFully", 3600, 7200, 3600, 1, 0, 2.5, 150, 3600},
                      LeftCase{"DebtBeyondTheLimitBuysNothing", 3600, 7200, 1000, -10, 5, 5, 2600, 6200},
                      LeftCase{"DebtWithinTheLimitBuysTime", 3600, 7200, 3600, -2, 5, 5, 900, 3600},
                      LeftCase{"NothingAllowed", 0, 0, 0, 10, 0, 5, 0, 0},
                      LeftCase{"PastTheMaximum", 3600, 7200, 8000, 100, 0, 5, 0, 0},
                      LeftCase{"AbsurdBalance", 3600, 7200, 0, 1e300, 0, 5, 7200, 7200}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The time bar ---------------------------------------------------------------------------------

struct BarCase {
    const char* name;
    qint64 limit, max, used;
    double balance, rate;
    bool withMode, running;
    // Percentages of a bar whose full length is the free limit plus the token time.
    double base, token, locked;
    bool warning;
};

class TimeBarTest : public ::testing::TestWithParam<BarCase> {
protected:
    testing_support::ServiceFixture fixture_{kTimeBarNow};
    TimeBarService service_{fixture_.time()};
};

TEST_P(TimeBarTest, Progress) {
    const BarCase& c = GetParam();
    // The mode allows 1800 seconds, less than the day's 3600, so a running session in it leaves
    // part of the day out of reach.
    const Profile m = timeBarMode({}, 1800);
    Session last = timeBarSession(double(c.used));
    last.finished = !c.running;
    const auto bar =
        service_.getTotalTimeDailyAllowance(timeBarAvatar(c.limit, c.max, 0, c.rate), c.withMode ? &m : nullptr, &last, {last}, c.balance);
    EXPECT_EQ(bar.value(u"totalUsedTime"_s).asInteger(), c.used);
    EXPECT_NEAR(*bar.value(u"baseTimeProgress"_s).asDouble(), c.base, 1e-9);
    EXPECT_NEAR(*bar.value(u"tokenTimeProgress"_s).asDouble(), c.token, 1e-9);
    EXPECT_NEAR(*bar.value(u"lockedTimeProgress"_s).asDouble(), c.locked, 1e-9);
    EXPECT_EQ(bar.value(u"isLessTimeRemainWarning"_s).asBool(), c.warning);
    EXPECT_EQ(*bar.value(u"totalUsedTimeText"_s).asText(), IntExtensions::formatSecondsToHm(c.used));
}

// One token makes the bar 3600 + 120 = 3720 long, and the unspent 120 fill about 3.2 percent of
// it. A billion tokens are cut to 82800 seconds, so that the total is 86400; getTimeLeftToday caps
// them at 18 hours instead. With the mode, 3000 of 3600 free seconds remain (83.3 percent) but the
// mode has just 1800 - 600 = 1200 left (33.3), so 50 percent is locked.
INSTANTIATE_TEST_SUITE_P(
    TimeBarService, TimeBarTest,
    ::testing::Values(
        // The rate loses its fraction here: 1 token buys 120 s, not 150 s.
        BarCase{"FractionalRateIsCut", 3600, 7200, 3600, 1, 2.5, false, true, 0, 120.0 * 100 / 3720, 0, true},
        BarCase{"NothingAllowed", 0, 0, 0, 10, 5, false, true, 0, 0, 0, true},
        BarCase{"DayTotalNeverExceedsADay", 3600, 86400, 0, 1e9, 5, false, true, 3600.0 * 100 / 86400,
                82800.0 * 100 / 86400, 0, false},
        BarCase{"ModeLimitLocksPartOfTheBar", 3600, 7200, 600, 0, 5, true, true, 3000.0 * 100 / 3600, 0,
                3000.0 * 100 / 3600 - 1200.0 * 100 / 3600, false},
        BarCase{"FinishedSessionLocksNothing", 3600, 7200, 600, 0, 5, true, false, 3000.0 * 100 / 3600, 0, 0, false},
        BarCase{"DebtGivesNoTokens", 3600, 7200, 3000, -50, 5, false, true, 600.0 * 100 / 3600, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeBarServiceTest, ModeTime) {
    testing_support::ServiceFixture fixture(kTimeBarNow);
    TimeBarService service(fixture.time());
    Profile free = timeBarMode({}, 600);
    EXPECT_EQ(service.getModeMaxTime(free), 600);
    // With a multiplier of 0 the limit of 600 no longer holds and the whole day, 86400 seconds, is
    // allowed.
    free.multiplier = 0;
    EXPECT_EQ(service.getModeMaxTime(free), 86400);
    const Profile limited = timeBarMode({}, 1000);
    // Sessions of another mode do not count: 1000 - 400 = 600, with the 300 of m2 left out. Two of
    // 700 overrun the limit, and the answer stops at 0.
    EXPECT_EQ(service.getModeRemainTime({timeBarSession(400), timeBarSession(300, u"m2"_s)}, limited), 600);
    EXPECT_EQ(service.getModeRemainTime({timeBarSession(700), timeBarSession(700)}, limited), 0);
}

// ---- Agreement with the mode rules ------------------------------------------------------------------

struct AgreementCase {
    const char* name;
    qint64 limit, max, used;
};

class AgreementTest : public ::testing::TestWithParam<AgreementCase> {
protected:
    // Declared first because members are initialised in order and both services are built from its
    // parts.
    testing_support::ServiceFixture fixture_{kTimeBarNow};
    TimeBarService timeBar_{fixture_.time()};
    ModeRuleService modeRules_{fixture_.time(), fixture_.calendar(), fixture_.firestore(), fixture_.holder(),
                               fixture_.log()};
};

// An access pass carries the avatar's allowance of the day, so on the same sessions the
// timeBarRule's free and paid time must add up to what the time bar says is possible, and
// with tokens enough to what is left.
TEST_P(AgreementTest, TimeLeftMatchesTheRulesFreeAndPaidTime) {
    const AgreementCase& c = GetParam();
    const Avatar child = timeBarAvatar(c.limit, c.max);
    // A quarter goes to m1 and the rest to m2; taking the rest as a difference keeps the sum exact
    // despite integer division. The pass covers all modes, so both sessions count.
    const std::vector<Session> sessions{timeBarSession(double(c.used / 4)), timeBarSession(double(c.used - c.used / 4), u"m2"_s)};
    const ModeRule pass = modeRules_.accessPassRule(child, {u"ALL"_s}, stamp(kTimeBarNow.addSecs(3600)), AccessType::ACCESS_PASS);
    const auto free = modeRules_.isAvatarHasFreeTime(child.id, pass, sessions);
    const auto paid = ModeRuleService::isAvatarHasPaidTime(child.id, pass, sessions);
    // A result without success counts as 0 seconds, so spent time compares as a number.
    const qint64 freeSeconds = free.isSucceed ? *free.body : 0;
    const qint64 paidSeconds = paid.isSucceed ? *paid.body : 0;

    // For InPaidTime, 5000 used of 3600 free and 18000 at most leaves 0 free and 13000 paid
    // seconds. Without tokens nothing is left; a million tokens, even capped at 18 hours, cover
    // the 13000.
    const auto [leftWithoutTokens, possible] = timeBar_.getTimeLeftToday(child, sessions, 0);
    EXPECT_EQ(possible, freeSeconds + paidSeconds);
    EXPECT_EQ(leftWithoutTokens, freeSeconds);
    const auto [leftWithTokens, _] = timeBar_.getTimeLeftToday(child, sessions, 1e6);
    EXPECT_EQ(leftWithTokens, freeSeconds + paidSeconds);
}

// The rows sit on and between the borders: at 3600 used the free part has just run out, at 18000
// the paid part too, and an equal limit and maximum leave no paid part from the start.
INSTANTIATE_TEST_SUITE_P(TimeBarService, AgreementTest,
                         ::testing::Values(AgreementCase{"Fresh", 3600, 18000, 0},
                                           AgreementCase{"InFreeTime", 3600, 18000, 1000},
                                           AgreementCase{"AtTheFreeLimit", 3600, 18000, 3600},
                                           AgreementCase{"InPaidTime", 3600, 18000, 5000},
                                           AgreementCase{"AtTheMaximum", 3600, 18000, 18000},
                                           AgreementCase{"NoPaidTime", 7200, 7200, 100},
                                           AgreementCase{"NothingAtAll", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
