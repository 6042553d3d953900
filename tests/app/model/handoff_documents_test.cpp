/*
 * Checks how three records are read from and written to ValueMaps: hand-off documents,
 * notification requests and account reports. Authentication and AccountReport answer bad input
 * differently: the first gives an empty result, the second a placeholder object. Written maps are
 * compared by key order as well as by value. Times are passed in or set on the record rather than
 * read from a clock, so expected times are exact.
 */
#include "app/model/account_report.h"
#include "app/model/authentication.h"
#include "app/model/notification_entity.h"
#include "app/utils/device_clock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// With a nonzero fraction, an expiry that lost its nanoseconds would fail the comparisons below.
const Timestamp kHandoffNow{1'700'000'000, 250'000'000};

TEST(Authentication, WritesAFreshExpiryUnlessItHasOne) {
    const auto handOff = Authentication::fromDocumentSnapshot({{u"customToken"_s, u"tok"_s}, {u"accountId"_s, u"acc"_s}});
    ASSERT_TRUE(handOff);
    EXPECT_EQ(handOff->idToken, std::nullopt);
    EXPECT_EQ(handOff->onboarding, std::nullopt);
    const ValueMap written = handOff->forRequest(kHandoffNow);
    // Ten keys are expected although the input had two, so unset fields are written too; href, for
    // one, as null.
    EXPECT_EQ(written.keys(), (QList<QString>{u"customToken"_s, u"accountId"_s, u"accessToken"_s, u"idToken"_s, u"href"_s,
                                              u"deviceName"_s, u"platform"_s, u"createdAt"_s, u"ttl"_s, u"onboarding"_s}));
    EXPECT_EQ(written.value(u"createdAt"), Value(kHandoffNow));
    // The default expiry is the passed time plus 600 s: 1'700'000'000 becomes 1'700'000'600, with
    // the nanoseconds unchanged.
    EXPECT_EQ(written.value(u"ttl"), Value(Timestamp{1'700'000'600, 250'000'000}));
    EXPECT_TRUE(written.find(u"href")->isNull());

    const Timestamp kept{1'800'000'000, 0};
    const auto stored = Authentication::fromDocumentSnapshot(
        {{u"deviceName"_s, u"Desk"_s}, {u"ttl"_s, kept}, {u"createdAt"_s, kHandoffNow}});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->forRequest(kHandoffNow).value(u"ttl"), Value(kept));
    // The copy keeps the device name but not the stored expiry, so writing it starts a new 600 s
    // instead of repeating 1'800'000'000.
    const Authentication answered = stored->copyWith({.customToken = u"new"_s, .accountId = u"acc"_s});
    EXPECT_EQ(answered.deviceName, u"Desk"_s);
    EXPECT_EQ(answered.forRequest(kHandoffNow).value(u"ttl"), Value(Timestamp{1'700'000'600, 250'000'000}));
}

TEST(Authentication, PassesMistypedDocumentsToTheCaller) {
    EXPECT_FALSE(Authentication::fromDocumentSnapshot({{u"customToken"_s, 5}}));
    EXPECT_FALSE(Authentication::fromDocumentSnapshot({{u"createdAt"_s, u"yesterday"_s}}));
    // A ttl is a point in time, not a duration: a plain number of seconds is refused.
    EXPECT_FALSE(Authentication::fromDocumentSnapshot({{u"ttl"_s, 600}}));
    EXPECT_FALSE(Authentication::fromDocumentSnapshot({{u"onboarding"_s, u"x"_s}}));
    // A stored null counts as absent, unlike a value of the wrong type.
    EXPECT_TRUE(Authentication::fromDocumentSnapshot({{u"createdAt"_s, Value()}}));
}

TEST(NotificationEntity, WritesLowerCaseEnumerations) {
    NotificationEntity request;
    request.deviceId = u"d1"_s;
    request.destination = u"acc1"_s;
    request.message = u"hi"_s;
    request.sentAt = kHandoffNow;
    const ValueMap map = request.toMap();
    EXPECT_EQ(map.keys(), (QList<QString>{u"deviceId"_s, u"notifyAs"_s, u"destination"_s, u"message"_s,
                                          u"silentNotify"_s, u"sentAt"_s, u"status"_s, u"ttlSeconds"_s}));
    // Neither notifyAs, status nor ttlSeconds was set above, so these three are defaults.
    EXPECT_EQ(map.value(u"notifyAs"), Value(u"account"_s));
    EXPECT_EQ(map.value(u"status"), Value(u"pending"_s));
    EXPECT_EQ(map.value(u"ttlSeconds"), Value(60));
    request.notifyAs = NotificationNotifyAs::IOS;
    request.status = NotificationStatus::ASAP;
    EXPECT_EQ(request.toMap().value(u"notifyAs"), Value(u"ios"_s));
    EXPECT_EQ(request.toMap().value(u"status"), Value(u"asap"_s));
    EXPECT_EQ(toString(NotificationType::POSTPONED), u"NotificationType.POSTPONED"_s);
}

ValueMap report() {
    ValueMap map{{u"accountName"_s, u"Lee"_s}, {u"accountId"_s, u"acc1"_s}, {u"createdAt"_s, kHandoffNow}};
    for (auto key : {u"numberOfTransactions"_s, u"usedDevices"_s, u"activeAvatars"_s, u"activitiesCreated"_s,
                     u"activitiesCompleted"_s, u"totalSessions"_s, u"tokenEarned"_s, u"gemsEarned"_s})
        map.insert(key, 3);
    return map;
}

TEST(AccountReport, ReadsOrGivesAZeroPlaceholder) {
    const Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'600'000'000'123'456);
    const AccountReport good = AccountReport::fromDocumentSnapshot(u"r1"_s, report(), now);
    EXPECT_FALSE(good.isPlaceholder());
    EXPECT_EQ(good.totalSessions, 3);
    EXPECT_EQ(good.createdAt, kHandoffNow);

    ValueMap broken = report();
    // 3.0 equals 3 in value but is a double, and one such field turns the whole report into a
    // placeholder.
    broken.insert(u"totalSessions"_s, 3.0);
    const AccountReport placeholder = AccountReport::fromDocumentSnapshot(u"r1"_s, broken, now);
    EXPECT_TRUE(placeholder.isPlaceholder());
    EXPECT_TRUE(placeholder.accountName.startsWith(u"Error: "_s));
    EXPECT_EQ(placeholder.accountId, u""_s);
    EXPECT_EQ(placeholder.numberOfTransactions, 0);
    // The placeholder drops the readable createdAt as well and takes the passed time.
    EXPECT_EQ(placeholder.createdAt, now);
    broken = report();
    broken.remove(u"createdAt");
    EXPECT_TRUE(AccountReport::fromDocumentSnapshot(u"r1"_s, broken, now).isPlaceholder());
}

}  // namespace
