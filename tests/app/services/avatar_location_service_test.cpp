/*
 * Checks how a child's location breadcrumbs are read live, and how the breadcrumb writer picks up
 * its stored anchor again. The first tests store crumbs straight into the fixture's Firestore,
 * select an account through the holder and listen to two queries: a time window and the newest
 * crumb. Both report through callbacks that need the event loop, and both carry failures as
 * values. The anchor tests put a text record into the preferences, load these afresh and then look
 * at what a new AvatarBreadcrumbService has kept. Times are counted from one fixed instant, so no
 * result depends on the real clock.
 */
#include "app/services/avatar_location_service.h"
#include "app/services/avatar_breadcrumb_service.h"
#include "platform/firestore/access_policy.h"
#include "platform/preferences/async_preferences.h"
#include "platform/value/value_json.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

const QDateTime kLocationStart(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

// Minutes count from kLocationStart; negative ones lie before it, so -60 is 11:00 UTC.
Timestamp locationAt(int minutes) {
    return Timestamp::fromMillisecondsSinceEpoch(kLocationStart.addSecs(minutes * 60).toMSecsSinceEpoch());
}

class AvatarLocationServiceTest : public testing::Test {
protected:
    AvatarLocationServiceTest() : fixture_(kLocationStart) {}

    // With withStart false the startAt field is left out altogether and startMin has no effect.
    // The path is fixed to account acc1, so a test must select that account to see the crumb.
    void storeCrumb(const QString& id, const QString& avatar, int startMin, int lastMin, bool withStart = true) {
        ValueMap data{{u"avatarId"_s, avatar}, {u"deviceId"_s, u"phone"_s}, {u"lat"_s, 47.1},
                      {u"lon"_s, 8.2},         {u"accuracy"_s, 12.5},       {u"lastRecordedAt"_s, locationAt(lastMin)}};
        if (withStart) data.insert(u"startAt"_s, locationAt(startMin));
        ASSERT_TRUE(run(fixture_.store().doc(u"accounts/acc1/avatar_location_breadcrumbs/"_s + id).set(data)));
    }

    // Keeps the order of the list, so that one comparison checks both which crumbs came and how
    // they are sorted.
    static QStringList crumbIds(const std::vector<AvatarBreadcrumb>& crumbs) {
        QStringList ids;
        for (const AvatarBreadcrumb& b : crumbs) ids.append(b.id);
        return ids;
    }

    // Must stay above service_: members are built in this order, and service_ takes its parts from
    // the fixture and has to be destroyed before it.
    testing_support::ServiceFixture fixture_;
    AvatarLocationService service_{fixture_.firestore(), fixture_.holder(), fixture_.log()};
};

TEST_F(AvatarLocationServiceTest, WithoutASelectedAccountThereIsNoQuery) {
    // No account has been selected yet. The missing query shows in the false result, not through
    // the callback.
    EXPECT_FALSE(service_.avatarBreadcrumbs(u"kid"_s, locationAt(0), [](const auto&) {}));
    EXPECT_FALSE(service_.lastAvatarBreadcrumb(u"kid"_s, [](const auto&) {}));
    // An id that would reach into another path counts as none.
    fixture_.holder().accountId.add(u"acc1/x"_s);
    EXPECT_FALSE(service_.avatarBreadcrumbs(u"kid"_s, locationAt(0), [](const auto&) {}));
}

TEST_F(AvatarLocationServiceTest, WindowIsLiveNewestFirstAndLeavesOutWhatCannotBeRead) {
    // The window below opens at -60, so this crumb, last recorded at -70, falls outside, while the
    // next one, running from -50 to -40, is inside.
    storeCrumb(u"old"_s, u"kid"_s, -90, -70);  // ended before the window
    storeCrumb(u"a"_s, u"kid"_s, -50, -40);
    storeCrumb(u"b"_s, u"kid"_s, -30, -5);
    storeCrumb(u"other"_s, u"sibling"_s, -20, -10);
    storeCrumb(u"broken"_s, u"kid"_s, 0, -1, false);  // no start: left out silently
    fixture_.holder().accountId.add(u"acc1"_s);

    // The outer optional tells whether anything was heard, and the value inside whether the query
    // succeeded. Hence the wait on has_value() and then a separate check of *latest.
    std::optional<AvatarLocationService::Breadcrumbs> latest;
    auto window = service_.avatarBreadcrumbs(u"kid"_s, locationAt(-60),
                                             [&latest](const AvatarLocationService::Breadcrumbs& b) { latest = b; });
    ASSERT_TRUE(window);
    ASSERT_TRUE(processEventsUntil([&] { return latest.has_value(); }));
    ASSERT_TRUE(*latest);
    EXPECT_EQ(crumbIds(**latest), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ((**latest)[0].accuracy, 12.5);

    std::optional<AvatarLocationService::LastBreadcrumb> last;
    auto newest = service_.lastAvatarBreadcrumb(u"kid"_s, [&last](const auto& b) { last = b; });
    ASSERT_TRUE(newest);
    ASSERT_TRUE(processEventsUntil([&] { return last.has_value(); }));
    // Three layers: something was heard, the query succeeded, and there is a crumb at all.
    ASSERT_TRUE(*last && **last);
    // The broken crumb has a later last time (-1 against -5) but must not hide the newest one that
    // can be read.
    EXPECT_EQ((**last)->id, u"b"_s);

    // A new stay reaches both at once.
    latest.reset();
    // Both are emptied before the write, so the wait below needs a fresh report from each query.
    last.reset();
    storeCrumb(u"c"_s, u"kid"_s, -2, -1);
    ASSERT_TRUE(processEventsUntil([&] { return latest && last; }));
    EXPECT_EQ(crumbIds(**latest), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ((**last)->id, u"c"_s);
}

// The back end refuses to list the account's breadcrumbs (a parent taken out of the
// family): both live queries fail as they start.
class RefusesBreadcrumbLists : public platform::firestore::AccessPolicy {
public:
    bool allows(const platform::firestore::AccessRequest& request) const override {
        // Refuses only listing, and only for paths that end in the breadcrumb collection, whatever
        // the account. Other reads and writes still pass.
        return request.operation != platform::firestore::AccessRequest::Operation::List ||
               !request.path.endsWith(u"/avatar_location_breadcrumbs"_s);
    }
};

TEST_F(AvatarLocationServiceTest, AFailingLiveQueryIsLoggedAndPassedOn) {
    storeCrumb(u"a"_s, u"kid"_s, -50, -40);
    fixture_.holder().accountId.add(u"acc1"_s);
    // Set after the crumb is stored and before the queries start, so that they meet the refusal at
    // once.
    fixture_.store().setAccessPolicy(std::make_shared<RefusesBreadcrumbLists>());

    std::optional<AvatarLocationService::Breadcrumbs> window;
    auto windowQuery = service_.avatarBreadcrumbs(u"kid"_s, locationAt(-60),
                                                  [&window](const AvatarLocationService::Breadcrumbs& b) { window = b; });
    std::optional<AvatarLocationService::LastBreadcrumb> last;
    auto lastQuery = service_.lastAvatarBreadcrumb(u"kid"_s, [&last](const auto& b) { last = b; });
    // Both queries exist even though they are refused: the failure arrives later, through the
    // callbacks.
    ASSERT_TRUE(windowQuery && lastQuery);
    ASSERT_TRUE(processEventsUntil([&] { return window && last; }));
    ASSERT_FALSE(*window);
    EXPECT_EQ(window->error().code, u"permission-denied"_s);
    ASSERT_FALSE(*last);
    EXPECT_EQ(last->error().code, u"permission-denied"_s);

    // The window's failure is logged as the service's own, with where it came from.
    const auto& log = testing_support::ServiceFixture::log().buffer();
    // Searches by method name, as other entries may share the buffer. An entry need not have extra
    // information, so that is checked before it is read.
    const auto logged = std::find_if(log.begin(), log.end(), [](const LogLocalEntity& entry) {
        return entry.extraInfo && entry.extraInfo->value(u"methodName"_s).toString() == u"avatarBreadcrumbs"_s;
    });
    // Stops the test here if nothing was found, because the lines below read through the iterator.
    ASSERT_NE(logged, log.end());
    EXPECT_EQ(logged->level, LogLevel::error);
    EXPECT_EQ(logged->message, window->error().message);
    EXPECT_EQ(logged->extraInfo->value(u"className"_s).toString(), u"AvatarLocationService"_s);
}

// The anchor the breadcrumb writer keeps, as the service finds it when it is made.
struct AnchorCase {
    const char* name;
    const char* record;  // the stored text; nullptr for none
    bool restored;
};
// Lets GoogleTest show the case by name instead of dumping its bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class AnchorRestore : public testing::TestWithParam<AnchorCase> {
protected:
    AnchorRestore() : fixture_(kLocationStart) {}
    testing_support::ServiceFixture fixture_;
};

// kLocationStart is 1714996800000 ms; 24 h earlier is 1714910400000.
TEST_P(AnchorRestore, OnlyThisChildsDeviceAndAccountWithin24Hours) {
    const AnchorCase& c = GetParam();
    auto& prefs = testing_support::ServiceFixture::prefs();
    // These three ids are what a stored record must agree with; the cases for another avatar,
    // device or account each differ in one of them.
    ASSERT_TRUE(run(prefs.setAvatarId(u"kid"_s)));
    ASSERT_TRUE(run(prefs.setDeviceId(u"dev"_s)));
    ASSERT_TRUE(run(prefs.setAccountId(u"acc"_s)));
    if (c.record)
        ASSERT_TRUE(run(fixture_.backend().asyncPreferences().set(u"avatar_breadcrumb_anchor_key"_s,
                                                                  Value(QString::fromUtf8(c.record)))));
    testing_support::drainEvents();
    // The record was written to the store beneath prefs. Resetting, configuring and initialising
    // again loads prefs from that store, as at a new start, so the record is there when the
    // service is made.
    prefs.reset();
    prefs.configure(fixture_.backend().clients().preferences);
    ASSERT_TRUE(run(prefs.initialize()));

    AvatarBreadcrumbService service(fixture_.firestore(), prefs, fixture_.time());
    // Asked right after construction, with no events run in between, so the anchor must already be
    // restored by then.
    EXPECT_EQ(service.anchor().has_value(), c.restored);
    if (c.restored) {
        // The path is put together from the stored account id and docId, which is why a docId
        // holding a slash is refused.
        EXPECT_EQ(service.anchor()->documentPath, u"accounts/acc/avatar_location_breadcrumbs/doc1"_s);
        EXPECT_EQ(service.anchor()->lat, 47.5);
    }
}

// The members shared by the cases, without braces and without a time, so that each case can add
// its own confirmedAtMs or close the object without one.
#define ANCHOR_IDS R"("avatarId": "kid", "deviceId": "dev", "accountId": "acc", "docId": "doc1", "lat": 47.5, "lon": 8)"

// Fresh is 100 seconds before the clock's start. An age of exactly 24 hours is kept and one
// millisecond more is not, while a time in the future is accepted. HugeTime guards the
// subtraction: now minus that value does not fit into 64 bits, and a wrapped result would be
// negative and look like a time in the future. A whole number written as a double counts as a
// time, but text does not, nor may the latitude be text or the document id a number.
INSTANTIATE_TEST_SUITE_P(
    Anchors, AnchorRestore,
    testing::Values(
        AnchorCase{"None", nullptr, false},
        AnchorCase{"Fresh", "{" ANCHOR_IDS R"(, "accuracy": 9, "confirmedAtMs": 1714996700000})", true},
        AnchorCase{"ExactlyADayOld", "{" ANCHOR_IDS R"(, "confirmedAtMs": 1714910400000})", true},
        AnchorCase{"OneMillisecondOlder", "{" ANCHOR_IDS R"(, "confirmedAtMs": 1714910399999})", false},
        AnchorCase{"InTheFuture", "{" ANCHOR_IDS R"(, "confirmedAtMs": 1815000000000})", true},
        AnchorCase{"TimeAsADouble", "{" ANCHOR_IDS R"(, "confirmedAtMs": 1714996700000.0})", true},
        AnchorCase{
            "OtherAvatar",
            R"({"avatarId": "kid2", "deviceId": "dev", "accountId": "acc", "docId": "doc1", "lat": 1, "lon": 1, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{
            "OtherDevice",
            R"({"avatarId": "kid", "deviceId": "dev2", "accountId": "acc", "docId": "doc1", "lat": 1, "lon": 1, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{
            "OtherAccount",
            R"({"avatarId": "kid", "deviceId": "dev", "accountId": "acc2", "docId": "doc1", "lat": 1, "lon": 1, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{"NoTime", "{" ANCHOR_IDS "}", false},
        AnchorCase{"TimeAsText", "{" ANCHOR_IDS R"(, "confirmedAtMs": "1714996700000"})", false},
        AnchorCase{
            "LatitudeAsText",
            R"({"avatarId": "kid", "deviceId": "dev", "accountId": "acc", "docId": "doc1", "lat": "47.5", "lon": 8, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{
            "DocumentIdAsNumber",
            R"({"avatarId": "kid", "deviceId": "dev", "accountId": "acc", "docId": 7, "lat": 47.5, "lon": 8, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{
            "DocumentIdWithASlash",
            R"({"avatarId": "kid", "deviceId": "dev", "accountId": "acc", "docId": "a/b", "lat": 47.5, "lon": 8, "confirmedAtMs": 1714996700000})",
            false},
        AnchorCase{"HugeTime", "{" ANCHOR_IDS R"(, "confirmedAtMs": -9223372036854775807})", false},
        AnchorCase{"NotAnObject", "[1, 2]", false}, AnchorCase{"NotJson", "{oops", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
