/*
 * Checks the numbers and the text that ModeRowFigures::compute works out for one mode row. A case
 * supplies a mode, sessions, rules, the current mode, the time left and the clock; the test body
 * turns them into a ModeAllowance, calls compute once and compares the result with the expected
 * figures. The builder functions share the ids "a1" (avatar) and "m1" (mode), which tie sessions
 * and rules to the mode, so an id changed in one builder must change in the others. The fixture
 * and the cases all use 10:00 on the same Wednesday.
 */
#include "app/ui/switch_profile/mode_row_figures.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/loc_key.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::berlin;
using testing_support::stamp;

namespace {

// Wednesday 13 March 2024 in Berlin.
QDateTime figuresAt(int h, int mi = 0) { return berlin(2024, 3, 13, h, mi); }

// Seven equal days keep the limit independent of the weekday: with multiplier 1 the cases expect
// 7200 on whichever day the clock stands. The mode is linked to "avat_a1", the avatar's id with a
// prefix, while sessions and rules carry the bare "a1".
Profile figuresMode(double multiplier, std::vector<TimeSlot> slots) {
    const Day day(7200, 86400, 600);
    return Profile(ProfileFields{.id = u"m1"_s,
                                 .name = u"Games"_s,
                                 .allowances = Allowances(day, day, day, day, day, day, day),
                                 .linkedSmartIds = {u"avat_a1"_s},
                                 .multiplier = multiplier,
                                 .timeSlots = std::move(slots)});
}

// Start and end are "HH:mm:ss" strings. The weekday keys must cover the Wednesday of the clock, or
// the cases that expect an open window at 10:00 would fail.
TimeSlot figuresSlot(const QString& start, const QString& end) {
    return TimeSlot(TimeSlot::weekdayKeys(), start, end, u"w"_s);
}

// The seconds are doubles, so a case can pass fractions and check how they are rounded.
Session figuresSession(double online, double offline) {
    Session s;
    s.avatarId = u"a1"_s;
    s.profileId = u"m1"_s;
    s.secondsOnline = online;
    s.secondsOffline = offline;
    return s;
}

// Overrides the fields of ModeRule::instance() that decide whether the rule applies here. It
// reaches the test's device "d1" through "ALL", and its daily calendar starts on 1 March, before
// the 13 March of the clock; with a later start the rule could not grant anything in these cases.
ModeRule figuresRule(ModeRuleType type) {
    ModeRule r = ModeRule::instance();
    r.id = u"r1"_s;
    r.name = u"Homework is done"_s;
    r.ruleType = type;
    r.enabled = true;
    r.avatars = {u"a1"_s};
    r.modes = {u"m1"_s};
    r.devices = {u"ALL"_s};
    r.calendars = {Calendar::instanceDaily(stamp(berlin(2024, 3, 1)), std::nullopt)};
    return r;
}

// Inputs come first, from mode to now, and the expected results follow. The cases fill the struct
// by position, so a field added or moved here shifts the values in all of them.
struct FiguresCase {
    const char* name;
    Profile mode;
    std::vector<Session> sessions;
    std::vector<ModeRule> rules;
    std::optional<QString> currentModeId;
    // The first number can cap the result: with {1800, 7200} and 82800 seconds left in the mode,
    // the row is expected to show 1800.
    ModeAllowance::TimeLeft timeLeft;
    QDateTime now;
    // Whole seconds. The online and offline parts are cut down separately before they are added:
    // 100.9, 50.9, 0.5 and 0.5 give 100 + 50 + 0 + 0 = 150, where cutting the sum of 152.8 would
    // give 152.
    qint64 limit, used, modeLeft, left;
    QString availability;
    std::optional<QString> labelKey;  // on page "switch_mode"; the rule's name for a rule
    bool showSlots;
    int slots;
};

class ModeRowFiguresTest : public ::testing::TestWithParam<FiguresCase> {
protected:
    // The same 10:00 as the now of the cases, so the services and compute agree on the time.
    testing_support::ServiceFixture fixture_{figuresAt(10)};
    // Must stay below fixture_: members are built in the order of declaration, and this one takes
    // its services from the fixture.
    ModeRuleService rules_{fixture_.time(), fixture_.calendar(), fixture_.firestore(), fixture_.holder(),
                           fixture_.log()};
};

// The avatar id given to ModeAllowance has to be the "a1" of the builders, otherwise the sessions
// and rules would belong to somebody else.
TEST_P(ModeRowFiguresTest, Figures) {
    const FiguresCase& c = GetParam();
    Device device;
    device.id = u"d1"_s;
    const ModeAllowance allowance(c.mode, u"a1"_s, device, rules_, c.sessions, c.rules, {});
    const ModeDetailsFigures f = ModeRowFigures::compute(allowance, c.currentModeId, c.timeLeft, c.now);
    EXPECT_EQ(f.limit, c.limit);
    EXPECT_EQ(f.used, c.used);
    EXPECT_EQ(f.modeLeft, c.modeLeft);
    EXPECT_EQ(f.left, c.left);
    // The cases hold just the last part of the name: "ALL_GOOD" stands for
    // "ModeAvailabilityType.ALL_GOOD".
    EXPECT_EQ(f.availabilityName, u"ModeAvailabilityType."_s + c.availability);
    // An empty optional compares unequal to any value, so a case without a current mode expects
    // false here.
    EXPECT_EQ(f.isCurrentModeRow, c.currentModeId == u"m1"_s);
    // Three outcomes: no label at all, a translated text when the case has no rules, or the rule's
    // own name taken as it is. A case with a rule must therefore put the plain name in labelKey,
    // not a key.
    if (!c.labelKey)
        EXPECT_FALSE(f.label);
    else if (c.rules.empty())
        EXPECT_EQ(f.label, locText(u"switch_mode"_s, *c.labelKey));
    else
        EXPECT_EQ(f.label, *c.labelKey);
    EXPECT_EQ(f.showSlots, c.showSlots);
    EXPECT_EQ(int(f.slots.size()), c.slots);
}

// Contains 10:00, so the mode is open at the time of the cases.
const std::vector<TimeSlot> kFiguresMorning = {figuresSlot(u"08:00:00"_s, u"12:00:00"_s)};
// Both windows start after 10:00: the mode is closed now but still has two windows to list.
const std::vector<TimeSlot> kFiguresTwoLater = {figuresSlot(u"14:00:00"_s, u"15:00:00"_s),
                                                figuresSlot(u"18:00:00"_s, u"19:00:00"_s)};

// Multiplier 0 gives a limit of 86400 instead of 0 × 7200, and 86400 − 3600 leaves 82800. In
// ModeTimeUsedUp 7000 + 400 = 7400 exceeds 7200, and the time left stops at 0 rather than going to
// −200. The last two cases share the later windows: without a rule both are listed, with the
// ALLOWED rule the row shows the rule's name and no windows. The case names become test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ModeRowFigures, ModeRowFiguresTest,
                         ::testing::Values(FiguresCase{"OwnLimitLessWholeSecondsUsed",
                                                       figuresMode(1, kFiguresMorning),
                                                       {figuresSession(100.9, 50.9), figuresSession(0.5, 0.5)},
                                                       {},
                                                       u"m1"_s,
                                                       {7200, 7200},
                                                       figuresAt(10),
                                                       7200,
                                                       150,
                                                       7050,
                                                       7050,
                                                       u"ALL_GOOD"_s,
                                                       std::nullopt,
                                                       true,
                                                       1},
                                           FiguresCase{"MultiplierZeroTakesAWholeDay",
                                                       figuresMode(0, kFiguresMorning),
                                                       {figuresSession(3600, 0)},
                                                       {},
                                                       std::nullopt,
                                                       {1800, 7200},
                                                       figuresAt(10),
                                                       86400,
                                                       3600,
                                                       82800,
                                                       1800,
                                                       u"ALL_GOOD"_s,
                                                       std::nullopt,
                                                       true,
                                                       1},
                                           FiguresCase{"ModeTimeUsedUp",
                                                       figuresMode(1, kFiguresMorning),
                                                       {figuresSession(7000, 400)},
                                                       {},
                                                       std::nullopt,
                                                       {7200, 7200},
                                                       figuresAt(10),
                                                       7200,
                                                       7400,
                                                       0,
                                                       0,
                                                       u"MODE_TIME_EXCEEDED"_s,
                                                       u"out_of_mode_time"_s,
                                                       false,
                                                       0},
                                           FiguresCase{"NotNowListsTheLaterWindows",
                                                       figuresMode(1, kFiguresTwoLater),
                                                       {},
                                                       {},
                                                       std::nullopt,
                                                       {7200, 7200},
                                                       figuresAt(10),
                                                       7200,
                                                       0,
                                                       7200,
                                                       7200,
                                                       u"NOT_ALLOWED_NOW"_s,
                                                       u"not_allowed_now"_s,
                                                       true,
                                                       2},
                                           FiguresCase{"ARuleGrantsItWithItsWording",
                                                       figuresMode(1, kFiguresTwoLater),
                                                       {},
                                                       {figuresRule(ModeRuleType::ALLOWED)},
                                                       std::nullopt,
                                                       {7200, 7200},
                                                       figuresAt(10),
                                                       7200,
                                                       0,
                                                       7200,
                                                       7200,
                                                       u"TEMP_ALLOWED"_s,
                                                       u"Homework is done"_s,
                                                       false,
                                                       0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
