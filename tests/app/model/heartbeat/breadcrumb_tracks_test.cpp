#include "app/model/heartbeat/breadcrumb_device_group.h"
#include "app/model/heartbeat/list_avatar_breadcrumb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

// The grouping as first written: every stay against every group's mean, recomputed.
std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groupEveryPair(const std::vector<AvatarBreadcrumb>& crumbs) {
    std::vector<Tuple<QList<int>, std::vector<AvatarBreadcrumb>>> groups;
    const int count = int(crumbs.size());
    for (int i = 0; i < count; ++i) {
        const AvatarBreadcrumb& b = crumbs[std::size_t(i)];
        int nearest = -1;
        double nearestDistance = 0;
        for (int g = 0; g < int(groups.size()); ++g) {
            const MapLatLng mean = ListAvatarBreadcrumb::getLatLon(groups[std::size_t(g)].second);
            const double d = b.distanceTo({mean.latitude, mean.longitude});
            if (d <= 100 && (nearest < 0 || d < nearestDistance)) {
                nearest = g;
                nearestDistance = d;
            }
        }
        if (nearest < 0) {
            groups.emplace_back(QList<int>{count - i}, std::vector<AvatarBreadcrumb>{b});
        } else {
            groups[std::size_t(nearest)].first.append(count - i);
            groups[std::size_t(nearest)].second.push_back(b);
        }
    }
    return groups;
}

// Random stays around a place: how many, how far they spread, and where.
struct GroupingCase {
    const char* name;
    int count;
    double spreadMetres;
    double lat;
    double lon;
};
void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }

class GroupingOnAGrid : public testing::TestWithParam<GroupingCase> {};

TEST_P(GroupingOnAGrid, GroupsAsComparingEveryPairDoes) {
    const GroupingCase& c = GetParam();
    std::mt19937 random(20261218u + unsigned(c.count));
    std::uniform_real_distribution<double> offset(-c.spreadMetres, c.spreadMetres);
    std::uniform_int_distribution<int> repeat(0, 9);
    const AvatarBreadcrumb origin = mapTestCrumb(c.lat, c.lon, 5, 0);
    const double metre = mapTestDegreesFor(1, origin);
    const double lonMetre = metre / std::max(0.01, std::cos(c.lat * 3.14159265358979323846 / 180));
    std::vector<AvatarBreadcrumb> crumbs;
    for (int i = 0; i < c.count; ++i) {
        // Now and then the very place of an earlier stay, so ties between groups occur.
        if (i > 0 && repeat(random) == 0) {
            crumbs.push_back(crumbs[std::size_t(i / 2)]);
            continue;
        }
        double lon = c.lon + offset(random) * lonMetre;
        if (lon >= 180) lon -= 360;
        if (lon < -180) lon += 360;
        crumbs.push_back(mapTestCrumb(c.lat + offset(random) * metre, lon, 5, i));
    }
    const auto grouped = ListAvatarBreadcrumb::groupByDistance(crumbs);
    const auto expected = groupEveryPair(crumbs);
    ASSERT_EQ(grouped.size(), expected.size());
    for (std::size_t g = 0; g < grouped.size(); ++g) EXPECT_EQ(grouped[g].first, expected[g].first) << "group " << g;
}

INSTANTIATE_TEST_SUITE_P(
    RandomStays, GroupingOnAGrid,
    testing::Values(GroupingCase{"ATown", 2000, 3000, 52.52, 13.405}, GroupingCase{"AStreet", 1500, 250, 47.0, 8.0},
                    GroupingCase{"OnePlace", 500, 40, -33.87, 151.21},
                    GroupingCase{"AcrossTheDateLine", 1500, 2000, -17.7, 179.99},
                    GroupingCase{"NearAPole", 800, 2000, 88.5, 20.0}, GroupingCase{"OnTheEquator", 1500, 1500, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListAvatarBreadcrumb, APositionThatIsNoneStartsItsOwnGroup) {
    const AvatarBreadcrumb home = mapTestCrumb(47, 8, 5, 0);
    const std::vector<AvatarBreadcrumb> crumbs{home, mapTestCrumb(std::nan(""), 8, 5, 1), home,
                                               mapTestCrumb(47, std::nan(""), 5, 2), home};
    const auto grouped = ListAvatarBreadcrumb::groupByDistance(crumbs);
    const auto expected = groupEveryPair(crumbs);
    ASSERT_EQ(grouped.size(), 3u);
    ASSERT_EQ(grouped.size(), expected.size());
    for (std::size_t g = 0; g < grouped.size(); ++g) EXPECT_EQ(grouped[g].first, expected[g].first);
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

// Degrees of latitude for a distance north, as the breadcrumbs' haversine measures it.
double trackDegreesNorth(double metres) { return metres / (12'742'000.0 / 2 * 3.14159265358979323846 / 180); }

constexpr double kTrackLat = 47.0;
constexpr double kTrackLon = 8.0;

// A breadcrumb `metresNorth` of the origin, held from `startS` to `lastS` seconds.
AvatarBreadcrumb trackCrumb(const QString& id, const QString& device, double metresNorth, qint64 startS, qint64 lastS,
                            double accuracy = 5) {
    AvatarBreadcrumb b;
    b.id = id;
    b.avatarId = u"kid"_s;
    b.deviceId = device;
    b.lat = kTrackLat + trackDegreesNorth(metresNorth);
    b.lon = kTrackLon;
    b.accuracy = accuracy;
    b.startAt = platform::Timestamp::fromMillisecondsSinceEpoch(startS * 1000);
    b.lastRecordedAt = platform::Timestamp::fromMillisecondsSinceEpoch(lastS * 1000);
    return b;
}

// The main device "m" travels 1 km: m1 from 0 s to 10 s, m2 from 100 s to 110 s.
std::vector<AvatarBreadcrumb> mainDeviceTrack() {
    return {trackCrumb(u"m1"_s, u"m"_s, 0, 0, 10), trackCrumb(u"m2"_s, u"m"_s, 1000, 100, 110)};
}

std::vector<AvatarBreadcrumb> withMain(std::vector<AvatarBreadcrumb> others) {
    auto all = mainDeviceTrack();
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

struct SplitCase {
    const char* name;
    std::vector<AvatarBreadcrumb> input;
    // Each group: its device, then its breadcrumb ids newest first.
    std::vector<QStringList> expected;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitBreadcrumbsByDevice : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitBreadcrumbsByDevice, GivesTheMainTrackFirstThenWhatOtherDevicesKept) {
    const SplitCase& c = GetParam();
    std::vector<QStringList> groups;
    for (const BreadcrumbDeviceGroup& g : splitBreadcrumbsByDevice(c.input)) {
        QStringList row{g.deviceId};
        for (const AvatarBreadcrumb& b : g.breadcrumbs) row.append(b.id);
        groups.push_back(row);
    }
    EXPECT_EQ(groups, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, SplitBreadcrumbsByDevice,
    testing::Values(
        SplitCase{"Empty", {}, {}}, SplitCase{"OnlyInaccurateFixes", {trackCrumb(u"a"_s, u"p"_s, 0, 0, 10, 150)}, {}},
        SplitCase{"InaccurateDeviceDroppedBesideAnother",
                  {trackCrumb(u"a"_s, u"p"_s, 0, 0, 10, 150), trackCrumb(u"b"_s, u"q"_s, 0, 0, 10)},
                  {{u"q"_s, u"b"_s}}},
        SplitCase{"NoDeviceIdIsItsOwnTrack",
                  {trackCrumb(u"old"_s, u""_s, 0, 0, 10), trackCrumb(u"new"_s, u""_s, 500, 100, 110)},
                  {{u""_s, u"new"_s, u"old"_s}}},
        // Path 0 and one point each: the later last record leads; the two overlap in
        // time, so neither joins the other.
        SplitCase{"SinglesLaterLastRecordLeads",
                  {trackCrumb(u"a"_s, u"p"_s, 0, 0, 20), trackCrumb(u"b"_s, u"q"_s, 0, 5, 30)},
                  {{u"q"_s, u"b"_s}, {u"p"_s, u"a"_s}}},
        SplitCase{"SinglesEqualFirstSeenLeads",
                  {trackCrumb(u"a"_s, u"p"_s, 0, 0, 20), trackCrumb(u"b"_s, u"q"_s, 0, 0, 20)},
                  {{u"p"_s, u"a"_s}, {u"q"_s, u"b"_s}}},
        SplitCase{"LongerPathLeadsWhateverTheInputOrder",
                  {trackCrumb(u"o"_s, u"o"_s, 2000, 200, 300), mainDeviceTrack()[0], mainDeviceTrack()[1]},
                  {{u"m"_s, u"o"_s, u"m2"_s, u"m1"_s}}},
        // Overlapping m2 in time at its very place: never joins.
        SplitCase{"OverlapNeverJoins",
                  withMain({trackCrumb(u"o"_s, u"o"_s, 1000, 105, 108)}),
                  {{u"m"_s, u"m2"_s, u"m1"_s}, {u"o"_s, u"o"_s}}},
        // 2 s after m2 ended allows 60 m: 100 m away is too far, 50 m joins.
        SplitCase{"TooFarForTheGapStays",
                  withMain({trackCrumb(u"o"_s, u"o"_s, 1100, 112, 120)}),
                  {{u"m"_s, u"m2"_s, u"m1"_s}, {u"o"_s, u"o"_s}}},
        SplitCase{"CloseEnoughJoinsAndLeavesNoGroup",
                  withMain({trackCrumb(u"o"_s, u"o"_s, 1050, 112, 120)}),
                  {{u"m"_s, u"o"_s, u"m2"_s, u"m1"_s}}},
        // Candidates go newest first and meet those that joined before them: o2 joins,
        // then o1 fits m1 and m2 but is 2 s before o2 and 200 m from it.
        SplitCase{"LaterCandidatesMeetTheJoinedOnes",
                  withMain({trackCrumb(u"o1"_s, u"o"_s, 1050, 112, 120), trackCrumb(u"o2"_s, u"o"_s, 1250, 122, 130)}),
                  {{u"m"_s, u"o2"_s, u"m2"_s, u"m1"_s}, {u"o"_s, u"o1"_s}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitBreadcrumbsByDevice, ManyDevicesAgreeWithTheMemberByMemberRule) {
    // A long main track and a second device whose fixes alternate between joining and
    // not: the blocks that pass whole must give what testing every member gives.
    std::vector<AvatarBreadcrumb> input;
    // m moves 1 km every 1000 s; each o fix follows an m fix 10 s later, 40 m off (fits)
    // or 400 m off (too far), so m keeps the longer path.
    for (int i = 0; i < 300; ++i)
        input.push_back(trackCrumb(u"m%1"_s.arg(i), u"m"_s, i * 1000.0, i * 1000, i * 1000 + 500));
    for (int i = 0; i < 300; ++i)
        input.push_back(
            trackCrumb(u"o%1"_s.arg(i), u"o"_s, i * 1000.0 + (i % 3 == 2 ? 40 : 400), i * 1000 + 510, i * 1000 + 520));
    const auto groups = splitBreadcrumbsByDevice(input);
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups.front().deviceId, u"m"_s);
    // Reference: the rule written out member by member.
    std::vector<AvatarBreadcrumb> main = groups.front().breadcrumbs;
    for (const BreadcrumbDeviceGroup& g : groups)
        if (g.deviceId == u"o"_s)
            for (const AvatarBreadcrumb& b : g.breadcrumbs) {
                bool all = true;
                for (const AvatarBreadcrumb& m : main) all = all && b.canMergeWith(m);
                EXPECT_FALSE(all) << b.id.toStdString() << " fits every main member but was left out";
            }
    int joined = 0;
    for (const AvatarBreadcrumb& b : main) {
        if (b.deviceId != u"o"_s) continue;
        ++joined;
        for (const AvatarBreadcrumb& m : main)
            if (m.id != b.id)
                EXPECT_TRUE(b.canMergeWith(m)) << b.id.toStdString() << " joined but misfits " << m.id.toStdString();
    }
    EXPECT_EQ(joined, 100);
}

struct DisplayCase {
    const char* name;
    std::vector<qint64> staySeconds;  // newest first
    std::vector<int> shown;           // positions kept
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplayBreadcrumbs : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayBreadcrumbs, KeepTheNewestAndStaysOfMoreThanTwoWholeMinutes) {
    const DisplayCase& c = GetParam();
    std::vector<AvatarBreadcrumb> crumbs;
    qint64 end = 100'000;
    for (std::size_t i = 0; i < c.staySeconds.size(); ++i) {
        crumbs.push_back(trackCrumb(QString::number(i), u"d"_s, 0, end - c.staySeconds[i], end));
        end -= c.staySeconds[i] + 600;
    }
    std::vector<int> shown;
    for (const AvatarBreadcrumb& b : BreadcrumbDeviceGroup(u"d"_s, crumbs).displayBreadcrumbs())
        shown.push_back(b.id.toInt());
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Stays, DisplayBreadcrumbs,
                         testing::Values(DisplayCase{"None", {}, {}}, DisplayCase{"SingleShortStayShown", {0}, {0}},
                                         DisplayCase{"TwoFiftyNineHidden", {0, 179}, {0}},
                                         DisplayCase{"ThreeMinutesShown", {0, 180}, {0, 1}},
                                         DisplayCase{"Mixed", {10, 3600, 60, 181}, {0, 1, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocationRange, ValuesTitlesAndTextForm) {
    const std::vector<std::pair<LocationRange, int>> values{
        {LocationRange::HOUR_1, 1},    {LocationRange::HOURS_3, 3},   {LocationRange::HOURS_6, 6},
        {LocationRange::HOURS_12, 12}, {LocationRange::HOURS_24, 24}, {LocationRange::HOURS_48, 48}};
    for (const auto& [range, hours] : values) EXPECT_EQ(LocationRanges::value(range), hours);
    // No texts are loaded here, so a title shows its key's address.
    EXPECT_EQ(LocationRanges::title(LocationRange::HOUR_1), u"1 data_time_extensions::hour"_s);
    EXPECT_EQ(LocationRanges::title(LocationRange::HOURS_48), u"48 data_time_extensions::hours"_s);
    EXPECT_EQ(toString(LocationRange::HOURS_12), u"Range.HOURS_12"_s);
}

}  // namespace
