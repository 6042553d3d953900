/*
 * Shows the location screens, in their app and web editions, for a family of five whose positions
 * and clock are fixed. locationGalleryFamily fills the shared data once, and
 * locationGalleryDependencies wraps it in callbacks that answer at once, with painted map tiles in
 * place of downloaded ones. A page that needs another case copies those dependencies and replaces
 * single callbacks. The web pages add a shared marker renderer and wait for their markers before
 * they return, since these are drawn later than the widgets are built.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_history_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/family_map_view.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/map/google_map_view.h"
#include "app/widget/map/widget_marker_renderer.h"
#include "tests/gallery/gallery_registry.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

constexpr qint64 kLocationGalleryNowMs = 1'714'996'800'000;  // 2024-05-06 12:00 UTC
// Degrees of latitude for one metre. On a sphere of radius 6,371 km one degree is 111,194.93 m.
constexpr double kLocationGalleryMetre = 1.0 / 111'194.93;

// A made-up road map, continuous across tiles.
QImage locationGalleryTile(int x, int y, int zoom) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&tile);
    painter.setPen(QPen(Qt::white, 6));
    // The grid includes both 0 and 256, so a line on a tile's edge is drawn half by this tile and
    // half by its neighbour, and no seam shows.
    for (double i = 0; i <= 256; i += 64) {
        painter.drawLine(QPointF(i, 0), QPointF(i, 256));
        painter.drawLine(QPointF(0, i), QPointF(256, i));
    }
    painter.setPen(QPen(QColor(0xFF, 0xD6, 0x8A), 10));
    // The choice for the upright road depends on x and zoom but not on y, so the tiles above and
    // below have it too and the road runs on unbroken. For x = 1 at zoom 14 the sum is 15, which 3
    // divides, so it is drawn. The level road works the same way with y.
    if ((x + zoom) % 3 == 0) painter.drawLine(QPointF(128, 0), QPointF(128, 256));
    if ((y + zoom) % 2 == 0) painter.drawLine(QPointF(0, 192), QPointF(256, 192));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0xE6, 0xC9));
    // The green square spans 70 to 122, between the grid lines at 64 and 128, so it never reaches
    // a tile's edge. For x = 1 and y = 1 the sum is 10, so it is drawn.
    if ((x * 7 + y * 3) % 5 == 0) painter.drawRect(QRectF(70, 70, 52, 52));
    return tile;
}

// Seconds are counted from the fixed present: -3600 is one hour before it, and positive values lie
// after it.
Timestamp locationGalleryAt(qint64 seconds) {
    return Timestamp::fromMillisecondsSinceEpoch(kLocationGalleryNowMs + seconds * 1000);
}

AvatarBreadcrumb locationGalleryCrumb(const QString& id, const QString& avatar, const QString& device,
                                      qint64 startSeconds, qint64 lastSeconds, double north, double east) {
    AvatarBreadcrumb b;
    b.id = id;
    b.avatarId = avatar;
    b.deviceId = device;
    // north and east are metres from a fixed point. Moving 120 m north adds 120 / 111,194.93,
    // about 0.00108 degrees. A degree of longitude is shorter by the cosine of the latitude, about
    // 0.61 here, so the eastward step is stretched by 1 / 0.61, about 1.64.
    b.lat = 52.52 + north * kLocationGalleryMetre;
    b.lon = 13.40 + east * kLocationGalleryMetre * 1.64;
    b.accuracy = 8;
    b.startAt = locationGalleryAt(startSeconds);
    b.lastRecordedAt = locationGalleryAt(lastSeconds);
    return b;
}

// The dependencies hold sources made from these controllers and references to this object, so it
// must outlive the pages; locationGalleryFamily keeps it as a static.
struct LocationGalleryFamily {
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    std::map<QString, std::vector<AvatarBreadcrumb>> crumbs;  // newest first, by child
};

LocationGalleryFamily& locationGalleryFamily() {
    static LocationGalleryFamily family;
    static bool filled = false;
    // Filled on the first call; later calls return the same object, so all pages see the same
    // family.
    if (!filled) {
        filled = true;
        LocationGalleryFamily& f = family;
        const char* names[] = {"Mia", "Leo", "Ava", "Noah", "Emma"};
        const char* pictures[] = {"avatar_1.png", "avatar_4.png", "avatar_7.png", "avatar_2.png", "avatar_5.png"};
        std::vector<Avatar> avatars;
        for (int i = 0; i < 5; ++i) {
            Avatar a;
            a.id = QString::fromLatin1(names[i]).toLower();
            a.name = QString::fromLatin1(names[i]);
            a.img = QString::fromLatin1(pictures[i]);
            avatars.push_back(a);
        }
        f.avatars.add(avatars);
        Device phone;
        phone.id = u"phone"_s;
        phone.name = u"Mia's phone"_s;
        phone.platform = u"android"_s;
        Device tablet;
        tablet.id = u"tablet"_s;
        tablet.name = u"Family tablet"_s;
        tablet.platform = u"ios"_s;
        // Leo's one crumb comes from this tablet, which makes his card the sample for an untracked
        // device.
        tablet.childDevice = false;
        f.devices.add(std::vector<Device>{phone, tablet});
        // Mia: a walk with stays, on her phone; the tablet stays home.
        std::vector<AvatarBreadcrumb> mia;
        const double path[][2] = {{0, 0}, {120, 90}, {260, 140}, {400, 300}, {520, 420}, {700, 460}};
        for (int i = 0; i < 6; ++i) {
            // The crumbs start six hours back and follow every 3000 s, or 50 minutes. Even ones
            // last 1800 s and form the stays, odd ones last 90 s. So m4 runs from -9600 to -7800
            // and m5 from -6600 to -6510.
            const qint64 start = -6 * 3600 + i * 3000;
            mia.insert(mia.begin(), locationGalleryCrumb(u"m%1"_s.arg(i), u"mia"_s, u"phone"_s, start,
                                                         start + (i % 2 == 0 ? 1800 : 90), path[i][0], path[i][1]));
        }
        // Inserted last and at the front, so lastBreadcrumb, which takes front(), returns this one
        // for Mia: it ended 30 s ago and counts as fresh.
        mia.insert(mia.begin(), locationGalleryCrumb(u"m9"_s, u"mia"_s, u"phone"_s, -1200, -30, 30, 20));
        // Four crumbs at one spot, 600 m south and 1500 m west of the start. Each begins 10 s
        // after the phone's crumb of the same index, so the two devices overlap in time and give
        // Mia two tracks.
        for (int i = 0; i < 4; ++i)
            mia.push_back(locationGalleryCrumb(u"t%1"_s.arg(i), u"mia"_s, u"tablet"_s, -6 * 3600 + i * 3000 + 10,
                                               -6 * 3600 + i * 3000 + 2000, -600, -1500));
        f.crumbs[u"mia"_s] = mia;
        // Leo: one stay, ten minutes old.
        f.crumbs[u"leo"_s] = {locationGalleryCrumb(u"l1"_s, u"leo"_s, u"tablet"_s, -3600, -600, -300, -400)};
        // Ava's crumb ended 20 s ago. Noah and Emma get none and serve as the members without a
        // location.
        f.crumbs[u"ava"_s] = {locationGalleryCrumb(u"a1"_s, u"ava"_s, u"phone"_s, -900, -20, 250, -300)};
    }
    return family;
}

LocationDependencies locationGalleryDependencies(bool withTiles = true) {
    LocationGalleryFamily& family = locationGalleryFamily();
    LocationDependencies d;
    d.avatars = liveSourceOf(family.avatars);
    d.devices = liveSourceOf(family.devices);
    // The reference stays valid after this function returns because the family is static. For a
    // child without crumbs, operator[] adds an empty list, so the answer is an empty window and
    // not an error.
    d.breadcrumbs = [&family](const QString& avatarId, Timestamp since, LocationDependencies::OnBreadcrumbs on) {
        std::vector<AvatarBreadcrumb> window;
        // The end of a crumb decides, not its start, so a stay that began before the window but
        // reached into it is kept: with a window from -9000 on, m4 (-9600 to -7800) stays in.
        for (const AvatarBreadcrumb& b : family.crumbs[avatarId])
            if (b.lastRecordedAt.millisecondsSinceEpoch() >= since.millisecondsSinceEpoch()) window.push_back(b);
        on(window);
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    d.lastBreadcrumb = [&family](const QString& avatarId, LocationDependencies::OnLastBreadcrumb on) {
        const auto& crumbs = family.crumbs[avatarId];
        on(crumbs.empty() ? std::optional<AvatarBreadcrumb>() : std::optional<AvatarBreadcrumb>(crumbs.front()));
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    // The limit splits the sample places. The start point and those north of it get the address;
    // Leo's, 300 m south at about 52.5173, and the tablet's spot, 600 m south, get none.
    d.reverseGeocode = [](double latitude, double) -> QCoro::Task<std::optional<QString>> {
        if (latitude > 52.5195) co_return u"Unter den Linden 1, Berlin"_s;
        co_return std::nullopt;
    };
    // Both clocks give the same fixed moment, so ages and day limits come out alike on every run.
    // A page that shifts one must shift the other.
    d.now = [] { return locationGalleryAt(0); };
    d.dateTimeNow = [] { return QDateTime::fromMSecsSinceEpoch(kLocationGalleryNowMs, QTimeZone::utc()); };
    if (withTiles) {
        d.tiles.session = []() -> QCoro::Task<std::optional<MapTileSession>> {
            co_return MapTileSession{u"gallery"_s, 256};
        };
        d.tiles.localTile = [](const MapTileSession&, int x, int y, int zoom) -> std::optional<QImage> {
            return locationGalleryTile(x, y, zoom);
        };
    }
    d.openHistory = [](QWidget*, const QString&, bool) {};
    d.openFullFamilyMap = [](QWidget*) {};
    return d;
}

QWidget* locationGallerySized(QWidget* widget, int width, int height) {
    widget->setFixedSize(width, height);
    return widget;
}

QWidget* buildLocationHistoryGalleryPage() {
    auto twoTracks = new AvatarHistoryMapView(locationGalleryDependencies(), u"mia"_s, false);
    // Tracks are counted from zero, so 1 is the second of Mia's two.
    twoTracks->selectTrack(1);
    // Just the crumbs are replaced in this copy, by an empty answer given at once. Not answering
    // would be another case: still waiting.
    LocationDependencies empty = locationGalleryDependencies();
    empty.breadcrumbs = [](const QString&, Timestamp, LocationDependencies::OnBreadcrumbs on) {
        on(std::vector<AvatarBreadcrumb>{});
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    return gallery::page(
        {gallery::section(
             u"History"_s,
             {{u"summary"_s, locationGallerySized(
                                 new AvatarHistoryMapView(locationGalleryDependencies(), u"mia"_s, false), 640, 760)},
              {u"list of stays"_s,
               locationGallerySized(new AvatarHistoryMapView(locationGalleryDependencies(), u"mia"_s, true), 640,
                                    900)}}),
         gallery::section(
             u"History, other cases"_s,
             {{u"second track chosen"_s, locationGallerySized(twoTracks, 640, 760)},
              {u"no location"_s, locationGallerySized(new AvatarHistoryMapView(empty, u"mia"_s, false), 640, 480)}})});
}

// The none copy answers for every member without a crumb, while the shared dependencies give
// crumbs for Mia, Leo and Ava.
QWidget* buildFamilyMapGalleryPage() {
    LocationDependencies none = locationGalleryDependencies();
    none.lastBreadcrumb = [](const QString&, LocationDependencies::OnLastBreadcrumb on) {
        on(std::optional<AvatarBreadcrumb>());
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    return gallery::page(
        {gallery::section(
             u"Compact card"_s,
             {{u"fresh and stale"_s,
               locationGallerySized(new FamilyMapView(locationGalleryDependencies(), FamilyMapViewType::COMPACT), 379,
                                    240)},
              {u"no location"_s, locationGallerySized(new FamilyMapView(none, FamilyMapViewType::COMPACT), 379, 240)}}),
         gallery::section(u"Full sheet"_s, {{u"fresh, stale and members without a location"_s,
                                             locationGallerySized(new FamilyMapView(locationGalleryDependencies(),
                                                                                    FamilyMapViewType::FULL),
                                                                  620, 560)}})});
}

QWidget* buildChildLocationCardGalleryPage() {
    // Moves both clocks an hour ahead in place of changing the shared crumbs. Leo's crumb ended
    // 600 s before the fixed present, so on this card it is 4200 s or 70 minutes old.
    LocationDependencies stale = locationGalleryDependencies();
    stale.now = [] { return locationGalleryAt(3600); };
    stale.dateTimeNow = [] {
        return QDateTime::fromMSecsSinceEpoch(kLocationGalleryNowMs + 3'600'000, QTimeZone::utc());
    };
    return gallery::page(
        {gallery::section(
             u"Child card"_s,
             {{u"fresh"_s, locationGallerySized(new AvatarMapView(locationGalleryDependencies(), u"ava"_s), 760, 260)},
              {u"stale, untracked device"_s, locationGallerySized(new AvatarMapView(stale, u"leo"_s), 760, 260)}}),
         gallery::section(
             u"Child card without a location"_s,
             {{u"no location"_s,
               locationGallerySized(new AvatarMapView(locationGalleryDependencies(), u"noah"_s), 760, 260)}})});
}

// The web edition's screens: the markers drawn into pictures by one renderer.
LocationDependencies locationGalleryWebDependencies() {
    // Kept for the program's life: it outlives every page.
    static auto* renderer = new WidgetMarkerRenderer({.isInBackground = [] { return false; }, .monotonicMs = [] {
                                                          static QElapsedTimer clock;
                                                          // The clock starts at its first reading, as the
                                                          // elapsed time of a QElapsedTimer that was never
                                                          // started is undefined. Being static, it goes on
                                                          // counting for all later readings.
                                                          if (!clock.isValid()) clock.start();
                                                          return clock.elapsed();
                                                      }});
    LocationDependencies d = locationGalleryDependencies();
    // The web views of this gallery share this one renderer, and the dependencies carry just a
    // plain pointer to it.
    d.markerRenderer = renderer;
    return d;
}

// Waits until every web map of the page has its markers.
template <typename View>
void locationGallerySettleMarkers(const std::vector<View*>& views) {
    // Both conditions are needed: an empty marker list may mean that nothing has started, and a
    // filled one may still be under construction. A view whose child has no location could keep
    // its list empty, so pass just views that will get markers.
    gallery::settle([views] {
        return std::all_of(views.begin(), views.end(), [](View* view) {
            return !view->webMarkers().empty() && !view->markerBuilder()->isBuilding(QString());
        });
    });
}

// Two equal views are built, and one of them gets a tapped marker, so the summary beside it shows
// the same data without a tooltip.
QWidget* buildWebLocationHistoryGalleryPage() {
    auto* summary = new AvatarHistoryMapView(locationGalleryWebDependencies(), u"mia"_s, false);
    auto* tapped = new AvatarHistoryMapView(locationGalleryWebDependencies(), u"mia"_s, false);
    QWidget* page = gallery::page(
        {gallery::section(u"History, web edition"_s, {{u"summary"_s, locationGallerySized(summary, 640, 760)},
                                                      {u"a stay tapped"_s,
                                                       locationGallerySized(tapped, 640, 760)}})});
    locationGallerySettleMarkers(std::vector<AvatarHistoryMapView*>{summary, tapped});
    // The stay's tooltip opens in the map's bubble once the map is shown and ready.
    page->show();
    // The map may not exist yet when the wait begins, so the pointer is tested before the surface
    // is asked whether it is ready.
    gallery::settle([tapped] { return tapped->webMap() && tapped->webMap()->surface().isReady(); });
    // The marker is found by its object name and clicked like a button. Without a map or without
    // that marker nothing is clicked, and the page is still returned.
    if (GoogleMapView* map = tapped->webMap())
        if (auto* box = map->surface().findChild<QAbstractButton*>(u"tid_map_marker_stay_1"_s)) box->click();
    // Gives the effects of the click time to appear before the page is handed over.
    gallery::settle();
    return page;
}

QWidget* buildWebFamilyMapGalleryPage() {
    auto* compact = new FamilyMapView(locationGalleryWebDependencies(), FamilyMapViewType::COMPACT);
    auto* full = new FamilyMapView(locationGalleryWebDependencies(), FamilyMapViewType::FULL);
    QWidget* page = gallery::page(
        {gallery::section(u"Compact card, web edition"_s,
                          {{u"fresh and stale"_s, locationGallerySized(compact, 379, 240)}}),
         gallery::section(u"Full sheet, web edition"_s, {{u"fresh, stale and members without a location"_s,
                                                          locationGallerySized(full, 620, 560)}})});
    // Three of the five members have a crumb: Mia, Leo and Ava. Both maps are complete at three
    // markers; giving Noah or Emma a crumb means raising this number.
    gallery::settle([compact, full] {
        return compact->webMarkers().size() == 3 && full->webMarkers().size() == 3;
    });
    return page;
}

}  // namespace

KESTROVA_GALLERY_PAGE(web_location_history, buildWebLocationHistoryGalleryPage)
KESTROVA_GALLERY_PAGE(web_family_map, buildWebFamilyMapGalleryPage)
KESTROVA_GALLERY_PAGE(location_history, buildLocationHistoryGalleryPage)
KESTROVA_GALLERY_PAGE(family_map, buildFamilyMapGalleryPage)
KESTROVA_GALLERY_PAGE(child_location_card, buildChildLocationCardGalleryPage)
