/*
 * Checks what snapshot listeners on queries and single documents deliver: which snapshots come, in
 * what order, and with what change indexes, metadata and errors. Most query tests register through
 * one helper that copies each delivery into two vectors on the fixture, then write through the
 * store, run the event loop and compare the vectors with expected values. Deliveries come on the
 * event loop, so a test has to process events before it looks for a result. Subscriptions stay in
 * named locals because dropping the handle ends delivery.
 */
#include "platform/firestore/access_policy.h"
#include "tests/platform/firestore/firestore_test_fixture.h"

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using firestore_testing::EngineFixture;

namespace {

// One document change in comparable form. An index of -1 means "not in the list": oldIndex for an
// added document, newIndex for a removed one.
struct ChangeSeen {
    DocumentChangeType type;
    QString id;
    int oldIndex;
    int newIndex;
    friend bool operator==(const ChangeSeen&, const ChangeSeen&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ChangeSeen. Without it a failed comparison would print raw bytes.
void PrintTo(const ChangeSeen& c, std::ostream* os) {
    *os << "{" << int(c.type) << " " << c.id.toStdString() << " " << c.oldIndex << "->" << c.newIndex << "}";
}

struct Recorded {
    QStringList ids;
    std::vector<ChangeSeen> changes;
    SnapshotMetadata metadata;
};

// The callbacks write into this object's vectors through a captured this. Subscriptions are locals
// of the test bodies, so they are gone before the vectors are.
class ListenersTest : public EngineFixture {
protected:
    // An error goes to errors and a snapshot to snapshots, so the two sizes count the deliveries.
    // Listeners started here share both vectors, which then don't tell which listener spoke.
    Subscription listen(const Query& query) {
        return query.snapshots([this](const Expected<QuerySnapshot>& snapshot) {
            if (!snapshot) {
                errors.push_back(snapshot.error());
                return;
            }
            Recorded r;
            for (const auto& d : snapshot->docs()) r.ids.append(d.id());
            for (const auto& c : snapshot->docChanges())
                r.changes.push_back({c.type, c.document.id(), c.oldIndex, c.newIndex});
            r.metadata = snapshot->metadata();
            snapshots.push_back(std::move(r));
        });
    }

    // A failed ASSERT_TRUE returns from this helper only: the failure is recorded, but the calling
    // test runs on.
    void put(const QString& id, int rank, const QString& team = u"red"_s) {
        ASSERT_TRUE(run(db().doc(u"players/"_s + id).set(ValueMap{{u"rank"_s, rank}, {u"team"_s, team}})));
    }

    std::vector<Recorded> snapshots;
    std::vector<Error> errors;
};

using T = DocumentChangeType;

TEST_P(ListenersTest, FirstSnapshotThenOnePerChangeWithIndexes) {
    put(u"a"_s, 1);
    put(u"b"_s, 3);
    put(u"c"_s, 5, u"blue"_s);
    auto subscription = listen(db().collection(u"players"_s).where(u"team"_s, u"==", u"red"_s).orderBy(u"rank"_s));
    EXPECT_TRUE(snapshots.empty());  // never inside the caller
    testing_support::drainEvents();
    // The three writes made before listening show up as one starting snapshot, in which each
    // matching document counts as Added. The blue c is filtered out.
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].ids, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(snapshots[0].changes, (std::vector<ChangeSeen>{{T::Added, u"a"_s, -1, 0}, {T::Added, u"b"_s, -1, 1}}));

    put(u"d"_s, 2);                                                                       // added in the middle
    put(u"a"_s, 4);                                                                       // moved from first to last
    put(u"c"_s, 0, u"blue"_s);                                                            // still blue: nothing
    ASSERT_TRUE(run(db().doc(u"players/b"_s).update(ValueMap{{u"team"_s, u"blue"_s}})));  // leaves the result
    testing_support::drainEvents();
    // One starting snapshot plus one for each of the three visible writes. The loop is drained
    // only after the last write, yet the changes are not merged.
    ASSERT_EQ(snapshots.size(), 4u);
    EXPECT_EQ(snapshots[1].changes, (std::vector<ChangeSeen>{{T::Added, u"d"_s, -1, 1}}));
    EXPECT_EQ(snapshots[2].ids, (QStringList{u"d"_s, u"b"_s, u"a"_s}));
    // The list was a, d, b (ranks 1, 2, 3). With rank 4, a goes from index 0 to 2; d and b each
    // move up one place, but that shift is not reported as a change.
    EXPECT_EQ(snapshots[2].changes, (std::vector<ChangeSeen>{{T::Modified, u"a"_s, 0, 2}}));
    EXPECT_EQ(snapshots[3].changes, (std::vector<ChangeSeen>{{T::Removed, u"b"_s, 1, -1}}));
    EXPECT_EQ(snapshots[3].ids, (QStringList{u"d"_s, u"a"_s}));

    // Writing the same content again changes nothing a listener can see.
    put(u"a"_s, 4);
    testing_support::drainEvents();
    EXPECT_EQ(snapshots.size(), 4u);
}

TEST_P(ListenersTest, BatchChangesArriveInOneSnapshotRemovalsFirst) {
    for (int i = 0; i < 4; ++i) put(u"p%1"_s.arg(i), i);
    auto subscription = listen(db().collection(u"players"_s).orderBy(u"rank"_s));
    testing_support::drainEvents();
    auto batch = db().batch();
    batch.remove(db().doc(u"players/p1"_s));
    batch.set(db().doc(u"players/q"_s), ValueMap{{u"rank"_s, 10}, {u"team"_s, u"red"_s}});
    // Rank 2.5 puts p0 between p2 (rank 2) and p3 (rank 3).
    batch.update(db().doc(u"players/p0"_s), ValueMap{{u"rank"_s, 2.5}});
    ASSERT_TRUE(run(batch.commit()));
    testing_support::drainEvents();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].ids, (QStringList{u"p2"_s, u"p0"_s, u"p3"_s, u"q"_s}));
    // The indexes work as steps applied in turn to p0, p1, p2, p3: taking out index 1 leaves p0,
    // p2, p3; q goes in at 3; p0 then moves from 0 to 1, giving p2, p0, p3, q.
    EXPECT_EQ(snapshots[1].changes,
              (std::vector<ChangeSeen>{
                  {T::Removed, u"p1"_s, 1, -1}, {T::Added, u"q"_s, -1, 3}, {T::Modified, u"p0"_s, 0, 1}}));
}

TEST_P(ListenersTest, LimitedResultRefillsWhenADocumentLeaves) {
    for (int i = 0; i < 5; ++i) put(u"p%1"_s.arg(i), i);
    auto subscription = listen(db().collection(u"players"_s).orderBy(u"rank"_s).limit(2));
    testing_support::drainEvents();
    ASSERT_TRUE(run(db().doc(u"players/p0"_s).remove()));
    put(u"p1"_s, 9);  // moves beyond the window: p3 comes in
    put(u"x"_s, -1);  // enters at the top, pushing p2 out
    testing_support::drainEvents();
    ASSERT_EQ(snapshots.size(), 4u);
    EXPECT_EQ(snapshots[1].ids, (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(snapshots[2].ids, (QStringList{u"p2"_s, u"p3"_s}));
    EXPECT_EQ(snapshots[3].ids, (QStringList{u"x"_s, u"p2"_s}));
    // The window held p2 and p3. With rank -1, x takes index 0, p2 slides to 1 and p3 falls out;
    // the slide of p2 is not listed.
    EXPECT_EQ(snapshots[3].changes, (std::vector<ChangeSeen>{{T::Removed, u"p3"_s, 1, -1}, {T::Added, u"x"_s, -1, 0}}));
}

// A listener's rules judge each written document it would be shown (and each document
// of a window read again), as snapshots go out: a refused one stays out of the result,
// or leaves it; a document listener ends. Starting reads are judged as before.
TEST_P(ListenersTest, EachDeliveredDocumentIsJudgedAgain) {
    // Refuses only deliveries, and only when the stored secret field is true, so the writes and
    // starting reads below pass. No old data, no such field or a value that is not a bool all
    // count as allowed.
    class HidesSecrets : public AccessPolicy {
        bool allows(const AccessRequest& request) const override {
            if (!request.delivery) return true;
            const Value* secret = request.oldData ? request.oldData->find(u"secret") : nullptr;
            return !secret || !secret->asBool().value_or(false);
        }
    };
    db().setAccessPolicy(std::make_shared<HidesSecrets>());
    put(u"a"_s, 1);
    put(u"b"_s, 3);
    put(u"c"_s, 5);
    auto subscription = listen(db().collection(u"players"_s).orderBy(u"rank"_s).limit(2));
    std::vector<QString> heard;
    auto onB = db().doc(u"players/b"_s).snapshots([&](const Expected<DocumentSnapshot>& snapshot) {
        // Ranks and error codes share one vector, so the final check also proves their order.
        heard.push_back(snapshot ? snapshot->data().value(u"rank"_s).toString() : snapshot.error().code);
    });
    auto secret = [&](const QString& id, int rank) {
        ASSERT_TRUE(run(db().doc(u"players/"_s + id).set({{u"rank"_s, rank}, {u"secret"_s, true}})));
    };
    // Both listeners must have their first result before b turns secret, or there would be nothing
    // for b to leave.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return snapshots.size() == 1 && heard.size() == 1; }));

    secret(u"b"_s, 3);  // leaves the full window, read again (two documents) without it
    secret(u"e"_s, 0);  // never enters
    put(u"f"_s, 2);
    put(u"a"_s, 100);  // the window read again holds the secret e, left out
    // The starting snapshot, then one each for b, f and a. The write of e gives none.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return snapshots.size() == 4; }));
    // Only a is left, although c (rank 5) exists: the window is read again with the limit of two,
    // giving a and b, and b is then left out without a replacement.
    EXPECT_EQ(snapshots[1].ids, QStringList{u"a"_s});
    EXPECT_EQ(snapshots[2].ids, (QStringList{u"a"_s, u"f"_s}));
    EXPECT_EQ(snapshots[3].ids, QStringList{u"f"_s});
    EXPECT_EQ(heard, (std::vector<QString>{u"3"_s, u"permission-denied"_s}));
    EXPECT_TRUE(errors.empty());
}

TEST_P(ListenersTest, WriteInsideAListenerReachesEveryListener) {
    auto other = listen(db().collection(u"log"_s));
    int calls = 0;
    auto writer = db().collection(u"players"_s).snapshots([&](const Expected<QuerySnapshot>& s) {
        ASSERT_TRUE(s);
        ++calls;
        // The starting snapshot is empty, so only the second call writes. The log entry lies
        // outside players, so it does not call this listener again and calls stays at 2.
        if (s->size() == 1)  // react to the first player by logging it
            (void)db().doc(u"log/l1"_s).set(ValueMap{{u"player"_s, s->docs()[0].id()}});
    });
    testing_support::drainEvents();
    put(u"a"_s, 1);
    testing_support::drainEvents();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].ids, QStringList{u"l1"_s});
}

TEST_P(ListenersTest, LocalWriteIsSeenInTheNextTurnOfTheLoop) {
    auto subscription = listen(db().collection(u"players"_s));
    testing_support::drainEvents();
    put(u"a"_s, 1);
    // This dispatches posted events without waiting for anything, so a delivery that needed more
    // time would be missed here.
    QCoreApplication::sendPostedEvents(nullptr, 0);  // one pass over what is queued
    EXPECT_EQ(snapshots.size(), 2u);
}

TEST_P(ListenersTest, DroppingTheHandleStopsDelivery) {
    {
        auto subscription = listen(db().collection(u"players"_s));
        put(u"a"_s, 1);  // queued before the handle goes
    }
    testing_support::drainEvents();
    EXPECT_TRUE(snapshots.empty());

    auto subscription = listen(db().collection(u"players"_s));
    testing_support::drainEvents();
    // Cancelling works like dropping the handle, even though the object lives on. The one snapshot
    // counted below came before it.
    subscription.cancel();
    put(u"b"_s, 1);
    testing_support::drainEvents();
    EXPECT_EQ(snapshots.size(), 1u);
}

TEST_P(ListenersTest, DocumentListener) {
    std::vector<std::pair<bool, Value>> seen;  // exists, rank
    auto subscription = db().doc(u"players/a"_s).snapshots([&](const Expected<DocumentSnapshot>& s) {
        ASSERT_TRUE(s);
        seen.emplace_back(s->exists(), s->data().value(u"rank"));
    });
    testing_support::drainEvents();
    put(u"a"_s, 1);
    put(u"b"_s, 1);  // another document: nothing
    put(u"a"_s, 1);  // same content: nothing
    ASSERT_TRUE(run(db().doc(u"players/a"_s).update(ValueMap{{u"rank"_s, 2}})));
    ASSERT_TRUE(run(db().doc(u"players/a"_s).remove()));
    testing_support::drainEvents();
    ASSERT_EQ(seen.size(), 4u);
    // A document that does not exist still gets a starting snapshot, one that says so.
    EXPECT_FALSE(seen[0].first);
    EXPECT_EQ(seen[1], (std::pair<bool, Value>{true, 1}));
    EXPECT_EQ(seen[2], (std::pair<bool, Value>{true, 2}));
    EXPECT_FALSE(seen[3].first);
}

TEST_P(ListenersTest, InvalidQueryAndDeniedListenerReportErrorsAsynchronously) {
    auto invalid = listen(db().collection(u"players"_s).where(u"rank"_s, u"in", ValueList{}));
    EXPECT_TRUE(errors.empty());
    testing_support::drainEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, u"invalid-argument"_s);
    EXPECT_TRUE(snapshots.empty());

    class DenyAll : public AccessPolicy {
        bool allows(const AccessRequest&) const override { return false; }
    };
    db().setAccessPolicy(std::make_shared<DenyAll>());
    auto denied = listen(db().collection(u"players"_s));
    testing_support::drainEvents();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].code, u"permission-denied"_s);
}

// A listener that cannot start hears why like any other delivery: on the event loop,
// never inside the call that registered it, and not once its handle is gone.
TEST_P(ListenersTest, StartErrorsArriveLaterAndStopWithTheHandle) {
    class DenyAll : public AccessPolicy {
        bool allows(const AccessRequest&) const override { return false; }
    };
    int calls = 0;
    // A snapshot adds 100 and an error adds 1, so a total of exactly 1 means one error and no
    // snapshot.
    auto onQuery = [&calls](const Expected<QuerySnapshot>& s) { calls += s ? 100 : 1; };
    auto onDocument = [&calls](const Expected<DocumentSnapshot>& s) { calls += s ? 100 : 1; };
    // These are functions rather than subscriptions because each start is made twice: once dropped
    // before the loop runs, once kept.
    const std::vector<std::function<Subscription()>> starts = {
        [&] { return db().collection(u"players"_s).where(u"rank"_s, u"in", ValueList{}).snapshots(onQuery); },
        [&] { return db().doc(u"players"_s).snapshots(onDocument); },  // not a document path
        [&] { return Query().snapshots(onQuery); },                    // belongs to no store
        [&] { return DocumentReference().snapshots(onDocument); },
        [&] {
            db().setAccessPolicy(std::make_shared<DenyAll>());
            auto denied = db().doc(u"players/a"_s).snapshots(onDocument);
            // The policy is lifted before the loop runs, yet the error is still expected: the
            // refusal is settled at registration and only its delivery comes later.
            db().setAccessPolicy(nullptr);
            return denied;
        },
    };
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        calls = 0;
        {
            Subscription dropped = starts[i]();
            EXPECT_EQ(calls, 0);
        }
        testing_support::drainEvents();
        EXPECT_EQ(calls, 0);

        Subscription kept = starts[i]();
        EXPECT_EQ(calls, 0);
        testing_support::drainEvents();
        EXPECT_EQ(calls, 1);
    }
}

TEST_P(ListenersTest, OfflineSnapshotsSayFromCacheAndPendingWrites) {
    auto subscription = listen(db().collection(u"players"_s));
    testing_support::drainEvents();
    EXPECT_EQ(snapshots[0].metadata, (SnapshotMetadata{false, false}));
    ASSERT_TRUE(run(db().disableNetwork()));
    put(u"a"_s, 1);  // still applies locally
    testing_support::drainEvents();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].metadata, (SnapshotMetadata{true, true}));
    auto read = run(db().doc(u"players/a"_s).get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->exists());
    EXPECT_EQ(read->metadata(), (SnapshotMetadata{true, true}));
    // A one-time query read says the same as the listener about the same documents.
    auto query = run(db().collection(u"players"_s).get());
    ASSERT_TRUE(query);
    EXPECT_EQ(query->metadata(), (SnapshotMetadata{true, true}));

    ASSERT_TRUE(run(db().enableNetwork()));
    put(u"b"_s, 2);
    testing_support::drainEvents();
    // Looks at the last snapshot because the test does not fix how many arrive on going back
    // online.
    EXPECT_EQ(snapshots.back().metadata, (SnapshotMetadata{false, false}));
}

TEST_P(ListenersTest, ClearPersistenceOnlyWithoutListeners) {
    put(u"a"_s, 1);
    {
        // Holding the handle is enough to block clearing; no snapshot has to be delivered first.
        auto subscription = listen(db().collection(u"players"_s));
        auto refused = run(db().clearPersistence());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, u"failed-precondition"_s);
    }
    ASSERT_TRUE(run(db().clearPersistence()));
    // The documents are kept: this file is their only copy.
    EXPECT_TRUE(run(db().doc(u"players/a"_s).get())->exists());
}

// The back end's own client listens on the same file all the time; the App's client
// clears what it holds all the same, and the back end's listener goes on.
TEST_P(ListenersTest, ClearPersistenceIsNotStoppedByAnotherClientsListeners) {
    put(u"a"_s, 1);
    auto server = db().clientWith(std::make_shared<AllowAllPolicy>());
    int heard = 0;
    auto serverListening = server->collection(u"players"_s).snapshots([&](const Expected<QuerySnapshot>& snapshot) {
        // Holds the latest result size, not a number of calls, so 2 below means the listener saw
        // both a and b.
        if (snapshot) heard = int(snapshot->size());
    });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard == 1; }));
    const auto cleared = run(db().clearPersistence());
    ASSERT_TRUE(cleared) << cleared.error().message.toStdString();
    EXPECT_FALSE(run(server->clearPersistence())) << "its own listener still stands in its way";
    put(u"b"_s, 2);
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return heard == 2; }));
    // Once cancelled, the listener no longer blocks its own client, although the handle is still
    // in scope.
    serverListening.cancel();
    EXPECT_TRUE(run(server->clearPersistence()));
}

}  // namespace

namespace {

TEST_P(ListenersTest, ClosingTheStoreEndsEveryListenerWithAnError) {
    put(u"p0"_s, 1);
    auto heard = listen(db().collection(u"players"_s));
    testing_support::drainEvents();
    ASSERT_EQ(snapshots.size(), 1u);
    auto unheard = listen(db().collection(u"players"_s).where(u"rank"_s, u">", 0));  // closed before its first snapshot
    std::vector<Error> documentErrors;
    auto document = db().doc(u"players/p0"_s).snapshots([&](const Expected<DocumentSnapshot>& s) {
        if (!s) documentErrors.push_back(s.error());
    });
    auto dropped = listen(db().collection(u"players"_s));
    dropped.cancel();  // a cancelled listener hears nothing more

    // The handles outlive the store here, and nothing after this line may use db().
    store_.reset();
    testing_support::drainEvents();
    // One error each for heard and unheard; the cancelled listener would have made it three. The
    // document listener records into its own vector.
    ASSERT_EQ(errors.size(), 2u);
    for (const Error& e : errors) EXPECT_EQ(e.code, u"failed-precondition"_s);
    ASSERT_EQ(documentErrors.size(), 1u);
    EXPECT_EQ(documentErrors[0].code, u"failed-precondition"_s);
}

// TEST_P bodies run only for parameters the suite is instantiated with, which is left to this
// macro.
KESTROVA_ON_BOTH_ENGINES(ListenersTest);

}  // namespace
