// The mode editor's tabs over long lists:
// - adding a typed domain to a domain list of 1k, 10k and 100k entries (normalised,
//   checked for a duplicate, put in its sorted place). Target: under 5 ms at 10k;
// - the same add in the open web domains editor, its new row laid out, at 1k and 10k;
// - the applications tab redrawn and painted after one update of the categories list,
//   with 1k categories (the mode naming ten of them in each category way). Target: under 16 ms.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/mobile_modes/manage_web_domains_view.h"
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>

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

namespace {

std::vector<AppCategory> modeTabsBenchCategories(int count, int round) {
    std::vector<AppCategory> categories;
    categories.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        AppCategory category;
        category.id = u"c"_s + QString::number(i);
        category.name = u"Category "_s + QString::number(i) + (i == 0 ? u" "_s + QString::number(round) : QString());
        for (int j = 0; j < 5; ++j)
            category.macOSApps.push_back(AppIdentifier{u"app"_s + QString::number(j), std::nullopt, std::nullopt});
        categories.push_back(std::move(category));
    }
    AppCategory own;
    own.id = u"school_blocked_apps"_s;
    own.isPrivate = true;
    own.macOSApps = {AppIdentifier{u"Chess"_s, u"Chess"_s, std::nullopt}};
    categories.push_back(own);
    return categories;
}

void ModeAppsTabCategoriesUpdate(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    ValueStreamController<std::vector<AppCategory>> categories;
    ValueStreamController<std::vector<Device>> devices;
    devices.add(std::vector<Device>{Device().copyWith({.id = u"mac"_s, .platform = u"darwin"_s}),
                                    Device().copyWith({.id = u"phone"_s, .platform = u"ios"_s})});
    categories.add(modeTabsBenchCategories(count, 0));
    QStringList chosen;
    for (int i = 0; i < 10; ++i) chosen.append(u"c"_s + QString::number(i * 97));
    MobileModeAppsTab::Dependencies d;
    d.categories = liveSourceOf(categories);
    d.devices = liveSourceOf(devices);
    auto* tab = new MobileModeAppsTab(std::move(d), u"school"_s, {});
    tab->setMode(Profile(ProfileFields{.id = u"school"_s,
                                       .name = u"School"_s,
                                       .restrictApps = true,
                                       .blockedCategories = chosen,
                                       .allowedCategories = chosen}));
    tab->resize(460, 1200);
    tab->show();
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AppCategory> next = modeTabsBenchCategories(count, ++round);
        state.ResumeTiming();
        categories.add(std::move(next));
        const QPixmap painted = tab->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    delete tab;
}

}  // namespace

BENCHMARK(ModeAppsTabCategoriesUpdate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("categories")
    ->Arg(1'000);
