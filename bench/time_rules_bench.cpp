// The time decisions of a child's computer: one full validation of a session against
// the family's rules and modes (the rule that decides, free and paid time, multipliers,
// token price, the card header and every mode's availability), and the session store's
// day query over a year of one family's sessions: ten devices, one session a minute
// during eight hours a day, five children with two devices each (about 1.75M documents
// at a full year). The store files are built once under $KESTROVA_BENCH_DIR (default
// /tmp/kestrova-time-bench) and reused; the full year takes several minutes to build.
//
//   kestrova_bench --benchmark_filter=TimeRules

#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_allowance.h"
#include "app/services/mode_rule_service.h"
#include "app/services/session_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/local_store.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using namespace platform::firestore;

namespace {

// One minute yields ten sessions, so a day holds 10 * 480 = 4,800 and 365 days hold 1,752,000. The
// generator and both day queries derive their positions from these numbers, so changing one of
// them also changes what an already built store should contain.
constexpr int kDevices = 10;
constexpr int kChildren = 5;
constexpr int kMinutesADay = 8 * 60;
const QTimeZone kBerlin("Europe/Berlin");
const QString kSessions = u"accounts/family/sessions"_s;

// The id helpers are shared by the generated sessions, the rules and the modes. Rules can match
// sessions only because both sides build their ids here.
QString deviceId(int device) { return u"device-%1"_s.arg(device); }
QString avatarId(int child) { return u"child-%1"_s.arg(child); }
QString modeId(int mode) { return u"mode-%1"_s.arg(mode); }

// Sessions of 2025 in order: each minute from 08:00 (Berlin) every device opens one.
QDateTime createdAt(qint64 i) {
    // The index alone fixes the time. For i = 4815, 4815 / 4800 gives day 1 (2 January) and the
    // remainder 15 / 10 gives minute 1, so the session opens at 08:01. The last index of a day,
    // 4799, falls on minute 479, which is 15:59.
    const qint64 perDay = qint64(kDevices) * kMinutesADay;
    const QDate day = QDate(2025, 1, 1).addDays(i / perDay);
    const qint64 minute = (i % perDay) / kDevices;
    return QDateTime(day, QTime(8, 0), kBerlin).addSecs(minute * 60);
}

// Builds the session from its index alone, so the same index gives the same document in any run.
// Index 7, for example, is device-7, child-2 (7 % 5) and mode-7. Devices 2 and 7 both belong to
// child-2.
Session sessionAt(qint64 i) {
    const int device = int(i % kDevices);
    Session s;
    // Padding to eight digits makes the text order of the ids equal to their order in time, up to
    // 99,999,999 sessions.
    s.id = u"s%1"_s.arg(i, 8, 10, QChar(u'0'));
    s.avatarId = avatarId(device % kChildren);
    s.deviceId = deviceId(device);
    s.profileId = modeId(int(i % 10));
    s.userId = u"user-%1"_s.arg(device % kChildren);
    s.createdAt = Timestamp::fromMillisecondsSinceEpoch(createdAt(i).toMSecsSinceEpoch());
    // The 55 seconds are the 40 online plus the 15 offline seconds set below. Change them together
    // to keep the session consistent.
    s.updatedAt = Timestamp::fromMillisecondsSinceEpoch(createdAt(i).toMSecsSinceEpoch() + 55'000);
    s.finished = true;
    s.secondsOnline = 40;
    s.secondsOffline = 15;
    // Indexes divisible by three carry points, tokens and the paid flag together. The other
    // sessions leave paid unset rather than false.
    s.secondsOnPoints = i % 3 ? 0 : 20;
    s.timeInTokens = i % 3 ? 0 : 0.1;
    s.paid = i % 3 ? std::nullopt : std::optional<bool>(true);
    s.historicalMultipliers = {HistoricalMultiplier{8 * 3600, 1, u"session"_s, s.createdAt}};
    return s;
}

QString directory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                         : u"/tmp/kestrova-time-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

// The size is part of the file name, so the stores of different benchmark arguments lie side by
// side and don't replace one another.
QString storePath(qint64 n) { return QDir(directory()).filePath(u"sessions-%1.sqlite"_s.arg(n)); }

// The marker file decides whether a store is complete. An interrupted build leaves no marker, so
// the next run deletes the partial store and starts again. The marker knows nothing of the
// content, so after a change to sessionAt the old files must be deleted by hand.
void buildStore(qint64 n) {
    if (QFile::exists(storePath(n) + u".done"_s)) return;
    // SQLite keeps its write-ahead log and shared memory in these two side files. A log left from
    // an interrupted build must not meet a newly created database of the same name.
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(storePath(n) + suffix);
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    auto store = LocalStore::open(storePath(n), *indexes);
    if (!store) std::abort();
    // Writing in chunks bounds the memory held by pending documents. The full year takes 351
    // commits, the last one with only 2,000 documents, which is why the inner loop stops at the
    // smaller of n and the chunk's end.
    const qint64 chunk = 5000;
    for (qint64 start = 0; start < n; start += chunk) {
        std::vector<LocalStore::Write> writes;
        // Taken once per chunk, so the documents of one commit share a version.
        const qint64 version = (*store)->nextVersion();
        for (qint64 i = start; i < std::min(n, start + chunk); ++i) {
            const Session s = sessionAt(i);
            const QString path = kSessions + u'/' + s.id;
            writes.push_back({path, std::make_shared<const Document>(Document{path, *s.forRequest(), version})});
        }
        if (!(*store)->commit(writes)) std::abort();
        (*store)->dropCaches();
    }
    // This resets the pointer inside the result and so closes the store. It has to come before the
    // marker is written, because the marker promises a finished store.
    store->reset();
    QFile done(storePath(n) + u".done"_s);
    // Opening for writing creates the file. It stays empty, since buildStore only tests that it
    // exists.
    done.open(QIODevice::WriteOnly);
}

// The services of one App over a prebuilt session store, in the family zone.
class Services {
public:
    // Uses the given document store, or the embedded backend's own one when the argument is null.
    // The preferences are reset, configured from the opened backend and initialized before the
    // holder and the services that depend on it are built, so the order of these steps matters.
    explicit Services(std::unique_ptr<Firestore> documents = nullptr) {
        bench::application();
        AppTimeZone::set(kBerlin);
        AppSharedPreferences::instance().reset();
        if (!backend_.open()) std::abort();
        AppSharedPreferences::instance().configure(backend_.clients().preferences);
        if (!bench::settled(AppSharedPreferences::instance().initialize())) std::abort();
        documents_ = std::move(documents);
        firestore_ = std::make_unique<FirestoreProvider>(documents_ ? *documents_ : *backend_.clients().documents);
        holder_ = std::make_unique<GlobalDataHolder>(time_, AppSharedPreferences::instance());
        // This is the account named in the path kSessions, under which buildStore writes the
        // documents.
        holder_->accountId.add(u"family"_s);
        modeRules_ = std::make_unique<ModeRuleService>(time_, calendar_, *firestore_, *holder_, LogService::instance());
        sessions_ = std::make_unique<SessionService>(*firestore_, *holder_, LogService::instance(), time_);
    }
    // The services go before the holder they were given, and the holder before the shared
    // preferences are reset. Left to the members' own destruction, they would still exist during
    // that reset.
    ~Services() {
        sessions_.reset();
        modeRules_.reset();
        holder_.reset();
        AppSharedPreferences::instance().reset();
    }

    ModeRuleService& modeRules() { return *modeRules_; }
    SessionService& sessions() { return *sessions_; }
    TimeBarService& timeBar() { return timeBar_; }

private:
    // Declaration order matters here. The backend takes its path from the folder, and the time bar
    // takes the time service. Members are destroyed in reverse, so the folder outlives the backend
    // and documents_ outlives the provider built on it.
    bench::TemporaryFolder folder_;
    platform::EmbeddedBackend backend_{folder_.path()};
    std::unique_ptr<Firestore> documents_;
    TimeService time_{AppSharedPreferences::instance()};
    CalendarService calendar_;
    TimeBarService timeBar_{time_};
    std::unique_ptr<FirestoreProvider> firestore_;
    std::unique_ptr<GlobalDataHolder> holder_;
    std::unique_ptr<ModeRuleService> modeRules_;
    std::unique_ptr<SessionService> sessions_;
};

// ---- One full validation -------------------------------------------------------------------

// Fifty rules of every kind the parents make: most name other children, modes or devices,
// a few apply now, with exemptions, one-off dates and weekly and daily calendars.
std::vector<ModeRule> familyRules(const QDateTime& now) {
    std::vector<ModeRule> rules;
    // Thirty days before now, so the recurring calendars have already begun at the time being
    // checked.
    const Timestamp start = Timestamp::fromMillisecondsSinceEpoch(now.addDays(-30).toMSecsSinceEpoch());
    for (int i = 0; i < 50; ++i) {
        ModeRule r = ModeRule::instance();
        r.id = u"rule-%1"_s.arg(i);
        r.name = u"Rule %1"_s.arg(i);
        // Switches off the multiples of seven, eight of the fifty rules, so the search also meets
        // disabled ones.
        r.enabled = i % 7 != 0;
        r.ruleType = i % 2 ? ModeRuleType::RESTRICTED : ModeRuleType::ALLOWED;
        r.priority = i % 3;
        // The remainders mix the targets. Rule 5, for instance, names child-0 with ALL modes and
        // ALL devices, while rule 6 names child-1, mode-6 and device-6.
        r.avatars = {i % 4 == 0 ? u"ALL"_s : avatarId(i % kChildren)};
        r.modes = {i % 5 == 0 ? u"ALL"_s : modeId(i % 10)};
        r.devices = {i % 6 == 0 ? deviceId(i % kDevices) : u"ALL"_s};
        r.userBaseTime = 3600;
        r.maxAllowedTime = 7200;
        r.multiplier = i % 4 ? 1 : 0.5;
        // The remainder by four also drives the multiplier and the ALL children above. Rules 0, 4,
        // 8 and so on are therefore daily, open to all children and at multiplier 0.5 at once.
        switch (i % 4) {
        case 0: r.calendars = {Calendar::instanceDaily(start)}; break;
        case 1: r.calendars = {Calendar(std::nullopt, std::nullopt, start, std::nullopt, {CalendarTimeSlot(std::nullopt, 9 * 3600, 17 * 3600)},
                                        RecurrenceType::WEEKLY, {u"Mon"_s, u"Wed"_s, u"Fri"_s})}; break;
        case 2: r.calendars = {Calendar::instanceOneOff(Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()))}; break;
        default: r.calendars = {Calendar::instanceWeekend(start), Calendar::instanceDaily(start)}; break;
        }
        // Pairs child-0 with today's date in the family zone, for the six rules whose index is
        // divisible by nine.
        if (i % 9 == 0) r.excludeCalendars = {{avatarId(0), now.date().toString(u"yyyy-MM-dd"_s)}};
        rules.push_back(std::move(r));
    }
    return rules;
}

std::vector<Profile> familyModes() {
    std::vector<Profile> modes;
    for (int i = 0; i < 10; ++i) {
        ProfileFields fields;
        fields.id = modeId(i);
        fields.name = u"Mode %1"_s.arg(i);
        // Child-0, the one being validated, must be among the linked children. The check time of
        // 15:30 on a Wednesday falls into the afternoon slot below.
        fields.linkedSmartIds = {Avatar::getSmartId(avatarId(0)), Avatar::getSmartId(avatarId(1))};
        fields.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"07:00:00"_s, u"12:00:00"_s, u"morning"_s),
                            TimeSlot(TimeSlot::weekdayKeys(), u"14:00:00"_s, u"21:00:00"_s, u"afternoon"_s)};
        modes.emplace_back(std::move(fields));
    }
    return modes;
}

void BM_TimeRulesValidateSession(benchmark::State& state) {
    Services services;
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 30), kBerlin);
    // The clock expects microseconds, hence the factor 1000. The lambda refers to now, which must
    // therefore be declared before the override and outlive it.
    DeviceClock::Override clock([&] { return now.toMSecsSinceEpoch() * 1000; });
    const std::vector<ModeRule> rules = familyRules(now);
    const std::vector<Profile> modes = familyModes();
    // Today's sessions of the child: one every few minutes since the morning.
    std::vector<Session> today;
    for (qint64 i = 0; i < 100; ++i) {
        // Stepping by the number of devices stays on device-0, and so on child-0 and mode-0. Only
        // the last of the hundred sessions is left open, to serve as the running one.
        Session s = sessionAt(i * kDevices);
        s.finished = i != 99;
        today.push_back(s);
    }
    // Refers into the vector, so nothing may be added to today after this line.
    const Session& current = today.back();
    const Avatar child(AvatarFields{.id = avatarId(0), .allowances = Allowances::getInstance(UserType::CHILD)});
    Device device;
    device.id = deviceId(0);

    qint64 decided = 0;
    for (auto _ : state) {
        // The tick's validation for the running mode.
        const auto rule = services.modeRules().findMatchedRule(rules, now, child.id, device.id, current.profileId);
        if (rule) {
            auto free = services.modeRules().isAvatarHasFreeTime(child.id, *rule, today);
            auto paid = ModeRuleService::isAvatarHasPaidTime(child.id, *rule, today);
            auto multiplier = ModeRuleService::getMultiplier(*rule, today);
            auto tokens = ModeRuleService::spentTimeInTokens(*rule, current);
            // The results are otherwise unused, and the compiler could drop the calls that produce
            // them.
            benchmark::DoNotOptimize(free);
            benchmark::DoNotOptimize(paid);
            benchmark::DoNotOptimize(multiplier);
            benchmark::DoNotOptimize(tokens);
            ++decided;
        }
        // The card header and the availability of every mode on offer.
        const auto timeLeft = services.timeBar().getTimeLeftToday(child, today, 12.5);
        const auto matched = services.modeRules().findEnforcedRules(rules, now, child.id, device.id, current.profileId);
        benchmark::DoNotOptimize(services.timeBar().getUserCardHeaderType(u"family"_s, child, today, &modes[0], &current,
                                                                          12.5, &device, matched));
        // Built inside the timed loop, so its cost counts, but once for all ten modes rather than
        // once per mode.
        const auto shared = std::make_shared<const ModeAllowance::Shared>(ModeAllowance::Shared{today, rules, {}});
        for (const Profile& mode : modes) {
            const ModeAllowance allowance(mode, child.id, device, services.modeRules(), shared);
            benchmark::DoNotOptimize(allowance.getModeAvailabilityType(timeLeft, now));
        }
    }
    // The share of iterations in which a rule was found. At 0 the four calls inside the branch
    // were not measured at all, so check it before comparing times.
    state.counters["ruleDecided"] = double(decided) / double(state.iterations());
}
BENCHMARK(BM_TimeRulesValidateSession)->Unit(benchmark::kMicrosecond);

// ---- The day query over a year ----------------------------------------------------------------

std::unique_ptr<Firestore> openStore(qint64 n) {
    bench::application();
    // Builds on first use only. The benchmark library may call a benchmark function repeatedly to
    // settle on an iteration count, and later calls then find the finished store.
    buildStore(n);
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    Firestore::Options options;
    // Keeps scheduled expiry work from running alongside the timed queries.
    options.scheduleExpirySweeps = false;
    options.indexes = std::move(*indexes);
    auto opened = Firestore::open(storePath(n), std::move(options));
    if (!opened) std::abort();
    return std::move(*opened);
}

void BM_TimeRulesSessionsOfADay(benchmark::State& state) {
    const qint64 n = state.range(0);
    Services services(openStore(n));
    const qint64 perDay = qint64(kDevices) * kMinutesADay;
    // Counts whole days only: 10,000 sessions give 2 days, and the 400 left over on the third are
    // not queried. The smallest size has less than a day, so the lower bound of 1 keeps the
    // remainder below from dividing by zero.
    const qint64 days = std::max<qint64>(1, n / perDay);
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        // A different child or day each time, so rows are read and decoded anew.
        const QDateTime day = createdAt(((k / kChildren) % days) * perDay).addSecs(3600);
        const QString child = avatarId(int(k % kChildren));
        ++k;
        auto sessions = bench::settled(services.sessions().getByAvatarAndDay(
            child, Timestamp::fromMillisecondsSinceEpoch(day.toMSecsSinceEpoch())));
        rows += qint64(sessions.size());
    }
    state.counters["rows"] = double(rows) / double(k);
}
BENCHMARK(BM_TimeRulesSessionsOfADay)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(qint64(kDevices) * kMinutesADay * 365)
    ->Unit(benchmark::kMillisecond);

// The same query on the store alone, without reading the documents as sessions.
void BM_TimeRulesSessionsOfADayStoreOnly(benchmark::State& state) {
    const qint64 n = state.range(0);
    auto store = openStore(n);
    const qint64 perDay = qint64(kDevices) * kMinutesADay;
    const qint64 days = std::max<qint64>(1, n / perDay);
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        const QDateTime day = createdAt(((k / kChildren) % days) * perDay);
        const QString child = avatarId(int(k % kChildren));
        ++k;
        // The range runs from local midnight up to, but not including, the next one. Adding a
        // calendar day instead of 24 hours keeps this right when the clocks change: 30 March 2025
        // has only 23 hours in Berlin.
        const QDateTime start(day.date(), QTime(0, 0), kBerlin);
        auto result = bench::settled(store->collection(kSessions)
                                         .where(u"avatarId"_s, u"==", Value(child))
                                         .where(u"createdAt"_s, u">=", Value(Timestamp::fromMillisecondsSinceEpoch(start.toMSecsSinceEpoch())))
                                         .where(u"createdAt"_s, u"<", Value(Timestamp::fromMillisecondsSinceEpoch(start.addDays(1).toMSecsSinceEpoch())))
                                         .limit(SessionService::kDayLimit)
                                         .get());
        if (!result) std::abort();
        rows += qint64(result->size());
    }
    // A full day holds 2 devices * 480 minutes = 960 sessions per child, or fewer if kDayLimit
    // cuts the result. The store of 1,000 covers 100 minutes and gives 200.
    state.counters["rows"] = double(rows) / double(k);
}
// Keep these sizes equal to those of the benchmark above, so that both use the same store files
// and their times can be compared size by size.
BENCHMARK(BM_TimeRulesSessionsOfADayStoreOnly)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(qint64(kDevices) * kMinutesADay * 365)
    ->Unit(benchmark::kMillisecond);

}  // namespace
