// The settle reaction over a backlog of pending movements, as the back end meets one
// after being stopped for a while: each movement is one store transaction that reads
// the movement, the avatar and the account and writes the avatar and the movement.

#include "app/model/activity_reward.h"
#include "bench/bench_support.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/reactions.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using bench::settled;

namespace {

// Measures how fast server::Reactions works through 10,000 pending movements in one call. A fresh
// backend in a temporary folder gets one account and ten avatars, then each round rewrites the
// whole backlog with timing paused and times only settlePendingMovements. Account and avatars are
// written once, so later rounds start from the avatars as earlier ones left them.
constexpr int kMovements = 10'000;
constexpr int kAvatars = 10;

// Movement 9 belongs to av9 and is tokens-to-gems, movement 10 to av0 and is tokens-add. As 10 and
// 3 share no factor, every avatar gets both actions.
ValueMap pendingMovement(int i) {
    const QString avatar = u"av%1"_s.arg(i % kAvatars);
    return {{u"accountId"_s, u"fam"_s},
            {u"action"_s, i % 3 == 0 ? u"tokens-to-gems"_s : u"tokens-add"_s},
            {u"avatarMap"_s, ValueMap{{avatar, u""_s}}},
            {u"avatarId"_s, avatar},
            {u"createdAt"_s, platform::Timestamp{1'773'000'000 + i, 0}},
            {u"description"_s, u""_s},
            {u"given"_s, ActivityReward(0, 0, 0, 3).forRequest()},
            {u"doneAt"_s, Value()},
            {u"recurringCalendars"_s, ValueList{}}};
}

// Writes (again) every movement as pending.
void writeBacklog(platform::firestore::Firestore& store) {
    // Fixed ids m0 to m9999 make a later round replace the movements instead of adding more.
    // std::min cuts the last batch at the end.
    for (int start = 0; start < kMovements; start += platform::firestore::WriteBatch::kMaxWrites) {
        auto batch = store.batch();
        for (int i = start; i < std::min(kMovements, start + platform::firestore::WriteBatch::kMaxWrites); ++i)
            batch.set(store.doc(u"accounts/fam/transactions/m%1"_s.arg(i)), pendingMovement(i));
        if (!settled(batch.commit())) std::abort();
    }
}

void BM_SettlePendingMovements(benchmark::State& state) {
    bench::application();
    bench::TemporaryFolder folder;
    platform::EmbeddedBackend backend(folder.path());
    if (!backend.open()) std::abort();
    platform::firestore::Firestore& store = *backend.firestore();
    if (!settled(store.doc(u"accounts/fam"_s).set({{u"name"_s, u"Family"_s}}))) std::abort();
    for (int a = 0; a < kAvatars; ++a)
        if (!settled(store.doc(u"accounts/fam/avatars/av%1"_s.arg(a))
                           .set({{u"name"_s, u"Child"_s}, {u"pointsObj"_s, ActivityReward().forRequest()}})))
            std::abort();
    server::ReactionOptions options;
    // The count check below expects the explicit call to settle every movement, so nothing else
    // may settle them as the backlog is written.
    options.followChanges = false;
    options.scheduleSummaries = false;
    server::Reactions reactions(backend.authStore(), store, backend.clock(), options);

    for (auto _ : state) {
        state.PauseTiming();
        writeBacklog(store);
        state.ResumeTiming();
        const auto done = settled(reactions.settlePendingMovements());
        if (!done || *done != kMovements) std::abort();
    }
    // kIsRate divides the total by the elapsed time, wall time here: three rounds make 30,000
    // movements, so 6 seconds would read 5,000.
    state.counters["movements/s"] =
        benchmark::Counter(double(kMovements) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SettlePendingMovements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
