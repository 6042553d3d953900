#include "app/widget/map/map_geometry.h"
#include "app/widget/map/avatar_collections.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Metres north of the equator per degree of latitude, as the haversine uses the Earth.
double mapTestDegreesFor(double metres, const AvatarBreadcrumb& from) {
    AvatarBreadcrumb probe = from;
    const double perDegree = probe.distanceTo({from.lat + 1.0, from.lon});
    return metres / perDegree;
}

AvatarBreadcrumb mapTestCrumb(double lat, double lon, double accuracy, qint64 lastMs) {
    AvatarBreadcrumb b;
    b.lat = lat;
    b.lon = lon;
    b.accuracy = accuracy;
    b.startAt = platform::Timestamp::fromMillisecondsSinceEpoch(lastMs);
    b.lastRecordedAt = platform::Timestamp::fromMillisecondsSinceEpoch(lastMs);
    return b;
}

TEST(PolylineSmoother, PassesThroughEveryPointWithEightPointsASegment) {
    const std::vector<MapLatLng> two{{1, 2}, {3, 4}};
    EXPECT_EQ(PolylineSmoother::catmullRom(two), two);
    const std::vector<MapLatLng> three{{0, 0}, {1, 2}, {3, 1}};
    const auto smooth = PolylineSmoother::catmullRom(three);
    ASSERT_EQ(smooth.size(), 17u);
    EXPECT_EQ(smooth[0], three[0]);
    EXPECT_DOUBLE_EQ(smooth[8].latitude, 1);
    EXPECT_DOUBLE_EQ(smooth[8].longitude, 2);
    EXPECT_EQ(smooth[16], three[2]);
    const std::vector<MapLatLng> same(5, MapLatLng{47.5, 8.25});
    const auto flat = PolylineSmoother::catmullRom(same);
    ASSERT_EQ(flat.size(), 33u);
    for (const MapLatLng& p : flat) {
        EXPECT_NEAR(p.latitude, 47.5, 1e-12);
        EXPECT_NEAR(p.longitude, 8.25, 1e-12);
    }
}

struct CameraFitCase {
    const char* name;
    std::vector<MapLatLng> positions;
    MapCameraFit expected;
};

class MapBoundsCalculatorTest : public ::testing::TestWithParam<CameraFitCase> {};

TEST_P(MapBoundsCalculatorTest, FramesThePositions) {
    EXPECT_EQ(MapBoundsCalculator::calculate(GetParam().positions), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, MapBoundsCalculatorTest,
    ::testing::Values(CameraFitCase{"None", {}, MapCameraFitNone{}},
                      CameraFitCase{"One", {{10, 20}}, MapCameraFitPoint{{10, 20}, 15}},
                      CameraFitCase{"AllEqual", {{10, 20}, {10, 20}, {10, 20}}, MapCameraFitPoint{{10, 20}, 15}},
                      CameraFitCase{"Two", {{10, 20}, {12, 18}}, MapCameraFitBounds{{10, 18}, {12, 20}}},
                      CameraFitCase{"NotANumberSkipped",
                                    {{10, 20}, {std::nan(""), 30}, {12, 18}},
                                    MapCameraFitBounds{{10, 18}, {12, 30}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListAvatarBreadcrumb, MeanPositionIsClampedAndWrapped) {
    EXPECT_EQ(ListAvatarBreadcrumb::getLatLon({}), (MapLatLng{0, 0}));
    EXPECT_EQ(ListAvatarBreadcrumb::getLatLon({mapTestCrumb(10, 170, 5, 0), mapTestCrumb(20, 210, 5, 0)}),
              (MapLatLng{15, -170}));
    EXPECT_EQ(MapLatLng::clampedAndWrapped(95, 180), (MapLatLng{90, -180}));
}

TEST(ListAvatarBreadcrumb, GroupsFollowTheMovingMeanAndCountDown) {
    const AvatarBreadcrumb origin = mapTestCrumb(47, 8, 5, 0);
    const double step = mapTestDegreesFor(45, origin);
    // Five fixes 45 m apart in a row: the mean moves with each one that joins.
    std::vector<AvatarBreadcrumb> row;
    for (int i = 0; i < 5; ++i) row.push_back(mapTestCrumb(47 + i * step, 8, 5, i));
    const auto groups = ListAvatarBreadcrumb::groupByDistance(row);
    // 0 and 45 m join (mean at 22.5 m); 90 m is 67.5 m from it and joins (mean 45 m);
    // 135 m is 90 m from it and joins; 180 m is 112.5 m from the mean at 67.5 m: a new group.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, (QList<int>{5, 4, 3, 2}));
    EXPECT_EQ(groups[1].first, QList<int>{1});
    EXPECT_TRUE(ListAvatarBreadcrumb::groupByDistance({}).empty());
}

TEST(ListAvatarBreadcrumb, MovementThresholdMergesJitterAndDropsAStray) {
    const AvatarBreadcrumb a = mapTestCrumb(47, 8, 5, 1000);
    const double metre = mapTestDegreesFor(1, a);
    // Accuracy 100 passes, 100.5 is dropped.
    const auto filtered = ListAvatarBreadcrumb::reapplyMovementThreshold(
        {a, mapTestCrumb(47 + 500 * metre, 8, 100.5, 2000), mapTestCrumb(47 + 500 * metre, 8, 100, 3000)});
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[1].lastRecordedAt.millisecondsSinceEpoch(), 3000);
    // 9 m with accuracies of 5 m (threshold 10 m) merge; 11 m do not.
    const auto near = ListAvatarBreadcrumb::reapplyMovementThreshold({a, mapTestCrumb(47 + 9 * metre, 8, 5, 2000)});
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].lat, a.lat);
    EXPECT_EQ(near[0].lastRecordedAt.millisecondsSinceEpoch(), 2000);
    EXPECT_EQ(ListAvatarBreadcrumb::reapplyMovementThreshold({a, mapTestCrumb(47 + 11 * metre, 8, 5, 2000)}).size(),
              2u);
    // A, a stray B far off, then C back near A: A lasts until C, B is gone.
    const auto stay = ListAvatarBreadcrumb::reapplyMovementThreshold(
        {a, mapTestCrumb(47 + 800 * metre, 8, 5, 2000), mapTestCrumb(47 + 3 * metre, 8, 5, 3000)});
    ASSERT_EQ(stay.size(), 1u);
    EXPECT_EQ(stay[0].lat, a.lat);
    EXPECT_EQ(stay[0].lastRecordedAt.millisecondsSinceEpoch(), 3000);
    EXPECT_TRUE(ListAvatarBreadcrumb::reapplyMovementThreshold({mapTestCrumb(1, 1, 250, 0)}).empty());
}

}  // namespace

namespace {

Avatar mapTestAvatar(const QString& id, const QString& name) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    return avatar;
}

TEST(AvatarCollections, SmartIdsAndNamesKeepTheirOrder) {
    EXPECT_EQ(AvatarMapExtensions::toAvatarLinkSmartList({}), QStringList());
    EXPECT_EQ(AvatarMapExtensions::toAvatarLinkSmartList({u"b"_s, u"a"_s}), (QStringList{u"avat_b"_s, u"avat_a"_s}));
    const auto names = AvatarsExtensions::toMapIdName(
        {mapTestAvatar(u"2"_s, u"Ben"_s), mapTestAvatar(u"1"_s, u"Ada"_s), mapTestAvatar(u"2"_s, u"Benny"_s)});
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], (std::pair<QString, QString>{u"2"_s, u"Benny"_s}));
    EXPECT_EQ(names[1], (std::pair<QString, QString>{u"1"_s, u"Ada"_s}));
}

}  // namespace
