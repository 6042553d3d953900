/*
 * Checks curve smoothing through map points, the camera fit chosen for a set of positions, and the
 * avatar helpers that build link ids and id-to-name pairs. The camera cases come from a table, one
 * named test a row, and each compares the whole fit, both its kind and its numbers. The tests
 * share no state and may run in any order.
 */
#include "app/widget/map/map_geometry.h"
#include "app/widget/map/avatar_collections.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

TEST(PolylineSmoother, PassesThroughEveryPointWithEightPointsASegment) {
    const std::vector<MapLatLng> two{{1, 2}, {3, 4}};
    EXPECT_EQ(PolylineSmoother::catmullRom(two), two);
    const std::vector<MapLatLng> three{{0, 0}, {1, 2}, {3, 1}};
    // Three points make two segments of eight steps, plus the closing point: 2 * 8 + 1 = 17. Input
    // point i therefore lands at index 8 * i, so index 8 must be the middle point.
    const auto smooth = PolylineSmoother::catmullRom(three);
    ASSERT_EQ(smooth.size(), 17u);
    EXPECT_EQ(smooth[0], three[0]);
    EXPECT_DOUBLE_EQ(smooth[8].latitude, 1);
    EXPECT_DOUBLE_EQ(smooth[8].longitude, 2);
    EXPECT_EQ(smooth[16], three[2]);
    const std::vector<MapLatLng> same(5, MapLatLng{47.5, 8.25});
    const auto flat = PolylineSmoother::catmullRom(same);
    // Four segments of zero length give 4 * 8 + 1 = 33 points, and none may turn into NaN.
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

// In the last row only the NaN latitude is skipped. Its longitude of 30 still counts and widens
// the bounds from 20 to 30.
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
    // Id 2 comes twice: it keeps its first place but takes the later name.
    const auto names = AvatarsExtensions::toMapIdName(
        {mapTestAvatar(u"2"_s, u"Ben"_s), mapTestAvatar(u"1"_s, u"Ada"_s), mapTestAvatar(u"2"_s, u"Benny"_s)});
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], (std::pair<QString, QString>{u"2"_s, u"Benny"_s}));
    EXPECT_EQ(names[1], (std::pair<QString, QString>{u"1"_s, u"Ada"_s}));
}

}  // namespace
