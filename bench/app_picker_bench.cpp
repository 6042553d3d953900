// The application picker and the categories page over a family with many applications:
// - the picker's rows published with 1k, 10k and 100k installed applications over ten
//   computers (every device read, the first list sorted and the table's first pass
//   landed). Target: under 50 ms at 10k;
// - one tick of a row at 10k (the selection changed and the list repainted; no row
//   moves). Target: under 5 ms;
// - the categories page painted with 100 categories of 1k applications each. Target:
//   under 30 ms.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/app_categories/app_categories_screen_mobile_web.h"
#include "app/ui/app_categories/select_apps_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both the device list and the spread of applications take their count from here, so the ids d0 to
// d9 in one match the keys d0 to d9 in the other.
constexpr int kPickerBenchDevices = 10;

std::vector<Device> pickerBenchDevices() {
    std::vector<Device> devices;
    for (int i = 0; i < kPickerBenchDevices; ++i)
        devices.push_back(Device().copyWith(
            {.id = u"d"_s + QString::number(i), .name = u"Mac "_s + QString::number(i), .platform = u"darwin"_s}));
    return devices;
}

// Each computer reports its share of the applications; every fifth one is on two.
std::shared_ptr<std::map<QString, std::vector<Application>>> pickerBenchInstalled(int count) {
    auto installed = std::make_shared<std::map<QString, std::vector<Application>>>();
    for (int i = 0; i < count; ++i) {
        Application app;
        app.id = QString::number(i);
        // For the counts used here (powers of ten) 7919 shares no factor with the count, so the
        // names are all different but arrive out of order, which gives the sort real work: with
        // 1000 applications, 1 gets "Application 919" and 2 gets "Application 838". At 100,000 the
        // largest product is about 792 million, still within an int.
        app.displayName = u"Application "_s + QString::number((i * 7919) % count);
        app.processName = u"app"_s + QString::number(i);
        app.deviceId = u"d"_s + QString::number(i % kPickerBenchDevices);
        (*installed)[app.deviceId].push_back(app);
        if (i % 5 == 0) {
            // Multiples of five sit on d0 or d5, so the second copies all land on d1 or d6:
            // application 5 is on d5 and d6. With 1000 applications those two computers report 200
            // each and the other eight 100, 1200 records in all.
            app.deviceId = u"d"_s + QString::number((i + 1) % kPickerBenchDevices);
            (*installed)[app.deviceId].push_back(app);
        }
    }
    return installed;
}

// Returns a shown picker whose table has settled. It has no parent, so the caller must delete it.
SelectAppsDialog* pickerBenchOpen(const std::shared_ptr<std::map<QString, std::vector<Application>>>& installed) {
    SelectAppsDialog::Dependencies dependencies{
        .desktopApplications =
            [installed](QString deviceId) -> QCoro::Task<platform::Expected<std::vector<Application>>> {
            // Copies the computer's list on each read, so the shared fixture stays unchanged for
            // the next opening and the copy counts towards the measured time.
            platform::Expected<std::vector<Application>> apps = (*installed)[deviceId];
            co_return apps;
        },
    };
    auto* picker = new SelectAppsDialog({.title = u"macOS applications"_s,
                                         .devices = pickerBenchDevices(),
                                         .selectedApps = {AppIdentifier{u"app3"_s, std::nullopt, std::nullopt}},
                                         .manualApps = {ManualApp{u"banjo"_s, std::nullopt, u"Darwin"_s}}},
                                        std::move(dependencies));
    picker->resize(620, 800);
    picker->show();
    TableEngine& engine = picker->table()->engine();
    // One condition is not enough: the reads, the engine's pass and the filling of the model
    // finish separately, and the row count must also agree with the identifiers the picker shows.
    // The loop polls without sleeping and has no timeout, so a condition that is never met hangs
    // the benchmark.
    while (!picker->isLoaded() || engine.isPassRunning() || !engine.shownItems() ||
           picker->table()->model().isFilling() ||
           picker->table()->model().rowCount() != int(picker->shownIdentifiers().size()))
        QCoreApplication::processEvents();
    return picker;
}

void AppPickerRowsPublished(benchmark::State& state) {
    bench::application();
    // Built once, outside the timed loop; the openings share it through the pointer.
    const auto installed = pickerBenchInstalled(int(state.range(0)));
    for (auto _ : state) {
        SelectAppsDialog* picker = pickerBenchOpen(installed);
        benchmark::DoNotOptimize(picker);
        state.PauseTiming();
        delete picker;
        // Objects handed to deleteLater are destroyed here, while the clock is stopped, instead of
        // lingering into the next timed opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(AppPickerRowsPublished)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("applications")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

void AppPickerToggle(benchmark::State& state) {
    bench::application();
    SelectAppsDialog* picker = pickerBenchOpen(pickerBenchInstalled(int(state.range(0))));
    const AppIdentifier app{u"app42"_s, std::nullopt, std::nullopt};
    // Only app3 starts selected, so the first call ticks app42 and the next unticks it. Flipping
    // the flag makes each iteration a change; the mean covers both directions.
    bool on = true;
    for (auto _ : state) {
        picker->toggleApp(app, on);
        on = !on;
        // repaint() paints before it returns, whereas update() would only queue the paint for an
        // event loop that does not run here, leaving it out of the figure.
        picker->table()->rowsView().viewport()->repaint();
    }
    delete picker;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(AppPickerToggle)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("applications")->Arg(10'000);

void AppCategoriesPagePaint(benchmark::State& state) {
    bench::application();
    std::vector<AppCategory> list;
    for (int c = 0; c < 100; ++c) {
        AppCategory category;
        category.id = u"c"_s + QString::number(c);
        category.name = u"Category "_s + QString::number(c);
        // Every category holds the same app0 to app999, so the page carries 100,000 identifiers
        // but only 1000 different ones.
        for (int a = 0; a < 1000; ++a)
            category.macOSApps.push_back(AppIdentifier{u"app"_s + QString::number(a), std::nullopt, std::nullopt});
        list.push_back(std::move(category));
    }
    ValueStreamController<std::vector<AppCategory>> categories(list);
    std::vector<Profile> modeList;
    for (int m = 0; m < 10; ++m)
        modeList.push_back(Profile().copyWith({.id = u"m"_s + QString::number(m),
                                               .name = u"Mode "_s + QString::number(m),
                                               .restrictApps = true,
                                               .blockedCategories = QStringList{u"c"_s + QString::number(m)}}));
    // The controllers are declared before the loop so that they outlive each page reading from
    // them.
    ValueStreamController<std::vector<Profile>> modes(modeList);
    ValueStreamController<std::vector<Device>> devices(pickerBenchDevices());
    ValueStreamController<bool> staff(false);
    for (auto _ : state) {
        auto* page = new AppCategoriesScreenMobileWeb({.categories = liveSourceOf(categories),
                                                       .modes = liveSourceOf(modes),
                                                       .devices = liveSourceOf(devices),
                                                       .isSuperAdmin = liveSourceOf(staff)});
        page->resize(1200, 800);
        page->show();
        TableEngine& engine = page->table()->engine();
        while (engine.isPassRunning() || !engine.shownItems() || page->table()->model().isFilling())
            QCoreApplication::processEvents();
        // grab() renders the whole page into a new pixmap at once, so a full paint is timed
        // whether or not the window has painted itself yet.
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(AppCategoriesPagePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
