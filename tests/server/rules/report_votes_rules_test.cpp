// The ideas and issues board's votes, as two families and staff write them through the
// App's own client: a family's vote is its own document per report, at most five open at
// once, and a report's count is the back end's tally of its votes.

#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "tests/server/support/two_families.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::Member;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

ValueMap reportVoteData(const QString& issue, const QString& account, bool released = false) {
    return {{u"issueId"_s, issue},
            {u"accountId"_s, account},
            {u"userEmail"_s, QString(account + u"@example.com"_s)},
            {u"released"_s, released}};
}

// The id joins report and family, so r1 and A1 give report_votes/r1_A1. A second vote by the same
// family on the same report lands on that same document instead of adding one.
QString reportVotePath(const QString& issue, const QString& account) {
    return u"report_votes/%1_%2"_s.arg(issue, account);
}

// Setup and checks go through serverDb(), the back end's side; the writes under test go through
// appDb(), which acts for whoever signInAs() named last. The helpers never sign anyone in, so a
// test must do that before it calls vote() or withdraw().
class ReportVotesRulesTest : public testing_support::TwoFamilies {
protected:
    // Seeds a report that is open for voting. The count is stored as given and need not match any
    // vote documents. A failed assertion here returns only from this helper, so the test itself
    // runs on with the failure recorded.
    void seedReport(const QString& id, const QString& account, qint64 votes = 0) {
        ASSERT_TRUE(run(serverDb()
                            .doc(u"report_issue/"_s + id)
                            .set({{u"title"_s, u"Timer stops"_s},
                                  {u"accountId"_s, account},
                                  {u"status"_s, u"OPEN_FOR_VOTING"_s},
                                  {u"votes"_s, votes}})));
    }
    // Returns whether the write went through. The account goes into both the id and the data, so
    // it has to be the signed-in family's own: after signing in the parent of A2, pass A2, as the
    // default is A1.
    bool vote(const QString& issue, const QString& account = u"A1"_s) {
        return bool(run(appDb().doc(reportVotePath(issue, account)).set(reportVoteData(issue, account))));
    }
    bool withdraw(const QString& issue, const QString& account = u"A1"_s) {
        return bool(run(appDb().doc(reportVotePath(issue, account)).remove()));
    }
    // Empty when the read fails or the report does not exist. An empty optional equals no number,
    // so a wait on storedVotes() == 1 goes on in that case instead of ending early.
    std::optional<qint64> storedVotes(const QString& report) {
        auto stored = run(serverDb().doc(u"report_issue/"_s + report).get());
        if (!stored || !stored->exists()) return std::nullopt;
        return stored->data().value(u"votes").asInteger();
    }
};

// Five open votes are the most; withdrawing one frees its place, and a released vote no
// longer takes one.
TEST_F(ReportVotesRulesTest, AFamilyHoldsAtMostFiveOpenVotes) {
    signInAs(Member::ParentOfA1);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(vote(u"r%1"_s.arg(i))) << i;
    EXPECT_FALSE(vote(u"r6"_s));
    // The other family's votes are counted apart.
    signInAs(Member::ParentOfA2);
    EXPECT_TRUE(vote(u"r6"_s, u"A2"_s));
    signInAs(Member::ParentOfA1);
    // Traced by open votes: r1 to r5 are five; without r1 there are four, and r6 makes five again,
    // so r1 is refused. Once r2 is released, only r3 to r6 are open, and r1 fits as the fifth.
    EXPECT_TRUE(withdraw(u"r1"_s));
    EXPECT_TRUE(vote(u"r6"_s));
    EXPECT_FALSE(vote(u"r1"_s));
    // Released from the back end's side, as a family may not release its own vote (see the
    // VoteReleasedByTheFamily case).
    ASSERT_TRUE(run(serverDb().doc(reportVotePath(u"r2"_s, u"A1"_s)).update({{u"released"_s, true}})));
    EXPECT_TRUE(vote(u"r1"_s));
}

// Votes written together are counted together: a batch cannot slip past the limit.
TEST_F(ReportVotesRulesTest, OneBatchCannotPassTheLimit) {
    signInAs(Member::ParentOfA1);
    // Four open votes leave one place, so r5 or r6 would be accepted alone. Only the two together
    // pass the limit, which is what makes the batch a test of joint counting.
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(vote(u"r%1"_s.arg(i)));
    auto batch = appDb().batch();
    for (const QString& issue : {u"r5"_s, u"r6"_s})
        batch.set(appDb().doc(reportVotePath(issue, u"A1"_s)), reportVoteData(issue, u"A1"_s));
    EXPECT_FALSE(run(batch.commit()));
    // By itself r5 would have been the permitted fifth vote. That it is missing shows the batch
    // was refused as a whole and not applied up to the limit.
    EXPECT_FALSE(run(serverDb().doc(reportVotePath(u"r5"_s, u"A1"_s)).get())->exists());
}

// One row of the tables below: who writes what to which document, and whether the rules let it
// through.
struct ReportWriteCase {
    const char* name;
    Member who;
    QString path;
    ValueMap stored;   // seeded by the back end first; empty: nothing
    ValueMap written;  // merged into the document; empty: the document is deleted
    bool allowed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Failures then show the case's name instead of the raw bytes of the struct.
void PrintTo(const ReportWriteCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam() to the two-family fixture. Both tables below, ReportVotes and
// Reports, run through the one test of this class.
class ReportWriteRulesTest : public testing_support::TwoFamilies,
                             public ::testing::WithParamInterface<ReportWriteCase> {};

TEST_P(ReportWriteRulesTest, OnlyTheRightWriterChangesIt) {
    const ReportWriteCase& c = GetParam();
    if (!c.stored.isEmpty()) ASSERT_TRUE(run(serverDb().doc(c.path).set(c.stored)));
    signInAs(c.who);
    auto document = appDb().doc(c.path);
    // An empty map stands for deletion, so a row cannot express a merge of nothing. The merge
    // touches only the fields a row names: writing votes 50 over kReportOfA1 leaves title, status
    // and tags as they were, and the verdict rests on that one change.
    auto done = c.written.isEmpty() ? run(document.remove())
                                    : run(document.set(c.written, platform::firestore::SetOptions::merged()));
    EXPECT_EQ(bool(done), c.allowed);
}

// A report of family A1 still under review, with a value in each field that the rows try to
// change. A refused row therefore alters something that exists, such as votes from 3 to 50.
const ValueMap kReportOfA1{{u"title"_s, u"Timer stops"_s},
                           {u"accountId"_s, u"A1"_s},
                           {u"status"_s, u"UNDER_REVIEW"_s},
                           {u"tags"_s, ValueList{}},
                           {u"votes"_s, 3}};

// The lambda turns each row's name into the last part of the test's name, as in
// ReportVotes/ReportWriteRulesTest.OnlyTheRightWriterChangesIt/OwnVote. Names must be unique
// within a table and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    ReportVotes, ReportWriteRulesTest,
    ::testing::Values(
        ReportWriteCase{
            "OwnVote", Member::ParentOfA1, u"report_votes/r1_A1"_s, {}, reportVoteData(u"r1"_s, u"A1"_s), true},
        ReportWriteCase{"VoteOfAnotherFamily",
                        Member::ParentOfA1,
                        u"report_votes/r1_A2"_s,
                        {},
                        reportVoteData(u"r1"_s, u"A2"_s),
                        false},
        // One vote per report and family: the id names both.
        ReportWriteCase{"VoteUnderAnotherId",
                        Member::ParentOfA1,
                        u"report_votes/r1_A1_2"_s,
                        {},
                        reportVoteData(u"r1"_s, u"A1"_s),
                        false},
        ReportWriteCase{"VoteWithoutReleased",
                        Member::ParentOfA1,
                        u"report_votes/r1_A1"_s,
                        {},
                        ValueMap{{u"issueId"_s, u"r1"_s}, {u"accountId"_s, u"A1"_s}},
                        false},
        ReportWriteCase{"VoteReleasedByTheFamily", Member::ParentOfA1, u"report_votes/r1_A1"_s,
                        reportVoteData(u"r1"_s, u"A1"_s), ValueMap{{u"released"_s, true}}, false},
        ReportWriteCase{"OpenVoteWithdrawn",
                        Member::ParentOfA1,
                        u"report_votes/r1_A1"_s,
                        reportVoteData(u"r1"_s, u"A1"_s),
                        {},
                        true},
        // A released vote still counts for its report.
        ReportWriteCase{"ReleasedVoteWithdrawn",
                        Member::ParentOfA1,
                        u"report_votes/r1_A1"_s,
                        reportVoteData(u"r1"_s, u"A1"_s, true),
                        {},
                        false},
        ReportWriteCase{"VoteReleasedByStaff", Member::Staff, u"report_votes/r1_A1"_s, reportVoteData(u"r1"_s, u"A1"_s),
                        ValueMap{{u"released"_s, true}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A family may file a report and reword its own, but status, tags and votes are closed to it.
// Staff may set the status, yet not the count: even the step from 3 to 4 is refused, as the figure
// is tallied from the vote documents.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportWriteRulesTest,
    ::testing::Values(
        ReportWriteCase{"NewReport",
                        Member::ParentOfA1,
                        u"report_issue/new"_s,
                        {},
                        ValueMap{{u"title"_s, u"Hi"_s}, {u"accountId"_s, u"A1"_s}, {u"status"_s, u"UNDER_REVIEW"_s}},
                        true},
        ReportWriteCase{"NewReportWithVotes",
                        Member::ParentOfA1,
                        u"report_issue/new"_s,
                        {},
                        ValueMap{{u"title"_s, u"Hi"_s}, {u"accountId"_s, u"A1"_s}, {u"votes"_s, 100}},
                        false},
        ReportWriteCase{"OwnReportsTitle", Member::ParentOfA1, u"report_issue/r1"_s, kReportOfA1,
                        ValueMap{{u"title"_s, u"Timer stops at noon"_s}}, true},
        ReportWriteCase{"OwnReportsVotes", Member::ParentOfA1, u"report_issue/r1"_s, kReportOfA1,
                        ValueMap{{u"votes"_s, 50}}, false},
        ReportWriteCase{"OwnReportsStatus", Member::ParentOfA1, u"report_issue/r1"_s, kReportOfA1,
                        ValueMap{{u"status"_s, u"OPEN_FOR_VOTING"_s}}, false},
        ReportWriteCase{"OwnReportsTags", Member::ParentOfA1, u"report_issue/r1"_s, kReportOfA1,
                        ValueMap{{u"tags"_s, ValueList{Value(u"urgent"_s)}}}, false},
        ReportWriteCase{"StaffSetStatus", Member::Staff, u"report_issue/r1"_s, kReportOfA1,
                        ValueMap{{u"status"_s, u"OPEN_FOR_VOTING"_s}}, true},
        ReportWriteCase{"StaffSetVotes", Member::Staff, u"report_issue/r1"_s, kReportOfA1, ValueMap{{u"votes"_s, 4}},
                        false},
        ReportWriteCase{"StaffDelete", Member::Staff, u"report_issue/r1"_s, kReportOfA1, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Another family reads a report only once staff took it out of review, and lists only
// what a filter on the status keeps out of review.
TEST_F(ReportVotesRulesTest, OtherFamiliesReadReportsOutOfReview) {
    seedReport(u"open"_s, u"A1"_s);
    ASSERT_TRUE(run(
        serverDb().doc(u"report_issue/review"_s).set({{u"accountId"_s, u"A1"_s}, {u"status"_s, u"UNDER_REVIEW"_s}})));
    // A report with no status at all is withheld from other families just like one under review.
    ASSERT_TRUE(run(serverDb().doc(u"report_issue/bare"_s).set({{u"accountId"_s, u"A1"_s}})));
    signInAs(Member::ParentOfA2);
    EXPECT_TRUE(run(appDb().doc(u"report_issue/open"_s).get()));
    EXPECT_FALSE(run(appDb().doc(u"report_issue/review"_s).get()));
    EXPECT_FALSE(run(appDb().doc(u"report_issue/bare"_s).get()));
    const auto reports = appDb().collection(u"report_issue"_s);
    const ValueList published{Value(u"RELEASED"_s), Value(u"SCHEDULED"_s), Value(u"OPEN_FOR_VOTING"_s)};
    // The filter names only statuses that other families may see, so the query is accepted. Of the
    // three reports seeded, only "open" matches, hence a size of 1.
    const auto listed = run(reports.where(u"status"_s, u"in", Value(published)).get());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1);
    // Live, as the board follows them.
    std::optional<qsizetype> heard;
    // The callback writes to heard by reference. As heard is declared first, live is destroyed
    // before it at the end of the test.
    auto live = reports.where(u"status"_s, u"==", Value(u"OPEN_FOR_VOTING"_s))
                    .snapshots([&](const platform::Expected<platform::firestore::QuerySnapshot>& snapshot) {
                        // A failed snapshot is recorded as -1, which no size can be. The wait
                        // below then ends at once and the comparison with 1 fails, instead of the
                        // test running into the timeout.
                        heard = snapshot ? snapshot->size() : -1;
                    });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(heard, 1);
    // A query that could take in reports under review is refused outright; it is not trimmed to
    // the readable ones.
    EXPECT_FALSE(run(reports.get()));
    EXPECT_FALSE(run(reports.where(u"status"_s, u"==", Value(u"UNDER_REVIEW"_s)).get()));
    // Its own family reads it under review.
    signInAs(Member::ParentOfA1);
    EXPECT_TRUE(run(appDb().doc(u"report_issue/review"_s).get()));
}

// The count follows the vote documents, whoever writes them; a released vote still
// counts, a withdrawn one no longer.
TEST_F(ReportVotesRulesTest, TheBackEndCountsTheVotes) {
    seedReport(u"r1"_s, u"A1"_s, 7);  // a count that matches no votes is taken again
    signInAs(Member::ParentOfA1);
    ASSERT_TRUE(vote(u"r1"_s));
    // The count follows the vote with a delay, hence the wait. Reaching 1, not 8, shows that the
    // documents are counted anew and nothing is added to the seeded 7.
    ASSERT_TRUE(processEventsUntil([&] { return storedVotes(u"r1"_s) == 1; })) << storedVotes(u"r1"_s).value_or(-1);
    signInAs(Member::ParentOfA2);
    ASSERT_TRUE(vote(u"r1"_s, u"A2"_s));
    ASSERT_TRUE(processEventsUntil([&] { return storedVotes(u"r1"_s) == 2; }));
    ASSERT_TRUE(run(serverDb().doc(reportVotePath(u"r1"_s, u"A2"_s)).update({{u"released"_s, true}})));
    signInAs(Member::ParentOfA1);
    ASSERT_TRUE(withdraw(u"r1"_s));
    // Two vote documents less the withdrawn one leave A2's, which is released. Were released votes
    // left out, the count would be 0.
    ASSERT_TRUE(processEventsUntil([&] { return storedVotes(u"r1"_s) == 1; }));
    // Lets work still queued run before the last look, so a late tally that changed the figure
    // would be caught.
    testing_support::drainEvents();
    EXPECT_EQ(storedVotes(u"r1"_s), 1);
}

}  // namespace
