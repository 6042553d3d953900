/*
 * Runs the tracker over a real document store in a temporary directory, to check that it counts
 * live queries and single reads correctly when the snapshots come from the store itself and arrive
 * through the event loop.
 */
#include "app/utils/firestore_listener_tracker.h"
#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::firestore::QuerySnapshot;
using Tracker = FirestoreListenerTracker;
using testing_support::processEventsUntil;
using testing_support::run;

// The tracker over the embedded document store's own live queries and reads.
TEST(TrackerOverTheStore, WrapsLiveQueriesAndReads) {
    QTemporaryDir dir;
    auto store = platform::firestore::Firestore::open(dir.filePath(u"store.sqlite"_s));
    ASSERT_TRUE(store);
    const auto users = (*store)->collection(u"users"_s);
    ASSERT_TRUE(run(users.doc(u"a"_s).set({{u"name"_s, u"Ann"_s}})));

    // The lambda keeps its own copy of the collection handle and opens the live query when a
    // listener is attached below.
    auto tracked = Tracker::track<QuerySnapshot>(
        u"UserService.usersStream"_s, [users](Tracker::Callback<QuerySnapshot> callback) { return users.snapshots(std::move(callback)); });
    std::vector<qint64> sizes;
    auto subscription = tracked([&](const Expected<QuerySnapshot>& snapshot) {
        if (snapshot) sizes.push_back(snapshot->size());
    });
    // The first snapshot must be in before the second document is written, or both documents could
    // arrive in one snapshot and the wait for two sizes would not end well.
    ASSERT_TRUE(processEventsUntil([&] { return !sizes.empty(); }));
    ASSERT_TRUE(run(users.doc(u"b"_s).set({{u"name"_s, u"Bob"_s}})));
    ASSERT_TRUE(processEventsUntil([&] { return sizes.size() >= 2; }));
    EXPECT_EQ(sizes.back(), 2);
    EXPECT_EQ(Tracker::stats().active, 1);
    EXPECT_EQ(Tracker::stats().maxSnapshotDocs, 2);
    // One listener is active and its latest snapshot holds 2 documents, hence x1(2).
    EXPECT_EQ(Tracker::_activeSummary(), u"UserService.usersStream x1(2)"_s);

    auto read = Tracker::trackFuture<QuerySnapshot>(u"UserService.usersFuture"_s, users.get());
    const auto snapshot = run(std::move(*read));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), 2);
    // The finished read no longer counts as in flight, while the live query above stays active
    // until it is cancelled.
    EXPECT_EQ(Tracker::stats().inflightGets, 0);

    subscription.cancel();
    EXPECT_EQ(Tracker::stats().active, 0);
}
