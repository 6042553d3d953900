// One tracking tick of a child's computer in a realistic family: ten modes, fifty
// rules on daily calendars (one of them in force now), 2,000 sessions of the child
// today and thirty application categories. Measures the CPU of the tick's decision
// and charge, and of the restrictions it hands to the host, without the store.
// The variant with history takes the tick's inputs from the state hub of a family
// that holds 0 to 1M records of past years, as the tracking service does on each tick.
//
//   kestrova_bench --benchmark_filter=TrackingTick

#include "app/model/app_category.h"
#include "app/model/calendar/calendar.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/services/tracking/tracking_restrictions.h"
#include "app/services/tracking/tracking_tick.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "bench/mode_rule_services.h"
#include "platform/backend/embedded_backend.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// Rules, sessions and the fixed present are all laid out in this zone, so the slot hours below can
// be compared directly with 15:30.
const QTimeZone kTickZone("Europe/Berlin");

Timestamp tickStamp(const QDateTime& at) { return Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch()); }

std::vector<Profile> tickModes() {
    std::vector<Profile> modes;
    for (int i = 0; i < 10; ++i) {
        ProfileFields fields;
        fields.id = u"mode-%1"_s.arg(i);
        fields.name = u"Mode %1"_s.arg(i);
        fields.linkedSmartIds = {u"avat_child"_s};
        fields.allowConcurrency = true;
        // The benchmark runs mode-1, which gets multiplier 1 here and allowApps false in the next
        // line.
        fields.multiplier = i % 3 == 0 ? 0.5 : 1;
        fields.allowApps = i % 2 == 0;
        // These ids must exist in tickCategories, which creates cat-0 to cat-29.
        fields.allowedCategories = {u"cat-1"_s, u"cat-2"_s, u"cat-3"_s};
        fields.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"07:00:00"_s, u"12:00:00"_s, u"morning"_s),
                            TimeSlot(TimeSlot::weekdayKeys(), u"14:00:00"_s, u"21:00:00"_s, u"afternoon"_s)};
        modes.emplace_back(std::move(fields));
    }
    return modes;
}

// Fifty rules: most for other children, modes or hours; one allowing pass in force now.
std::vector<ModeRule> tickRules() {
    std::vector<ModeRule> rules;
    for (int i = 0; i < 50; ++i) {
        ModeRule rule = ModeRule::instance();
        rule.id = u"rule-%1"_s.arg(i);
        rule.name = rule.id.value();
        rule.ruleType = i % 4 == 0 ? ModeRuleType::RESTRICTED : ModeRuleType::ALLOWED;
        rule.priority = i % 5;
        rule.avatars = {i % 3 == 0 ? u"child"_s : u"sibling"_s};
        rule.modes = {u"mode-%1"_s.arg(i % 10)};
        rule.devices = {u"ALL"_s};
        rule.userBaseTime = 3600;
        rule.maxAllowedTime = 7200;
        // Spreads the rules over twelve half-hour slots. Remainder 0 starts at 06:00 and remainder
        // 11 at 11:30, so the last slot ends at 12:00 and none of these rules applies at 15:30.
        const qint64 start = 6 * 3600 + (i % 12) * 1800;
        rule.calendars = {Calendar(std::nullopt, std::nullopt,
                                   tickStamp(QDateTime(QDate(2025, 1, 1), QTime(0, 0), kTickZone)), std::nullopt,
                                   {CalendarTimeSlot(std::nullopt, start, start + 1800)}, RecurrenceType::DAILY, {})};
        rules.push_back(std::move(rule));
    }
    // Its slot from 14:00 to 17:00 contains 15:30, and it names the child and mode-1 that the
    // benchmark uses. Since no other rule covers that time, its priority of 3 needn't be the
    // highest in the list.
    ModeRule pass = ModeRule::instance();
    pass.id = u"pass"_s;
    pass.name = u"Afternoon pass"_s;
    pass.avatars = {u"child"_s};
    pass.modes = {u"mode-1"_s};
    pass.devices = {u"ALL"_s};
    pass.priority = 3;
    pass.multiplier = 0.5;
    pass.userBaseTime = 7200;
    pass.maxAllowedTime = 10800;
    pass.calendars = {Calendar(std::nullopt, std::nullopt,
                               tickStamp(QDateTime(QDate(2025, 1, 1), QTime(0, 0), kTickZone)), std::nullopt,
                               {CalendarTimeSlot(std::nullopt, 14 * 3600, 17 * 3600)}, RecurrenceType::DAILY, {})};
    // Replaces rule-49 instead of adding to the list, which keeps the count at fifty. The pass is
    // also last, so a search in list order has to go past the others first.
    rules.back() = pass;
    return rules;
}

// Thirty categories of twenty applications give 600 entries for the restriction lists. Only cat-0
// has a default category set.
std::vector<AppCategory> tickCategories() {
    std::vector<AppCategory> categories;
    for (int i = 0; i < 30; ++i) {
        AppCategory category;
        category.id = u"cat-%1"_s.arg(i);
        if (i == 0) category.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
        for (int a = 0; a < 20; ++a) {
            const QString app = u"App %1-%2"_s.arg(i).arg(a);
            category.macOSApps.push_back(AppIdentifier{app, app, std::nullopt});
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

void BM_TrackingTick(benchmark::State& state) {
    bench::ModeRuleServices services(kTickZone);
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 30), kTickZone);
    // A fixed clock keeps the sessions, the slots and the pass in the same relation to now,
    // whenever the benchmark is run.
    DeviceClock::Override clock([&] { return now.toMSecsSinceEpoch() * 1000; });
    const std::vector<Profile> modes = tickModes();
    const std::vector<ModeRule> rules = tickRules();
    const std::vector<AppCategory> categories = tickCategories();

    // 2,000 short sessions of the child today, the last one open.
    std::vector<Session> today;
    for (int i = 0; i < 2000; ++i) {
        Session s;
        s.id = u"s-%1"_s.arg(i);
        s.avatarId = u"child"_s;
        s.userId = u"child-user"_s;
        s.deviceId = u"mac"_s;
        s.profileId = u"mode-%1"_s.arg(i % 10);
        // Places a session every 15 seconds, ending just before now. The first lies 30,000 seconds
        // back, at 07:10, so all are from today. More than 3,720 sessions would reach back past
        // midnight.
        s.createdAt = tickStamp(now.addSecs(-(2000 - i) * 15));
        s.updatedAt = tickStamp(now.addSecs(-(2000 - i) * 15 + 10));
        // Two seconds in each of 2,000 sessions make 4,000 in all, which stays under the 7,200 of
        // the pass's userBaseTime.
        s.secondsOnline = 2.0;
        s.finished = i != 1999;
        s.historicalMultipliers.push_back(HistoricalMultiplier{0, 1, u"regular"_s, s.createdAt});
        today.push_back(s);
    }
    // A copy, so the changes below don't touch the entry in today. That entry has mode-9 (1999 %
    // 10), while the pass covers mode-1, so the running session needs its mode replaced.
    Session open = today.back();
    open.profileId = u"mode-1"_s;
    open.updatedAt = tickStamp(now.addSecs(-20));

    Account account;
    account.accountId = u"family"_s;
    account.featuresEnabled = {u"web_blocking"_s};
    Avatar child(AvatarFields{.id = u"child"_s,
                              .allowances = Allowances::getInstance(UserType::CHILD),
                              .name = u"Child"_s,
                              .userId = u"child-user"_s});
    Device device;
    device.id = u"mac"_s;
    const std::vector<Activity> activities;
    const TrackingTick tick(services.modeRules());
    const Profile& mode = modes[1];

    // Counts the ticks that end in a charge. The counter should be read with the time, because a
    // tick with another outcome may have done different work.
    qint64 charged = 0;
    for (auto _ : state) {
        // The restrictions are computed inside the loop, so the reported time covers them as well
        // as the decision and the charge.
        const auto lists = TrackingRestrictions::appLists(child, mode, categories, {u"Finder"_s}, {u"Terminal"_s});
        const WebRules rules_ = TrackingRestrictions::computeWebRules(mode, &open, true, account.accountId);
        benchmark::DoNotOptimize(lists);
        benchmark::DoNotOptimize(rules_);
        // The values are given by position, so the order must follow the fields of Input. The
        // outcome isn't fed back into the session or the list, and thus the iterations all start
        // from the same state.
        const TrackingTick::Input input{account,    child,          mode, device, open, rules, today,
                                        activities, tickStamp(now), 20,   5,      true, false, true};
        const auto outcome = tick.run(input);
        if (outcome.kind == TrackingTick::Kind::Charged) ++charged;
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["charged"] = double(charged) / double(state.iterations());
}
BENCHMARK(BM_TrackingTick)->Unit(benchmark::kMicrosecond);

// The tick of the family's second child in its second mode on its first device, with
// the inputs read from the hub on every tick as the tracking service reads them: its
// sessions of today, today's activities, the rules and categories.
void BM_TrackingTickWithHistory(benchmark::State& state) {
    // The argument selects the folder of a family with that much history. Opening and starting it
    // happens before the loop and isn't timed.
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start(true);
    const SelectedDependenciesService& hub = family.hub();
    const Account account = *hub.currentAccount.currentValue();
    const auto& avatars = *hub.liveAvatars.currentValue();
    // Fixture ids count from 0, so index 1 is the second child. The result is an iterator into
    // avatars and is used throughout the loop.
    const auto child = std::find_if(avatars.begin(), avatars.end(),
                                    [](const Avatar& a) { return a.id == bench::FamilyFixture::avatarId(1); });
    // Guards the accesses that follow: at(1) needs two modes, and front() needs a device.
    if (child == avatars.end() || hub.liveModes.currentValue()->size() < 2 || hub.liveDevices.currentValue()->empty())
        std::abort();
    const Profile mode = hub.liveModes.currentValue()->at(1);
    const Device device = hub.liveDevices.currentValue()->front();
    const TrackingTick tick(family.modeRules());

    qint64 sessions = 0, activities = 0;
    for (auto _ : state) {
        // The time is read again on each iteration, and the limits of the day follow from it, as
        // part of the measured work.
        const Timestamp now = TimeService::now();
        const qint64 dayStart = SessionService::dayStart(now).millisecondsSinceEpoch();
        const qint64 nextDayStart = SessionService::nextDayStart(now).millisecondsSinceEpoch();
        std::vector<Session> today;
        for (const Session& s : *hub.todaysSessions.currentValue()) {
            const qint64 created = s.createdAt.millisecondsSinceEpoch();
            // Keeps this child's sessions from the start of the day up to, but not including, the
            // next. One created exactly at the following midnight is left out.
            if (s.avatarId == child->id && created >= dayStart && created < nextDayStart) today.push_back(s);
        }
        // The first session is used as the running one below, and front() on an empty vector is
        // undefined.
        if (today.empty()) std::abort();
        // A missing value counts as an empty list. Since value_or returns the vector by value,
        // producing it is part of the time, here and for the categories.
        const std::vector<ModeRule> rules = hub.liveModeRules.currentValue().value_or(std::vector<ModeRule>{});
        const std::vector<AppCategory> categories =
            hub.liveAppCategories.currentValue().value_or(std::vector<AppCategory>{});
        const std::vector<Activity> current = hub.currentActivities(child->id);
        const Session& open = today.front();
        const auto lists = TrackingRestrictions::appLists(*child, mode, categories, {u"Finder"_s}, {u"Terminal"_s});
        const WebRules webRules = TrackingRestrictions::computeWebRules(mode, &open, true, account.accountId);
        benchmark::DoNotOptimize(lists);
        benchmark::DoNotOptimize(webRules);
        // Uses the same trailing numbers and flags as BM_TrackingTick, so the two benchmarks
        // differ in their data and where it comes from, not in these settings.
        const TrackingTick::Input input{account, *child, mode, device, open, rules, today,
                                        current, now,    20,   5,      true, false, true};
        const auto outcome = tick.run(input);
        benchmark::DoNotOptimize(outcome);
        sessions += qint64(today.size());
        activities += qint64(current.size());
    }
    // Averages per iteration. If they stay level while the history grows, a rise in time comes
    // from the history and not from a larger day.
    state.counters["sessions"] = double(sessions) / double(state.iterations());
    state.counters["activities"] = double(activities) / double(state.iterations());
}
// The argument name shows up in the benchmark's name, as in history:1000. The run with 0 is the
// baseline for judging the larger histories.
BENCHMARK(BM_TrackingTickWithHistory)
    ->Unit(benchmark::kMicrosecond)
    ->ArgName("history")
    ->Arg(0)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

}  // namespace
