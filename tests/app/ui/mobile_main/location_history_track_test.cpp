/*
 * Checks how a list of location records, newest first, becomes drawn paths, recency marks, visit
 * times and numbered places. trackCrumb() builds the records from offsets in milliseconds and
 * metres, so each test states just the gaps and distances it is about. The path and recency tests
 * run over tables of cases placed on either side of a limit. The results of LocationHistoryTrack
 * are also passed on to the marker widgets and the tooltip, whose sizes and texts must agree with
 * them.
 */
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/location_tooltip.h"
#include "app/ui/mobile_main/dashboard_screen/map_current_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/map_stay_marker_widget.h"
#include "app/utils/app_time_zone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

constexpr qint64 kTrackStartMs = 1'714'996'800'000;  // 2024-05-06 12:00 UTC
// Turns metres into degrees: 200 m north is 200 / 111'194.93, about 0.0018 degrees.
constexpr double kTrackMetre = 1.0 / 111'194.93;     // degrees of latitude

// Times are offsets from kTrackStartMs. Only the latitude moves, so the distance between two
// crumbs is simply the difference of their northMetres.
AvatarBreadcrumb trackCrumb(const QString& id, const QString& device, qint64 startMs, qint64 lastMs,
                            double northMetres = 0) {
    AvatarBreadcrumb b;
    b.id = id;
    b.avatarId = u"kid"_s;
    b.deviceId = device;
    b.lat = 52.5 + northMetres * kTrackMetre;
    b.lon = 13.4;
    b.accuracy = 5;
    b.startAt = Timestamp::fromMillisecondsSinceEpoch(kTrackStartMs + startMs);
    b.lastRecordedAt = Timestamp::fromMillisecondsSinceEpoch(kTrackStartMs + lastMs);
    return b;
}

// One crumb of a path case: device, start and last, in ms from the start.
struct PathCrumb {
    const char* device;
    qint64 start;
    qint64 last;
};
// The crumbs are written oldest first for reading, and the test turns them round. runSizes leaves
// out points that stand alone, since these form no run.
struct PathCase {
    const char* name;
    std::vector<PathCrumb> oldestFirst;
    std::vector<std::size_t> runSizes;  // before smoothing
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TrackPaths : public testing::TestWithParam<PathCase> {};

TEST_P(TrackPaths, SplitOnADeviceChangeOrAGapOverTwoMinutesAndCountOnlyDrawnLines) {
    const PathCase& c = GetParam();
    std::vector<AvatarBreadcrumb> newestFirst;
    int i = 0;
    for (const PathCrumb& crumb : c.oldestFirst) {
        // Inserting at the front gives the newest-first order that pathRuns() takes. Each crumb
        // lies 200 m north of the one before, so latitude grows with time and shows the direction
        // of a run.
        newestFirst.insert(newestFirst.begin(), trackCrumb(u"b%1"_s.arg(i), QString::fromLatin1(crumb.device),
                                                           crumb.start, crumb.last, 200.0 * i));
        ++i;
    }
    const auto runs = LocationHistoryTrack::pathRuns(newestFirst);
    std::vector<std::size_t> sizes;
    for (const auto& run : runs) sizes.push_back(run.size());
    EXPECT_EQ(sizes, c.runSizes);
    // Oldest first along each run.
    if (!runs.empty()) EXPECT_LT(runs.front().front().latitude, runs.front().back().latitude);

    const DesktopMapPolylines lines = LocationHistoryTrack::desktopPaths(newestFirst);
    ASSERT_EQ(lines.size(), c.runSizes.size());
    for (std::size_t n = 0; n < c.runSizes.size(); ++n) {
        // Keys count the drawn lines only. In the case with lone points the runs of 2 and 3 are
        // seg_0 and seg_1, with no number spent on the points between them.
        const auto found = lines.find(u"seg_"_s + QString::number(n));
        ASSERT_NE(found, lines.end()) << n;
        // Smoothed: 8 points a segment and the last.
        const std::size_t expected = c.runSizes[n] < 3 ? c.runSizes[n] : 8 * (c.runSizes[n] - 1) + 1;
        // A run of two keeps its 2 points, while a run of three becomes 8 * 2 + 1 = 17.
        EXPECT_EQ(found->second.points.size(), expected);
        EXPECT_EQ(found->second.width, 4);
    }
}

// A gap runs from the last time of one crumb to the start of the next: 130'000 - 10'000 = 120'000
// still joins, and one millisecond more splits. After that split the first crumb is alone and
// vanishes, leaving one run of 2. The device case splits at a gap of only 1'000 ms, so there the
// change of device alone decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackPaths,
    testing::Values(PathCase{"GapOfExactly120000KeepsOneLine", {{"p", 0, 10'000}, {"p", 130'000, 140'000}}, {2}},
                    PathCase{
                        "GapOf120001Splits", {{"p", 0, 10'000}, {"p", 130'001, 140'000}, {"p", 141'000, 150'000}}, {2}},
                    PathCase{"ADeviceChangeAlwaysSplits",
                             {{"p", 0, 10'000}, {"p", 11'000, 12'000}, {"w", 13'000, 14'000}, {"w", 15'000, 16'000}},
                             {2, 2}},
                    PathCase{"ALonePointBetweenGapsDrawsNothing",
                             {{"p", 0, 1'000},
                              {"p", 2'000, 3'000},
                              {"p", 500'000, 501'000},
                              {"p", 900'000, 901'000},
                              {"p", 902'000, 903'000},
                              {"p", 904'000, 905'000}},
                             {2, 3}},
                    PathCase{"OnePointDrawsNothing", {{"p", 0, 1'000}}, {}}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct RecencyCase {
    const char* name;
    // Negative when the last record lies before now, positive when it lies ahead, as it can when
    // two clocks differ.
    qint64 lastMsFromNow;
    bool recent;
};
void PrintTo(const RecencyCase& c, std::ostream* os) { *os << c.name; }
class TrackRecency : public testing::TestWithParam<RecencyCase> {};

TEST_P(TrackRecency, RecentWithinTwoMinutesEitherWayAndTheCurrentMarkerGrowsWhenNot) {
    const RecencyCase& c = GetParam();
    const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(kTrackStartMs);
    // The crumb starts ten minutes before its last record, so the recent cases would fail if
    // recency were judged by the start.
    const AvatarBreadcrumb b = trackCrumb(u"b"_s, u"p"_s, c.lastMsFromNow - 600'000, c.lastMsFromNow);
    EXPECT_EQ(LocationHistoryTrack::isRecent(b, now), c.recent);
    MapCurrentMarkerWidget marker(std::nullopt, c.recent, TimestampExtensions::toDateTime(b.lastRecordedAt));
    // Size and time text change together: a recent marker is small and has no time, an older one
    // is larger and shows it. The compact marker below follows the same rule with its own sizes.
    EXPECT_EQ(MapCurrentMarkerWidget::markerWidth(c.recent), c.recent ? 43.75 : 96);
    EXPECT_EQ(MapCurrentMarkerWidget::markerHeight(c.recent), c.recent ? 62.5 : 87.5);
    EXPECT_EQ(marker.timeText().isEmpty(), c.recent);
    AvatarMarkerWidget compact(FamilyMapViewType::COMPACT, c.recent, std::nullopt,
                               TimestampExtensions::toDateTime(b.lastRecordedAt));
    EXPECT_EQ(compact.size(), c.recent ? QSize(32, 32) : QSize(68, 80));
    EXPECT_EQ(compact.timeText().isEmpty(), c.recent);
}

// The limit itself is outside on both sides: 119 s is recent and 120 s is not, whether behind or
// ahead. This differs from the path gap, where exactly 120'000 ms still counts as joined.
INSTANTIATE_TEST_SUITE_P(Cases, TrackRecency,
                         testing::Values(RecencyCase{"Before119s", -119'000, true},
                                         RecencyCase{"Before120s", -120'000, false},
                                         RecencyCase{"Before130s", -130'000, false},
                                         RecencyCase{"Ahead60s", 60'000, true},
                                         RecencyCase{"Ahead120s", 120'000, false}),
                         [](const testing::TestParamInfo<RecencyCase>& info) { return std::string(info.param.name); });

TEST(TrackVisitTimes, DatesOnlyWhenTheDaysDifferAndNoDurationUnderASecond) {
    // Fixes the zone before anything is formatted. In another zone the overnight visit could fall
    // within one day and the same-day visit could cross midnight.
    AppTimeZone::set(QTimeZone::utc());
    // 23:50 to 00:10 of the next day.
    const qint64 toMidnight = 12 * 3'600'000 - 600'000;
    // The visit starts 43'200'000 - 600'000 = 42'600'000 ms after noon, and its 1'200'000 ms make
    // the 20 minutes expected at the end of the text.
    const QString overnight =
        LocationHistoryTrack::formatVisitTimeRange(trackCrumb(u"n"_s, u"p"_s, toMidnight, toMidnight + 1'200'000));
    EXPECT_TRUE(overnight.endsWith(u" (20 minutes)"_s)) << overnight.toStdString();
    // The visit runs from 6 May to 7 May, so both day numbers have to appear.
    EXPECT_TRUE(overnight.contains(u"6"_s) && overnight.contains(u"7"_s)) << overnight.toStdString();
    EXPECT_EQ(overnight.count(u" — "_s), 1);

    const QString sameDay = LocationHistoryTrack::formatVisitTimeRange(trackCrumb(u"d"_s, u"p"_s, 0, 1'800'000));
    EXPECT_TRUE(sameDay.endsWith(u" (30 minutes)"_s)) << sameDay.toStdString();
    EXPECT_FALSE(sameDay.contains(u"May"_s)) << sameDay.toStdString();

    // 999 ms is the longest visit below one second: the bracketed duration is left out, but the
    // range with its dash stays.
    const QString instant = LocationHistoryTrack::formatVisitTimeRange(trackCrumb(u"i"_s, u"p"_s, 0, 999));
    EXPECT_FALSE(instant.contains(u'(')) << instant.toStdString();
    EXPECT_TRUE(instant.contains(u" — "_s));
}

TEST(TrackPlaces, NumbersCountDownAndNearbyStaysShareAPlace) {
    // Newest first: the current stay, one 40 m away, two 80 m apart far away, one alone.
    const std::vector<AvatarBreadcrumb> stays{
        trackCrumb(u"s5"_s, u"p"_s, 40'000'000, 41'000'000, 0), trackCrumb(u"s4"_s, u"p"_s, 30'000'000, 31'000'000, 40),
        trackCrumb(u"s3"_s, u"p"_s, 20'000'000, 21'000'000, 3'000),
        trackCrumb(u"s2"_s, u"p"_s, 10'000'000, 11'000'000, 3'080), trackCrumb(u"s1"_s, u"p"_s, 0, 1'000'000, 9'000)};
    // Five stays are numbered from 5 for the newest down to 1. Those 40 m and 80 m apart share a
    // place, while the jumps from 40 to 3'000 m and from 3'080 to 9'000 m start new ones.
    const auto groups = LocationHistoryTrack::placeGroups(stays);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].numbers, (QList<int>{5, 4}));
    EXPECT_EQ(groups[0].stays.front().id, u"s5"_s);
    EXPECT_EQ(groups[1].numbers, (QList<int>{3, 2}));
    EXPECT_EQ(groups[2].numbers, (QList<int>{1}));
    // The centre is the mean of the two stays, (3'000 + 3'080) / 2 = 3'040 m north. The tolerance
    // of 1e-9 degrees is about a tenth of a millimetre.
    EXPECT_NEAR(groups[1].centre.latitude, 52.5 + 3'040 * kTrackMetre, 1e-9);

    // A place of several stays shows dots instead of its numbers, and a place of one stay shows
    // its number.
    EXPECT_EQ(MapStayMarkerWidget(groups[1].numbers).label(), u"⋮"_s);
    EXPECT_EQ(MapStayMarkerWidget(groups[2].numbers).label(), u"1"_s);

    // Tooltip lines: oldest first, numbered only in a place of several stays.
    Device phone;
    // Matches the deviceId of the crumbs, which is how a tooltip line finds the name of the phone.
    phone.id = u"p"_s;
    phone.name = u"Mia's phone"_s;
    const QStringList current = LocationTooltip::visitLines(groups[0], {phone});
    ASSERT_EQ(current.size(), 2);
    // The group holds 5 before 4, but the lines run the other way, so number 4 comes first.
    EXPECT_TRUE(current[0].startsWith(u"4. "_s)) << current[0].toStdString();
    EXPECT_TRUE(current[1].startsWith(u"5. "_s));
    EXPECT_TRUE(current[0].endsWith(u" Mia's phone"_s));
    // With no devices given, the stay still gets its line.
    const QStringList alone = LocationTooltip::visitLines(groups[2], {});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_FALSE(alone[0].startsWith(u"1. "_s));

    EXPECT_TRUE(LocationHistoryTrack::placeGroups({}).empty());
}

}  // namespace
