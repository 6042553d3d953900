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

namespace {

// The money and day pages read bounded ranges of declared indexes, never a whole
// collection of history.
TEST(DocumentIndexesTest, TheMoneyAndDayPagesReadDeclaredIndexes) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes);
    const CollectionReference transactions(nullptr, u"accounts/a/transactions"_s);
    const auto history = transactions.where(u"createdAt"_s, u">=", Timestamp{86400, 0})
                             .where(u"createdAt"_s, u"<=", Timestamp{8 * 86400, 0})
                             .where(u"recurringCalendars"_s, u"==", Value(ValueList{}));
    const auto newest = [](const auto& q) { return q.orderBy(u"createdAt"_s, Direction::Descending).limit(500); };
    const ValueList gems{Value(u"GEMS"_s)};
    const CollectionReference summaries(nullptr, u"accounts/a/dailysummary"_s);
    const CollectionReference sessions(nullptr, u"accounts/a/sessions"_s);
    const CollectionReference activities(nullptr, u"accounts/a/activities"_s);
    const std::vector<std::pair<const char*, firestore::Query>> queries = {
        {"history", newest(history)},
        {"history_of_gems", newest(history.where(u"concreteTypes"_s, u"array-contains", u"GEMS"_s))},
        {"history_of_gems_of_a_child", newest(history.where(u"avatarId"_s, u"==", u"kid"_s)
                                                   .where(u"concreteTypes"_s, u"array-contains", u"GEMS"_s))},
        {"history_of_a_child", newest(history.where(u"avatarId"_s, u"==", u"kid"_s))},
        {"standing_orders", transactions.where(u"recurringCalendars"_s, u"!=", Value(ValueList{})).limit(500)},
        {"standing_orders_of_gems", transactions.where(u"recurringCalendars"_s, u"!=", Value(ValueList{}))
                                        .where(u"concreteTypes"_s, u"array-contains-any", Value(gems))
                                        .limit(500)},
        {"summaries", summaries.where(u"date"_s, u">=", Timestamp{86400, 0})
                          .where(u"date"_s, u"<=", Timestamp{8 * 86400, 0})
                          .orderBy(u"date"_s, Direction::Descending)
                          .limit(500)},
        {"sessions_of_a_day", sessions.where(u"avatarId"_s, u"==", u"kid"_s)
                                  .where(u"createdAt"_s, u">=", Timestamp{86400, 0})
                                  .where(u"createdAt"_s, u"<", Timestamp{2 * 86400, 0})
                                  .limit(1000)},
        {"approvals_of_a_day", activities.where(u"belongSmartIds"_s, u"array-contains", u"avat_kid"_s)
                                   .where(u"status"_s, u"==", u"approved"_s)
                                   .where(u"lastModifyAt"_s, u">=", Timestamp{86400, 0})
                                   .where(u"lastModifyAt"_s, u"<", Timestamp{2 * 86400, 0})
                                   .orderBy(u"lastModifyAt"_s, Direction::Descending)
                                   .limit(500)},
    };
    for (const auto& [name, query] : queries) {
        const auto plan = firestore::planQuery(query.coreQuery(), *indexes);
        EXPECT_TRUE(plan.missingIndex.isEmpty()) << name << ": " << plan.missingIndex.toStdString();
        EXPECT_EQ(plan.source, firestore::QueryPlan::Source::Index) << name;
        // The history is read newest first within its date range, so a currency filter
        // reads at most that range's movements, never the years before it.
        if (QByteArrayView(name).startsWith("history")) {
            EXPECT_TRUE(plan.index.contains(u"createdAt:d"_s)) << name << ": " << plan.index.toStdString();
            EXPECT_FALSE(plan.lower.isEmpty()) << name;
            EXPECT_TRUE(plan.ordered) << name;
        }
        // One currency reads only that currency's movements.
        if (QByteArrayView(name).startsWith("history_of_gems"))
            EXPECT_TRUE(plan.index.contains(u"concreteTypes:c"_s)) << name << ": " << plan.index.toStdString();
    }
}

}  // namespace

namespace {

// The release pages read their notes in platform, version and build order, and the
// notification dialog one platform's notes in version and build order, from one index.
TEST(DocumentIndexesTest, ReleaseListsReadInOrderFromAnIndex) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes);
    const CollectionReference notes(nullptr, u"release_notes"_s);
    const CollectionReference notifications(nullptr, u"release_notification"_s);
    const std::vector<std::pair<const char*, firestore::Query>> queries = {
        {"all_notes", notes.orderBy(u"platformId"_s).orderBy(u"version"_s).orderBy(u"build"_s)},
        {"one_platform",
         notes.where(u"platformId"_s, u"==", Value(2)).orderBy(u"version"_s).orderBy(u"build"_s)},
        {"notifications", notifications.orderBy(u"platformId"_s)},
    };
    for (const auto& [name, query] : queries) {
        const auto plan = firestore::planQuery(query.coreQuery(), *indexes);
        EXPECT_TRUE(plan.ordered) << name;
        EXPECT_TRUE(plan.missingIndex.isEmpty()) << name << ": " << plan.missingIndex.toStdString();
    }
}

}  // namespace

namespace {

// The board's lists and the vote rules read index ranges: a family's open votes, one
// report's votes, the open votes the back end counts, the reports out of review and a
// family's own reports (one query per status); none reads the whole history of reports
// or votes.
TEST(DocumentIndexesTest, TheBoardsListsReadDeclaredIndexes) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes);
    const CollectionReference votes(nullptr, u"report_votes"_s);
    const CollectionReference reports(nullptr, u"report_issue"_s);
    const std::vector<std::pair<const char*, firestore::Query>> queries = {
        {"account_votes", votes.where(u"accountId"_s, u"==", u"fam"_s).where(u"released"_s, u"==", Value(false))},
        {"report_votes", votes.where(u"issueId"_s, u"==", u"r1"_s)},
        {"open_votes", votes.where(u"released"_s, u"==", Value(false))},
        {"released", reports.where(u"status"_s, u"==", u"RELEASED"_s)},
        {"open_for_voting", reports.where(u"status"_s, u"==", u"OPEN_FOR_VOTING"_s)},
        {"own_reports", reports.where(u"accountId"_s, u"==", u"fam"_s)},
    };
    for (const auto& [name, query] : queries) {
        const auto plan = firestore::planQuery(query.coreQuery(), *indexes);
        EXPECT_EQ(plan.source, firestore::QueryPlan::Source::Index) << name;
        EXPECT_TRUE(plan.missingIndex.isEmpty()) << name << ": " << plan.missingIndex.toStdString();
        EXPECT_FALSE(plan.lower.isEmpty()) << name;
    }
    // A family's open votes are one range of the composite index, not a merge.
    EXPECT_TRUE(firestore::planQuery(queries.front().second.coreQuery(), *indexes).index.contains(u"released"_s));
}

}  // namespace
