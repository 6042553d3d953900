/*
 * Checks the strip that tells what happens if an activity is not completed in time, and the
 * preview dialog that hosts such a strip. Activity data goes in when the widget is built, while
 * mode rules and modes arrive through the fixture's two streams and may come later. Time is read
 * from the test clock, so a test sets it with clockTo() before showWidget(), and a later change
 * shows once refreshNow() is called. The parameterised cases put the same inputs through the
 * static isOverdue() and through a shown widget, so the two can't drift apart.
 */
#include "app/ui/mobile_main/dashboard_screen/consequences_widget.h"

#include "app/dialogs/activity/mobile_preview_activity.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using Strip = ConsequencesWidget::Strip;

namespace {

// The fixture's day is 2024-03-01 (UTC, the app zone); it starts at 12:00.
QDateTime consequencesAt(int day, int hour, int minute = 0, int second = 0) {
    // Days count within March 2024, so a date in February has to be built by hand, as one of the
    // cases below does.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

Timestamp consequencesStamp(const QDateTime& at) {
    return Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Slot times are seconds from midnight: 64,800 + 1,800 = 66,600 for 18:30.
constexpr qint64 kSlotEnd1830 = 18 * 3600 + 30 * 60;

class ConsequencesWidgetTest : public testing_support::ScreenTest {
protected:
    // The strips go before the feeds they follow.
    ~ConsequencesWidgetTest() override { closeWindow(); }

    void SetUp() override {
        ScreenTest::SetUp();
        Profile a;
        a.id = u"m1"_s;
        a.name = u"Games"_s;
        Profile b;
        b.id = u"m2"_s;
        b.name = u"Video"_s;
        Profile c;
        c.id = u"m3"_s;
        c.name = u"School"_s;
        // The order matters: blocked modes are listed as they stand here, Games before School,
        // whatever order a rule names them in.
        modes.add(std::vector<Profile>{a, b, c});
    }

    // Moves the clock by the difference from now. The times used in these tests are later than the
    // 12:00 start, so the step is forward.
    void clockTo(const QDateTime& at) { advanceClock(std::chrono::milliseconds(now().msecsTo(at))); }

    // The now callback reads the fixture's clock on each call, so a widget that is already shown
    // can see a later advanceClock().
    ConsequencesWidget* showWidget(ConsequencesWidget::Activity activity) {
        return show(new ConsequencesWidget(
            {.modeRules = liveSourceOf(rules), .modes = liveSourceOf(modes), .now = [this] { return now(); }},
            std::move(activity)));
    }

    // modeIds holds ids from the modes list, or "ALL", which the strip treats as blocking every
    // mode.
    static ModeRule ruleOf(const QString& id, QStringList modeIds) {
        ModeRule rule = ModeRule::instance();
        rule.id = id;
        rule.ruleType = ModeRuleType::RESTRICTED;
        rule.modes = std::move(modeIds);
        return rule;
    }

    ValueStreamController<std::vector<ModeRule>> rules;
    ValueStreamController<std::vector<Profile>> modes;
};

struct OverdueCase {
    const char* name;
    QDateTime now;
    std::optional<qint64> slotEnd;  // none: no slot
    std::optional<QDateTime> created;
    // Three outcomes: true and false both mean a strip is shown, and none means there is no strip
    // at all.
    std::optional<bool> overdue;
};
// gtest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const OverdueCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from gtest's Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConsequencesOverdue : public ConsequencesWidgetTest, public ::testing::WithParamInterface<OverdueCase> {};

TEST_P(ConsequencesOverdue, FollowsTheSlotEndToTheMinuteOnTheDayOfCreation) {
    const auto& c = GetParam();
    std::optional<CalendarTimeSlot> slot;
    if (c.slotEnd) slot = CalendarTimeSlot(std::nullopt, 8 * 3600, *c.slotEnd);
    std::optional<Timestamp> created;
    if (c.created) created = consequencesStamp(*c.created);
    EXPECT_EQ(ConsequencesWidget::isOverdue(c.now, slot, created), c.overdue);
    clockTo(c.now);
    auto* strip = showWidget({.timeSlot = slot, .createdAt = created, .consequencesNoRewards = true});
    // Tests whether overdue holds a value, not what the value is: a case expecting false still
    // shows the NoRewards strip.
    EXPECT_EQ(strip->strip(), c.overdue ? Strip::NoRewards : Strip::None);
    EXPECT_EQ(strip->overdue(), c.overdue.value_or(false));
    EXPECT_EQ(strip->isVisible(), c.overdue.has_value());
}

// The comparison works on whole minutes: with an end of 18:30, 18:30:59 is still in time and 18:31
// is late. An end of 0 stands for the midnight that closes the day, so 23:59:59 is in time. A
// creation on an earlier day, or no creation time, makes it overdue even at 13:00, before the
// slot's end. Without a slot there is nothing to be late for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsequencesOverdue,
    ::testing::Values(
        OverdueCase{"at_the_end", consequencesAt(1, 18, 30), kSlotEnd1830, consequencesAt(1, 9), false},
        OverdueCase{"seconds_ignored", consequencesAt(1, 18, 30, 59), kSlotEnd1830, consequencesAt(1, 9), false},
        OverdueCase{"a_minute_later", consequencesAt(1, 18, 31), kSlotEnd1830, consequencesAt(1, 9), true},
        OverdueCase{"end_of_zero_is_midnight", consequencesAt(1, 23, 59, 59), 0, consequencesAt(1, 9), false},
        OverdueCase{"created_an_earlier_day", consequencesAt(1, 13), 0,
                    QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()), true},
        OverdueCase{"no_creation_time", consequencesAt(1, 13), kSlotEnd1830, std::nullopt, true},
        OverdueCase{"no_slot", consequencesAt(1, 13), std::nullopt, consequencesAt(1, 9), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsequencesWidgetTest, TheRefreshTurnsTheStripOverdueOnceTheMinutePasses) {
    clockTo(consequencesAt(1, 18, 30, 55));
    auto* strip = showWidget({.timeSlot = CalendarTimeSlot(std::nullopt, 8 * 3600, kSlotEnd1830),
                              .createdAt = consequencesStamp(consequencesAt(1, 9)),
                              .consequencesNoRewards = true});
    EXPECT_FALSE(strip->overdue());
    grab(*strip, u"consequences_no_rewards_orange"_s);
    // From 18:30:55 to 18:31:05, which crosses the minute; the strip keeps its old state until it
    // is refreshed.
    advanceClock(std::chrono::seconds(10));
    EXPECT_FALSE(strip->overdue());  // not before the refresh
    strip->refreshNow();
    EXPECT_TRUE(strip->overdue());
    grab(*strip, u"consequences_no_rewards_cerise"_s);
}

TEST_F(ConsequencesWidgetTest, CompletedActivitiesShowWhetherTheRewardWasKept) {
    clockTo(consequencesAt(1, 13));
    const CalendarTimeSlot slot(std::nullopt, 8 * 3600, kSlotEnd1830);
    const Timestamp created = consequencesStamp(consequencesAt(1, 9));
    // The activity has both consequencesNoRewards and completedNoRewards set, and the completed
    // state wins: the strip is RewardsLost, not NoRewards.
    auto* lost =
        showWidget({.timeSlot = slot, .createdAt = created, .consequencesNoRewards = true, .completedNoRewards = true});
    EXPECT_EQ(lost->strip(), Strip::RewardsLost);
    EXPECT_EQ(lost->text(), locText(u"consequences_widget"_s, u"NO_REWARDS_IF_NOT_COMPLETED"_s));
    closeWindow();
    // An explicit false gives RewardsKept. It differs from leaving the field out, as the overdue
    // cases do, where the strip stays NoRewards.
    auto* kept = showWidget({.timeSlot = slot, .createdAt = created, .completedNoRewards = false});
    EXPECT_EQ(kept->strip(), Strip::RewardsKept);
}

TEST_F(ConsequencesWidgetTest, BlockedModesComeFromTheRuleOnceFound) {
    clockTo(consequencesAt(1, 13));
    const CalendarTimeSlot slot(std::nullopt, 8 * 3600, kSlotEnd1830);
    auto* some = showWidget(
        {.timeSlot = slot, .createdAt = consequencesStamp(consequencesAt(1, 9)), .consequencesModeRuleId = u"r1"_s});
    EXPECT_EQ(some->strip(), Strip::None);  // the rule is not known yet
    // The rule with the other id comes first and blocks all modes, so taking the first rule
    // instead of matching r1 would give BlockAllModes here.
    rules.add(std::vector<ModeRule>{ruleOf(u"other"_s, {u"ALL"_s}), ruleOf(u"r1"_s, {u"m3"_s, u"m1"_s})});
    EXPECT_EQ(some->strip(), Strip::BlockSomeModes);
    // In the order of the modes list.
    EXPECT_EQ(some->blockedModes(), u"Games, School"_s);
    EXPECT_EQ(some->text(), locText(u"consequences_widget"_s, u"BLOCK_SOME_MODES"_s) + u"Games, School"_s);
    // The label's object name is the text key, an underscore and the mode names. With all modes
    // blocked there are no names, which leaves the bare trailing underscore looked for below.
    EXPECT_TRUE(some->findChild<QLabel*>(u"BLOCK_SOME_MODES_Games, School"_s));
    // A list without the rule keeps the one found.
    rules.add(std::vector<ModeRule>{});
    EXPECT_EQ(some->strip(), Strip::BlockSomeModes);
    // The rule found earlier is not frozen: a new list that holds r1 again replaces it, and the
    // strip changes from some modes to all.
    rules.add(std::vector<ModeRule>{ruleOf(u"r1"_s, {u"ALL"_s})});
    EXPECT_EQ(some->strip(), Strip::BlockAllModes);
    EXPECT_EQ(some->text(), locText(u"consequences_widget"_s, u"BLOCK_ALL_MODES"_s));
    EXPECT_TRUE(some->findChild<QLabel*>(u"BLOCK_ALL_MODES_"_s));
    grab(*some, u"consequences_block_all"_s);
}

TEST_F(ConsequencesWidgetTest, ThePreviewShowsTheStripOnlyForAnActivityWithAConsequence) {
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Tim"_s;
    ValueStreamController<std::vector<Avatar>> avatars;
    avatars.add(std::vector<Avatar>{kid});
    ValueStreamController<std::vector<Bonus>> bonuses;
    bonuses.add(std::vector<Bonus>{});
    // Counts calls of the factory over both previews. The final value of 1 shows that the plain
    // activity never asked for a strip, which a search for the widget alone would not prove.
    int strips = 0;
    const MobilePreviewActivity::Dependencies dependencies{
        .bonuses = liveSourceOf(bonuses),
        .avatars = liveSourceOf(avatars),
        .now = [this] { return now(); },
        .makeConsequences = [&strips](const Activity&, QWidget* parent) -> QWidget* {
            ++strips;
            auto* stand = new QLabel(u"strip"_s, parent);
            stand->setObjectName(u"tid_consequences_stand_in"_s);
            return stand;
        }};
    Activity plain;
    plain.instance.name = u"Homework"_s;
    plain.belongSmartIds = {u"avat_kid"_s};
    // A time slot alone is no consequence, so this activity gets no strip; the copy below differs
    // from it just in the rule id.
    plain.timeSlot = CalendarTimeSlot(std::nullopt, 8 * 3600, kSlotEnd1830);
    auto* preview = show(new MobilePreviewActivity(dependencies, plain, true));
    EXPECT_TRUE(find(u"tid_activity_name"_s));
    EXPECT_TRUE(find(u"tid_assigned_user_Tim"_s));
    EXPECT_FALSE(find(u"tid_consequences_stand_in"_s));
    closeWindow();
    Activity withRule = plain;
    withRule.consequencesModeRuleId = u"r1"_s;
    preview = show(new MobilePreviewActivity(dependencies, {.activity = withRule, .showAssignees = false}));
    EXPECT_TRUE(find(u"tid_consequences_stand_in"_s));
    EXPECT_FALSE(find(u"tid_assigned_user_Tim"_s));
    EXPECT_EQ(strips, 1);
    bool closed = false;
    QObject::connect(preview, &MobilePreviewActivity::closeRequested, [&closed] { closed = true; });
    // Escape must both set closed() and emit closeRequested. The preview is still read afterwards,
    // so closing may not delete it on the spot.
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_TRUE(preview->closed());
    EXPECT_TRUE(closed);
}

}  // namespace
