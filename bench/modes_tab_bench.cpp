// The per-child page's modes tab with 30 modes of 10 access times each:
// - built, laid out and first painted. Target: under 30 ms;
// - painted again after one switch (the mode list delivered once more with one mode's
//   links changed). Target: under 16 ms.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/avatar_session/avatar_profiles_tab.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kModesTabBenchModes = 30;
constexpr int kModesTabBenchSlots = 10;

// The argument decides only whether mode 0 is linked to the child; the other modes are linked when
// their number is even. Lists made with true and false thus differ in one link, which is what one
// switch changes.
std::vector<Profile> modesTabBenchModes(bool firstLinked) {
    const QStringList days{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};
    std::vector<Profile> modes;
    for (int m = 0; m < kModesTabBenchModes; ++m) {
        std::vector<TimeSlot> slots;
        for (int s = 0; s < kModesTabBenchSlots; ++s) {
            // From 05:00 on, 50 minutes each, 20 apart: night, groups and gaps all show.
            const int start = 5 * 60 + s * 70 + m;
            const QString from = u"%1:%2:00"_s.arg(start / 60, 2, 10, QChar(u'0')).arg(start % 60, 2, 10, QChar(u'0'));
            const int end = start + 50;
            const QString to = u"%1:%2:00"_s.arg(end / 60, 2, 10, QChar(u'0')).arg(end % 60, 2, 10, QChar(u'0'));
            slots.emplace_back(days, from, to, QString());
        }
        const bool linked = m == 0 ? firstLinked : m % 2 == 0;
        modes.push_back(Profile().copyWith({.id = std::optional<QString>(u"mode%1"_s.arg(m, 2, 10, QChar(u'0'))),
                                            .name = u"Mode %1"_s.arg(m),
                                            .linkedSmartIds = linked ? QStringList{u"avat_kim"_s} : QStringList{},
                                            .timeSlots = std::move(slots)}));
    }
    return modes;
}

// Holds the streams the tab listens to, so it must outlive every tab it makes. The tab has no
// parent, and the caller deletes it.
struct ModesTabBenchWorld {
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;

    ModesTabBenchWorld() {
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"kim"_s, .name = u"Kim"_s})});
        modes.add(modesTabBenchModes(true));
    }
    AvatarProfilesTab* make() {
        AvatarProfilesTab::Dependencies d;
        d.modes = liveSourceOf(modes);
        d.avatars = liveSourceOf(avatars);
        // At 14:20 some modes are inside a slot and others between two: mode 25 has 13:35 to
        // 14:25, while mode 10 ended at 14:10 and starts again at 14:30.
        d.dateTimeNow = [] { return QDateTime(QDate(2026, 3, 4), QTime(14, 20), QTimeZone::utc()); };
        d.now = [] { return platform::Timestamp(); };
        auto* tab = new AvatarProfilesTab(std::move(d), u"kim"_s);
        tab->resize(900, 1000);
        return tab;
    }
};

void ModesTabBuildAndFirstPaint(benchmark::State& state) {
    bench::application();
    ModesTabBenchWorld world;
    for (auto _ : state) {
        // Making the tab is inside the timing; only its removal, below, is left out.
        AvatarProfilesTab* tab = world.make();
        tab->show();
        const QPixmap painted = tab->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        delete tab;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(ModesTabBuildAndFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void ModesTabRepaintAfterToggle(benchmark::State& state) {
    bench::application();
    ModesTabBenchWorld world;
    AvatarProfilesTab* tab = world.make();
    tab->show();
    (void)tab->grab();
    // Both lists are made before the loop, so only the delivery and the painting are timed.
    const std::vector<Profile> unlinked = modesTabBenchModes(false);
    const std::vector<Profile> linked = modesTabBenchModes(true);
    bool flip = false;
    for (auto _ : state) {
        // The world starts with mode 0 linked, so the first update must be the unlinked list. From
        // then on they alternate, and every delivery really changes one mode.
        flip = !flip;
        world.modes.add(flip ? unlinked : linked);
        const QPixmap painted = tab->grab();
        benchmark::DoNotOptimize(painted);
    }
    delete tab;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(ModesTabRepaintAfterToggle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
