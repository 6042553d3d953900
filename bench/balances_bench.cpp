// One child's balances beside 1k, 10k, 100k and 1M of its own past movements (seeded
// once per size, the 1M folder in a minute or two): the child's history opened to its
// first painted page, and the balance strip's update after a new pending movement is
// written. Aim: 1M within 2x of 1k.
//
// The k-th past movement lies k*7 minutes back, wrapping round three years, so the last
// 7 days (the history's first range) hold more movements than its limit of 500 at every
// size: every size shows the same 500 rows ("rows"), and what grows is only what the
// history's query (the child, the range, newest first, the limit) and the strip (the
// avatar's settled balance and the pending movements) never read.
//
//   kestrova_bench --benchmark_filter=Balance
//
// The store logs "No declared index fits a query" for a query that reads more rows
// than it returns.
//
// RelWithDebInfo, offscreen, a shared 8-core machine under load (load 15-25), means of
// three repetitions: the history's first page (500 rows at every size) 12.7 ms at 1k,
// 15.5 ms at 10k, 17.7 ms at 100k and 13.7 ms at 1M (about 9.5 ms of it on this thread
// at every size); the strip's update 4.5 ms at 1k, 3.7 ms at 10k, 4.6 ms at 100k and
// 4.2 ms at 1M. Both flat: the history reads the child's range through the
// (avatarId, recurringCalendars, createdAt) index and stops at its limit; the strip
// reads only the pending movements. Seeding: 1M in about 55 s.

#include "app/dialogs/transaction/mobile_child_style_transactions.h"
#include "app/model/activity_reward.h"
#include "app/model/transaction.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;

namespace {

constexpr qint64 kBalanceHistoryDays = 3 * 365;
constexpr qint64 kBalanceStepSeconds = 7 * 60;

QString balanceChild() { return bench::FamilyFixture::avatarId(1); }

// A settled one-off movement of the child as the back end leaves it: deposits and
// withdrawals of each currency, now and then a note or a refusal.
bench::SeedDocument balancePastMovement(qint64 i, qint64 at) {
    static const std::array<std::pair<QString, ActivityReward>, 6> kinds = {
        std::pair{u"tokens-add"_s, ActivityReward(0, 0, 0, 5)},
        std::pair{u"tokens-remove"_s, ActivityReward(0, 0, 0, 3)},
        std::pair{u"gems-add"_s, ActivityReward(0, 2, 0, 0)},
        std::pair{u"gems-remove"_s, ActivityReward(0, 1, 0, 0)},
        std::pair{u"money-add"_s, ActivityReward(0, 0, 2.5, 0)},
        std::pair{u"money-remove"_s, ActivityReward(0, 0, 1, 0)}};
    const auto& [action, given] = kinds[std::size_t(i % qint64(kinds.size()))];
    const bool removes = action.endsWith(u"-remove"_s);
    Transaction record;
    record.accountId = bench::FamilyFixture::accountId();
    record.avatarId = balanceChild();
    record.action = action;
    record.given = given;
    record.resultPoints = removes ? ActivityReward(0, -given.gems, -given.poketMoney, -given.tokens) : given;
    record.createdAt = Timestamp{at, 0};
    record.doneAt = Timestamp{at + 2, 0};
    record.success = i % 50 != 0;
    if (i % 50 == 0) record.result = u"Not enough on the balance"_s;
    if (i % 4 == 0) record.description = u"Pocket money, week %1"_s.arg(i % 52);
    platform::ValueMap data = record.forRequest();
    const QString type = action.startsWith(u"tokens"_s) ? u"TOKENS"_s
                         : action.startsWith(u"gems"_s) ? u"GEMS"_s
                                                        : u"MONEY"_s;
    data.insert(u"concreteTypes"_s, Value(ValueList{Value(type)}));  // as settling records them
    return {u"accounts/a1/transactions/b%1"_s.arg(i), data};
}

// A data folder holding `count` past movements of the child, seeded on the first call
// for each count and kept until the program ends; the family itself is written by
// the fixture that opens it.
QString balanceHistoryFolder(qint64 count) {
    static std::map<qint64, std::unique_ptr<bench::TemporaryFolder>> folders;
    auto& folder = folders[count];
    if (folder) return folder->path();
    folder = std::make_unique<bench::TemporaryFolder>();
    bench::application();
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    const QString file =
        QDir(folder->path()).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
    const qint64 newest = TimeService::now().seconds - 60;
    QElapsedTimer seeding;
    seeding.start();
    bench::seedDocuments(file, std::move(*indexes), count, [newest](qint64 i) {
        return balancePastMovement(i, newest - (i * kBalanceStepSeconds) % (kBalanceHistoryDays * 86400));
    });
    std::fprintf(stderr, "Seeded %lld past movements of one child in %.1f s\n", static_cast<long long>(count),
                 double(seeding.elapsed()) / 1000.0);
    return folder->path();
}

MobileChildStyleTransactions::Dependencies balanceHistory(bench::FamilyFixture& family) {
    TransactionService& transactions = family.transactions();
    const CorrectedClock& clock = family.time().clock();
    return {
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .isStaff = [] { return false; },
        .account = liveSourceOf(family.hub().currentAccount),
        .transactions =
            [&transactions](const std::optional<QString>& avatarId, const CustomDateRange& range,
                            const std::vector<ConcreteType>& types, qint64 limit,
                            MobileChildStyleTransactions::OnTransactions onTransactions) {
                return transactions.transactionTableStream(
                    avatarId, range, types, limit,
                    [onTransactions = std::move(onTransactions)](const record_query::Records<Transaction>& read) {
                        if (read) onTransactions(*read);
                    });
            },
    };
}

void BalanceHistoryFirstPage(benchmark::State& state) {
    bench::FamilyFixture family(balanceHistoryFolder(state.range(0)));
    family.start();
    qint64 shown = 0;
    for (auto _ : state) {
        auto history = std::make_unique<MobileChildStyleTransactions>(balanceHistory(family), balanceChild());
        history->resize(480, 800);
        while (!history->groups())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        const QPixmap painted = history->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        shown = 0;
        for (const auto& day : *history->groups()) shown += qint64(day.transactions.size());
        history.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(shown);
    family.leave();
}

double balanceTokensShown(const MobileNewTopBarBalance& strip) {
    return strip.balance() ? strip.balance()->tokens : -1e18;
}

void waitForBalanceTokens(const MobileNewTopBarBalance& strip, double tokens) {
    while (balanceTokensShown(strip) != tokens)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// From writing a pending deposit to the strip showing it; the deposit is removed again
// (untimed) so every round starts from the same pending movements.
void BalanceStripAfterPendingMovement(benchmark::State& state) {
    bench::FamilyFixture family(balanceHistoryFolder(state.range(0)));
    family.start();
    SelectedDependenciesService& hub = family.hub();
    MobileNewTopBarBalance strip({.balances = liveSourceOf(hub.avatarBalances),
                                  .account = liveSourceOf(hub.currentAccount),
                                  .avatars = liveSourceOf(hub.liveAvatars)},
                                 balanceChild(), TopBarStyle::PARENT);
    strip.resize(strip.sizeHint());
    while (!strip.balance()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double before = balanceTokensShown(strip);
    const CorrectedClock& clock = family.time().clock();
    qint64 round = 0;
    for (auto _ : state) {
        Transaction deposit;
        deposit.id = u"bench-pending-%1"_s.arg(++round);
        deposit.accountId = bench::FamilyFixture::accountId();
        deposit.avatarId = balanceChild();
        deposit.action = u"tokens-add"_s;
        deposit.given = ActivityReward(0, 0, 0, 7);
        deposit.createdAt = clock.now();
        auto writing = family.transactions().create(deposit);
        waitForBalanceTokens(strip, before + 7);
        const QPixmap painted = strip.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        if (!bench::settled(std::move(writing))) {
            state.SkipWithError("the pending movement was not written");
            break;
        }
        if (!bench::settled(family.transactions().removePending(deposit.id))) {
            state.SkipWithError("the pending movement was not removed");
            break;
        }
        waitForBalanceTokens(strip, before);
        state.ResumeTiming();
    }
    family.leave();
}

#define BALANCE_HISTORY(name)           \
    BENCHMARK(name)                     \
        ->Unit(benchmark::kMillisecond) \
        ->UseRealTime()                 \
        ->ArgName("movements")          \
        ->Arg(1'000)                    \
        ->Arg(10'000)                   \
        ->Arg(100'000)                  \
        ->Arg(1'000'000)

BALANCE_HISTORY(BalanceHistoryFirstPage);
BALANCE_HISTORY(BalanceStripAfterPendingMovement);

}  // namespace
