#include "bench/bench_support.h"
#include "platform/auth/auth_store.h"
#include "platform/value/value_json.h"

#include <QFile>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The cost of one sign-in: checking a password against its Argon2id hash with the
// parameters the back end uses. Aim: 50 to 250 ms on the machines we run on.
void BM_PasswordVerification(benchmark::State& state) {
    const platform::AuthOptions options;
    const QString hash = platform::AuthStore::hashPassword(u"correct horse"_s, options.opsLimit, options.memLimit);
    for (auto _ : state) benchmark::DoNotOptimize(platform::AuthStore::checkPassword(hash, u"correct horse"_s));
    state.SetLabel("opsLimit=" + std::to_string(options.opsLimit) +
                   " memLimit=" + std::to_string(options.memLimit / (1024 * 1024)) + "MiB");
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

namespace {

// The cost of one password-reset code with `range(0)` accounts, each already holding a
// code: it should not grow with them (each change is one small transaction, not a
// rewrite of every account).
void BM_ResetCodeAmongManyAccounts(benchmark::State& state) {
    bench::TemporaryFolder dir;
    const auto accounts = int(state.range(0));
    platform::ValueMap users, codes;
    for (int i = 0; i < accounts; ++i) {
        const QString uid = u"u%1"_s.arg(i);
        users.insert(uid, platform::ValueMap{{u"uid"_s, uid},
                                             {u"email"_s, u"p%1@example.com"_s.arg(i)},
                                             {u"passwordHash"_s, u"$argon2id$unused"_s}});
        codes.insert(u"digest%1"_s.arg(i), platform::ValueMap{{u"operation"_s, u"PASSWORD_RESET"_s},
                                                               {u"email"_s, u"p%1@example.com"_s.arg(i)},
                                                               {u"expiresAt"_s, qint64(4102444800)}});
    }
    {
        QFile legacy(dir.filePath(u"accounts.json"_s));
        legacy.open(QIODevice::WriteOnly);
        legacy.write(platform::toJson(platform::Value(platform::ValueMap{{u"users"_s, platform::Value(users)},
                                                                         {u"codes"_s, platform::Value(codes)}})));
    }
    platform::AuthStore store(dir.path());
    if (!store.open()) {
        state.SkipWithError("the accounts did not open");
        return;
    }
    int next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.generatePasswordResetLink(u"p%1@example.com"_s.arg(next++ % accounts)));
}
BENCHMARK(BM_ResetCodeAmongManyAccounts)->Arg(500)->Arg(4500)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
