/*
 * Checks how repeated writes are recognised by user and id. A write is begun, finished with or
 * without an error, then begun again, and the state that comes back tells whether the first ending
 * was kept. One parameterised test runs this path for each kind of ending. The other fills a small
 * memory to its limit, moves a manual clock on by a day, and tries the id format.
 */
#include "server/network/remembered_writes.h"

#include "platform/core/error_codes.h"
#include "tests/support/manual_clock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using server::RememberedWrites;
using testing_support::ManualClock;

namespace {

const QDateTime kRememberedWritesStart(QDate(2026, 12, 17), QTime(9, 0), QTimeZone::utc());

// How a write ended decides whether it is remembered: an answer that says nothing of the
// write (the store away, too slow, busy) leaves it to be tried again.
struct RememberedEnding {
    const char* name;
    std::optional<QString> error;  // nothing: applied
    bool remembered;
};

class RememberedWritesEndings : public ::testing::TestWithParam<RememberedEnding> {};

TEST_P(RememberedWritesEndings, AreRememberedOrLeftToTryAgain) {
    ManualClock clock(kRememberedWritesStart);
    RememberedWrites remembered(clock);
    const RememberedEnding& ending = GetParam();
    ASSERT_EQ(remembered.begin(u"u1"_s, u"id-00000001"_s).state, RememberedWrites::State::New);
    // A repeat that arrives before finish is told the write is under way, so it is not taken for a
    // new one.
    EXPECT_EQ(remembered.begin(u"u1"_s, u"id-00000001"_s).state, RememberedWrites::State::UnderWay);
    remembered.finish(u"u1"_s, u"id-00000001"_s,
                      ending.error ? platform::Expected<void>(platform::Error{*ending.error, u"m"_s})
                                   : platform::Expected<void>());
    const auto again = remembered.begin(u"u1"_s, u"id-00000001"_s);
    if (!ending.remembered) {
        // New here means that finish dropped the entry: had it stayed open, this begin would have
        // said UnderWay.
        EXPECT_EQ(again.state, RememberedWrites::State::New);
        return;
    }
    EXPECT_EQ(again.state, RememberedWrites::State::Done);
    // A remembered refusal is answered again with its error code, so a repeat does not look
    // applied.
    EXPECT_EQ(again.error.has_value(), ending.error.has_value());
    if (again.error) EXPECT_EQ(again.error->code, *ending.error);
    // The same id under another user is New, so the user is part of the key.
    EXPECT_EQ(remembered.begin(u"u2"_s, u"id-00000001"_s).state, RememberedWrites::State::New);  // another user's
}

INSTANTIATE_TEST_SUITE_P(Endings, RememberedWritesEndings,
                         ::testing::Values(RememberedEnding{"applied", std::nullopt, true},
                                           RememberedEnding{"refused", u"permission-denied"_s, true},
                                           RememberedEnding{"missing", u"not-found"_s, true},
                                           RememberedEnding{"away", u"unavailable"_s, false},
                                           RememberedEnding{"slow", u"deadline-exceeded"_s, false},
                                           RememberedEnding{"contended", u"aborted"_s, false},
                                           RememberedEnding{"busy", u"resource-exhausted"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory stays bounded: an id is kept a day, and past the limit the oldest go first.
TEST(RememberedWritesTest, OldIdsGo) {
    ManualClock clock(kRememberedWritesStart);
    RememberedWrites remembered(clock, 3);
    for (const QString& id : {u"id-00000001"_s, u"id-00000002"_s, u"id-00000003"_s}) {
        remembered.begin(u"u"_s, id);
        remembered.finish(u"u"_s, id, {});
    }
    EXPECT_EQ(remembered.begin(u"u"_s, u"id-00000003"_s).state, RememberedWrites::State::Done);
    remembered.begin(u"u"_s, u"id-00000004"_s);  // the first goes
    // Three finished ids and a fourth just begun make four against a limit of 3, so one has gone.
    EXPECT_EQ(remembered.size(), 3);
    EXPECT_EQ(remembered.begin(u"u"_s, u"id-00000002"_s).state, RememberedWrites::State::Done);
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(remembered.begin(u"u"_s, u"id-00000002"_s).state, RememberedWrites::State::New);
    // Ids 3 and 4 have aged out too, though 4 was never finished; only the id-00000002 begun just
    // now is left.
    EXPECT_EQ(remembered.size(), 1);

    // An id of 65 characters is refused, while the 32 hex digits below pass.
    for (const QString& bad : {u""_s, u"short"_s, QString(65, u'a'), u"with space 1"_s, u"a/b/c/d/e/f"_s})
        EXPECT_FALSE(RememberedWrites::isWriteId(bad)) << bad.toStdString();
    EXPECT_TRUE(RememberedWrites::isWriteId(u"0123456789abcdef0123456789abcdef"_s));
}

}  // namespace
