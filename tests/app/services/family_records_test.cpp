#include "tests/app/services/family_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

// The seeded families of the tests and benchmarks stand for what the program stores:
// a session it starts is updated at the instant it is created. One left at the epoch
// made a child's card read "last active 56 years ago".
TEST(FamilyRecordsTest, SessionIsUpdatedWhenItStarts) {
    const Timestamp start{1'797'465'600, 0};
    const platform::ValueMap stored = family_records::session(u"av1"_s, start, true, 0.5);
    const platform::Value* updated = stored.find(u"updatedAt");
    ASSERT_NE(updated, nullptr);
    ASSERT_TRUE(updated->asTimestamp().has_value());
    EXPECT_EQ(updated->asTimestamp()->millisecondsSinceEpoch(), start.millisecondsSinceEpoch());
}
