#include "platform/auth/auth_store.h"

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
