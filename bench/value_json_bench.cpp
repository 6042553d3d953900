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

// A flat table of many keys, as a translation export or a large request body is: reading
// and writing must stay linear in the number of keys.
void BM_ValueJsonWideObject(benchmark::State& state) {
    QByteArray text = "{";
    for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",\"key_" : "\"key_") + QByteArray::number(i) + "\":\"text\"";
    text += "}";
    for (auto _ : state) {
        auto parsed = platform::parseJson(QByteArrayView(text));
        benchmark::DoNotOptimize(platform::toJson(*parsed));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ValueJsonWideObject)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
