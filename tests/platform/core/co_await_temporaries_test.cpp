#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

// g++ 12 destroys a temporary of a co_await expression twice when the temporary is an
// object built in place inside the expression and handed to the awaited call by value
// (an aggregate such as `Parcel{Probe(..), 1}`, a lambda with an init-capture that
// becomes a std::function). A member that owns memory is then freed twice. Building
// the task in its own statement and then awaiting it avoids the fault, which is why
// the house style asks for that form. These tests pin the fault down: when a compiler
// no longer shows it, `TheCompilerStillDestroysTwice` fails and the rule can go.
namespace {

struct Tally {
    int made = 0;
    int ended = 0;
};

// Owns nothing, so a second destruction only shows in the tally.
struct Probe {
    explicit Probe(Tally& tally) : tally(&tally) { ++tally.made; }
    Probe(const Probe& other) : tally(other.tally) { ++tally->made; }
    Probe(Probe&& other) noexcept : tally(other.tally) { ++tally->made; }
    Probe& operator=(const Probe&) = default;
    ~Probe() { ++tally->ended; }
    Tally* tally;
};

struct Parcel {
    Probe probe;
    int value;
};

QCoro::Task<int> open(Parcel parcel) { co_return parcel.value; }

QCoro::Task<int> builtThenAwaited(Tally& tally) {
    auto task = open(Parcel{Probe(tally), 7});
    const int value = co_await std::move(task);
    co_return value;
}

TEST(CoAwaitTemporaries, BuildingTheTaskInItsOwnStatementDestroysEachObjectOnce) {
    Tally tally;
    EXPECT_EQ(testing_support::run(builtThenAwaited(tally)), 7);
    EXPECT_EQ(tally.ended, tally.made);
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
// The form the rule forbids.
QCoro::Task<int> awaitedInOneExpression(Tally& tally) {
    const int value = co_await open(Parcel{Probe(tally), 7});
    co_return value;
}

TEST(CoAwaitTemporaries, TheCompilerStillDestroysTwice) {
    Tally tally;
    EXPECT_EQ(testing_support::run(awaitedInOneExpression(tally)), 7);
    EXPECT_EQ(tally.ended, tally.made + 1) << "g++ no longer destroys the temporary twice: the co_await rule "
                                              "in CONTRIBUTING.md may go";
}
#endif

}  // namespace
