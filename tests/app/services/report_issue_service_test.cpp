/*
 * Checks how a report and its votes are read from and written to stored maps, and how the report
 * service adds, lists, votes on, updates and deletes them for a signed-in user. The first tests
 * work on values alone. The service tests seed reports and votes through the server-side store,
 * call the service as a parent of the family "fam" or as staff, and then compare its answers with
 * what listeners hear or what the store still holds. The claims given to the user in SetUp decide
 * which writes pass, so they must be in place before the service is called.
 */
#include "app/services/report_issue_service.h"

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// ---- Reading a report --------------------------------------------------------------------

struct ReportIssueReadCase {
    const char* name;
    ValueMap stored;
    QString title;
    IssueType category;
    IssueStatus status;
    qint64 votes;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name when a case fails;
// without it the parameter would be printed as raw bytes.
void PrintTo(const ReportIssueReadCase& c, std::ostream* os) { *os << c.name; }

class ReportIssueRead : public ::testing::TestWithParam<ReportIssueReadCase> {};

TEST_P(ReportIssueRead, MissingFieldsTakeTheirFallbacks) {
    const ReportIssueReadCase& c = GetParam();
    const auto report = ReportIssue::read(u"r1"_s, c.stored);
    // The fatal check ends the case here, because the lines below dereference the result.
    ASSERT_TRUE(report) << report.error().message.toStdString();
    EXPECT_EQ(report->title, c.title);
    EXPECT_EQ(report->category, c.category);
    EXPECT_EQ(report->status, c.status);
    EXPECT_EQ(report->votes, c.votes);
}

// A missing title is taken from the description, cut to 30 characters: "The timer stops when the
// laptop sleeps and wakes" ends at "lapto", while the 12 characters of "Timer stops." stay whole.
// Category and status names match in either case, an unknown name falls back to BUG or
// UNDER_REVIEW, and a count of -3 reads as 0. The case names hold spaces, which GoogleTest does
// not accept in test names, so they serve as failure text and the cases are numbered.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportIssueRead,
    ::testing::Values(ReportIssueReadCase{"empty", {}, u""_s, IssueType::BUG, IssueStatus::UNDER_REVIEW, 0},
                      ReportIssueReadCase{
                          "derived title",
                          {{u"description"_s, Value(u"The timer stops when the laptop sleeps and wakes"_s)}},
                          u"The timer stops when the lapto"_s,
                          IssueType::BUG,
                          IssueStatus::UNDER_REVIEW,
                          0},
                      ReportIssueReadCase{"short description as title",
                                          {{u"description"_s, Value(u"Timer stops."_s)}},
                                          u"Timer stops."_s,
                                          IssueType::BUG,
                                          IssueStatus::UNDER_REVIEW,
                                          0},
                      ReportIssueReadCase{"names in small letters",
                                          {{u"title"_s, Value(u"x"_s)},
                                           {u"category"_s, Value(u"feature_request"_s)},
                                           {u"status"_s, Value(u"Open_For_Voting"_s)}},
                                          u"x"_s,
                                          IssueType::FEATURE_REQUEST,
                                          IssueStatus::OPEN_FOR_VOTING,
                                          0},
                      ReportIssueReadCase{"stored",
                                          {{u"title"_s, Value(u"Dark mode"_s)},
                                           {u"category"_s, Value(u"FEATURE_REQUEST"_s)},
                                           {u"status"_s, Value(u"OPEN_FOR_VOTING"_s)},
                                           {u"votes"_s, Value(4)}},
                                          u"Dark mode"_s,
                                          IssueType::FEATURE_REQUEST,
                                          IssueStatus::OPEN_FOR_VOTING,
                                          4},
                      ReportIssueReadCase{"unknown names and a negative count",
                                          {{u"title"_s, Value(u"x"_s)},
                                           {u"category"_s, Value(u"WISH"_s)},
                                           {u"status"_s, Value(u"archived"_s)},
                                           {u"votes"_s, Value(-3)}},
                                          u"x"_s,
                                          IssueType::BUG,
                                          IssueStatus::UNDER_REVIEW,
                                          0}));

// The write never carries the count, which is the back end's.
TEST(ReportIssueWrite, LeavesTheVotesCountOut) {
    ReportIssue report;
    report.title = u"t"_s;
    // A count other than zero, so that its absence from the map cannot come from leaving out
    // default values.
    report.votes = 9;
    report.category = IssueType::IMPROVEMENT;
    const ValueMap data = report.forRequest();
    EXPECT_FALSE(data.contains(u"votes"_s));
    EXPECT_EQ(data.value(u"category"_s), Value(u"IMPROVEMENT"_s));
    // The status was never set on this report, so the default is written out as a name like any
    // chosen value.
    EXPECT_EQ(data.value(u"status"_s), Value(u"UNDER_REVIEW"_s));
}

// The log forms name every field in the table's order; a tag stored twice is one tag.
TEST(ReportIssueWrite, TextFormsForLogs) {
    const auto report = ReportIssue::read(
        u"r1"_s, {{u"title"_s, Value(u"Dark mode"_s)},
                  {u"tags"_s, Value(platform::ValueList{Value(u"ui"_s), Value(u"ui"_s), Value(u"night"_s)})},
                  {u"votes"_s, Value(2)}});
    ASSERT_TRUE(report);
    // The second "ui" is dropped and the first keeps its place, so the stored order ui, ui, night
    // becomes ui, night.
    EXPECT_EQ(report->tags, (QStringList{u"ui"_s, u"night"_s}));
    const QString text = report->toString();
    // Start and end are checked apart, which leaves the fields between accountName and tags open.
    // The category was not stored, so the fallback BUG shows here.
    EXPECT_TRUE(text.startsWith(u"ReportIssue{id: r1, title: Dark mode, category: IssueType.BUG, accountName: "_s))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"tags: [ui, night], votes: 2, status: IssueStatus.UNDER_REVIEW, createdAt: null}"_s))
        << text.toStdString();
    // released is left out of the initialiser and keeps its default, which the text below shows as
    // false.
    const ReportVote vote{.id = u"r1_fam"_s, .issueId = u"r1"_s, .accountId = u"fam"_s, .userEmail = u"p@x.test"_s};
    EXPECT_EQ(vote.toString(),
              u"ReportVote{id: r1_fam, issueId: r1, accountId: fam, released: false, userEmail: p@x.test}"_s);
}

// ---- The service -------------------------------------------------------------------------

// A parent of the family "fam" signed in on this computer, under the service's access rules.
class ReportIssueServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        // The base class comes first because it provides the backend used below. The claim needs
        // the uid of the new user, so the account is created before account_id ties it to "fam".
        FamilyServicesTest::SetUp();
        auto parent = run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(parent);
        ASSERT_TRUE(backend.authStore().setCustomClaims(parent->uid, {{u"account_id"_s, u"fam"_s}}));
        server = std::make_unique<server::Server>(backend);
    }
    void TearDown() override {
        // The server was built on the backend, so it is let go before the base class takes down
        // its own parts.
        server.reset();
        FamilyServicesTest::TearDown();
    }
    ReportIssueService& reports() { return provider->reportIssueService(); }
    // Writes through the server-side store, which also takes votes of families the signed-in
    // parent may not write for. The document id comes from ReportVote::documentId, so the service
    // meets the vote where it looks for it. A failed ASSERT returns from this helper alone; the
    // calling test goes on.
    void storeVote(const QString& issue, const QString& account, bool released) {
        ASSERT_TRUE(run(backend.serverFirestore()
                            ->doc(u"report_votes/"_s + ReportVote::documentId(issue, account))
                            .set({{u"issueId"_s, issue},
                                  {u"accountId"_s, account},
                                  {u"userEmail"_s, QString(account + u"@family.test"_s)},
                                  {u"released"_s, released}})));
    }
    // The id doubles as the title, and the category is left to its fallback. Storing the same id
    // again is how a test moves a report to another status.
    void storeReport(const QString& id, const QString& account, const QString& status) {
        ASSERT_TRUE(run(backend.serverFirestore()->doc(u"report_issue/"_s + id).set(
            {{u"title"_s, id}, {u"accountId"_s, account}, {u"status"_s, status}})));
    }
    // Asks as the signed-in user, and gives released votes as well as counted ones.
    std::vector<ReportVote> votesFor(const QString& issue) { return run(reports().getVotesForIssue(issue)); }

    std::unique_ptr<server::Server> server;
};

// The report's write is awaited and gives the new id; the stored report reads back.
TEST_F(ReportIssueServiceTest, AddingWaitsForTheStoreAndReadsBack) {
    ReportIssue report;
    report.title = u"Timer stops"_s;
    report.accountId = u"fam"_s;
    report.attachedImages = {u"https://storage.test/a.png"_s};
    const auto added = run(reports().add(report));
    ASSERT_TRUE(added) << added.error().message.toStdString();
    std::optional<ReportIssue> seen;
    // The listener writes to seen, which is declared first and so is destroyed after the handle.
    auto live = reports().getIssueById(*added, [&](const std::optional<ReportIssue>& r) { seen = r; });
    // The callback may bring no report; seen then stays empty and the wait goes on until the
    // stored report arrives.
    ASSERT_TRUE(processEventsUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->title, u"Timer stops"_s);
    EXPECT_EQ(seen->attachedImages, QStringList{u"https://storage.test/a.png"_s});
    // Another family's report is refused, and the caller hears of it.
    report.accountId = u"other"_s;
    // Nothing but the account differs from the accepted call above, so the refusal is due to the
    // account and not to the rest of the report.
    EXPECT_FALSE(run(reports().add(report)));
}

// A vote is made and withdrawn by the vote document alone; the account's open votes
// follow live.
TEST_F(ReportIssueServiceTest, ToggleAddsAndRemovesTheAccountsVote) {
    std::vector<ReportVote> open;
    bool heard = false;
    auto live = reports().getAccountVotes(u"fam"_s, [&](const std::vector<ReportVote>& votes) {
        open = votes;
        heard = true;
    });
    // The same call serves both ways: with no vote stored it adds one, and the second call below,
    // with equal arguments, withdraws it.
    ASSERT_TRUE(run(reports().toggleVote(u"i1"_s, u"fam"_s, u"parent@family.test"_s)));
    ASSERT_TRUE(processEventsUntil([&] { return heard && open.size() == 1; }));
    EXPECT_EQ(open[0].issueId, u"i1"_s);
    EXPECT_EQ(open[0].userEmail, u"parent@family.test"_s);
    EXPECT_FALSE(open[0].released);
    ASSERT_TRUE(run(reports().toggleVote(u"i1"_s, u"fam"_s, u"parent@family.test"_s)));
    // open held one vote before this wait, so it can become empty only through a later delivery,
    // not through its starting value.
    ASSERT_TRUE(processEventsUntil([&] { return open.empty(); }));
    // Without ids nothing is written.
    EXPECT_TRUE(run(reports().toggleVote(QString(), u"fam"_s, QString())));
    // Released votes would be listed here too, so an empty list shows that the withdrawn vote's
    // document is gone and not just marked as released.
    EXPECT_TRUE(votesFor(u"i1"_s).empty());
}

// A family's board: the reports out of review and its own under review, never another
// family's under review.
TEST_F(ReportIssueServiceTest, AFamilySeesPublishedReportsAndItsOwn) {
    // The four reports pair each family with a report under review and one out of review;
    // other-review is the one that must stay hidden.
    storeReport(u"own-review"_s, u"fam"_s, u"UNDER_REVIEW"_s);
    storeReport(u"own-released"_s, u"fam"_s, u"RELEASED"_s);
    storeReport(u"other-review"_s, u"other"_s, u"UNDER_REVIEW"_s);
    storeReport(u"other-open"_s, u"other"_s, u"OPEN_FOR_VOTING"_s);
    // The optional keeps "nothing delivered yet" apart from "an empty board was delivered".
    std::optional<QStringList> seen;
    auto live = reports().getAllIssues(u"fam"_s, false, [&](const std::vector<ReportIssue>& issues) {
        QStringList ids;
        for (const ReportIssue& issue : issues) ids.append(issue.id);
        // Sorted because the test is about which reports are on the board, not about their order.
        ids.sort();
        seen = ids;
    });
    // The wait ends once a list has arrived, so the check below needs that list to hold the
    // published and the family's own reports together.
    ASSERT_TRUE(processEventsUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, (QStringList{u"other-open"_s, u"own-released"_s, u"own-review"_s}));
    // The other family's report leaves review: it joins the board.
    storeReport(u"other-review"_s, u"other"_s, u"SCHEDULED"_s);
    // The listener opened above is still the one at work: the board grows from three reports to
    // four without a new request.
    ASSERT_TRUE(processEventsUntil([&] { return seen->size() == 4; }));
    // Without an account a family sees nothing.
    EXPECT_FALSE(reports().getAllIssues(std::nullopt, false, [](const std::vector<ReportIssue>&) {}).isActive());
}

// A write the store refuses is answered, not only logged, and leaves nothing half done:
// the refused delete keeps the report with all its votes.
TEST_F(ReportIssueServiceTest, RefusedWritesAreAnswered) {
    storeReport(u"other-open"_s, u"other"_s, u"OPEN_FOR_VOTING"_s);
    storeVote(u"other-open"_s, u"fam"_s, false);
    storeVote(u"other-open"_s, u"other"_s, false);
    EXPECT_FALSE(run(reports().update(u"other-open"_s, {{u"title"_s, u"Mine now"_s}})));
    EXPECT_FALSE(run(reports().remove(u"other-open"_s)));
    // Read through the server-side store, so the answer does not depend on what the signed-in
    // parent may see.
    auto kept = run(backend.serverFirestore()->doc(u"report_issue/other-open"_s).get());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->exists());
    auto votesKept = run(backend.serverFirestore()->collection(u"report_votes"_s).get());
    ASSERT_TRUE(votesKept);
    // One of the two votes is the parent's own, which the parent could withdraw alone. That it
    // survives too shows that the delete takes everything or nothing.
    EXPECT_EQ(votesKept->size(), 2);
    // The family's own report with another family's vote: the vote is not the family's to
    // delete, so the report stays too.
    storeReport(u"own"_s, u"fam"_s, u"OPEN_FOR_VOTING"_s);
    storeVote(u"own"_s, u"other"_s, false);
    EXPECT_FALSE(run(reports().remove(u"own"_s)));
    auto own = run(backend.serverFirestore()->doc(u"report_issue/own"_s).get());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->exists());
    // An empty id is answered as a success, so a caller cannot tell from the answer that no report
    // was changed.
    EXPECT_TRUE(run(reports().update(QString(), {{u"title"_s, u"x"_s}})));
}

// Runs the service as staff instead of as a parent. The helpers and TearDown are inherited, so the
// server made here is let go in the same way.
class ReportIssueStaffTest : public ReportIssueServiceTest {
protected:
    void SetUp() override {
        // Calls the base of the base on purpose: the parent's SetUp would create and sign in the
        // family's user and build a server of its own.
        FamilyServicesTest::SetUp();
        auto staff = run(backend.auth().createUserWithEmailAndPassword(u"staff@service.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(staff);
        ASSERT_TRUE(backend.authStore().setCustomClaims(staff->uid, {{QString::fromUtf16(platform::kStaffClaim), true}}));
        server = std::make_unique<server::Server>(backend);
        // The report i1 gets one counted and one released vote, so releasing and resetting each
        // meet a vote in either state. The vote on i2 is the control that neither may touch.
        storeVote(u"i1"_s, u"fam"_s, false);
        storeVote(u"i1"_s, u"b"_s, true);
        storeVote(u"i2"_s, u"fam"_s, false);
    }
};

// Releasing frees every vote of the report, resetting counts them again; other reports'
// votes stay as they were.
TEST_F(ReportIssueStaffTest, ReleaseAndResetChangeOnlyTheReportsVotes) {
    ASSERT_TRUE(run(reports().releaseVotesForIssue(u"i1"_s)));
    auto released = votesFor(u"i1"_s);
    // The size is checked first because all_of is also true for an empty list.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_TRUE(std::all_of(released.begin(), released.end(), [](const ReportVote& v) { return v.released; }));
    EXPECT_FALSE(votesFor(u"i2"_s).front().released);
    ASSERT_TRUE(run(reports().resetVotesForIssue(u"i1"_s)));
    auto reset = votesFor(u"i1"_s);
    EXPECT_TRUE(std::none_of(reset.begin(), reset.end(), [](const ReportVote& v) { return v.released; }));
}

// Staff see every report; deleting one takes its votes along.
TEST_F(ReportIssueStaffTest, StaffSeeEveryReportAndDeleteWithVotes) {
    storeReport(u"i1"_s, u"fam"_s, u"OPEN_FOR_VOTING"_s);
    storeReport(u"i3"_s, u"other"_s, u"UNDER_REVIEW"_s);
    std::size_t seen = 0;
    // With the staff flag no account is needed, whereas a family's request without an account
    // gives an inactive listener.
    auto live = reports().getAllIssues(std::nullopt, true, [&](const std::vector<ReportIssue>& all) { seen = all.size(); });
    ASSERT_TRUE(processEventsUntil([&] { return seen == 2; }));
    ASSERT_TRUE(run(reports().remove(u"i1"_s)));
    EXPECT_TRUE(votesFor(u"i1"_s).empty());
    // The vote on i2 stays although no report i2 is stored here: the delete goes by the votes'
    // issue id.
    EXPECT_EQ(votesFor(u"i2"_s).size(), 1u);
    // The listener is told of the delete as well, so the count falls from 2 to 1.
    ASSERT_TRUE(processEventsUntil([&] { return seen == 1; }));
}

}  // namespace
