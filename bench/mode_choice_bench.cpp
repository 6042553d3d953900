// The mode choice as a child's computer shows it: the switch-mode screen recomputing
// its list and repainting after one stream update (today's sessions change), for 30
// modes, 50 mode rules and 1,000 sessions of today; and the figures of one mode row.
// Aims: under 16 ms per stream update, under 50 us per row's figures.
//
// Release build, offscreen, a shared 8-core machine: 11.9 ms per stream update (the
// list recomputed, 30 rows rebuilt and the panel painted), 12.1 us per row's figures.
// The Debug build of the tests takes about 19 ms and 134 us.
//
//   kestrova_bench --benchmark_filter=ModeChoice

#include "app/model/rule/mode_rule.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_allowance.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/ui/switch_profile/mode_row_figures.h"
#include "app/ui/switch_profile/switch_profile_view.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"
#include "bench/mode_rule_services.h"
#include "platform/backend/embedded_backend.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kModeChoiceModes = 30;
constexpr int kModeChoiceRules = 50;
constexpr int kModeChoiceSessions = 1000;

// The clock is fixed, and in UTC like the zone both benchmarks give their services, so every run
// sees the same slots open, the same rules in force and the same sessions as today's.
QDateTime modeChoiceNow() { return QDateTime(QDate(2024, 3, 13), QTime(10, 0), QTimeZone::utc()); }
platform::Timestamp modeChoiceStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Daytime slots start on the hour from 06:00 to 17:00 and last 90 minutes, repeating every 12
// modes. At the fixed 10:00, modes 3, 15 and 27 are inside 09:00 to 10:30, modes 4, 16 and 28 are
// just starting 10:00 to 11:30, and the others are outside their slots. Mode 11 has 17:00 to
// 18:30, which overlaps the evening slot shared by all.
std::vector<Profile> modeChoiceModes() {
    std::vector<Profile> modes;
    for (int i = 0; i < kModeChoiceModes; ++i) {
        // The width of 2 with a zero fill keeps the time at two hour digits: i = 0 gives
        // "06:00:00", not "6:00:00".
        const QString start = u"%1:00:00"_s.arg(6 + i % 12, 2, 10, QChar(u'0'));
        const QString end = u"%1:30:00"_s.arg(7 + i % 12, 2, 10, QChar(u'0'));
        modes.push_back(Profile(
            ProfileFields{.id = u"m%1"_s.arg(i),
                          .name = u"Mode %1"_s.arg(i),
                          .linkedSmartIds = {u"avat_a1"_s},
                          .timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), start, end, u"w"_s),
                                        TimeSlot(TimeSlot::weekdayKeys(), u"18:00:00"_s, u"20:00:00"_s, u"e"_s)}}));
    }
    return modes;
}

// Rules go round the 30 modes, so modes 0 to 19 get two rules each and the last ten get one. Every
// third rule names a1, the child on screen. Only rules 0, 10, 20, 30 and 40 have no end; of these,
// 0 and 30 name a1, and both restrict m0.
std::vector<ModeRule> modeChoiceRules() {
    std::vector<ModeRule> rules;
    for (int i = 0; i < kModeChoiceRules; ++i) {
        ModeRule r = ModeRule::instance();
        r.id = u"r%1"_s.arg(i);
        r.name = u"Rule %1"_s.arg(i);
        r.ruleType = i % 2 ? ModeRuleType::ALLOWED : ModeRuleType::RESTRICTED;
        r.enabled = true;
        r.avatars = {i % 3 ? u"a2"_s : u"a1"_s};
        r.modes = {u"m%1"_s.arg(i % kModeChoiceModes)};
        r.devices = {u"ALL"_s};
        // Most rules ended yesterday: they are read and passed over, as in a family's
        // long list of rules.
        r.calendars = {Calendar::instanceDaily(
            modeChoiceStamp(modeChoiceNow().addDays(-30)),
            i % 10 ? std::optional(modeChoiceStamp(modeChoiceNow().addDays(-1))) : std::nullopt)};
        rules.push_back(r);
    }
    return rules;
}

// The generation changes nothing but the seconds, so two generations have the same ids, order and
// times. Session 0 has 31 seconds in generation 1 and 32 in generation 2; session 58 goes from 89
// back to 30.
std::vector<Session> modeChoiceSessions(int generation) {
    std::vector<Session> sessions;
    for (int i = 0; i < kModeChoiceSessions; ++i) {
        Session s;
        s.id = u"s%1"_s.arg(i);
        // Odd sessions are a1's. As the number of modes is even, i % 30 keeps the parity of i, so
        // a1's sessions lie in the odd-numbered modes.
        s.avatarId = i % 2 ? u"a1"_s : u"a2"_s;
        s.deviceId = u"d%1"_s.arg(i % 3);
        s.profileId = u"m%1"_s.arg(i % kModeChoiceModes);
        // Session 0, the newest, is the one still running; it is a2's, on d0.
        s.finished = i != 0;
        s.secondsOnline = 30 + (i + generation) % 60;
        // Steps of 30 seconds back from 10:00 put the last session at 01:40:30 (999 * 30 = 29,970
        // seconds earlier), so all of them stay within the same UTC day. A longer step or many
        // more sessions would run into yesterday.
        s.updatedAt = modeChoiceStamp(modeChoiceNow().addSecs(-i * 30));
        s.createdAt = s.updatedAt;
        sessions.push_back(s);
    }
    return sessions;
}

void ModeChoiceStreamUpdate(benchmark::State& state) {
    // Must come before any widget: its constructor calls application(), and this benchmark does
    // not call it itself. Declared first, it also outlives the view and the callbacks that refer
    // to it.
    bench::ModeRuleServices services(QTimeZone::utc());
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<AvatarBalances> balances;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Session>> sessions;
    ValueStreamController<std::vector<ModeRule>> rules;
    ValueStreamController<bool> manager{true};
    AvatarFields fields;
    fields.id = u"a1"_s;
    fields.name = u"Ann"_s;
    const Avatar child(fields);
    ModeRuleService& modeRuleService = services.modeRules();
    TimeBarService timeBar(services.time());
    SwitchProfileView::Dependencies d{
        .avatars = liveSourceOf(avatars),
        .balances = liveSourceOf(balances),
        .devices = liveSourceOf(devices),
        .modes = liveSourceOf(modes),
        .todaysSessions = liveSourceOf(sessions),
        .modeRules = liveSourceOf(rules),
        .isManager = liveSourceOf(manager),
        .selectedAvatar = [&] { return std::optional<Avatar>(child); },
        .currentActivities = [](const QString&) { return std::vector<Activity>(); },
        .lastModeSession = [](const QString&, const QString&) { return std::optional<platform::Timestamp>(); },
        .allowedModes =
            [&](const QString& avatarId, const std::optional<Device>& device, const std::vector<ModeRule>& modeRules,
                const std::vector<Profile>& offered, const std::vector<Activity>& activities,
                const std::vector<Session>& today) {
                // Sessions, rules and activities are put in one shared object per call, and each
                // offered mode's allowance gets a pointer to it, instead of a set of its own for
                // each of the 30 modes.
                auto shared =
                    std::make_shared<const ModeAllowance::Shared>(ModeAllowance::Shared{today, modeRules, activities});
                std::vector<ModeAllowance> allowed;
                for (const Profile& mode : offered)
                    allowed.emplace_back(mode, avatarId, device, modeRuleService, shared);
                return allowed;
            },
        .timeLeftToday = [&](const Avatar& avatar, const std::vector<Session>& today,
                             double tokens) { return timeBar.getTimeLeftToday(avatar, today, tokens); },
        .now = [] { return modeChoiceNow(); },
        .changeMode = {},
    };
    // Every stream gets its first value before the view is made, so setting up the first list
    // stays outside the timed loop.
    avatars.add(std::vector<Avatar>{child});
    balances.add(AvatarBalances{{u"a1"_s, ActivityReward(0, 0, 0, 50)}});
    Device device;
    device.id = u"d0"_s;
    devices.add(std::vector<Device>{device});
    modes.add(modeChoiceModes());
    rules.add(modeChoiceRules());
    sessions.add(modeChoiceSessions(0));
    SwitchProfileView view(std::move(d), {.avatarId = u"a1"_s,
                                          .viewerAvatarId = u"a1"_s,
                                          .targetDeviceId = u"d0"_s,
                                          .currentDeviceId = u"d0"_s,
                                          .viewOnly = true});
    view.resize(600, 900);
    // Both lists are built ahead, so building 1,000 sessions is not timed. The stream starts with
    // generation 0 and then alternates 1, 2, 1, 2, so no update delivers the same seconds as the
    // one before it.
    std::vector<std::vector<Session>> updates{modeChoiceSessions(1), modeChoiceSessions(2)};
    int generation = 0;
    for (auto _ : state) {
        sessions.add(updates[std::size_t(generation++ % 2)]);
        // grab() lays out and paints the view at once into a pixmap, without the view being shown
        // or an event loop running.
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        // No event loop runs here, so objects given to deleteLater() would pile up from one update
        // to the next. They are freed with the clock stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(ModeChoiceStreamUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void ModeChoiceRowFigures(benchmark::State& state) {
    bench::ModeRuleServices services(QTimeZone::utc());
    Device device;
    device.id = u"d0"_s;
    const std::vector<Session> today = modeChoiceSessions(0);
    // The allowance is built once, outside the loop, so only the figures are timed. Mode m0 is
    // between its slots at 10:00 (06:00 to 07:30 and 18:00 to 20:00) and carries both of a1's
    // restrictions without an end.
    const ModeAllowance allowance(modeChoiceModes().front(), u"a1"_s, device, services.modeRules(), today,
                                  modeChoiceRules(), {});
    for (auto _ : state) {
        auto figures = ModeRowFigures::compute(allowance, u"m0"_s, {3600, 7200}, modeChoiceNow());
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(ModeChoiceRowFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
