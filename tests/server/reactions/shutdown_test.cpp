#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;

namespace {

using ReactionsShutdownTest = reactions_test::ReactionsFixture;

// The store answers on its own thread: a pass may still be waiting for an answer when
// the back end (and the client it reads through) goes. The store then drops that
// answer, so the pass never resumes to touch what went: it never writes, never
// succeeds and never crashes.
TEST_F(ReactionsShutdownTest, PassesInFlightWhenTheBackEndGoesEndWithoutTouchingIt) {
    startReactions();
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 5));
    put(u"accounts/fam/sessions/s1"_s, session(clock.now().addSecs(-3600), true, 2.5));

    // Each pass would hear its answer after everything went.
    QObject context;
    int ended = 0;
    int succeeded = 0;
    const auto heard = [&](const platform::Expected<int>& done) {
        ++ended;
        succeeded += done ? 1 : 0;
    };
    QCoro::connect(reactions->settlePendingMovements(), &context, heard);
    QCoro::connect(reactions->chargeEndedSessions(clock.now()), &context, heard);
    QCoro::connect(reactions->writeDailySummariesAt(clock.now()), &context, heard);
    reactions.reset();
    backend.reset();
    EXPECT_FALSE(testing_support::processEventsUntil([&] { return ended > 0; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(succeeded, 0);
}

}  // namespace
