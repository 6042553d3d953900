// Where the children are: splitting a child's breadcrumbs into device tracks, reading
// the history window from a growing store, and drawing one frame of the desktop map.
//
//   kestrova_bench --benchmark_filter=Location
//
// Splitting: three devices (a phone that travels, a watch that follows it a little
// later, a tablet that stays at home while the phone is out); 10k breadcrumbs must
// split in under 50 ms. The window: the newest 2,000 breadcrumbs of a child, from a
// family history (two children) of 4k to 1M stays, read as the history screen asks
// (avatar, last recorded since, newest first); the 1M figure must stay within twice the
// smallest. The store files are
// built once under $KESTROVA_BENCH_DIR (default /tmp/kestrova-store-bench). The frame:
// 1920×1080 with its tiles cached, 200 markers and 10k path points, under 8 ms; and the
// same frame while dragged 16 px a frame.
// The history map: the markers and paths of a 48 h track of 1k to 100k breadcrumbs
// (places grouped, path lines split and smoothed), 10k under 20 ms. The family map: the
// 30 s marker refresh of 20 members, under 2 ms.

#include "app/model/heartbeat/breadcrumb_device_group.h"
#include "app/ui/mobile_main/dashboard_screen/family_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/map/map_geometry.h"
#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/firestore/firestore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using bench::settled;

namespace {

constexpr qint64 kLocationStartMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
constexpr double kLocationMetre = 1.0 / 111'194.93;     // degrees of latitude

AvatarBreadcrumb locationCrumb(qint64 i, const QString& device, double north, double east, qint64 startMs,
                               qint64 lastMs) {
    AvatarBreadcrumb b;
    b.id = u"b%1"_s.arg(i);
    b.avatarId = u"kid"_s;
    b.deviceId = device;
    b.lat = 52.5 + north * kLocationMetre;
    b.lon = 13.4 + east * kLocationMetre * 1.64;
    b.accuracy = 8;
    b.startAt = platform::Timestamp::fromMillisecondsSinceEpoch(startMs);
    b.lastRecordedAt = platform::Timestamp::fromMillisecondsSinceEpoch(lastMs);
    return b;
}

// A third each: the phone moves 150 m every 4 minutes; the watch records 30 s after
// each phone fix, a few metres off (it joins the main track); the tablet stays home and
// records over the same minutes (it overlaps and keeps its own track).
std::vector<AvatarBreadcrumb> threeDevices(qint64 count) {
    std::vector<AvatarBreadcrumb> crumbs;
    crumbs.reserve(std::size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 step = i / 3;
        const qint64 at = kLocationStartMs + step * 240'000;
        const double north = double(step % 400) * 150;
        const double east = double(step / 400) * 150;
        switch (i % 3) {
        case 0: crumbs.push_back(locationCrumb(i, u"phone"_s, north, east, at, at + 20'000)); break;
        case 1: crumbs.push_back(locationCrumb(i, u"watch"_s, north + 3, east, at + 50'000, at + 60'000)); break;
        default:
            crumbs.push_back(locationCrumb(i, u"tablet"_s, (step % 2) * 5.0, -2000, at + 10'000, at + 70'000));
            break;
        }
    }
    return crumbs;
}

void BM_LocationSplit(benchmark::State& state) {
    const auto crumbs = threeDevices(state.range(0));
    std::size_t groups = 0;
    for (auto _ : state) {
        auto split = splitBreadcrumbsByDevice(crumbs);
        groups = split.size();
        benchmark::DoNotOptimize(split);
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_LocationSplit)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

QString locationStorePath(qint64 n) {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-store-bench"_s;
    QDir().mkpath(dir);
    return QDir(dir).filePath(u"breadcrumbs-%1.sqlite"_s.arg(n));
}

std::vector<platform::firestore::IndexDefinition> locationIndexes() {
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    return *indexes;
}

constexpr qint64 kLocationWindow = 2'000;

// One stay a minute, two children taking turns.
platform::ValueMap storedCrumb(qint64 i) {
    const qint64 at = kLocationStartMs + (i / 2) * 60'000;
    return {{u"avatarId"_s, i % 2 ? u"kid"_s : u"sibling"_s},
            {u"deviceId"_s, u"phone"_s},
            {u"lat"_s, 52.5 + double(i % 1000) * 1e-4},
            {u"lon"_s, 13.4},
            {u"accuracy"_s, 10.0},
            {u"startAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(at)},
            {u"lastRecordedAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(at + 50'000)}};
}

std::unique_ptr<platform::firestore::Firestore> openLocationStore(qint64 n) {
    bench::application();
    const QString path = locationStorePath(n);
    if (!QFile::exists(path + u".done"_s)) {
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(path + suffix);
        bench::seedDocuments(path, locationIndexes(), n, [](qint64 i) {
            return bench::SeedDocument{u"accounts/a1/avatar_location_breadcrumbs/b%1"_s.arg(i, 8, 10, QChar(u'0')),
                                       storedCrumb(i)};
        });
        QFile done(path + u".done"_s);
        done.open(QIODevice::WriteOnly);
    }
    platform::firestore::Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = locationIndexes();
    auto opened = platform::firestore::Firestore::open(path, options);
    if (!opened) std::abort();
    return std::move(*opened);
}

void BM_LocationWindow(benchmark::State& state) {
    const qint64 n = state.range(0);
    auto store = openLocationStore(n);
    // The newest 2,000 of the child's stays (or all it has).
    const qint64 kidStays = n / 2;
    const qint64 firstInWindow = std::max<qint64>(0, kidStays - kLocationWindow);
    const auto since = platform::Timestamp::fromMillisecondsSinceEpoch(kLocationStartMs + firstInWindow * 60'000);
    const auto query = store->collection(u"accounts/a1/avatar_location_breadcrumbs"_s)
                           .where(u"avatarId"_s, u"==", platform::Value(u"kid"_s))
                           .where(u"lastRecordedAt"_s, u">=", platform::Value(since))
                           .orderBy(u"lastRecordedAt"_s, platform::firestore::Direction::Descending);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto snapshot = settled(query.get());
        if (!snapshot) std::abort();
        rows = snapshot->docs().size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LocationWindow)
    ->Arg(4'000)  // the smallest history that holds a whole window of the child
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A round marker, as the location screens draw a child.
class LocationBenchPin : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x00, 0x70, 0xBA));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The frame of BM_LocationFrame, its view as a test makes it: the tiles drawn from one
// picture, 200 round markers, ten paths of 1,000 points.
std::unique_ptr<DesktopGoogleMapView> locationFrameView() {
    TileSource tiles;
    tiles.session = []() -> QCoro::Task<std::optional<MapTileSession>> { co_return MapTileSession{u"b"_s, 256}; };
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xEF, 0xE9));
    tiles.localTile = [tile](const MapTileSession&, int, int, int) -> std::optional<QImage> { return tile; };
    auto markers = std::make_shared<DesktopMapMarkers>();
    for (int i = 0; i < 200; ++i) {
        DesktopMapMarker m;
        m.id = u"m%1"_s.arg(i);
        m.latitude = 52.5 + (i % 20) * 0.002;
        m.longitude = 13.4 + (i / 20) * 0.003;
        m.width = 28;
        m.height = 28;
        m.child = [](QWidget* parent) { return new LocationBenchPin(parent); };
        markers->emplace(m.id, m);
    }
    auto paths = std::make_shared<DesktopMapPolylines>();
    for (int line = 0; line < 10; ++line) {
        DesktopMapPolyline p;
        p.id = u"p%1"_s.arg(line);
        p.color = QColor(0xD8, 0x1B, 0x5A);
        for (int i = 0; i < 1000; ++i)
            p.points.push_back({52.5 + i * 0.00004 + line * 0.001, 13.4 + std::sin(i * 0.05) * 0.003 + line * 0.002});
        paths->emplace(p.id, p);
    }
    auto view = std::make_unique<DesktopGoogleMapView>(tiles, MapLatLng{52.52, 13.42}, markers, paths);
    view->resize(1920, 1080);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void BM_LocationFrame(benchmark::State& state) {
    bench::application();
    auto view = locationFrameView();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    view->render(&frame);  // tiles, marker pictures and paths drawn and kept
    for (auto _ : state) {
        view->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["tiles"] = view->cachedTiles();
}
BENCHMARK(BM_LocationFrame)->Unit(benchmark::kMillisecond);

// A drag: each frame 16 px on from the last, so the paths drawn ahead run out now and
// then and are drawn again.
void BM_LocationFrameDragged(benchmark::State& state) {
    bench::application();
    auto view = locationFrameView();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    view->render(&frame);
    int step = 0;
    for (auto _ : state) {
        const auto centre = WebMercator::project(view->centre(), view->zoom());
        // Back and forth over 1,600 px, so the view stays over the paths.
        const double dx = (step++ / 100) % 2 == 0 ? 16 : -16;
        view->moveCamera(WebMercator::unproject({centre.x + dx, centre.y}, view->zoom()), view->zoom());
        view->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_LocationFrameDragged)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A 48 h track of one phone: a fix every 48 h / count, moving 30 m each, staying a few
// minutes at every twentieth fix.
std::vector<AvatarBreadcrumb> locationHistoryTrack(qint64 count) {
    std::vector<AvatarBreadcrumb> newestFirst;
    newestFirst.reserve(std::size_t(count));
    const qint64 step = 48 * 3'600'000 / count;
    for (qint64 i = count - 1; i >= 0; --i) {
        // A gap of over two minutes before every hundredth fix starts a new path line.
        const qint64 at = kLocationStartMs + i * step + (i / 100) * 130'000;
        const qint64 stay = i % 20 == 0 ? 200'000 : step / 2;
        newestFirst.push_back(locationCrumb(i, u"phone"_s, double(i % 500) * 30, double(i / 500) * 30, at, at + stay));
    }
    return newestFirst;
}

void BM_LocationHistoryMarkersAndPaths(benchmark::State& state) {
    const auto track = locationHistoryTrack(state.range(0));
    const BreadcrumbDeviceGroup group(u"phone"_s, track);
    std::size_t places = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto groups = LocationHistoryTrack::placeGroups(group.displayBreadcrumbs());
        const auto paths = LocationHistoryTrack::desktopPaths(group.breadcrumbs);
        places = groups.size();
        lines = paths.size();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["places"] = double(places);
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_LocationHistoryMarkersAndPaths)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LocationFamilyMapRefresh(benchmark::State& state) {
    bench::application();
    ValueStreamController<std::vector<Avatar>> avatars;
    std::vector<Avatar> members;
    for (int i = 0; i < 20; ++i) {
        Avatar a;
        a.id = u"kid%1"_s.arg(i);
        a.name = u"Kid %1"_s.arg(i);
        members.push_back(a);
    }
    avatars.add(members);
    LocationDependencies d;
    d.avatars = liveSourceOf(avatars);
    d.lastBreadcrumb = [](const QString& avatarId, LocationDependencies::OnLastBreadcrumb on) {
        const qint64 n = avatarId.mid(3).toLongLong();
        // Half fresh, half stale against the clock below.
        on(std::optional<AvatarBreadcrumb>(locationCrumb(n, u"phone"_s, double(n) * 200, 0, kLocationStartMs - 600'000,
                                                         kLocationStartMs - (n % 2 == 0 ? 30'000 : 600'000))));
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    // Each tick the clock moves across the half that was fresh, so those markers change.
    qint64 nowMs = kLocationStartMs;
    d.now = [&nowMs] { return platform::Timestamp::fromMillisecondsSinceEpoch(nowMs); };
    FamilyMapView view(d, FamilyMapViewType::FULL);
    view.resize(620, 560);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        nowMs = nowMs == kLocationStartMs ? kLocationStartMs + 200'000 : kLocationStartMs;
        view.refreshMarkers();
        benchmark::DoNotOptimize(view.desktopMarkers().size());
    }
    state.counters["markers"] = double(view.desktopMarkers().size());
}
BENCHMARK(BM_LocationFamilyMapRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
