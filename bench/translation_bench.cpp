// The translation table over one language of many texts: the page built, its list
// delivered and the first paint (target: 5k texts painted within 50 ms after the list
// arrives); and the CSV of eight languages of 5k texts each (target: under 300 ms).
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/super_admin/localisation_view.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<LocalisationNew> translationBenchTexts(LangEnum language, int count) {
    std::vector<LocalisationNew> texts;
    texts.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        LocalisationNew text;
        text.pageKey = u"page_"_s + QString::number(i % 120);
        text.textKey = u"text_key_"_s + QString::number(i);
        // Some long, some with markdown, quotes and commas, as real tables hold.
        text.value = i % 7 == 0 ? u"**Bold** start, then a \"quoted\" part and more words "_s.repeated(6)
                                : u"A short text number "_s + QString::number(i);
        text.locale = language;
        if (i % 5 == 0) text.comment = u"Where this shows"_s;
        texts.push_back(std::move(text));
    }
    return texts;
}

void waitForTranslationTable(LocalisationView& view) {
    while (!view.table() || view.table()->engine().isPassRunning() || !view.table()->engine().shownItems() ||
           view.table()->model().isFilling())
        QCoreApplication::processEvents();
}

void TranslationTableFirstPaint(benchmark::State& state) {
    bench::application();
    const std::vector<LocalisationNew> texts = translationBenchTexts(LangEnum::DE, int(state.range(0)));
    for (auto _ : state) {
        LocalisationView::Dependencies d;
        d.stream = [&texts](LangEnum, std::function<void(const LocalisationView::Texts&)> onTexts) {
            onTexts(texts);
            return platform::Subscription();
        };
        d.initialLanguage = LangEnum::DE;
        auto* view = new LocalisationView(std::move(d));
        view->resize(1200, 800);
        view->show();
        waitForTranslationTable(*view);
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(TranslationTableFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("texts")
    ->Arg(1'000)
    ->Arg(5'000)
    ->Arg(20'000);

void TranslationCsvOfEightLanguages(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    std::vector<std::pair<LangEnum, std::vector<LocalisationNew>>> languages;
    for (const LangEnum language : {LangEnum::EN, LangEnum::UK, LangEnum::ES, LangEnum::PT, LangEnum::DE,
                                    LangEnum::FR, LangEnum::FI, LangEnum::JA})
        languages.emplace_back(language, translationBenchTexts(language, count));
    const QStringList header = LocalisationView::csvHeader();
    for (auto _ : state) benchmark::DoNotOptimize(LocalisationView::csvOf(header, languages));
}
BENCHMARK(TranslationCsvOfEightLanguages)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("texts")->Arg(5'000);

}  // namespace
