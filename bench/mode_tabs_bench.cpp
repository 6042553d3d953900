// The mode editor's tabs over long lists:
// - adding a typed domain to a domain list of 1k, 10k and 100k entries (normalised,
//   checked for a duplicate, put in its sorted place). Target: under 5 ms at 10k;
// - the same add in the open web domains editor, its new row laid out, at 1k and 10k.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/mobile_modes/manage_web_domains_view.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Sorted, as every list is after its first add.
QStringList modeTabsBenchDomains(int count) {
    QStringList domains;
    domains.reserve(count + 1);
    for (int i = 0; i < count; ++i) domains.append(u"site%1.example.com"_s.arg(i, 6, 10, QChar(u'0')));
    domains.sort();
    return domains;
}

void WebDomainAddToList(benchmark::State& state) {
    QStringList domains = modeTabsBenchDomains(int(state.range(0)));
    for (auto _ : state) {
        const ManageWebDomainsView::Added added =
            ManageWebDomainsView::addTo(domains, u"https://www.New-Site.example.com/path?x=1"_s);
        benchmark::DoNotOptimize(added);
        state.PauseTiming();
        domains.removeOne(u"new-site.example.com"_s);
        state.ResumeTiming();
    }
}
BENCHMARK(WebDomainAddToList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("domains")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

void WebDomainAddInEditor(benchmark::State& state) {
    bench::application();
    auto* editor = new ManageWebDomainsView(WebDomainsViewType::BLOCKED, modeTabsBenchDomains(int(state.range(0))));
    editor->resize(620, 800);
    editor->show();
    QCoreApplication::processEvents();
    QLineEdit* field = editor->findChild<QLineEdit*>();
    for (auto _ : state) {
        field->setText(u"new-site.example.com"_s);
        const bool added = editor->addDomain();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(added);
        state.PauseTiming();
        editor->removeDomain(u"new-site.example.com"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    delete editor;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(WebDomainAddInEditor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("domains")
    ->Arg(1'000)
    ->Arg(10'000);

}  // namespace
