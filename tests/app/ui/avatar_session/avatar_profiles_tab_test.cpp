/*
 * Checks the tab where a child's modes are allowed or refused, from the layout of the day strip up
 * to clicks and keys on the shown widget. The first tests pass time slots to
 * ModeAccessStripLayout::compute and compare blocks, groups and the night count without a window.
 * The rest show an AvatarProfilesTab for the avatar ann through a fixture that supplies streams, a
 * settable clock and recording callbacks. Tests fill the streams and set the clock before open(),
 * then act on widgets and read what was recorded. New stream values reach the open tab after a
 * drain, a changed clock through refreshNow().
 */
#include "app/ui/avatar_session/avatar_profiles_tab.h"

#include "app/ui/avatar_session/mode_access_strip.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// Day indexes in this file count in the same order, with Monday as 0 and Friday as 4. A slot on
// all seven days keeps the strip filled whichever day tab is selected.
const QStringList kChildModesEveryDay{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};

// An end of 00:00:00 is the midnight that closes the day. So 15:00 to 00:00 reaches the right edge
// of the strip, and 00:00 to 00:00 covers the whole day.
TimeSlot childModesSlot(const QString& start, const QString& end) {
    return TimeSlot(kChildModesEveryDay, start, end, QString());
}

// The linked ids carry a prefix: avat_ann links the avatar ann, acc_fam an account. The tab is
// opened with the bare id ann and writes the prefixed form.
Profile childModesMode(const QString& id, const QString& name, QStringList linked, std::vector<TimeSlot> slots = {}) {
    return Profile().copyWith(
        {.id = std::optional<QString>(id), .name = name, .linkedSmartIds = linked, .timeSlots = std::move(slots)});
}

// 2024-03-01 is a Friday (index 4).
QDateTime childModesAt(int day, int hour, int minute) {
    // UTC makes the instant independent of the machine's time zone, which matters because open()
    // also turns this clock into milliseconds since the epoch.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), QTimeZone::utc());
}

// The strip's parts as the algorithm lays them out, for the day's slots.
struct StripCase {
    const char* name;
    std::vector<TimeSlot> slots;
    // The strip runs from 06:00 to 24:00, which is 1080 minutes, so a share is (minutes since
    // midnight - 360) / 1080. For 08:00 that is (480 - 360) / 1080 = 120 / 1080.
    std::vector<std::pair<double, double>> blocks;  // shares of the strip
    // The four group vectors run in parallel, with one entry for each expected group. The test
    // compares the length of this one with the layout and uses it to index the other three, so
    // they must be equally long.
    std::vector<int> groupCounts;
    std::vector<bool> groupIcons;
    std::vector<bool> groupCountTexts;
    std::vector<bool> groupJoinedTexts;
    // Slots before 06:00 lie outside the strip: 04:00 to 05:00 yields no block and counts here,
    // while an all-day slot yields a full block and also one night.
    int night;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class ChildModesStrip : public testing::TestWithParam<StripCase> {};

TEST_P(ChildModesStrip, SlotsGroupsAndNightFollowTheLayout) {
    const StripCase& c = GetParam();
    const auto layout = ModeAccessStripLayout::compute(c.slots, platform::Timestamp());
    // The size is asserted because the loop below indexes both lists; a mismatch has to end the
    // test before an out-of-range read.
    ASSERT_EQ(layout.blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        EXPECT_NEAR(layout.blocks[i].from, c.blocks[i].first, 1e-9) << i;
        EXPECT_NEAR(layout.blocks[i].to, c.blocks[i].second, 1e-9) << i;
    }
    ASSERT_EQ(layout.groups.size(), c.groupCounts.size());
    for (std::size_t i = 0; i < c.groupCounts.size(); ++i) {
        EXPECT_EQ(layout.groups[i].count, c.groupCounts[i]) << i;
        EXPECT_EQ(layout.groups[i].icon, c.groupIcons[i]) << i;
        EXPECT_EQ(!layout.groups[i].countText.isEmpty(), c.groupCountTexts[i]) << i;
        EXPECT_EQ(!layout.groups[i].joinedText.isEmpty(), c.groupJoinedTexts[i]) << i;
    }
    EXPECT_EQ(layout.nightCount, c.night);
}

// The first two cases stand on either side of the grouping limit. A gap of 30 minutes gives one
// group with count and joined texts; a gap of exactly 60 minutes gives two groups with an icon and
// no such texts. The blocks stay separate in both, so grouping changes the labels and not the
// blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildModesStrip,
    testing::Values(
        StripCase{"LessThanAnHourApartIsOneGroup",
                  {childModesSlot(u"08:00:00"_s, u"09:00:00"_s), childModesSlot(u"09:30:00"_s, u"10:00:00"_s)},
                  {{120.0 / 1080, 180.0 / 1080}, {210.0 / 1080, 240.0 / 1080}},
                  {2},
                  {false},
                  {true},
                  {true},
                  0},
        StripCase{"AnHourApartIsTwoGroups",
                  {childModesSlot(u"08:00:00"_s, u"09:00:00"_s), childModesSlot(u"10:00:00"_s, u"11:00:00"_s)},
                  {{120.0 / 1080, 180.0 / 1080}, {240.0 / 1080, 300.0 / 1080}},
                  {1, 1},
                  {true, true},
                  {false, false},
                  {false, false},
                  0},
        StripCase{"AllDayIsOneBlockAndOneNight",
                  {childModesSlot(u"00:00:00"_s, u"00:00:00"_s)},
                  {{0, 1}},
                  {1},
                  {false},
                  {false},
                  {false},
                  1},
        StripCase{"NightOnly", {childModesSlot(u"04:00:00"_s, u"05:00:00"_s)}, {}, {}, {}, {}, {}, 1},
        StripCase{"UntilMidnightHasNoTrailingGap",
                  {childModesSlot(u"15:00:00"_s, u"00:00:00"_s)},
                  {{540.0 / 1080, 1}},
                  {1},
                  {false},
                  {false},
                  {false},
                  0}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(ChildModesStripTexts, AGroupOfTwoHoursHasTheCountTextAndOneTimeText) {
    const auto layout = ModeAccessStripLayout::compute(
        {childModesSlot(u"08:00:00"_s, u"09:00:00"_s), childModesSlot(u"09:30:00"_s, u"10:00:00"_s)},
        platform::Timestamp());
    ASSERT_EQ(layout.groups.size(), 1u);
    // The span runs from the first start to the last end, 08:00 to 10:00, so the free half hour
    // between the slots is part of the 120 minutes.
    EXPECT_EQ(layout.groups[0].spanMinutes, 120);
    EXPECT_EQ(layout.groups[0].countText, u"2 "_s + locText(u"global"_s, u"access_times"_s).toLower());
    EXPECT_TRUE(layout.groups[0].startText.isEmpty());
    EXPECT_EQ(layout.groups[0].tooltip.count(u'\n'), 1);
    const auto allDay =
        ModeAccessStripLayout::compute({childModesSlot(u"00:00:00"_s, u"00:00:00"_s)}, platform::Timestamp());
    // A single long slot is labelled at its two ends, whereas the group of two above leaves
    // startText empty and puts its times into one joined text.
    EXPECT_FALSE(allDay.groups[0].startText.isEmpty());
    EXPECT_FALSE(allDay.groups[0].endText.isEmpty());
}

struct ChildModesWrite {
    QString modeId;
    QStringList add;
    QStringList remove;
};

class ChildModesTabTest : public ScreenTest {
protected:
    // Builds the tab over the fixture's own state. The callbacks capture this and read the clock
    // and checkAnswer at each call, so a test can change both while the tab is open.
    AvatarProfilesTab* open(bool withService = true) {
        AvatarProfilesTab::Dependencies d;
        d.modes = liveSourceOf(modes);
        d.avatars = liveSourceOf(avatars);
        d.dateTimeNow = [this] { return clock; };
        d.now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(clock.toMSecsSinceEpoch()); };
        // Without the service changeLinks stays an empty function, the state in which the tab has
        // to report an error instead of writing.
        if (withService)
            d.changeLinks = [this](QString id, QStringList add, QStringList remove) {
                writes.push_back({id, add, remove});
                return answer(true);
            };
        d.lastModeCheck = [this](QWidget*, const Profile& mode, const QString& avatarId) {
            checked.push_back(mode.id.value_or(QString()) + u'/' + avatarId);
            return answer(checkAnswer);
        };
        d.openMode = [this](QWidget*, const QString& id) { opened.push_back(id); };
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back(toast); };
        tab = show(new AvatarProfilesTab(std::move(d), u"ann"_s));
        window().resize(900, 1000);
        testing_support::drainEvents();
        return tab;
    }
    // Finishes without suspending, so the answer is ready as soon as it is awaited. The flag is a
    // by-value parameter and therefore lives in the coroutine's own frame.
    static QCoro::Task<bool> answer(bool value) { co_return value; }
    // Rows are found by the mode's name, not its id, so names must differ within a test. The
    // result is null when no such row is shown.
    SwitchField* switchOf(const QString& name) {
        auto* row = find<SwitchTextField>(u"tid_allow_mode_"_s + name);
        return row ? row->switchField() : nullptr;
    }
    ModeAccessStrip* stripOf(const QString& name) { return find<ModeAccessStrip>(u"tid_mode_strip_"_s + name); }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
    QDateTime clock = childModesAt(1, 10, 30);
    AvatarProfilesTab* tab = nullptr;
    std::vector<ChildModesWrite> writes;
    std::vector<QString> checked;
    std::vector<QString> opened;
    std::vector<ToastOptions> toasts;
    bool checkAnswer = true;
};

// Linked modes start on top in order of name, Bedtime before Study although they arrive the other
// way round. A later change of links moves no row, and a mode not seen before goes to the front.
TEST_F(ChildModesTabTest, LinkedModesComeFirstAndKeepTheirPlaces) {
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}),
                                   childModesMode(u"g"_s, u"Games"_s, {}),
                                   childModesMode(u"b"_s, u"Bedtime"_s, {u"avat_ann"_s})});
    open();
    EXPECT_EQ(tab->shownOrder(), (QStringList{u"b"_s, u"s"_s, u"g"_s}));
    modes.add(std::vector<Profile>{
        childModesMode(u"s"_s, u"Study"_s, {}), childModesMode(u"g"_s, u"Games"_s, {u"avat_ann"_s}),
        childModesMode(u"b"_s, u"Bedtime"_s, {u"avat_ann"_s}), childModesMode(u"n"_s, u"New"_s, {})});
    testing_support::drainEvents();
    EXPECT_EQ(tab->shownOrder(), (QStringList{u"n"_s, u"b"_s, u"s"_s, u"g"_s}));
    // After an empty list the order starts afresh.
    modes.add(std::vector<Profile>{});
    // No drain separates this list from the empty one, so the empty list must reset the order even
    // when another follows at once.
    modes.add(std::vector<Profile>{childModesMode(u"s"_s, u"Study"_s, {}),
                                   childModesMode(u"g"_s, u"Games"_s, {u"avat_ann"_s})});
    testing_support::drainEvents();
    EXPECT_EQ(tab->shownOrder(), (QStringList{u"g"_s, u"s"_s}));
}

// Turning off a link first asks lastModeCheck. A refusal leaves no write, no toast and the switch
// still on; consent writes the removal of avat_ann and reports success.
TEST_F(ChildModesTabTest, UnlinkingRunsTheLastModeCheckAndNoWritesNothing) {
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s})});
    open();
    SwitchField* toggle = switchOf(u"Study"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->value());
    checkAnswer = false;
    click(*toggle);
    testing_support::drainEvents();
    EXPECT_EQ(checked, std::vector<QString>{u"s/ann"_s});
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(toggle->value());

    checkAnswer = true;
    click(*toggle);
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].remove, QStringList{u"avat_ann"_s});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].type, ToastType::SUCCESS);
}

// Adding a link goes past the check. With no service to call, the switch has to end up off again,
// matching the unchanged link.
TEST_F(ChildModesTabTest, LinkingAsksNothingAndWithoutTheModeServiceTheToastIsAnError) {
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{childModesMode(u"g"_s, u"Games"_s, {})});
    open(false);
    click(*switchOf(u"Games"_s));
    testing_support::drainEvents();
    EXPECT_TRUE(checked.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].type, ToastType::ERROR);
    EXPECT_FALSE(switchOf(u"Games"_s)->value());
}

// The now marker shows on today's tab from 06:00 only.
struct NowMarkerCase {
    const char* name;
    QDateTime clock;
    int selectedDay;
    // Empty when no marker is expected, which differs from 0.0, the marker at the left edge at
    // 06:00. Half past ten is 270 minutes after six, so 270 / 1080.
    std::optional<double> at;
};

void PrintTo(const NowMarkerCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter to the existing fixture; TestWithParam would bring in
// testing::Test a second time.
class ChildModesNow : public ChildModesTabTest, public testing::WithParamInterface<NowMarkerCase> {};

TEST_P(ChildModesNow, TheMarkerStandsOnTodayAfterSix) {
    clock = GetParam().clock;
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{
        childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}, {childModesSlot(u"08:00:00"_s, u"12:00:00"_s)})});
    open();
    tab->selectDay(GetParam().selectedDay);
    ModeAccessStrip* strip = stripOf(u"Study"_s);
    ASSERT_NE(strip, nullptr);
    // Presence is compared before the value, so the dereference below happens only when both sides
    // hold one.
    ASSERT_EQ(strip->nowMarker().has_value(), GetParam().at.has_value());
    if (GetParam().at) EXPECT_NEAR(*strip->nowMarker(), *GetParam().at, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildModesNow,
                         testing::Values(NowMarkerCase{"TodayAtHalfPastTen", childModesAt(1, 10, 30), 4, 270.0 / 1080},
                                         NowMarkerCase{"TodayAtSix", childModesAt(1, 6, 0), 4, 0.0},
                                         NowMarkerCase{"TodayBeforeSix", childModesAt(1, 5, 59), 4, std::nullopt},
                                         NowMarkerCase{"AnotherDay", childModesAt(1, 10, 30), 2, std::nullopt}),
                         [](const testing::TestParamInfo<NowMarkerCase>& info) {
                             return std::string(info.param.name);
                         });

// Moves the clock from Friday 23:59 to Saturday 07:01 and calls refreshNow() directly rather than
// waiting for a minute to pass. The selection was on today and moves along with it, as does the
// today text in the tab labels.
TEST_F(ChildModesTabTest, TheMinutesRefreshMovesTodayAfterMidnight) {
    clock = childModesAt(1, 23, 59);
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{
        childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}, {childModesSlot(u"08:00:00"_s, u"12:00:00"_s)})});
    open();
    EXPECT_EQ(tab->today(), 4);
    EXPECT_EQ(tab->selectedDay(), 4);
    clock = childModesAt(2, 7, 1);
    tab->refreshNow();
    EXPECT_EQ(tab->today(), 5);
    EXPECT_EQ(tab->selectedDay(), 5);
    ASSERT_TRUE(stripOf(u"Study"_s)->nowMarker());
    QWidget* saturday = find(u"days_tab_"_s + locText(u"app_constants"_s, u"saturday"_s).toLower());
    ASSERT_NE(saturday, nullptr);
    const QString todayText = locText(u"date_selection_type"_s, u"today"_s).toLower();
    EXPECT_TRUE(saturday->findChild<QLabel*>()->text().contains(todayText));
    EXPECT_FALSE(find(u"days_tab_"_s + locText(u"app_constants"_s, u"friday"_s).toLower())
                     ->findChild<QLabel*>()
                     ->text()
                     .contains(todayText));
}

// Starts on Friday with a limit of 3600 seconds and moves right to Saturday, whose limit is 0. A
// limit of zero is shown as a dash.
TEST_F(ChildModesTabTest, DayTabsMoveWithTheArrowKeysAndShowThatDaysLimit) {
    Allowances limits = ProfileFields().allowances;
    limits.sat.limitSeconds = 0;
    limits.fri.limitSeconds = 3600;
    Profile limited = childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}).copyWith({.allowances = limits});
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{limited});
    open();
    auto* tabs = find<MaterialTabsNew>(u"tid_material_tabs"_s);
    ASSERT_NE(tabs, nullptr);
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    testing_support::drainEvents();
    EXPECT_EQ(tab->selectedDay(), 5);
    bool sawDash = false;
    // The label has no id of its own here, so the whole tab is searched for a text ending in a
    // colon and a dash.
    for (QLabel* label : get(u"tid_avatar_profiles_tab"_s).findChildren<QLabel*>())
        if (label->text().endsWith(u": \u2014"_s)) sawDash = true;
    EXPECT_TRUE(sawDash);
}

// Combines a grouped and a later slot, an account link, and a mode with one night and one day slot
// in a single tab at 14:10, between Study's slots.
TEST_F(ChildModesTabTest, TheTabOfAFamilyWithEveryKindOfMode) {
    clock = childModesAt(1, 14, 10);
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    modes.add(std::vector<Profile>{
        childModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s},
                       {childModesSlot(u"08:00:00"_s, u"09:00:00"_s), childModesSlot(u"09:30:00"_s, u"10:00:00"_s),
                        childModesSlot(u"15:00:00"_s, u"19:00:00"_s)}),
        childModesMode(u"f"_s, u"Family"_s, {u"acc_fam"_s}, {childModesSlot(u"00:00:00"_s, u"00:00:00"_s)}),
        childModesMode(u"g"_s, u"Games"_s, {},
                       {childModesSlot(u"04:00:00"_s, u"05:00:00"_s), childModesSlot(u"17:00:00"_s, u"18:00:00"_s)})});
    open();
    EXPECT_FALSE(switchOf(u"Family"_s)->value());  // the account's link alone is not the child's
    EXPECT_EQ(switchOf(u"Study"_s)->accessibleName(),
              locText(u"page_modes_view"_s, u"allow_for_avatar"_s).replace(u"{}"_s, u"Ann"_s));
    EXPECT_FALSE(stripOf(u"Study"_s)->allTooltips().isEmpty());
    // The button is found by the mode's name, but the opener must receive its id, g.
    click(get(u"tid_mode_edit_Games"_s));
    EXPECT_EQ(opened, std::vector<QString>{u"g"_s});
    grab(*tab, u"avatar_profiles_tab"_s);
}

}  // namespace
