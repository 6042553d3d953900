#include "platform/firestore/access_policy.h"
#include "tests/app/services/tracking/tracking_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace tracking_refused_writes_test {

using platform::firestore::AccessRequest;

// The access rules as a family's server may have them against the child: writes of the
// account's sessions refused (while `refusing`), everything else allowed. Counts every
// session write the store was asked for, refused or not.
class RefusedSessionWritesPolicy final : public platform::firestore::AccessPolicy {
public:
    bool allows(const AccessRequest& request) const override {
        if (request.operation == AccessRequest::Operation::Get || request.operation == AccessRequest::Operation::List)
            return true;
        if (!request.path.startsWith(u"accounts/acc/sessions/"_s)) return true;
        ++asked;
        return !refusing;
    }
    mutable std::atomic<int> asked{0};
    std::atomic<bool> refusing{true};
};

class TrackingRefusedWritesTest : public TrackingWorldTest {
protected:
    void refuseSessionWrites() { store().setAccessPolicy(policy); }

    // Lets everything queued run to its end with the fake clock standing still: a write
    // that asks again for itself never lets the loop fall quiet, and is counted meanwhile.
    static void quiet() { testing_support::drainEvents(); }

    std::shared_ptr<RefusedSessionWritesPolicy> policy = std::make_shared<RefusedSessionWritesPolicy>();
};

// A refused session write is not tried again at once: with the clock standing still the
// store is asked for the session about once per tick, however long the loop runs, and
// neither the listeners' rolled-back snapshots nor the refusals ask for more.
TEST_F(TrackingRefusedWritesTest, ARefusedSessionWriteIsNotRetriedInALoop) {
    refuseSessionWrites();
    auto starting = tracking().toggleSession(false);
    ASSERT_TRUE(testing_support::run(std::move(starting)));
    quiet();
    const int afterStart = policy->asked.load();
    EXPECT_LE(afterStart, 3) << "session writes asked for while nothing ticked";

    for (int tick = 0; tick < 3; ++tick) {
        advanceSeconds(20);
        testing_support::run(tracking().tick());
        quiet();
    }
    EXPECT_LE(policy->asked.load() - afterStart, 3 * 2) << "more than a write or two per tick";
}

// The seconds charged while the writes were refused are not lost: the first write the
// rules allow again carries all of them.
TEST_F(TrackingRefusedWritesTest, TheFirstAllowedWriteCarriesTheTimeChargedWhileRefused) {
    refuseSessionWrites();
    auto starting = tracking().toggleSession(false);
    ASSERT_TRUE(testing_support::run(std::move(starting)));
    ASSERT_TRUE(tracking().currentSession());
    const QString id = tracking().currentSession()->id;
    for (int tick = 0; tick < 3; ++tick) {
        advanceSeconds(20);
        testing_support::run(tracking().tick());
        quiet();
    }
    EXPECT_FALSE(storedSession(id)) << "the rules let a session write through";

    policy->refusing = false;
    advanceSeconds(20);
    testing_support::run(tracking().tick());
    std::optional<Session> stored;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        stored = storedSession(id);
        return stored.has_value();
    }));
    EXPECT_NEAR(stored->secondsOnline + stored->secondsOffline, 80.0, 1.0);
}

}  // namespace tracking_refused_writes_test
