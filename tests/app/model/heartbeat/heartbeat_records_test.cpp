/*
 * Checks how heartbeats and breadcrumbs are read from stored maps, and what is then derived from
 * them: a heartbeat's state, minute and plotted value, and a breadcrumb's shown position,
 * distances, time gaps and merging. Both readers take the document id, the map and a log, and give
 * an empty result for a document they cannot use.
 */
#include "app/model/heartbeat/app_heartbeat_metric.h"
#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/services/log_service.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

class HeartbeatRecords : public testing::Test {
protected:
    // The log is one shared instance, so the buffer checks below hold only if it is empty when a
    // test starts.
    LogService& log = LogService::instance();
};

ValueMap heartbeat(ValueMap extra = {}) {
    ValueMap map{{u"lastHeartBeatAt"_s, Timestamp{119, 0}}, {u"accountId"_s, u"acc"_s}, {u"deviceId"_s, u"dev"_s}};
    for (const auto& [key, value] : extra) map.insert(key, value);
    return map;
}

// The first match decides: no account gives 2, then a disconnected HDMI 3, then an unlocked device
// 5; a locked device or a missing lock field gives 4.
TEST_F(HeartbeatRecords, DecidesTheStateInOrder) {
    auto state = [&](ValueMap map) { return AppHeartbeatMetric::fromDocumentSnapshot(u"id"_s, map, log)->state; };
    ValueMap noAccount = heartbeat({{u"hdmiDisconnected"_s, true}});
    noAccount.remove(u"accountId");
    EXPECT_EQ(state(noAccount), 2);
    EXPECT_EQ(state(heartbeat({{u"accountId"_s, Value()}})), 2);
    EXPECT_EQ(state(heartbeat({{u"hdmiDisconnected"_s, true}, {u"isDeviceLocked"_s, false}})), 3);
    EXPECT_EQ(state(heartbeat({{u"isDeviceLocked"_s, false}})), 5);
    EXPECT_EQ(state(heartbeat({{u"isDeviceLocked"_s, true}})), 4);
    EXPECT_EQ(state(heartbeat()), 4);
}

TEST_F(HeartbeatRecords, ReadsMinuteDeviceAndPosition) {
    ValueMap map = heartbeat({{u"lat"_s, u"48.5"_s}, {u"lon"_s, u"x"_s}});
    map.remove(u"deviceId");
    const auto metric = AppHeartbeatMetric::fromDocumentSnapshot(u"doc"_s, map, log);
    ASSERT_TRUE(metric);
    // 119 s hold one whole minute; rounding would give 2.
    EXPECT_EQ(metric->minute, 1);
    EXPECT_EQ(metric->deviceId, u"doc"_s);
    EXPECT_EQ(metric->lat, 48.5);
    // Text that is no number reads as 0, while the text "48.5" is parsed.
    EXPECT_EQ(metric->lon, 0.0);
    EXPECT_EQ(metric->avatarId, std::nullopt);
    EXPECT_EQ(metric->toString(), u"hbM{4}"_s);
}

TEST_F(HeartbeatRecords, LogsAndSkipsUnreadableHeartbeats) {
    ValueMap noTime = heartbeat();
    noTime.remove(u"lastHeartBeatAt");
    EXPECT_FALSE(AppHeartbeatMetric::fromDocumentSnapshot(u"a"_s, noTime, log));
    EXPECT_FALSE(AppHeartbeatMetric::fromDocumentSnapshot(u"b"_s, heartbeat({{u"isDeviceLocked"_s, u"yes"_s}}), log));
    ASSERT_EQ(log.buffer().size(), 2u);
    EXPECT_EQ(log.buffer().front().level, LogLevel::error);
}

TEST_F(HeartbeatRecords, PlotsFillerMinutes) {
    const AppHeartbeatMetric filler = AppHeartbeatMetric::filler(7);
    // A filler for minute 7 gives 1 when 7 is among the minutes asked for and 0 for 8; a real
    // heartbeat gives its state, here 4.
    EXPECT_EQ(filler.getValue({7}), 1);
    EXPECT_EQ(filler.getValue({8}), 0);
    EXPECT_EQ(AppHeartbeatMetric::fromDocumentSnapshot(u"a"_s, heartbeat(), log)->getValue({}), 4);
}

AvatarBreadcrumb crumb(qint64 start, qint64 last, double lat = 48, double lon = 11) {
    AvatarBreadcrumb b;
    b.startAt = Timestamp{start, 0};
    b.lastRecordedAt = Timestamp{last, 0};
    b.lat = lat;
    b.lon = lon;
    return b;
}

TEST_F(HeartbeatRecords, BreadcrumbsNeedTheirTimesAndDefaultTheRest) {
    const ValueMap noStart{{u"lastRecordedAt"_s, Timestamp{1, 0}}};
    EXPECT_FALSE(AvatarBreadcrumb::fromDocumentSnapshot(u"c"_s, noStart, log));
    // Unlike an unreadable heartbeat, a breadcrumb without its start is skipped without a log
    // entry.
    EXPECT_TRUE(log.buffer().empty());
    const auto read = AvatarBreadcrumb::fromDocumentSnapshot(
        u"c"_s, {{u"startAt"_s, Timestamp{1, 0}}, {u"lastRecordedAt"_s, Timestamp{2, 0}}, {u"avatarId"_s, Value()}}, log);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->accuracy, 999);
    // A stored null becomes the text "null", while the missing deviceId becomes empty.
    EXPECT_EQ(read->avatarId, u"null"_s);
    EXPECT_EQ(read->deviceId, u""_s);
    EXPECT_EQ(read->copyWith(Timestamp{9, 0}).lastRecordedAt, (Timestamp{9, 0}));
}

TEST_F(HeartbeatRecords, BreadcrumbsClampAndWrapOnlyTheirShownPosition) {
    EXPECT_EQ(crumb(0, 1, 95, 180).latLng(), (std::pair{90.0, -180.0}));
    EXPECT_EQ(crumb(0, 1, 10, 190).latLng().second, -170.0);
    EXPECT_EQ(crumb(0, 1, 10, -190).latLng().second, 170.0);
    // The distance uses the raw latitude: 5 degrees past the pole at about 111,195 m each make
    // 555,975 m, where the clamped 90 would give 0.
    EXPECT_NEAR(crumb(0, 1, 95, 0).distanceTo({90, 0}), 555'975, 10);
    EXPECT_NEAR(crumb(0, 1, 0, 0).distanceTo({0, 1}), 111'195, 1);
}

TEST_F(HeartbeatRecords, BreadcrumbsMergeWhenCloseInTimeAndSpace) {
    const auto first = crumb(36000, 36300);
    const auto touching = crumb(36300, 36600, 48.0002, 11);  // about 22 m away
    // One ends at 36300 s just as the other starts. A gap of 0 still allows a short distance: 22 m
    // merges, 111 m does not.
    EXPECT_EQ(first.timeGapTo(touching), std::chrono::milliseconds(0));
    EXPECT_TRUE(first.canMergeWith(touching));
    const auto far = crumb(36300, 36600, 48.001, 11);  // about 111 m away
    EXPECT_FALSE(first.canMergeWith(far));
    EXPECT_TRUE(first.canMergeWith(crumb(36310, 36600, 48.001, 11)));  // 10 s allow 300 m
    EXPECT_FALSE(first.canMergeWith(crumb(36200, 36600)));               // overlapping
    EXPECT_EQ(first.timeGapTo(crumb(36200, 36600)), std::nullopt);
    // The earlier one compares as 1, so an ascending sort puts the newest first.
    EXPECT_EQ(first.compareByTimeTo(touching), 1);
    EXPECT_EQ(touching.compareByTimeTo(first), -1);
    EXPECT_EQ(first.compareByTimeTo(first), 0);
    EXPECT_EQ(first.getTiming().third, std::chrono::milliseconds(300'000));
}

}  // namespace
