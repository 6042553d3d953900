/*
 * Checks the heartbeat chart from its plain functions up to the dialog around it. The first tests
 * call those functions directly: range titles, the spread of heartbeats over one slot per minute,
 * a slot's text and colour, and the search for the point nearest the pointer. The screen tests
 * build a chart or dialog on hand-made dependencies: it subscribes through streamApp, the test
 * delivers a list, and points, selection text or pixels are compared. The fixture's clock,
 * streams, account and avatars feed that chart, and changing the range opens a further
 * subscription, so lists are delivered by the index of the subscription.
 */
#include "app/dialogs/device/heartbeat_chart.h"
#include "app/dialogs/device/device_heartbeat_metrics_dialog.h"
#include "app/enum/range.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using Kind = HeartbeatChart::Kind;

namespace {

// The dropdown of that test id (its combo box carries the id too).
template <typename T>
InputDropdownField<T>* heartbeatDropdownIn(QWidget& window, const QString& id) {
    // The search goes by the non-template base, because Qt's meta-object system has no class
    // templates and findChildren could not look for InputDropdownField<T> itself. Asking for the
    // base also passes over the combo box with the same id; the cast then settles the value type.
    for (InputDropdownFieldBase* field : window.findChildren<InputDropdownFieldBase*>(id))
        if (auto* typed = dynamic_cast<InputDropdownField<T>*>(field)) return typed;
    // Also the result when the id exists but its dropdown holds another type than T.
    return nullptr;
}

// 12:00:30 on a day: the current minute is 12:00, so the window ends at 11:59.
constexpr qint64 kChartNowMinute = 29'000'000;
// Half a minute past the full minute, so code that takes the current minute has to round down:
// 29'000'000 * 60000 + 30'000 ms still belongs to minute 29'000'000.
const Timestamp kChartNow = Timestamp::fromMillisecondsSinceEpoch(kChartNowMinute * 60000 + 30'000);

// The default ids are those of heartbeatAccount() and of the avatar "kid" the tests build, so a
// plain call resolves to both names. Passing std::nullopt or another id is how a case asks for a
// heartbeat without an account or with an unknown one.
AppHeartbeatMetric heartbeatAt(qint64 minute, qint64 state, std::optional<QString> accountId = u"fam"_s,
                               std::optional<QString> avatarId = u"kid"_s) {
    AppHeartbeatMetric metric;
    metric.minute = minute;
    metric.state = state;
    metric.accountId = std::move(accountId);
    metric.avatarId = std::move(avatarId);
    metric.deviceId = u"mac1"_s;
    return metric;
}

// Its id has to stay equal to the default accountId of heartbeatAt(), or the status texts would
// show the unknown label in place of "Smiths".
Account heartbeatAccount() {
    Account account;
    account.accountId = u"fam"_s;
    account.name = u"Smiths"_s;
    return account;
}

// ---- Range ----------------------------------------------------------------------------

TEST(HeartbeatRange, HoursAndTitlesInTheirOrder) {
    // Both the singular and the plural key are supplied, since one hour takes the first and the
    // longer ranges the second.
    testing_support::ScopedTexts texts(u"data_time_extensions"_s, {{u"hour"_s, u"hour"_s}, {u"hours"_s, u"hours"_s}});
    QStringList titles;
    std::vector<int> hours;
    for (Range range : enumValues<Range>()) {
        titles.append(RangeExt::title(range));
        hours.push_back(RangeExt::value(range));
    }
    // The order counts as well as the values: one hour comes first, and the screen tests choose
    // entry 0 of the dropdown and expect Range::HOUR_1.
    EXPECT_EQ(hours, (std::vector<int>{1, 3, 6, 12, 24, 48}));
    EXPECT_EQ(titles,
              (QStringList{u"1 hour"_s, u"3 hours"_s, u"6 hours"_s, u"12 hours"_s, u"24 hours"_s, u"48 hours"_s}));
    EXPECT_EQ(toString(Range::HOURS_6), u"Range.HOURS_6"_s);
}

// ---- The slot algorithm ---------------------------------------------------------------

struct HeartbeatSlotCase {
    // Becomes part of the test's name, where gtest accepts only letters, digits and underscores
    // and wants each name once.
    const char* name;
    int hours;
    // The order is part of the input: of two heartbeats in one minute, the one listed first is
    // expected to win.
    std::vector<AppHeartbeatMetric> newestFirst;
    // (slot index, state) of every slot that is not a filler.
    std::vector<std::pair<qint64, qint64>> filled;
};
// gtest finds this by argument-dependent lookup and prints the case's name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const HeartbeatSlotCase& c, std::ostream* os) { *os << c.name; }
class HeartbeatSlotTable : public testing::TestWithParam<HeartbeatSlotCase> {};

// Runs slotsOf() on one case and checks the shape of the window first, then its content. The
// expected list names just the slots with a heartbeat, so the many fillers need not be written
// out.
TEST_P(HeartbeatSlotTable, OneSlotPerMinuteOfTheWindowOldestFirst) {
    const HeartbeatSlotCase& c = GetParam();
    const auto slots = HeartbeatChart::slotsOf(c.newestFirst, kChartNowMinute, c.hours);
    // Has to stop the test on a mismatch: front() and back() below are undefined on an empty list.
    ASSERT_EQ(qint64(slots.size()), qint64(c.hours) * 60);
    // The oldest is exactly the range's hours before the current minute; the last is
    // the minute before the current one.
    EXPECT_EQ(slots.front().minute, kChartNowMinute - c.hours * 60);
    EXPECT_EQ(slots.back().minute, kChartNowMinute - 1);
    std::vector<std::pair<qint64, qint64>> filled;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // With both ends fixed above, this shows that no minute is missing, doubled or out of
        // order in between.
        EXPECT_EQ(slots[i].minute, slots.front().minute + qint64(i));
        // State 0 marks a filler. Collecting every other slot, and not just looking up the
        // expected ones, lets a heartbeat that lands in a wrong slot fail the comparison too.
        if (slots[i].state != 0) filled.emplace_back(qint64(i), slots[i].state);
    }
    EXPECT_EQ(filled, c.filled);
}

// A slot's index is its minute minus the first minute of the window. For one hour that start is
// now - 60, so now - 2 gives 58, now - 60 gives 0 and now - 1 gives 59; now - 61 would be -1 and
// the current minute 60, and both are left out. For 48 hours there are 2880 slots, so now - 2880
// gives 0 and now - 1 gives 2879.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeartbeatSlotTable,
    testing::Values(HeartbeatSlotCase{"no_heartbeat", 1, {}, {}},
                    HeartbeatSlotCase{"two_in_one_minute_the_newer_wins",
                                      1,
                                      {heartbeatAt(kChartNowMinute - 2, AppHeartbeatMetric::kLocked),
                                       heartbeatAt(kChartNowMinute - 2, AppHeartbeatMetric::kUnlocked)},
                                      {{58, AppHeartbeatMetric::kLocked}}},
                    HeartbeatSlotCase{"current_minute_and_before_the_window_left_out",
                                      1,
                                      {heartbeatAt(kChartNowMinute, AppHeartbeatMetric::kUnlocked),
                                       heartbeatAt(kChartNowMinute - 1, AppHeartbeatMetric::kLocked),
                                       heartbeatAt(kChartNowMinute - 60, AppHeartbeatMetric::kUnlocked),
                                       heartbeatAt(kChartNowMinute - 61, AppHeartbeatMetric::kUnlocked)},
                                      {{0, AppHeartbeatMetric::kUnlocked}, {59, AppHeartbeatMetric::kLocked}}},
                    HeartbeatSlotCase{
                        "forty_eight_hours",
                        48,
                        {heartbeatAt(kChartNowMinute - 1, AppHeartbeatMetric::kNoAccount, std::nullopt),
                         heartbeatAt(kChartNowMinute - 2880, AppHeartbeatMetric::kDisplayDisconnected)},
                        {{0, AppHeartbeatMetric::kDisplayDisconnected}, {2879, AppHeartbeatMetric::kNoAccount}}}),
    [](const testing::TestParamInfo<HeartbeatSlotCase>& info) { return std::string(info.param.name); });

// ---- Colours and status texts ---------------------------------------------------------

struct HeartbeatStatusCase {
    const char* name;
    Kind kind;
    // Carries the state and the ids to be resolved; its minute plays no part in the expected text
    // or colour.
    AppHeartbeatMetric slot;
    QString status;
    QColor colour;
};
void PrintTo(const HeartbeatStatusCase& c, std::ostream* os) { *os << c.name; }
class HeartbeatStatusTable : public testing::TestWithParam<HeartbeatStatusCase> {};

// Resolves one slot against a fixed account and two avatars. The short texts make it visible which
// template was picked and which names went into its placeholders.
TEST_P(HeartbeatStatusTable, StateColourAndNames) {
    const HeartbeatStatusCase& c = GetParam();
    // The unlocked text has two placeholders, filled with the account's name and then the
    // avatar's; the locked and not-in-use texts take the account's name alone.
    testing_support::ScopedTexts texts(u"device_heartbeat_dialog"_s,
                                       {{u"legend_online_unlocked_status"_s, u"in use {} {}"_s},
                                        {u"legend_online_locked_status"_s, u"locked {}"_s},
                                        {u"legend_online_not_in_use_status"_s, u"idle {}"_s},
                                        {u"legend_online_not_logged_in"_s, u"nobody"_s},
                                        {u"legend_hdmi_disconnected"_s, u"dark"_s},
                                        {u"device_legend_offline"_s, u"offline"_s}});
    // Stands in for a name that can't be resolved, so "?" in an expected text means unknown
    // account or avatar.
    testing_support::ScopedTexts unknown(u"page_device_view"_s, {{u"label_unknown"_s, u"?"_s}});
    Account account = heartbeatAccount();
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Mia"_s;
    // Listed but without a name, which has to end in the same "?" as an avatar that is not in the
    // list at all.
    Avatar nameless;
    nameless.id = u"nameless"_s;
    EXPECT_EQ(HeartbeatChart::statusText(c.kind, c.slot, account, {kid, nameless}), c.status);
    EXPECT_EQ(HeartbeatChart::colourOf(c.kind, c.slot.state), c.colour);
}

// Named by shade and not by meaning, because one shade serves two meanings: yellow is "nobody
// logged in" on the general chart but "display off" on the box chart.
const QColor kHeartbeatStatusGreen = KitColors::kHeartbeatUnlocked;
const QColor kHeartbeatStatusBlue = KitColors::kHeartbeatLocked;
const QColor kHeartbeatStatusYellow = KitColors::kHeartbeatDimmed;
const QColor kHeartbeatStatusRed = KitColors::kHeartbeatOffline;

// The same state can read differently per kind: 3 is offline on the general chart but a dark
// display on the box, while 2 is nobody logged in on the general chart and offline on the box. In
// "another_account" the avatar "kid" is in the list, yet both names are "?", since the heartbeat's
// account is not the one given.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeartbeatStatusTable,
    testing::Values(
        HeartbeatStatusCase{"unlocked", Kind::general, heartbeatAt(1, 5), u"in use Smiths Mia"_s,
                            kHeartbeatStatusGreen},
        HeartbeatStatusCase{"unlocked_member_not_listed", Kind::general, heartbeatAt(1, 5, u"fam"_s, u"gone"_s),
                            u"in use Smiths ?"_s, kHeartbeatStatusGreen},
        HeartbeatStatusCase{"unlocked_member_without_name", Kind::general, heartbeatAt(1, 5, u"fam"_s, u"nameless"_s),
                            u"in use Smiths ?"_s, kHeartbeatStatusGreen},
        HeartbeatStatusCase{"another_account", Kind::general, heartbeatAt(1, 5, u"other"_s, u"kid"_s), u"in use ? ?"_s,
                            kHeartbeatStatusGreen},
        HeartbeatStatusCase{"locked", Kind::general, heartbeatAt(1, 4), u"locked Smiths"_s, kHeartbeatStatusBlue},
        HeartbeatStatusCase{"not_logged_in", Kind::general, heartbeatAt(1, 2, std::nullopt), u"nobody"_s,
                            kHeartbeatStatusYellow},
        HeartbeatStatusCase{"general_state_3_is_offline", Kind::general, heartbeatAt(1, 3), u"offline"_s,
                            kHeartbeatStatusRed},
        HeartbeatStatusCase{"filler", Kind::general, AppHeartbeatMetric::filler(1), u"offline"_s, kHeartbeatStatusRed},
        HeartbeatStatusCase{"box_unlocked", Kind::box, heartbeatAt(1, 5), u"in use Smiths Mia"_s,
                            kHeartbeatStatusGreen},
        HeartbeatStatusCase{"box_not_in_use", Kind::box, heartbeatAt(1, 4, u"other"_s), u"idle ?"_s,
                            kHeartbeatStatusBlue},
        HeartbeatStatusCase{"box_display_off", Kind::box, heartbeatAt(1, 3), u"dark"_s, kHeartbeatStatusYellow},
        HeartbeatStatusCase{"box_state_2_is_offline", Kind::box, heartbeatAt(1, 2, std::nullopt), u"offline"_s,
                            kHeartbeatStatusRed}),
    [](const testing::TestParamInfo<HeartbeatStatusCase>& info) { return std::string(info.param.name); });

// Reach is measured along x and includes exactly ten pixels. At 109 the neighbours are 108 and
// 112, so index 2 wins; 90 is ten pixels before the first point and still counts, 89 does not. The
// last of 50 points lies at 296, so 306 hits it and 307 misses. With points at 0, 30 and 60, 38 is
// eight from index 1, but 45 is fifteen from both neighbours and finds none. No points means no
// result.
TEST(HeartbeatReach, NearestPointWithinTenPixels) {
    // Points every 4 px from x = 100.
    const auto xOf = [](int i) { return 100.0 + 4.0 * i; };
    EXPECT_EQ(LevelLineChart::nearestWithinReach(109.0, 50, xOf), 2);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(90.0, 50, xOf), 0);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(89.0, 50, xOf), std::nullopt);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(100.0 + 4 * 49 + 10, 50, xOf), 49);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(100.0 + 4 * 49 + 11, 50, xOf), std::nullopt);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(120.0, 0, xOf), std::nullopt);
    // Sparse points: between two, the nearer.
    const auto sparse = [](int i) { return 30.0 * i; };
    EXPECT_EQ(LevelLineChart::nearestWithinReach(38.0, 3, sparse), 1);
    EXPECT_EQ(LevelLineChart::nearestWithinReach(45.0, 3, sparse), std::nullopt);
}

// ---- The chart on screen --------------------------------------------------------------

// A heartbeat stream the test feeds by hand, one per subscription.
struct HandHeartbeats {
    // One call of streamApp, kept in the order of the calls, so index 0 is the first subscription
    // and a change of range adds the next.
    struct Open {
        QString deviceId;
        Timestamp since;
        HeartbeatChart::OnMetrics onMetrics;
        // Shared with the subscription's end callback, which sets it to false; the flag outlives
        // whichever of the two goes first.
        std::shared_ptr<bool> live;
    };
    std::vector<Open> opened;

    // Behaves like a real stream: a subscription that has ended gets nothing more. A test that
    // wants to play a late list calls onMetrics itself and so goes round this check.
    void deliver(const std::vector<AppHeartbeatMetric>& metrics, std::size_t which) {
        ASSERT_LT(which, opened.size());
        if (*opened[which].live) opened[which].onMetrics(metrics);
    }
    int liveCount() const {
        int n = 0;
        for (const Open& open : opened) n += *open.live ? 1 : 0;
        return n;
    }
};

// Puts a chart or dialog on a real window, with time, streams and names under the test's control.
// Its dependencies capture the fixture, so whatever is built on them must be gone before the
// fixture's members are.
class HeartbeatChartScreen : public testing_support::ScreenTest {
protected:
    template <typename T>
    InputDropdownField<T>* dropdown(const QString& id) {
        return heartbeatDropdownIn<T>(window(), id);
    }
    // The window is closed here, while the members below still exist. They are destroyed before
    // the base class, so leaving it to the base would let the chart's callbacks touch dead
    // streams.
    ~HeartbeatChartScreen() override { closeWindow(); }

    HeartbeatChart::Dependencies dependencies() {
        // Time is read from chartNow at each call, so a test can move the clock under a chart
        // already showing. The time text is "m" plus the minute number, which makes a selection's
        // minute readable without a locale or time zone: the last full minute reads "m28999999".
        return {
            .streamApp =
                [this](const QString& deviceId, Timestamp since, HeartbeatChart::OnMetrics onMetrics) {
                    auto live = std::make_shared<bool>(true);
                    heartbeats.opened.push_back({deviceId, since, std::move(onMetrics), live});
                    return platform::Subscription([live] { *live = false; });
                },
            .now = [this] { return chartNow; },
            .friendlyTime = [](const Timestamp& t) -> QString { return u"m"_s + QString::number(t.seconds / 60); },
            .account = liveSourceOf(account),
            .avatars = liveSourceOf(avatars),
            .makeChart = {},
        };
    }
    HeartbeatChart* showChart(Kind kind) {
        // The cast gives both branches of the conditional one type; two pointers to different
        // subclasses would not compile.
        auto* chart = kind == Kind::box
                          ? static_cast<HeartbeatChart*>(new KestrovaBoxHeartbeatChart(dependencies(), u"mac1"_s))
                          : new GeneralHeartbeatChart(dependencies(), u"mac1"_s);
        // A fixed size keeps the points' pixel positions and the pictures comparable between runs.
        window().resize(700, 420);
        return show(chart);
    }
    // Reads the text as a property, so the test does not depend on the widget's class.
    QString selection() { return get(u"tid_heartbeat_selection"_s).property("text").toString(); }

    Timestamp chartNow = kChartNow;
    HandHeartbeats heartbeats;
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Avatar>> avatars;
};

// Covers the first load with the default range of six hours: the subscription starts exactly six
// hours before now, and the spinner gives way to the line once a list arrives.
TEST_F(HeartbeatChartScreen, SpinnerUntilTheFirstListThenOnePointPerMinute) {
    HeartbeatChart* chart = showChart(Kind::general);
    ASSERT_EQ(heartbeats.opened.size(), 1u);
    EXPECT_EQ(heartbeats.opened[0].deviceId, u"mac1"_s);
    EXPECT_EQ(heartbeats.opened[0].since.millisecondsSinceEpoch(),
              kChartNow.millisecondsSinceEpoch() - 6 * 3600 * 1000);
    EXPECT_TRUE(chart->loading());
    EXPECT_TRUE(get(u"tid_heartbeat_spinner"_s).isVisible());
    EXPECT_FALSE(get(u"tid_heartbeat_line_chart"_s).isVisible());

    heartbeats.deliver({heartbeatAt(kChartNowMinute - 1, 5), heartbeatAt(kChartNowMinute - 2, 2, std::nullopt)}, 0);
    EXPECT_FALSE(chart->loading());
    EXPECT_TRUE(get(u"tid_heartbeat_line_chart"_s).isVisible());
    const auto& points = chart->chart()->points();
    // Six hours make 360 points, oldest first: now - 1 sits at 359, now - 2 at 358, and index 0
    // got no heartbeat and is drawn as offline.
    ASSERT_EQ(points.size(), 360u);
    EXPECT_EQ(points[359], (LevelLineChart::Point{5, KitColors::kHeartbeatUnlocked}));
    EXPECT_EQ(points[358], (LevelLineChart::Point{2, KitColors::kHeartbeatDimmed}));
    EXPECT_EQ(points[0], (LevelLineChart::Point{0, KitColors::kHeartbeatOffline}));
    grab(*chart, u"heartbeat_chart_general"_s);
}

TEST_F(HeartbeatChartScreen, ANewRangeWaitsForItsOwnListAndDropsTheOldOne) {
    HeartbeatChart* chart = showChart(Kind::general);
    // An empty list is an answer too: it ends the loading, and the chart would show offline
    // throughout.
    heartbeats.deliver({}, 0);
    ASSERT_FALSE(chart->loading());

    auto* field = dropdown<Range>(u"tid_custom_range"_s);
    ASSERT_NE(field, nullptr);
    field->choose(0);  // one hour
    EXPECT_EQ(chart->range(), Range::HOUR_1);
    EXPECT_TRUE(chart->loading());
    ASSERT_EQ(heartbeats.opened.size(), 2u);
    EXPECT_EQ(heartbeats.liveCount(), 1);  // the six hours' subscription ended
    EXPECT_EQ(heartbeats.opened[1].since.millisecondsSinceEpoch(), kChartNow.millisecondsSinceEpoch() - 3600 * 1000);

    // A list still on its way from the old window changes nothing.
    heartbeats.opened[0].onMetrics({heartbeatAt(kChartNowMinute - 1, 5)});
    EXPECT_TRUE(chart->loading());

    // The window moves only with a new list.
    chartNow = Timestamp::fromMillisecondsSinceEpoch(kChartNow.millisecondsSinceEpoch() + 5 * 60000);
    // The clock now stands at minute now + 5, so one hour runs from now - 55 to now + 4. The
    // heartbeat at now + 4 therefore falls into the last slot, which it would miss had the window
    // stayed where it was on subscribing.
    heartbeats.deliver({heartbeatAt(kChartNowMinute + 4, 4)}, 1);
    EXPECT_FALSE(chart->loading());
    ASSERT_EQ(chart->slots()->size(), 60u);
    EXPECT_EQ(chart->slots()->front().minute, kChartNowMinute + 5 - 60);
    EXPECT_EQ(chart->slots()->back().state, 4);
}

TEST_F(HeartbeatChartScreen, HoverAndKeysSelectAMinuteAndTheTextFollows) {
    testing_support::ScopedTexts texts(u"device_heartbeat_dialog"_s,
                                       {{u"time_and_status"_s, u"{} - {}"_s},
                                        {u"legend_online_unlocked_status"_s, u"in use {} {}"_s},
                                        {u"legend_online_locked_status"_s, u"locked {}"_s},
                                        {u"device_legend_offline"_s, u"offline"_s}});
    // Account and avatar are added before the chart exists, so the chart also has to pick up
    // values that were there before it subscribed.
    account.add(heartbeatAccount());
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Mia"_s;
    avatars.add(std::vector<Avatar>{kid});
    HeartbeatChart* chart = showChart(Kind::general);
    auto* range = dropdown<Range>(u"tid_custom_range"_s);
    range->choose(0);
    // Index 1, because choosing one hour ended the first subscription and opened a second.
    heartbeats.deliver({heartbeatAt(kChartNowMinute - 1, 5), heartbeatAt(kChartNowMinute - 2, 4)}, 1);
    ASSERT_FALSE(chart->loading());
    LevelLineChart* plot = chart->chart();
    // Points have no position until the plot has been laid out, and the pointer test below needs
    // one.
    ASSERT_TRUE(waitUntil([plot] { return plot->pointPosition(59).has_value(); }));

    const QPointF last = *plot->pointPosition(59);
    // One pixel aside and thirty below the point: the height does not matter for the hit, just the
    // distance along x.
    QTest::mouseMove(plot, last.toPoint() + QPoint(1, 30));
    ASSERT_TRUE(waitUntil([plot] { return plot->selectedIndex() == 59; }));
    const QString lastMinute = u"m"_s + QString::number(kChartNowMinute - 1);
    EXPECT_EQ(selection(), lastMinute + u" - in use Smiths Mia"_s);
    // A screen reader gets the same words as the visible text.
    EXPECT_EQ(plot->accessibleDescription(), selection());

    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Left);
    EXPECT_EQ(plot->selectedIndex(), 58);
    EXPECT_EQ(selection(), u"m"_s + QString::number(kChartNowMinute - 2) + u" - locked Smiths"_s);
    // Home goes to slot 0, minute now - 60, which had no heartbeat and so reads offline without a
    // name.
    QTest::keyClick(plot, Qt::Key_Home);
    EXPECT_EQ(selection(), u"m"_s + QString::number(kChartNowMinute - 60) + u" - offline"_s);
    QTest::keyClick(plot, Qt::Key_Right);
    EXPECT_EQ(plot->selectedIndex(), 1);

    // The selection stays when the pointer leaves the points' reach.
    QTest::mouseMove(plot, QPoint(1, 1));
    EXPECT_EQ(plot->selectedIndex(), 1);

    // A new name of the family reaches the text at once.
    avatars.add(std::vector<Avatar>{});
    // The avatar list has just been emptied, so back on the last minute "Mia" can't be found and
    // the unknown label takes her place, while the account's name stays.
    QTest::keyClick(plot, Qt::Key_End);
    EXPECT_EQ(selection(), lastMinute + u" - in use Smiths "_s + locText(u"page_device_view"_s, u"label_unknown"_s));
    grab(*chart, u"heartbeat_chart_selected"_s);
}

// A new selection repaints only around the old one and the new one: what the window
// then shows is what drawing the whole chart afresh gives, with no trace of the old dot,
// indicator or tooltip.
TEST_F(HeartbeatChartScreen, ANewSelectionLeavesNoTraceOfTheOld) {
    HeartbeatChart* chart = showChart(Kind::general);
    std::vector<AppHeartbeatMetric> metrics;
    // Leaves out every fiftieth minute, which gives seven gaps, and changes from state 5 to 4 at
    // 120 minutes back. The line thus has steps and drops that a partial repaint has to restore.
    for (qint64 back = 1; back <= 6 * 60; ++back)
        if (back % 50 != 0) metrics.push_back(heartbeatAt(kChartNowMinute - back, back < 120 ? 5 : 4));
    heartbeats.deliver(metrics, 0);
    LevelLineChart* plot = chart->chart();
    ASSERT_TRUE(waitUntil([plot] { return plot->pointPosition(0).has_value(); }));
    const auto shown = [plot] {
        // The window's own picture: only what was repainted has changed in it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const QPoint at = plot->mapTo(plot->window(), QPoint(0, 0));
        return plot->screen()
            ->grabWindow(plot->window()->winId(), at.x(), at.y(), plot->width(), plot->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = shown();
    // Picks neighbours (40, 41), whose repainted areas overlap, then a distant point, then both
    // ends, where the marks meet the edge.
    for (const int index : {40, 41, 200, 359, 0}) {
        plot->select(index);
        const QImage now = shown();
        // grab() draws the whole widget into a picture of its own, which is the reference for the
        // partly repainted window.
        const QImage whole = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(now.size(), whole.size());
        EXPECT_TRUE(now == whole) << "selection " << index;
        // Guards the check above: if select() drew nothing, window and fresh drawing would agree
        // as well.
        EXPECT_FALSE(now == before) << "selection " << index;
    }
}

TEST_F(HeartbeatChartScreen, TheDialogPicksTheBoxChartForABox) {
    Device box;
    box.id = u"box1"_s;
    box.name = u"Living room"_s;
    box.platform = u"kestrova box"_s;
    // Built on the fixture's dependencies like the bare charts, so the dialog's subscription shows
    // up in the same list and its device id can be checked.
    auto* dialog = show(new DeviceHeartbeatMetricsDialog(box, dependencies()));
    EXPECT_EQ(dialog->chart()->kind(), Kind::box);
    EXPECT_NE(find(u"close_heartbeat_metrics_dialog"_s), nullptr);
    EXPECT_EQ(heartbeats.opened.at(0).deviceId, u"box1"_s);

    Device mac;
    mac.id = u"mac1"_s;
    mac.platform = u"darwin"_s;
    // Never shown: the chart's kind is settled on construction. It lives on the stack and ends
    // before the fixture whose streams it uses.
    DeviceHeartbeatMetricsDialog general(mac, dependencies());
    EXPECT_EQ(general.chart()->kind(), Kind::general);
}

}  // namespace
