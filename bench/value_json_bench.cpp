#include "platform/value/value.h"
#include "platform/value/value_json.h"

#include <benchmark/benchmark.h>

namespace {

// A document shaped like a session record: a few dozen fields, nested maps and lists.
platform::Value sampleDocument() {
    using namespace platform;
    using namespace Qt::StringLiterals;
    ValueList history;
    for (int i = 0; i < 20; ++i) history.push_back(ValueMap{{u"at"_s, qint64(1700000000 + i)}, {u"m"_s, 0.5 * i}});
    ValueMap doc{{u"id"_s, u"f3Kq9Zx0aa"_s},
                 {u"avatarId"_s, u"avatar-1"_s},
                 {u"secondsOnline"_s, 1234.5},
                 {u"secondsOffline"_s, qint64(42)},
                 {u"paid"_s, false},
                 {u"doneAt"_s, nullptr},
                 {u"tags"_s, ValueList{u"a"_s, u"b"_s, u"c"_s}},
                 {u"historicalMultipliers"_s, std::move(history)}};
    return Value(std::move(doc));
}

void BM_ValueJsonRoundTrip(benchmark::State& state) {
    const platform::Value document = sampleDocument();
    for (auto _ : state) {
        QByteArray text = platform::toJson(document);
        auto back = platform::parseJson(QByteArrayView(text));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ValueJsonRoundTrip);

}  // namespace

BENCHMARK_MAIN();
