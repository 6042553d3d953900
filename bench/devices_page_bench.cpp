// The devices page's first paint over a family's devices: the page made over streams
// that hold the list already (as the state hub does once it has delivered), its table's
// first pass published and the page grabbed. Target: under 30 ms at 1k and 10k devices.
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/devices/devices_screen_mobile_web.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Fills streams with made-up devices, five children and an account, then times a page over them
// from construction to a finished picture. Each iteration makes a new page on the same streams,
// runs the event loop until the table is filled, grabs the page and destroys it off the clock.
// This fixed instant dates the devices and is also the page's clock, so a device's age is the same
// in every run.
const platform::Timestamp kDevicesBenchNow = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

std::vector<Device> devicesBenchList(int count) {
    static const QStringList platforms{u"darwin"_s, u"win32"_s, u"android"_s, u"ios"_s, u"web"_s};
    std::vector<Device> devices;
    devices.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto info = std::make_shared<device_session_info::SessionInfo>();
        info->finished = true;
        // Device i is i * 7 seconds old: device 0 was updated at the fixed now, device 999 6,993
        // seconds before it, device 9,999 about 19 hours before.
        info->updatedAt =
            platform::Timestamp::fromMillisecondsSinceEpoch(kDevicesBenchNow.millisecondsSinceEpoch() - i * 7'000LL);
        // The avatar ids run from a0 to a4, the same five the benchmark gives its family, so every
        // device names a child that exists: device 7 gets a2 and android.
        devices.push_back(Device().copyWith({.id = u"d"_s + QString::number(i),
                                             .lastAppVersion = u"3.4."_s + QString::number(i % 9),
                                             .lastSignedAvatarId = u"a"_s + QString::number(i % 5),
                                             .name = u"Device "_s + QString::number(i),
                                             .platform = platforms[i % platforms.size()],
                                             .platformVersion = u"14."_s + QString::number(i % 4),
                                             .lastSessionInfo = info}));
    }
    return devices;
}

void DevicesPageFirstPaint(benchmark::State& state) {
    bench::application();
    ValueStreamController<std::vector<Device>> devices(devicesBenchList(int(state.range(0))));
    std::vector<Avatar> family;
    for (int i = 0; i < 5; ++i)
        family.push_back(
            Avatar().copyWith({.id = u"a"_s + QString::number(i), .name = u"Child "_s + QString::number(i)}));
    ValueStreamController<std::vector<Avatar>> avatars(family);
    ValueStreamController<Account> account(Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, u"Family"_s}}));
    for (auto _ : state) {
        auto* page = new DevicesScreenMobileWeb(
            {.devices = liveSourceOf(devices),
             .avatars = liveSourceOf(avatars),
             .account = liveSourceOf(account),
             .thisDeviceId = [] { return std::optional<QString>(u"d0"_s); },
             .now = [] { return kDevicesBenchNow; },
             .language = [] { return u"en"_s; },
             .table = {.dateTimeNow = [] { return kDevicesBenchNow.toDateTime().toTimeZone(QTimeZone::utc()); }}},
            {});
        page->resize(1200, 800);
        page->show();
        TableEngine& engine = page->table()->engine();
        // The table fills through the event loop, so a grab before all three conditions clear
        // could picture an unfinished table.
        while (engine.isPassRunning() || !engine.shownItems() || page->table()->model().isFilling())
            QCoreApplication::processEvents();
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        delete page;
        // Delivers pending deleteLater calls while the clock is stopped, so one page's leftovers
        // are not paid for by the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(DevicesPageFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("devices")
    ->Arg(1'000)
    ->Arg(10'000);

}  // namespace
