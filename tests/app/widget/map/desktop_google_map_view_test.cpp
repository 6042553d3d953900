/*
 * Drives the desktop map through its camera, markers, paths, tiles and input, and at the end the
 * GoogleMapView that wraps it and adds a bubble. mapViewMarker() and mapViewMarkers() make the
 * contents; gridMap() shows them on a map with no tile source and runs events until it is ready,
 * which is when the first fit to the markers takes place. Checks then compare toScreen(), the
 * centre or a grabbed frame with values worked out by hand. Where tiles or avatars are loaded, a
 * local server or a stubbed session answers, so the test decides what comes back.
 */
#include "app/widget/map/desktop_google_map_view.h"
#include "app/utils/loc_key.h"
#include "app/widget/map/google_map_view.h"
#include "app/widget/map/map_geometry.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;

namespace {

// x and y are pixels from the north-west corner of a world 256 * 2^zoom wide. At zoom 2 that is
// 1024, so longitude 90 lies at (90 + 180) / 360 * 1024 = 768 and the equator at 512.
struct MercatorCase {
    const char* name;
    MapLatLng position;
    double zoom;
    double x;
    double y;
};
void PrintTo(const MercatorCase& c, std::ostream* os) { *os << c.name; }

class WebMercatorPixels : public testing::TestWithParam<MercatorCase> {};

TEST_P(WebMercatorPixels, ProjectAndBack) {
    const MercatorCase& c = GetParam();
    const auto pixel = WebMercator::project(c.position, c.zoom);
    EXPECT_NEAR(pixel.x, c.x, 1e-6);
    EXPECT_NEAR(pixel.y, c.y, 1e-6);
    const MapLatLng back = WebMercator::unproject(pixel, c.zoom);
    // A latitude beyond the edge does not survive the round trip: 89.9 is projected onto the edge
    // and comes back as kMaxLatitude.
    EXPECT_NEAR(back.latitude, std::clamp(c.position.latitude, -WebMercator::kMaxLatitude, WebMercator::kMaxLatitude),
                1e-9);
    EXPECT_NEAR(back.longitude, c.position.longitude, 1e-9);
}

// A zoom need not be whole: at 1.5 the middle of the world is 128 * 2^1.5, about 362 pixels, along
// both axes.
INSTANTIATE_TEST_SUITE_P(
    Pixels, WebMercatorPixels,
    testing::Values(MercatorCase{"Origin", {0, 0}, 0, 128, 128}, MercatorCase{"WestEdgeZoom1", {0, -180}, 1, 0, 256},
                    MercatorCase{"NinetyEastZoom2", {0, 90}, 2, 768, 512},
                    MercatorCase{"NorthEdge", {WebMercator::kMaxLatitude, 0}, 0, 128, 0},
                    MercatorCase{"PoleHeldAtTheEdge", {89.9, 0}, 0, 128, 0},
                    MercatorCase{"FractionalZoom", {0, 0}, 1.5, 128 * std::exp2(1.5), 128 * std::exp2(1.5)}),
    [](const auto& info) { return std::string(info.param.name); });

DesktopMapMarker mapViewMarker(const QString& id, double lat, double lon, std::function<void()> onTap = {}) {
    DesktopMapMarker marker;
    marker.id = id;
    marker.latitude = lat;
    marker.longitude = lon;
    marker.width = 20;
    marker.height = 20;
    marker.onTap = std::move(onTap);
    return marker;
}

std::shared_ptr<DesktopMapMarkers> mapViewMarkers(std::vector<DesktopMapMarker> list) {
    auto markers = std::make_shared<DesktopMapMarkers>();
    for (auto& m : list) markers->emplace(m.id, std::move(m));
    return markers;
}

// A map with no tile server: it is ready as soon as it is shown.
std::unique_ptr<DesktopGoogleMapView> gridMap(std::shared_ptr<DesktopMapMarkers> markers, bool show = true) {
    auto view = std::make_unique<DesktopGoogleMapView>(TileSource{}, MapLatLng{47, 8}, std::move(markers), nullptr);
    view->resize(400, 300);
    if (show) {
        view->show();
        // The wait's result is not checked here, so a test that must rule out a timeout has to
        // assert isReady() itself.
        processEventsUntil([&] { return view->isReady(); });
    }
    return view;
}

struct CameraCase {
    const char* name;
    std::vector<DesktopMapMarker> markers;
    MapLatLng centre;
    double zoom;  // < 0: fitted to bounds
};
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class MapCameraFitOnReady : public testing::TestWithParam<CameraCase> {};

TEST_P(MapCameraFitOnReady, FitsTheMarkersWhenTheMapIsReady) {
    const CameraCase& c = GetParam();
    auto view = gridMap(mapViewMarkers(c.markers));
    ASSERT_TRUE(view->isReady());
    if (c.zoom >= 0) {
        EXPECT_EQ(view->centre(), c.centre);
        EXPECT_EQ(view->zoom(), c.zoom);
        return;
    }
    // Bounds: every marker inside the view, 40 px from the edges on the tighter axis.
    double nearest = 1e9;
    for (const auto& m : c.markers) {
        const QPointF at = view->toScreen({m.latitude, m.longitude});
        EXPECT_GE(at.x(), 39.9);
        EXPECT_LE(at.x(), 360.1);
        EXPECT_GE(at.y(), 39.9);
        EXPECT_LE(at.y(), 260.1);
        // The least distance to the four edges. In the Bounds case the width decides: the markers
        // sit 320 px apart across but only about 175 px down, so they touch the margin at x 40 and
        // 360.
        nearest = std::min({nearest, at.x(), at.y(), 400 - at.x(), 300 - at.y()});
    }
    // The checks above would also pass for a map zoomed too far out; this one holds the fit to the
    // largest zoom that keeps the margin.
    EXPECT_NEAR(nearest, 40, 0.5);
}

// Two markers at one place span no area, from which no zoom can be worked out, so they are
// expected to get the zoom 15 of a single marker. With no marker the map keeps the centre it was
// made with.
INSTANTIATE_TEST_SUITE_P(
    Fits, MapCameraFitOnReady,
    testing::Values(
        CameraCase{"NoMarkerStaysAtSixteen", {}, {47, 8}, 16},
        CameraCase{"OneMarker", {mapViewMarker(u"a"_s, 52.5, 13.4)}, {52.5, 13.4}, 15},
        CameraCase{
            "EqualPositions", {mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.5, 13.4)}, {52.5, 13.4}, 15},
        CameraCase{"Bounds", {mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.51, 13.43)}, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopGoogleMapView, ANewConfigurationRefitsOnlyWhenAMarkerMoved) {
    auto markers = mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.51, 13.43)});
    auto view = gridMap(markers);
    const MapLatLng fitted = view->centre();
    const double fittedZoom = view->zoom();
    view->moveCamera({10, 10}, 12);

    // New contents at the same places: redrawn, the camera stays.
    view->setConfiguration(mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.51, 13.43)}),
                           nullptr);
    EXPECT_EQ(view->centre(), (MapLatLng{10, 10}));

    // The same map changed in place and handed again: the marker moves, the camera not.
    auto same = mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.51, 13.43)});
    // Handing this object over first makes it the current contents; the second call then brings
    // the same object with its latitude already overwritten.
    view->setConfiguration(same, nullptr);
    (*same)[u"a"_s].latitude = 52.49;
    view->setConfiguration(same, nullptr);
    EXPECT_EQ(view->centre(), (MapLatLng{10, 10}));
    auto* box = view->findChild<QAbstractButton*>(u"tid_map_marker_a"_s);
    ASSERT_TRUE(box);
    view->moveCamera({52.49, 13.4}, 15);
    // The camera now stands on the new place, so the box must lie around (200, 150). A 20 px box
    // from 190 reaches 209, and QRect halves that down to 199, which the tolerance allows for.
    EXPECT_NEAR(box->geometry().center().x(), 200, 1.5);
    EXPECT_NEAR(box->geometry().center().y(), 150, 1.5);

    // A new map in which a marker moved by a hair: fitted again.
    view->moveCamera({10, 10}, 12);
    view->setConfiguration(
        mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4 + 1e-9), mapViewMarker(u"b"_s, 52.51, 13.43)}), nullptr);
    EXPECT_NEAR(view->centre().latitude, fitted.latitude, 1e-6);
    EXPECT_NEAR(view->zoom(), fittedZoom, 1e-6);
}

// A marker drawn as a plain square of one colour, so the map's frame shows where its
// picture went.
// A square of one colour.
class MapTestSquare : public QWidget {
public:
    MapTestSquare(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// look stands for what the child paints: a test that changes the colour must change look too, or
// the map keeps the picture it has. made counts how often the factory runs; it is kept as a bare
// pointer, so the counter has to outlive the markers.
DesktopMapMarker colouredMarker(const QString& id, double lat, double lon, QColor colour, const QString& look,
                                int* made = nullptr) {
    DesktopMapMarker marker = mapViewMarker(id, lat, lon, [] {});
    marker.look = look;
    marker.child = [colour, made](QWidget* parent) {
        if (made) ++*made;
        auto* square = new MapTestSquare(colour, parent);
        square->setObjectName(u"square"_s);
        // Painted as a child of the picture's widget.
        (new MapTestSquare(Qt::black, square))->setGeometry(5, 5, 10, 10);
        return square;
    };
    return marker;
}

TEST(DesktopGoogleMapView, MarkersArePaintedInTheMapsFrameAndOnlyAChangedLookIsMadeAgain) {
    int made = 0;
    auto view = gridMap(mapViewMarkers({colouredMarker(u"a"_s, 52.5, 13.4, Qt::red, u"red"_s, &made),
                                        colouredMarker(u"b"_s, 52.51, 13.43, Qt::blue, u"blue"_s, &made)}));
    QImage frame = view->grab().toImage();
    const QPoint a = view->toScreen({52.5, 13.4}).toPoint();
    // The picture's widget stays hidden; its picture, children included, is in the frame.
    auto* box = view->findChild<QAbstractButton*>(u"tid_map_marker_a"_s);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->findChild<QWidget*>(u"square"_s)->isVisible());
    // The marker's point is pixel (10, 10) of its 20 px picture. Six up and left is (4, 4), just
    // outside the black child that covers 5 to 14, so the square's own colour shows.
    EXPECT_EQ(frame.pixelColor(a + QPoint(-6, -6)), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(a), QColor(Qt::black));
    EXPECT_EQ(made, 2);
    const int drawn = view->markerPicturesDrawn();

    // The focus on a marker, a refresh that changes one look: its button and focus stay,
    // only that marker is made and drawn again.
    box->setFocus();
    // Marker b comes as a new object with a new factory, but its look is still blue, so that
    // factory is not run; only a's is, which takes made from 2 to 3.
    view->setConfiguration(mapViewMarkers({colouredMarker(u"a"_s, 52.5, 13.4, Qt::green, u"green"_s, &made),
                                           colouredMarker(u"b"_s, 52.51, 13.43, Qt::blue, u"blue"_s, &made)}),
                           nullptr);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(view->findChild<QAbstractButton*>(u"tid_map_marker_a"_s), box);
    // focusWidget() names the child that last took the focus even when the window is not active,
    // so the check does not depend on activation.
    EXPECT_EQ(view->focusWidget(), box);
    frame = view->grab().toImage();
    EXPECT_EQ(frame.pixelColor(a + QPoint(-6, -6)), QColor(Qt::green));
    EXPECT_EQ(view->markerPicturesDrawn(), drawn + 1);

    // A marker without a look is made again every time; one that went loses its button.
    DesktopMapMarker plain = colouredMarker(u"a"_s, 52.5, 13.4, Qt::green, QString(), &made);
    view->setConfiguration(mapViewMarkers({plain}), nullptr);
    view->setConfiguration(mapViewMarkers({plain}), nullptr);
    // Three so far and one for each of the two refreshes: an empty look gives the map nothing to
    // compare, so the old picture is not kept.
    EXPECT_EQ(made, 5);
    // No events have run since the refresh, so the button has to be out of reach by the time
    // setConfiguration() returns, not at some later turn of the event loop.
    EXPECT_EQ(view->findChild<QAbstractButton*>(u"tid_map_marker_b"_s), nullptr);
}

TEST(DesktopGoogleMapView, APannedFrameShowsThePathsAsAFreshMapDoes) {
    auto paths = std::make_shared<DesktopMapPolylines>();
    DesktopMapPolyline line;
    line.id = u"seg_0"_s;
    line.color = QColor(0xD8, 0x1B, 0x5A);
    // A wave running north: at zoom 15 it swings about 93 px to either side and is about 760 px
    // long, more than the 300 px height of the view.
    for (int i = 0; i < 400; ++i) line.points.push_back({52.5 + i * 0.00005, 13.4 + std::sin(i * 0.05) * 0.004});
    paths->emplace(line.id, line);
    // With a pan, the view is drawn at centre and then moved, so the second frame can build on the
    // first; without one the camera stays put. The centre reached is returned too, so the
    // comparison map can be placed on the same spot.
    const auto drawnAt = [&](const MapLatLng& centre, std::optional<QPoint> pan) {
        auto view = gridMap(mapViewMarkers({}));
        view->setConfiguration(mapViewMarkers({}), paths);
        view->moveCamera(centre, 15);
        (void)view->grab();  // the paths drawn once for this zoom
        if (pan) {
            // The offset is added in world pixels and turned back into a position, so the camera
            // moves by whole pixels and the two frames' grids line up.
            const auto pixel = WebMercator::project(centre, 15);
            view->moveCamera(WebMercator::unproject({pixel.x + pan->x(), pixel.y + pan->y()}, 15), 15);
        }
        return std::make_pair(view->grab().toImage(), view->centre());
    };
    // Dragged by whole pixels, within and beyond the margin drawn ahead. The paths sit
    // where a fresh drawing puts them: a dash's edge may shade a little differently, but
    // a path off by a pixel would differ by most of its colour along its dashes.
    for (const QPoint pan : {QPoint(64, -32), QPoint(-900, 700)}) {
        const auto [panned, centre] = drawnAt({52.51, 13.4}, pan);
        const auto [fresh, same] = drawnAt(centre, std::nullopt);
        ASSERT_EQ(panned.size(), fresh.size());
        int largest = 0;
        int differing = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) {
                const QColor a = panned.pixelColor(x, y);
                const QColor b = fresh.pixelColor(x, y);
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
                largest = std::max(largest, d);
                if (d > 0) ++differing;
            }
        EXPECT_LE(largest, 80) << pan.x() << "," << pan.y();
        // For a frame of 400 by 300 this allows fewer than 240 pixels that differ at all.
        EXPECT_LT(differing, fresh.width() * fresh.height() / 500) << pan.x() << "," << pan.y();
    }
}

TEST(DesktopGoogleMapView, AFitKeepsTheMarkersClearOfTheOverlays) {
    auto view = gridMap(mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4), mapViewMarker(u"b"_s, 52.51, 13.43)}));
    // Only the top is covered. The insets are set after the first fit has run, so the test asks
    // for another one.
    view->setOverlayInsets(QMargins(0, 60, 0, 0));
    view->fitToMarkers();
    double nearestTop = 1e9;
    for (const MapLatLng& p : {MapLatLng{52.5, 13.4}, MapLatLng{52.51, 13.43}}) {
        const QPointF at = view->toScreen(p);
        EXPECT_GE(at.y(), 60 + 39.9);
        EXPECT_LE(at.y(), 260.1);
        EXPECT_GE(at.x(), 39.9);
        EXPECT_LE(at.x(), 360.1);
        nearestTop = std::min(nearestTop, at.y());
    }
    // One marker sits in the middle of the room left under the overlay.
    view->setConfiguration(mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4)}), nullptr);
    EXPECT_NEAR(view->toScreen({52.5, 13.4}).x(), 200, 0.5);
    // The room below the overlay is 300 - 60 = 240 px high, and its middle lies at 60 + 120 = 180,
    // not at the view's own 150.
    EXPECT_NEAR(view->toScreen({52.5, 13.4}).y(), 60 + 240 / 2.0, 0.5);
}

TEST(DesktopGoogleMapView, MarkerPositionsChangedCountsNaNAsChanged) {
    const auto one = mapViewMarkers({mapViewMarker(u"a"_s, 1, 2)});
    EXPECT_FALSE(DesktopGoogleMapView::markerPositionsChanged(*one, *mapViewMarkers({mapViewMarker(u"a"_s, 1, 2)})));
    EXPECT_TRUE(DesktopGoogleMapView::markerPositionsChanged(*one, *mapViewMarkers({mapViewMarker(u"b"_s, 1, 2)})));
    EXPECT_TRUE(DesktopGoogleMapView::markerPositionsChanged(*one, *mapViewMarkers({})));
    const auto nan = mapViewMarkers({mapViewMarker(u"a"_s, std::nan(""), 2)});
    // NaN never equals itself, so even a map compared with itself counts as changed.
    EXPECT_TRUE(DesktopGoogleMapView::markerPositionsChanged(*nan, *nan));
}

TEST(DesktopGoogleMapView, TheLocationButtonDoesNothingBeforeTheMapIsReady) {
    auto view = gridMap(mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4)}), false);
    view->findChild<QToolButton*>(u"tid_map_location_button"_s)->click();
    EXPECT_FALSE(view->isReady());
    // A fit would have pulled the camera to the marker at 52.5, so the starting centre shows that
    // the click did nothing.
    EXPECT_EQ(view->centre(), (MapLatLng{47, 8}));
    EXPECT_EQ(view->zoom(), 16);
}

TEST(DesktopGoogleMapView, WithoutATileServerThePositionsShowOverTheGridWithRetry) {
    int sessions = 0;
    TileSource none;
    none.session = [&sessions]() -> QCoro::Task<std::optional<MapTileSession>> {
        ++sessions;
        co_return std::nullopt;
    };
    auto markers = mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4)});
    DesktopGoogleMapView view(none, {47, 8}, markers, nullptr);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(processEventsUntil([&] { return view.isReady(); }));
    EXPECT_FALSE(view.hasTiles());
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_map_failed"_s)->isVisible());
    EXPECT_TRUE(view.findChild<QAbstractButton*>(u"tid_map_marker_a"_s)->isVisible());
    // Being ready does not mean that tiles came: the fit to the one marker takes place all the
    // same.
    EXPECT_EQ(view.centre(), (MapLatLng{52.5, 13.4}));
    auto* retry = view.findChild<QAbstractButton*>(u"tid_map_retry"_s);
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(processEventsUntil([&] { return sessions == 2; }));
}

// A square picture of one colour as PNG bytes.
QByteArray mapViewPng(int side, QColor colour) {
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QByteArray mapViewTilePng() { return mapViewPng(256, Qt::white); }

TEST(DesktopGoogleMapView, AMembersPictureThatArrivesLaterIsDrawnOnTheMarker) {
    FakeHttpServer server;
    server.answer(u"/kid.png"_s, {200, mapViewPng(64, Qt::green)});
    DesktopMapMarker marker = mapViewMarker(u"kid"_s, 52.5, 13.4);
    marker.width = 40;
    marker.height = 40;
    // The look stays the same when the picture comes in, so a changed look cannot be what tells
    // the map that its kept picture is out of date.
    marker.look = u"kid"_s;
    const QString address = server.base() + u"/kid.png"_s;
    marker.child = [address](QWidget* parent) {
        Avatar kid;
        kid.id = u"kid"_s;
        kid.name = u"Kid"_s;
        kid.img = address;
        return new AvatarImageWidgetNew({.avatar = kid, .size = 40}, parent);
    };
    auto view = gridMap(mapViewMarkers({marker}));
    const QPoint at = view->toScreen({52.5, 13.4}).toPoint();
    // Its widget is hidden and hears of no repaint: the map draws the picture again.
    EXPECT_NE(view->grab().toImage().pixelColor(at), QColor(Qt::green));
    EXPECT_TRUE(processEventsUntil([&] { return view->grab().toImage().pixelColor(at) == QColor(Qt::green); }));
}

TEST(DesktopGoogleMapView, AnExpiredSessionIsReplacedAndTheTilesReturn) {
    FakeHttpServer server;
    // Tiles are refused until invalidate() runs and switches this answer, so none can arrive on
    // the first session.
    server.answer(u"/tile"_s, {401, ""});
    int sessions = 0;
    int invalidated = 0;
    QStringList tokens;
    TileSource source;
    source.session = [&sessions]() -> QCoro::Task<std::optional<MapTileSession>> {
        ++sessions;
        // Tokens count up, s1 and then s2, so a request tells which session it used.
        co_return MapTileSession{u"s%1"_s.arg(sessions), 256};
    };
    source.invalidate = [&] {
        ++invalidated;
        server.answer(u"/tile"_s, {200, mapViewTilePng()});
    };
    source.sessionExpired = [](int status) { return status == 401; };
    source.tileUrl = [&server](const MapTileSession& session, int x, int y, int zoom) {
        QUrl url(server.base() + u"/tile"_s);
        url.setQuery(u"s=%1&x=%2&y=%3&z=%4"_s.arg(session.token).arg(x).arg(y).arg(zoom));
        return url;
    };
    // Declared after the server, the counters and the source, so it is destroyed first, while what
    // the source's lambdas refer to still exists.
    DesktopGoogleMapView view(source, {47, 8}, nullptr, nullptr);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(processEventsUntil([&] { return view.isReady(); }));
    EXPECT_LE(view.pendingTileRequests(), DesktopGoogleMapView::kMaxTileRequests);
    ASSERT_TRUE(processEventsUntil([&] { return view.cachedTiles() >= 6; }));
    // Several tiles may be refused under one session, but it is given up once and replaced once.
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(sessions, 2);
    EXPECT_TRUE(view.hasTiles());
    EXPECT_TRUE(QUrlQuery(QUrl(server.base() + server.lastTarget)).queryItemValue(u"s"_s) == u"s2"_s);
    // Off-screen requests go when the camera leaves them.
    view.moveCamera({-40, 100}, 10);
    EXPECT_LE(view.pendingTileRequests(), DesktopGoogleMapView::kMaxTileRequests);
}

TEST(DesktopGoogleMapView, KeysPanZoomAndFitAndMarkersTakeEnter) {
    int taps = 0;
    auto markers = mapViewMarkers({mapViewMarker(u"a"_s, 52.5, 13.4, [&taps] { ++taps; })});
    const LocalisationNew name{u"family_map_view"_s, u"map_accessible_name"_s, u"Map with {} markers"_s};
    LocalisationTables::defaultLocalisations().insert(name.mapKey(), name);
    auto view = gridMap(markers);
    EXPECT_EQ(view->accessibleName(), u"Map with 1 markers"_s);
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
    const MapLatLng start = view->centre();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_GT(view->centre().longitude, start.longitude);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_GT(view->centre().latitude, start.latitude);
    QTest::keyClick(view.get(), Qt::Key_Minus);
    // A single marker is fitted at zoom 15, so one step out gives 14 and one step in returns to
    // 15.
    EXPECT_NEAR(view->zoom(), 14, 1e-9);
    QTest::keyClick(view.get(), Qt::Key_Plus);
    EXPECT_NEAR(view->zoom(), 15, 1e-9);
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(view->centre(), (MapLatLng{52.5, 13.4}));
    auto* box = view->findChild<QAbstractButton*>(u"tid_map_marker_a"_s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(taps, 1);
}

TEST(DesktopGoogleMapView, WheelZoomKeepsThePointUnderThePointer) {
    auto view = gridMap(mapViewMarkers({}));
    const QPointF pointer(300, 80);
    const auto centre = WebMercator::project(view->centre(), view->zoom());
    // The pointer at (300, 80) is 100 px right of and 70 px above the middle of the view at (200,
    // 150). That offset gives the place under it before the zoom.
    const MapLatLng under = WebMercator::unproject({centre.x + 100, centre.y - 70}, view->zoom());
    QWheelEvent wheel(pointer, view->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &wheel);
    EXPECT_NEAR(view->zoom(), 16.5, 1e-9);
    const QPointF after = view->toScreen(under);
    // Half a level enlarges the map by about 1.414, which with an unmoved centre would carry the
    // place to x 341. The camera has to shift as well to keep it at 300.
    EXPECT_NEAR(after.x(), 300, 1e-6);
    EXPECT_NEAR(after.y(), 80, 1e-6);
}

}  // namespace

namespace {

TEST(GoogleMapView, ATappedMarkerOpensItsBubbleAboveTheMarkerAndATapElsewhereClosesIt) {
    int ownTaps = 0;
    int mapTaps = 0;
    GoogleMapMarkers markers;
    GoogleMapMarker withBubble;
    withBubble.id = u"a"_s;
    withBubble.position = {52.5, 13.4};
    withBubble.onTap = [&ownTaps] { ++ownTaps; };
    withBubble.tooltip = [](QWidget* parent) { return new QLabel(u"Mia, 5 min ago"_s, parent); };
    markers.emplace(withBubble.id, withBubble);
    // Copied with its tap, so both markers add to ownTaps; only the tooltip is taken away, and
    // with it the bubble.
    GoogleMapMarker plain = withBubble;
    plain.id = u"b"_s;
    plain.position = {52.51, 13.43};
    plain.tooltip = nullptr;
    markers.emplace(plain.id, plain);

    GoogleMapView view(TileSource{}, {47, 8}, markers, nullptr, [&mapTaps] { ++mapTaps; });
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(processEventsUntil([&] { return view.surface().isReady(); }));

    view.surface().findChild<QAbstractButton*>(u"tid_map_marker_b"_s)->click();
    EXPECT_EQ(ownTaps, 1);
    EXPECT_FALSE(view.selectedMarker());

    view.surface().findChild<QAbstractButton*>(u"tid_map_marker_a"_s)->click();
    EXPECT_EQ(ownTaps, 2);
    ASSERT_EQ(view.selectedMarker(), u"a"_s);
    ASSERT_TRUE(view.bubble());
    EXPECT_EQ(view.bubble()->width(), GoogleMapView::kBubbleWidth);
    // Centred above the marker, 8 px over its point.
    view.surface().moveCamera({52.5, 13.4}, 15);
    // The camera move has closed the bubble, so it takes another click to open it in the new
    // place.
    view.surface().findChild<QAbstractButton*>(u"tid_map_marker_a"_s)->click();
    ASSERT_TRUE(view.bubble());
    QPointF point = view.surface().toScreen({52.5, 13.4});
    EXPECT_NEAR(view.bubble()->geometry().center().x(), point.x(), 1.5);
    // QRect's bottom() is the last row inside, y + height - 1, so 1 is added to get the true lower
    // edge.
    EXPECT_NEAR(view.bubble()->geometry().bottom() + 1, point.y() - GoogleMapView::kBubbleGap, 1.5);
    // Near the left edge it slides along rather than being cut off.
    view.surface().moveCamera({52.5, 13.4 + 0.008}, 15);
    view.surface().findChild<QAbstractButton*>(u"tid_map_marker_a"_s)->click();
    ASSERT_TRUE(view.bubble());
    point = view.surface().toScreen({52.5, 13.4});
    // 0.008 degrees at zoom 15 are about 186 px, which puts the marker near x 114 in the 600 px
    // view. Were it further in than half a bubble, the bubble would not reach the edge and the
    // next check would prove nothing.
    ASSERT_LT(point.x(), GoogleMapView::kBubbleWidth / 2.0);
    EXPECT_EQ(view.bubble()->x(), 0);

    // A tap on the map closes it and then reaches the caller.
    QTest::mouseClick(&view.surface(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view.selectedMarker());
    // One in all: the earlier clicks on markers did not reach the map's own callback.
    EXPECT_EQ(mapTaps, 1);
    // So does a move of the camera.
    view.surface().findChild<QAbstractButton*>(u"tid_map_marker_a"_s)->click();
    ASSERT_TRUE(view.selectedMarker());
    view.surface().moveCamera({52.5, 13.41}, 14);
    EXPECT_FALSE(view.selectedMarker());
}

}  // namespace
