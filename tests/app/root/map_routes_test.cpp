/*
 * Exercises MapRoutes with and without a tile server. The first test builds a map view and waits
 * until it is ready without tiles; the second takes a session from a fake HTTP server and follows
 * it through tile address, expiry and invalidation. Both set GeneratedEnvironment before calling
 * MapRoutes.
 */
#include "app/root/map_routes.h"
#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "tests/support/app_test.h"
#include "tests/support/fake_http_server.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;

namespace {

class MapRoutesTest : public testing_support::AppTest {};

TEST_F(MapRoutesTest, WithoutATileServerTheContainersMapShowsTheGrid) {
    GeneratedEnvironment::set({});
    auto markers = std::make_shared<DesktopMapMarkers>();
    DesktopMapMarker marker;
    marker.id = u"kid"_s;
    marker.latitude = 52.5;
    marker.longitude = 13.4;
    markers->emplace(marker.id, marker);
    std::unique_ptr<DesktopGoogleMapView> view(
        MapRoutes::makeDesktopMap(container(), {47, 8}, markers, nullptr, {}, nullptr));
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(processEventsUntil([&] { return view->isReady(); }));
    EXPECT_FALSE(view->hasTiles());
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_map_failed"_s)->isVisible());
    // The only marker decides the centre: the view ends at 52.5, 13.4 and not at the 47, 8 passed
    // in.
    EXPECT_EQ(view->centre(), (MapLatLng{52.5, 13.4}));
}

TEST_F(MapRoutesTest, TheTileSourceAsksTheServiceAndAddressesTilesWithTheSession) {
    FakeHttpServer server;
    server.answer(u"/v1/createSession"_s, {200, R"({"session": "abc", "expiry": "4102444800"})"});
    GeneratedEnvironment::set({{u"googleMapsTileUrl"_s, server.base()}, {u"googleMapsTileApiKey"_s, u"k1"}});
    const TileSource source = MapRoutes::tileSource(container());
    const auto session = testing_support::run(source.session());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->token, u"abc"_s);
    // The arguments 1, 2, 3 become the path 3/1/2, so the last one leads.
    EXPECT_EQ(source.tileUrl(*session, 1, 2, 3).toString(), server.base() + u"/v1/2dtiles/3/1/2?session=abc&key=k1"_s);
    // Only 401 of these two answers counts as an expired session; 403 must not.
    EXPECT_TRUE(source.sessionExpired(401));
    EXPECT_FALSE(source.sessionExpired(403));
    source.invalidate();
    // The outer value is the read's result; the inner nullopt says that no session is stored any
    // more.
    EXPECT_EQ(*preferences().getGoogleMapTileSession(), std::nullopt);
}

}  // namespace
