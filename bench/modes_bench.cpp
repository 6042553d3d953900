// The modes list's and the mode rules page's first paint over a family's records: the
// page made over streams that hold the lists already (as the state hub does once it has
// delivered), its table's first pass published and the page grabbed. Target: under
// 30 ms at 1k rows.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/mobile_modes/modes_screen_mobile_web.h"
#include "app/ui/mode_rules/mode_rules_view.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A Friday at 09:00 UTC, inside the 07:00 to 12:00 slot that every mode of this benchmark has. The
// rows are therefore drawn with their modes in an access time.
const QDateTime kModesBenchNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

platform::Timestamp modesBenchStamp() {
    return platform::Timestamp::fromMillisecondsSinceEpoch(kModesBenchNow.toMSecsSinceEpoch());
}

// Children a0 to a4; the modes link to them as "avat_a0" to "avat_a4", and the rules name them by
// the bare id.
std::vector<Avatar> modesBenchFamily() {
    std::vector<Avatar> family;
    for (int i = 0; i < 5; ++i)
        family.push_back(
            Avatar().copyWith({.id = u"a"_s + QString::number(i), .name = u"Child "_s + QString::number(i)}));
    return family;
}

// The fields vary with different periods (7, 5, 3 and 2), so neighbouring rows differ and few rows
// are alike. The ids m0, m1 and so on are also what the rules of the second benchmark point to.
std::vector<Profile> modesBenchModes(int count) {
    const QStringList weekdays{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s};
    std::vector<Profile> modes;
    modes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Allowances limits = ProfileFields().allowances;
        // Only Friday's limit, that of the fixed day, varies: from 3,600 seconds for mode 0 up to
        // 10,740 for mode 119, then again from the start.
        limits.fri.limitSeconds = 3600 + 60 * (i % 120);
        modes.push_back(Profile().copyWith(
            {.id = std::optional<QString>(u"m"_s + QString::number(i)),
             .name = u"Mode "_s + QString::number(i),
             .allowances = limits,
             .blocked = i % 7 == 0,
             .linkedSmartIds =
                 QStringList{u"avat_a"_s + QString::number(i % 5), u"avat_a"_s + QString::number((i + 2) % 5)},
             .multiplier = (i % 3) * 0.5,
             .timeSlots = std::vector<TimeSlot>{TimeSlot(weekdays, u"07:00:00"_s, u"12:00:00"_s, u"a"_s),
                                                TimeSlot(weekdays, u"14:00:00"_s, u"18:00:00"_s, u"b"_s)},
             .restrictApps = i % 2 == 0}));
    }
    return modes;
}

// A template, as the two pages are used only through their own table() and share no base type here
// that offers it.
template <typename Page>
void modesBenchPaint(Page* page) {
    page->resize(1200, 800);
    page->show();
    TableEngine& engine = page->table()->engine();
    // All three conditions are needed: a pass may still run, no result may be published yet, or
    // the model may still be adding rows. Grabbing before all are over would time the painting of
    // an empty or partly filled table.
    while (engine.isPassRunning() || !engine.shownItems() || page->table()->model().isFilling())
        QCoreApplication::processEvents();
    const QPixmap painted = page->grab();
    benchmark::DoNotOptimize(painted);
}

void ModesListFirstPaint(benchmark::State& state) {
    bench::application();
    // The streams are made once and outlive each page, so an iteration pays for the page and its
    // table, not for making the records.
    ValueStreamController<std::vector<Profile>> modes(modesBenchModes(int(state.range(0))));
    ValueStreamController<std::vector<Avatar>> avatars(modesBenchFamily());
    for (auto _ : state) {
        auto* page = new ModesScreenMobileWeb({.modes = liveSourceOf(modes),
                                               .avatars = liveSourceOf(avatars),
                                               .dateTimeNow = [] { return kModesBenchNow; },
                                               .now = [] { return modesBenchStamp(); },
                                               .table = {.dateTimeNow = [] { return kModesBenchNow; }}});
        modesBenchPaint(page);
        // Tearing the page down is not part of a first paint. The deferred deletes are sent by
        // hand so that nothing left from one page is carried into the timing of the next.
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(ModesListFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("modes")->Arg(1'000);

void ModeRulesPageFirstPaint(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    // Rule i names modes i % 30 and (i + 7) % 30, two different ones that both exist among the 30
    // below. Every fifth rule is for "ALL" children and every fourth is disabled. Each rule also
    // names the device "gone", which is not in the device list, so every row has one id that
    // cannot be looked up.
    std::vector<ModeRule> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        list.push_back(ModeRule{.id = u"r"_s + QString::number(i),
                                .enabled = i % 4 != 0,
                                .name = u"Rule "_s + QString::number(i),
                                .ruleType = i % 2 ? ModeRuleType::RESTRICTED : ModeRuleType::ALLOWED,
                                .modes = {u"m"_s + QString::number(i % 30), u"m"_s + QString::number((i + 7) % 30)},
                                .avatars = i % 5 ? QStringList{u"a"_s + QString::number(i % 5)} : QStringList{u"ALL"_s},
                                .devices = {u"d"_s + QString::number(i % 10), u"gone"_s},
                                .calendars = {Calendar::instanceDaily(modesBenchStamp())}});
    ValueStreamController<std::vector<ModeRule>> rules(std::move(list));
    ValueStreamController<std::vector<Avatar>> avatars(modesBenchFamily());
    // Must stay at 30 or more, to match the i % 30 in the rules; with fewer, some rules would name
    // modes the page does not have.
    ValueStreamController<std::vector<Profile>> modes(modesBenchModes(30));
    std::vector<Device> deviceList;
    for (int i = 0; i < 10; ++i)
        deviceList.push_back(
            Device().copyWith({.id = u"d"_s + QString::number(i), .name = u"Device "_s + QString::number(i)}));
    ValueStreamController<std::vector<Device>> devices(std::move(deviceList));
    for (auto _ : state) {
        // The page reads four streams, since a rule holds only the ids of its children, modes and
        // devices; their names come from the other three lists.
        auto* page = new ModeRulesView({.rules = liveSourceOf(rules),
                                        .avatars = liveSourceOf(avatars),
                                        .modes = liveSourceOf(modes),
                                        .devices = liveSourceOf(devices),
                                        .now = [] { return modesBenchStamp(); },
                                        .table = {.dateTimeNow = [] { return kModesBenchNow; }}});
        modesBenchPaint(page);
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(ModeRulesPageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("rules")->Arg(1'000);

}  // namespace
