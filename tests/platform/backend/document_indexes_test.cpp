#include "platform/backend/document_indexes.h"

#include "platform/firestore/query_plan.h"
#include "platform/firestore/references.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;
using platform::firestore::CollectionReference;
using platform::firestore::Direction;

namespace {

TEST(DocumentIndexesTest, TheDeclaredIndexesAreValid) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes) << indexes.error().message.toStdString();
    EXPECT_FALSE(indexes->empty());
}

// A child's completed activities of a week read that child's rows of the week, not
// every child's: the index range is pinned by the child's smart id.
TEST(DocumentIndexesTest, AChildsActivitiesOfAWeekReadOnlyThatChildsRange) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes);
    const auto week = CollectionReference(nullptr, u"accounts/a/activities"_s)
                          .where(u"belongSmartIds"_s, u"array-contains", u"avat_kid"_s)
                          .where(u"lastModifyAt"_s, u">=", Timestamp{86400, 0})
                          .where(u"lastModifyAt"_s, u"<=", Timestamp{8 * 86400, 0})
                          .orderBy(u"lastModifyAt"_s, Direction::Descending);
    for (const auto& query : {week, week.where(u"status"_s, u"==", u"approved"_s)}) {
        const auto plan = firestore::planQuery(query.coreQuery(), *indexes);
        EXPECT_TRUE(plan.index.contains(u"belongSmartIds:c"_s)) << plan.index.toStdString();
        EXPECT_TRUE(plan.missingIndex.isEmpty());
    }
}

// The sessions table reads the newest sessions of a range, of the family or of one
// child, from an index in that order, so it stops at the limit.
TEST(DocumentIndexesTest, TheSessionsTableReadsItsRangeNewestFirstFromAnIndex) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes);
    const auto family = CollectionReference(nullptr, u"accounts/a/sessions"_s)
                            .where(u"createdAt"_s, u">=", Timestamp{86400, 0})
                            .where(u"createdAt"_s, u"<=", Timestamp{8 * 86400, 0})
                            .orderBy(u"createdAt"_s, Direction::Descending)
                            .limit(500);
    const auto child = CollectionReference(nullptr, u"accounts/a/sessions"_s)
                           .where(u"avatarId"_s, u"==", u"kid"_s)
                           .where(u"createdAt"_s, u">=", Timestamp{86400, 0})
                           .orderBy(u"createdAt"_s, Direction::Descending)
                           .limit(500);
    for (const auto& query : {family, child}) {
        const auto plan = firestore::planQuery(query.coreQuery(), *indexes);
        EXPECT_EQ(plan.source, firestore::QueryPlan::Source::Index);
        EXPECT_TRUE(plan.ordered);
        EXPECT_TRUE(plan.missingIndex.isEmpty()) << plan.missingIndex.toStdString();
    }
}

}  // namespace
