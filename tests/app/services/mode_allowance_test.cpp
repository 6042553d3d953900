/*
 * Checks what ModeAllowance says about one mode for one avatar at a given moment: its list of time
 * windows, the reason it is or isn't available, and how modes rank against each other. Small
 * builders make the mode m1, sessions and rules, and ModeAllowanceFixture joins them with avatar
 * a1, device d1 and a real ModeRuleService. The moment is passed in almost everywhere, as an hour
 * on the Wednesday that at() builds; compareTo instead relies on the fixture's clock, set to
 * 10:00.
 */
#include "app/extensions/date_time_extensions.h"
#include "app/services/mode_allowance.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/loc_key.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::berlin;
using testing_support::stamp;
using A = ModeAvailabilityType;
using W = TimeSlotType;

namespace {

// Wednesday 13 March 2024 in Berlin.
QDateTime at(int h, int mi = 0, int s = 0) { return berlin(2024, 3, 13, h, mi, s); }

// Applies to every weekday unless a case names its own days, so only those cases depend on the
// date being a Wednesday.
TimeSlot allowanceSlot(const QString& start, const QString& end, QStringList days = TimeSlot::weekdayKeys()) {
    return TimeSlot(std::move(days), start, end, u"w"_s);
}

// Linked to avat_a1, the avatar the fixture asks about, and the same for all seven days, so a case
// changes only what it is testing. The availability cases treat the mode's time as gone once 7200
// seconds of sessions are counted.
Profile allowanceMode(std::vector<TimeSlot> slots = {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}) {
    const Day day(7200, 86400, 600);
    return Profile(ProfileFields{.id = u"m1"_s,
                                 .name = u"Games"_s,
                                 .allowances = Allowances(day, day, day, day, day, day, day),
                                 .linkedSmartIds = {u"avat_a1"_s},
                                 .timeSlots = std::move(slots)});
}

// Belongs to avatar a1; pass another modeId for time that must not count against m1.
Session used(double seconds, QString modeId = u"m1"_s) {
    Session s;
    s.avatarId = u"a1"_s;
    s.profileId = std::move(modeId);
    s.secondsOffline = seconds;
    return s;
}

// Matches avatar a1, mode m1 and all devices daily from 1 March, so it is in force on the test day
// unless it is switched off. Without an end it stays open.
ModeRule allowanceRule(QString name, ModeRuleType type, std::optional<QDateTime> end = std::nullopt, bool enabled = true) {
    ModeRule r = ModeRule::instance();
    // Copied before the next line moves the name away; the other way round the id would be taken
    // from a moved-from string.
    r.id = name;
    r.name = std::move(name);
    r.ruleType = type;
    r.enabled = enabled;
    r.avatars = {u"a1"_s};
    r.modes = {u"m1"_s};
    r.devices = {u"ALL"_s};
    r.calendars = {Calendar::instanceDaily(stamp(berlin(2024, 3, 1)), end ? std::optional(stamp(*end)) : std::nullopt)};
    return r;
}

class ModeAllowanceFixture {
protected:
    ModeAllowance allowance(Profile profile, std::vector<Session> sessions = {}, std::vector<ModeRule> rules = {}) const {
        Device device;
        device.id = u"d1"_s;
        return ModeAllowance(std::move(profile), u"a1"_s, device, service_, std::move(sessions), std::move(rules), {});
    }

    // Declared before service_, which is built from its parts, since members are initialised in
    // declaration order.
    testing_support::ServiceFixture fixture_{at(10)};
    ModeRuleService service_{fixture_.time(), fixture_.calendar(), fixture_.firestore(), fixture_.holder(),
                             fixture_.log()};
};

// ---- The window list ---------------------------------------------------------------------------

struct WindowCase {
    const char* name;
    std::vector<TimeSlot> slots;
    QDateTime now;
    std::vector<W> expected;
};

class WindowTest : public ModeAllowanceFixture, public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowTest, Kinds) {
    const WindowCase& c = GetParam();
    QStringList kinds;
    for (const auto& window : allowance(allowanceMode(c.slots)).getListOfTimeSlots(c.now)) {
        // The label is for entries that come from a rule; a plain window has none.
        EXPECT_FALSE(window.first);
        // Compared by name so that a failure prints readable kinds.
        kinds.append(enumName(window.second));
    }
    QStringList expected;
    for (W kind : c.expected) expected.append(enumName(kind));
    EXPECT_EQ(kinds, expected);
}

// A window includes its start and excludes its end: 08:00 to 12:00 is current at 08:00 and past at
// 12:00. An end of 00:00:00 means the end of the day, so 22:00 to 00:00 is still current at
// 23:59:59. In PastGroupsFirstThenStoredOrder the windows are stored as future, past, current and
// come out as past, current, future. A window for Thursday gives no entry at all on Wednesday.
INSTANTIATE_TEST_SUITE_P(
    ModeAllowance, WindowTest,
    ::testing::Values(
        WindowCase{"Inside", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}, at(10), {W::CURRENT}},
        WindowCase{"Before", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}, at(7), {W::FUTURE}},
        WindowCase{"After", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}, at(13), {W::PREV}},
        WindowCase{"AtTheStart", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}, at(8), {W::CURRENT}},
        WindowCase{"AtTheEnd", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s)}, at(12), {W::PREV}},
        WindowCase{"EndingAtMidnight", {allowanceSlot(u"22:00:00"_s, u"00:00:00"_s)}, at(23, 59, 59), {W::CURRENT}},
        WindowCase{"PastGroupsFirstThenStoredOrder",
                   {allowanceSlot(u"14:00:00"_s, u"16:00:00"_s), allowanceSlot(u"06:00:00"_s, u"08:00:00"_s), allowanceSlot(u"09:00:00"_s, u"10:00:00"_s)},
                   at(9, 30), {W::PREV, W::CURRENT, W::FUTURE}},
        WindowCase{"OtherWeekdaysOnly", {allowanceSlot(u"08:00:00"_s, u"12:00:00"_s, {u"thu"_s})}, at(10), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Availability ------------------------------------------------------------------------------

struct AvailabilityCase {
    const char* name;
    Profile profile;
    std::vector<Session> sessions;
    std::vector<ModeRule> rules;
    // The two numbers are judged together: {0, 1800} gives NOT_ENOUGHT_TOKENS, while {0, 0} and
    // {-5, 0} give TODAY_TIME_EXCEEDED.
    ModeAllowance::TimeLeft timeLeft;
    QDateTime now;
    A expected;
};

// Takes its own copy, as do the two helpers below, so changing one case's mode leaves the others
// alone.
Profile blocked(Profile p) {
    p.blocked = true;
    return p;
}

Profile linkedTo(Profile p, QStringList links) {
    p.linkedSmartIds = std::move(links);
    return p;
}

// A multiplier of 0 lifts the mode's own limit to the whole day: 80000 seconds of use still pass,
// 86400 do not.
Profile free(Profile p) {
    p.multiplier = 0;
    return p;
}

// Several cases meet more than one reason, and the first in order wins. An allowing rule beats a
// blocked mode with no time left after its window. DayOverdrawn at 20:00 is also past its window
// but reports the time. Session seconds are cut to whole numbers one by one: 3600.4 twice counts
// as 7200 and is used up, whereas 3599.9 and 3600.9 count as 3599 + 3600 = 7199 and pass, though
// their plain sum is 7200.8. The 5000 seconds of m2 are left out.
std::vector<AvailabilityCase> availabilityCases() {
    // Enough on both counts that the day's time never decides a case using it.
    const ModeAllowance::TimeLeft plenty{3600, 3600};
    const ModeRule allowing = allowanceRule(u"allow"_s, ModeRuleType::ALLOWED);
    const ModeRule restricting = allowanceRule(u"restrict"_s, ModeRuleType::RESTRICTED);
    return {
        {"AllGood", allowanceMode(), {}, {}, plenty, at(10), A::ALL_GOOD},
        {"AllowedByARuleThoughBlocked", blocked(allowanceMode()), {}, {allowing}, {0, 0}, at(20), A::TEMP_ALLOWED},
        {"RestrictedByARuleInsideItsWindow", allowanceMode(), {}, {restricting}, plenty, at(10), A::TEMP_RESTRICTED},
        {"ASwitchedOffRuleIsPassedOver", blocked(allowanceMode()), {}, {allowanceRule(u"allow"_s, ModeRuleType::ALLOWED, {}, false)},
         plenty, at(10), A::DISABLED_FOR_ALL},
        {"Blocked", blocked(allowanceMode()), {}, {}, plenty, at(10), A::DISABLED_FOR_ALL},
        {"LinkedOnlyToTheAccount", linkedTo(allowanceMode(), {u"acc_acc1"_s}), {}, {}, plenty, at(10), A::DISABLED_FOR_USER},
        {"TokensWouldBuyTime", allowanceMode(), {}, {}, {0, 1800}, at(10), A::NOT_ENOUGHT_TOKENS},
        {"DayUsedUp", allowanceMode(), {}, {}, {0, 0}, at(10), A::TODAY_TIME_EXCEEDED},
        {"DayOverdrawn", allowanceMode(), {}, {}, {-5, 0}, at(20), A::TODAY_TIME_EXCEEDED},
        {"ModeTimeUsedUp", allowanceMode(), {used(3600.4), used(3600.4), used(5000, u"m2"_s)}, {}, plenty, at(10),
         A::MODE_TIME_EXCEEDED},
        {"ModeTimeAlmostUsedUp", allowanceMode(), {used(3599.9), used(3600.9)}, {}, plenty, at(10), A::ALL_GOOD},
        {"FreeModeHasTheWholeDay", free(allowanceMode()), {used(80000)}, {}, plenty, at(10), A::ALL_GOOD},
        {"FreeModeUsedForADay", free(allowanceMode()), {used(86400)}, {}, plenty, at(10), A::MODE_TIME_EXCEEDED},
        {"NoWindowToday", allowanceMode({allowanceSlot(u"08:00:00"_s, u"12:00:00"_s, {u"thu"_s})}), {}, {}, plenty, at(10),
         A::NOT_ALLOWED_TODAY},
        {"WindowsOver", allowanceMode(), {}, {}, plenty, at(13), A::NOT_ALLOWED_TODAY},
        {"WindowLater", allowanceMode(), {}, {}, plenty, at(7), A::NOT_ALLOWED_NOW},
    };
}

class AvailabilityTest : public ModeAllowanceFixture, public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(AvailabilityTest, FirstReason) {
    const AvailabilityCase& c = GetParam();
    const ModeAllowance a = allowance(c.profile, c.sessions, c.rules);
    EXPECT_EQ(enumName(a.getModeAvailabilityType(c.timeLeft, c.now)), enumName(c.expected));
    // Available means exactly these two results; each other type must answer false.
    EXPECT_EQ(a.isAvailableNow(c.timeLeft, c.now), c.expected == A::ALL_GOOD || c.expected == A::TEMP_ALLOWED);
}

INSTANTIATE_TEST_SUITE_P(ModeAllowance, AvailabilityTest, ::testing::ValuesIn(availabilityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rule entries and order ----------------------------------------------------------------------

class ModeAllowanceTest : public ModeAllowanceFixture, public ::testing::Test {};

TEST_F(ModeAllowanceTest, ARuleGivesOneEntryLabelledWithItsEnd) {
    const auto open = allowance(allowanceMode(), {}, {allowanceRule(u"Holidays"_s, ModeRuleType::ALLOWED)}).getListOfTimeSlots(at(10));
    // The mode also has a window that is current at 10:00, so a single entry means the rule takes
    // the place of the windows.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].first, u"Holidays"_s);
    EXPECT_EQ(open[0].second, W::TEMP_ALLOWED);
    // A rule without an end carries an empty slot, and its label is just the name.
    EXPECT_EQ(open[0].third, TimeSlot());

    const ModeRule pass = allowanceRule(u"Temporary Access Pass"_s, ModeRuleType::ALLOWED, at(15, 30));
    const auto today = allowance(allowanceMode(), {}, {pass}).getListOfTimeSlots(at(10));
    ASSERT_EQ(today.size(), 1u);
    const QString until = u" "_s + LocKey(u"notification_settings"_s, u"until"_s).text() + u" "_s;
    EXPECT_EQ(today[0].first, pass.getDisplayName({}) + until + TZDateTimeExtensions::toFriendlyTime(at(15, 30)));
    // An end on the same day gives a slot from midnight to that end, with no weekdays, and a label
    // with the time alone.
    EXPECT_EQ(today[0].third, TimeSlot({}, u"00:00:00"_s, u"15:30:00"_s, QString()));

    const ModeRule longBlock = allowanceRule(u"User Temporarily Blocked"_s, ModeRuleType::RESTRICTED, berlin(2024, 3, 15, 9));
    const auto later = allowance(allowanceMode(), {}, {longBlock}).getListOfTimeSlots(at(10));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].second, W::TEMP_RESTRICTED);
    // The rule ends on Friday, two days on, so the label needs the date as well as the time.
    EXPECT_EQ(later[0].first, longBlock.getDisplayName({}) + until +
                                  TZDateTimeExtensions::toFriendlyDateTime(berlin(2024, 3, 15, 9)));

    // An activity's consequence lasts until the activity is done: no end is shown.
    const ModeRule consequence = allowanceRule(u"Blocked until \"Homework\""_s, ModeRuleType::RESTRICTED, at(18));
    const auto blocked = allowance(allowanceMode(), {}, {consequence}).getListOfTimeSlots(at(10));
    ASSERT_EQ(blocked.size(), 1u);
    // The rule does end at 18:00 today, yet neither its label nor its slot shows it, unlike the
    // pass above.
    EXPECT_EQ(blocked[0].first, consequence.getDisplayName({}));
    EXPECT_EQ(blocked[0].third, TimeSlot());
}

TEST_F(ModeAllowanceTest, OfferedModesOrderByWhatTheyAllowNow) {
    // Has no windows, so its place at the top comes from the rule alone.
    const ModeAllowance allowed = allowance(allowanceMode({}), {}, {allowanceRule(u"allow"_s, ModeRuleType::ALLOWED)});
    const ModeAllowance current = allowance(allowanceMode());
    const ModeAllowance restricted = allowance(allowanceMode(), {}, {allowanceRule(u"restrict"_s, ModeRuleType::RESTRICTED)});
    const ModeAllowance over = allowance(allowanceMode({allowanceSlot(u"06:00:00"_s, u"07:00:00"_s)}));
    const ModeAllowance coming = allowance(allowanceMode({allowanceSlot(u"15:00:00"_s, u"16:00:00"_s)}));
    // A result of 1 means the left mode offers more now, -1 less and 0 the same. From best to
    // worst the order is allowed by a rule, in a current window, window still to come, and then
    // restricted or over, which tie.
    EXPECT_EQ(allowed.compareAt(current, at(10)), 1);
    EXPECT_EQ(current.compareAt(allowed, at(10)), -1);
    EXPECT_EQ(current.compareAt(coming, at(10)), 1);
    EXPECT_EQ(restricted.compareAt(over, at(10)), 0);
    EXPECT_EQ(restricted.compareAt(coming, at(10)), -1);
    EXPECT_EQ(over.compareAt(coming, at(10)), -1);
    // The device clock of the fixture is at 10:00 too.
    EXPECT_EQ(allowed.compareTo(current), 1);

    const ModeAllowance mixed = allowance(allowanceMode(), {used(10), used(20, u"m2"_s), used(30)});
    // The sessions of 10 and 30 seconds stay; the one for m2 is filtered out.
    EXPECT_EQ(mixed.getModeSessions().size(), 2u);
}

}  // namespace
