// The standing orders' pass over a family whose history grows: it must read the
// standing orders only, so its cost stays the same beside 1k to 1M settled
// single movements. Each pass here finds every order's runs already written (the
// steady state: the pass runs every few minutes, an occurrence comes once a day).

#include "app/model/activity_reward.h"
#include "app/model/calendar/calendar.h"
#include "bench/bench_support.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/reactions.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using bench::settled;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

constexpr int kOrders = 100;
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

ValueMap movementAt(int i, bool standing) {
    const Timestamp createdAt = Timestamp::fromDateTime(kNow.addDays(-40).addSecs(i));
    ValueList calendars;
    if (standing) calendars.push_back(Calendar::instanceDaily(createdAt).forRequest());
    return {{u"accountId"_s, u"fam"_s},
            {u"action"_s, u"tokens-add"_s},
            {u"avatarMap"_s, ValueMap{{u"av1"_s, u""_s}}},
            {u"avatarId"_s, u"av1"_s},
            {u"createdAt"_s, createdAt},
            {u"description"_s, u""_s},
            {u"given"_s, ActivityReward(0, 0, 0, 1).forRequest()},
            {u"doneAt"_s, standing ? Value() : Value(createdAt)},
            {u"recurringCalendars"_s, calendars},
            {u"createdByAvatarId"_s, Value()},
            {u"linkedSessionId"_s, Value()}};
}

void BM_StandingOrdersPass(benchmark::State& state) {
    const int history = int(state.range(0));
    bench::application();
    bench::TemporaryFolder folder;
    platform::EmbeddedBackend backend(folder.path());
    if (!backend.open()) std::abort();
    platform::firestore::Firestore& store = *backend.firestore();
    if (!settled(store.doc(u"accounts/fam"_s).set({{u"name"_s, u"Family"_s}}))) std::abort();
    const int total = history + kOrders;
    for (int start = 0; start < total; start += platform::firestore::WriteBatch::kMaxWrites) {
        auto batch = store.batch();
        for (int i = start; i < std::min(total, start + platform::firestore::WriteBatch::kMaxWrites); ++i)
            batch.set(store.doc(u"accounts/fam/transactions/m%1"_s.arg(i)), movementAt(i, i < kOrders));
        if (!settled(batch.commit())) std::abort();
    }
    server::ReactionOptions options;
    options.followChanges = false;
    options.scheduleSummaries = false;
    server::Reactions reactions(backend.authStore(), store, backend.clock(), options);
    // The first pass writes the orders' last month of runs.
    const auto first = settled(reactions.runStandingOrdersAt(kNow));
    if (!first || *first != kOrders * 31) std::abort();

    for (auto _ : state) {
        const auto written = settled(reactions.runStandingOrdersAt(kNow));
        if (!written || *written != 0) std::abort();
    }
    state.counters["orders/s"] =
        benchmark::Counter(double(kOrders) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StandingOrdersPass)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
