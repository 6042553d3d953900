/*
 * Drives BaseState and BaseStore from account streams that the test feeds by hand, and records
 * what a screen sees. Facts flow from the holder's streams through facts() into the screen, whose
 * start runs from the event loop, so the tests call drainEvents() before they look for its
 * effects. Stream values are current at once, while refreshes are gathered and run in a later
 * turn. The holder, and the probe where there is one, are declared before the screen or store,
 * because those refer back to them and the probe is still read after the screen is gone.
 */
#include "app/widget/base/base_state.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/base/base_store.h"
#include "tests/support/hand_gate.h"
#include "tests/support/test_support.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The holder's three streams as a route hands them to a screen.
struct BaseStateHolder {
    ValueStreamController<bool> isSuperAdmin;
    ValueStreamController<bool> isManager{false};
    ValueStreamController<QString> accountId;
    QStringList logged;

    // The log function captures this holder's address, so the holder must stay where it is and
    // outlive whatever was built from the facts.
    AccountFacts facts() {
        return {.isSuperAdmin = liveSourceOf(isSuperAdmin),
                .isManager = liveSourceOf(isManager),
                .accountId = liveSourceOf(accountId),
                .logError = [this](const QString& message) { logged << message; }};
    }
};

// What the screen saw when its start began, and what it did later.
struct BaseStateProbe {
    int refreshes = 0;
    bool started = false;
    // Starts at the opposite of the expected value, so a false reading proves that the start wrote
    // it.
    bool superAdminAtStart = true;
    std::optional<QString> accountAtStart;
    bool resumedAfterDeath = false;
    bool finished = false;
};

// The start waits until the gate opens: a wait that the test ends when it likes.
using BaseStateGate = testing_support::HandGate;

class BaseStateScreen : public BaseState {
public:
    BaseStateScreen(const AccountFacts& facts, BaseStateProbe& probe, BaseStateGate* gate, bool fail)
        : BaseState(facts), probe_(probe), gate_(gate), fail_(fail) {}

    using BaseState::guard;

protected:
    QCoro::Task<void> postInit() override {
        probe_.started = true;
        probe_.superAdminAtStart = isSuperAdmin();
        probe_.accountAtStart = accountId();
        // After the wait the screen may be deleted, and probe_ with it. This local reference lives
        // in the coroutine's own frame and leads straight to the test's probe, so it can still be
        // used then.
        BaseStateProbe& probe = probe_;
        if (gate_) {
            // The guard has to be taken before the wait, while the screen still exists. Afterwards
            // it is the only thing asked before any member is read.
            const auto alive = guard();
            co_await gate_->wait();
            if (!alive) {
                probe.resumedAfterDeath = true;
                co_return;
            }
        }
        // Thrown after the optional wait and before finished is set, so a failed start leaves
        // finished false.
        if (fail_) throw std::runtime_error("no records");
        probe_.finished = true;
    }
    void refresh() override { ++probe_.refreshes; }

private:
    BaseStateProbe& probe_;
    // Null means that the start runs through without waiting.
    BaseStateGate* gate_;
    bool fail_;
};

TEST(BaseStateTest, FactsAreCurrentBeforeTheStartAndEachTurnRefreshesOnce) {
    BaseStateHolder holder;
    holder.accountId.add(u"acc-1"_s);
    BaseStateProbe probe;
    auto screen = std::make_unique<BaseStateScreen>(holder.facts(), probe, nullptr, false);
    EXPECT_FALSE(probe.started);  // not inside the constructor
    EXPECT_FALSE(screen->initialized());
    testing_support::drainEvents();
    EXPECT_TRUE(probe.started);
    EXPECT_FALSE(probe.superAdminAtStart);  // a stream without a value counts as false
    EXPECT_EQ(probe.accountAtStart, u"acc-1"_s);
    EXPECT_TRUE(screen->initialized());

    // Many changes in one turn make one refresh; an equal value makes none.
    const int before = probe.refreshes;
    holder.isManager.add(true);
    holder.isSuperAdmin.add(true);
    holder.accountId.add(u"acc-2"_s);
    screen->updState();
    // The new values can be read before the events are drained; only the refresh waits for the
    // loop.
    EXPECT_TRUE(screen->isManager());
    EXPECT_EQ(screen->accountId(), u"acc-2"_s);
    testing_support::drainEvents();
    EXPECT_EQ(probe.refreshes, before + 1);
    holder.isManager.add(true);
    holder.accountId.add(u"acc-2"_s);
    testing_support::drainEvents();
    EXPECT_EQ(probe.refreshes, before + 1);

    // Once the screen is gone, the streams reach nothing.
    screen.reset();
    holder.isManager.add(false);
    testing_support::drainEvents();
    EXPECT_EQ(probe.refreshes, before + 1);
}

TEST(BaseStateTest, DestroyedWhileTheStartWaits) {
    BaseStateHolder holder;
    BaseStateProbe probe;
    BaseStateGate gate;
    auto* screen = new BaseStateScreen(holder.facts(), probe, &gate, false);
    testing_support::drainEvents();
    ASSERT_TRUE(probe.started);
    EXPECT_FALSE(screen->initialized());
    screen->updState();  // a refresh pending when it goes
    // The order matters: the start is still held at the gate when the screen goes, so opening the
    // gate resumes a coroutine whose screen is dead.
    delete screen;
    gate.open();
    testing_support::drainEvents();
    EXPECT_TRUE(probe.resumedAfterDeath);
    EXPECT_FALSE(probe.finished);
    EXPECT_TRUE(holder.logged.isEmpty());
}

TEST(BaseStateTest, AFailedStartIsLoggedAndKeepsTheLoadingState) {
    BaseStateHolder holder;
    BaseStateProbe probe;
    BaseStateScreen screen(holder.facts(), probe, nullptr, true);
    testing_support::drainEvents();
    EXPECT_TRUE(probe.started);
    EXPECT_FALSE(screen.initialized());
    // Stops the test here if nothing was logged, since front() on an empty list is undefined.
    ASSERT_EQ(holder.logged.size(), 1);
    EXPECT_TRUE(holder.logged.front().contains(u"no records"_s));
}

// A change asked for while the screen refreshes waits for the next refresh.
class BaseStateNested : public BaseState {
public:
    using BaseState::BaseState;
    int value = 0;
    QList<int> seen;

protected:
    void refresh() override {
        seen << value;
        // The change is queued, not applied, so value is still 0 at the check below. The next
        // refresh sees 1 and asks for nothing more, which ends the chain with seen holding 0, 1.
        if (value == 0) updState([this] { value = 1; });
        EXPECT_EQ(value, seen.back());
    }
};

TEST(BaseStateTest, AChangeDuringARefreshWaitsForTheNext) {
    BaseStateHolder holder;
    BaseStateNested screen(holder.facts());
    testing_support::drainEvents();
    EXPECT_EQ(screen.seen, (QList<int>{0, 1}));
}

TEST(BaseStoreTest, FollowsTheHolderUntilDisposed) {
    BaseStateHolder holder;
    holder.isSuperAdmin.add(true);
    BaseStore store(holder.facts());
    EXPECT_TRUE(store.isSuperAdmin());
    EXPECT_FALSE(store.isManager());
    EXPECT_EQ(store.accountId(), std::nullopt);
    int changes = 0;
    QObject::connect(&store, &BaseStore::isManagerChanged, [&] { ++changes; });
    QObject::connect(&store, &BaseStore::accountIdChanged, [&] { ++changes; });
    holder.isManager.add(true);
    holder.isManager.add(true);
    holder.accountId.add(u"acc"_s);
    // One change for the manager flag going from false to true, none for the repeated true, and
    // one for the account id.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store.accountId(), u"acc"_s);
    store.dispose();
    holder.isManager.add(false);
    // The store keeps the last value it had before dispose(), so the later false does not show.
    EXPECT_TRUE(store.isManager());
}

}  // namespace
