/*
 * Tests what the preview of a report shows to a family and to staff, and what a staff save does to
 * the votes. A table checks the vote rule by itself; the other tests open the preview with
 * callbacks kept by the fixture and push a report or a list of votes through them at a chosen
 * moment. No report arrives unless a test pushes one, so that comes before any action. A save
 * writes the fields first and then releases or resets the votes if the status calls for it, and
 * the calls list records that order.
 */
#include "app/dialogs/report_issue/report_issue_preview.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"

#include "tests/support/screen_test.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- What a save does to the votes -------------------------------------------------------

struct PreviewSaveCase {
    // The status before the save; the pair of old and new status decides what happens to the
    // votes.
    IssueStatus loaded;
    IssueStatus saved;
    ReportIssuePreview::VotesOnSave votes;
};

class PreviewVotesOnSave : public ::testing::TestWithParam<PreviewSaveCase> {};

TEST_P(PreviewVotesOnSave, FollowTheStatusMove) {
    EXPECT_EQ(ReportIssuePreview::votesOnSave(GetParam().loaded, GetParam().saved), GetParam().votes);
}

using VotesOnSave = ReportIssuePreview::VotesOnSave;
// SCHEDULED and RELEASED are the finished states. Changing to one of them releases the votes,
// going back from one to an unfinished state resets them, and a save that changes nothing or stays
// among the unfinished states keeps them.
INSTANTIATE_TEST_SUITE_P(
    StatusTable, PreviewVotesOnSave,
    ::testing::Values(PreviewSaveCase{IssueStatus::OPEN_FOR_VOTING, IssueStatus::RELEASED, VotesOnSave::Release},
                      PreviewSaveCase{IssueStatus::UNDER_REVIEW, IssueStatus::SCHEDULED, VotesOnSave::Release},
                      PreviewSaveCase{IssueStatus::RELEASED, IssueStatus::UNDER_REVIEW, VotesOnSave::Reset},
                      PreviewSaveCase{IssueStatus::SCHEDULED, IssueStatus::OPEN_FOR_VOTING, VotesOnSave::Reset},
                      // Between the two finished states the voters already have their votes back.
                      PreviewSaveCase{IssueStatus::SCHEDULED, IssueStatus::RELEASED, VotesOnSave::Release},
                      PreviewSaveCase{IssueStatus::RELEASED, IssueStatus::RELEASED, VotesOnSave::Keep},
                      PreviewSaveCase{IssueStatus::OPEN_FOR_VOTING, IssueStatus::UNDER_REVIEW, VotesOnSave::Keep},
                      PreviewSaveCase{IssueStatus::OPEN_FOR_VOTING, IssueStatus::OPEN_FOR_VOTING, VotesOnSave::Keep}));

// ---- The preview over stand-in streams ---------------------------------------------------

QCoro::Task<void> previewSave(ReportIssuePreview* preview, std::optional<bool>* result) {
    // The task is held in the coroutine's frame until the await ends, and the result is set just
    // after that.
    auto saving = preview->save();
    *result = co_await std::move(saving);
}

class ReportIssuePreviewTest : public testing_support::ScreenTest {
protected:
    // The blanks around the title and the tags in the description feed the checks that the first
    // is trimmed and the second shown as written. The default of 3 votes is the digit looked for
    // in the chip.
    static ReportIssue report(IssueStatus status, qint64 votes = 3) {
        ReportIssue r;
        r.id = u"r1"_s;
        r.title = u"  Timer stops  "_s;
        r.description = u"<b>not bold</b>"_s;
        r.category = IssueType::FEATURE_REQUEST;
        r.status = status;
        r.votes = votes;
        r.tags = {u"timer"_s};
        r.loggedUserId = u"u1"_s;
        r.avatarName = u"Ann"_s;
        return r;
    }
    // One family's votes, one for each issue id. Whether r1 is among them decides if a tap
    // withdraws a vote or casts a new one.
    static std::vector<ReportVote> openVotes(QStringList issues) {
        std::vector<ReportVote> votes;
        for (const QString& issue : issues) votes.push_back({.issueId = issue, .accountId = u"fam"_s});
        return votes;
    }
    ReportIssuePreview* open(bool staff) {
        ReportIssuePreview::Dependencies d;
        d.reportId = u"r1"_s;
        d.staff = staff;
        d.watchIssue = [this](ReportIssuePreview::IssueCallback onIssue) {
            // Kept and not called, so the preview has no report until the test invokes pushIssue.
            pushIssue = std::move(onIssue);
            return platform::Subscription();
        };
        d.watchAccountVotes = [this](ReportIssuePreview::VotesCallback onVotes) {
            pushVotes = std::move(onVotes);
            return platform::Subscription();
        };
        d.toggleVote = [this]() -> QCoro::Task<platform::Expected<void>> {
            // Counted before a refusal, so toggles holds attempts.
            ++toggles;
            if (refuseVote) co_return platform::Error{u"permission-denied"_s, u"refused"_s};
            co_return platform::Expected<void>();
        };
        d.votesForIssue = []() -> QCoro::Task<std::vector<ReportVote>> {
            // The middle voter has a blank address, which the copied text must leave out.
            co_return std::vector<ReportVote>{
                {.userEmail = u"a@x.test"_s}, {.userEmail = u"  "_s}, {.userEmail = u"b@x.test"_s}};
        };
        d.update = [this](platform::ValueMap fields) -> QCoro::Task<platform::Expected<void>> {
            // The call and its fields are noted even if the update then fails, so a failed try
            // shows in calls.
            calls.append(u"update"_s);
            updated = fields;
            if (failUpdate) co_return platform::Error{u"unavailable"_s, u"down"_s};
            co_return platform::Expected<void>();
        };
        d.releaseVotes = [this]() -> QCoro::Task<platform::Expected<void>> {
            calls.append(u"release"_s);
            if (failRelease) co_return platform::Error{u"unavailable"_s, u"down"_s};
            co_return platform::Expected<void>();
        };
        d.resetVotes = [this]() -> QCoro::Task<platform::Expected<void>> {
            calls.append(u"reset"_s);
            co_return platform::Expected<void>();
        };
        // The address comes through a coroutine of its own, so the staff test waits for it instead
        // of reading the label at once.
        d.senderEmail = [](QString) -> QCoro::Task<std::optional<QString>> { co_return u"parent@x.test"_s; };
        d.copy = [this](const QString& text) { copied = text; };
        d.toast = [this](QWidget*, const QString& text, int kind) { toasts.push_back({text, kind}); };
        preview = show(new ReportIssuePreview(std::move(d)));
        return preview;
    }
    // Looked up afresh each time, because every open makes a new chip. A preview must be open,
    // since the result is dereferenced.
    QToolButton& chip() { return *find<QToolButton>(u"tid_report_issue_votes"_s); }
    // Runs the save to its end. A wait that runs out fails the test and also gives false.
    bool save() {
        std::optional<bool> result;
        auto task = previewSave(preview, &result);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    ReportIssuePreview* preview = nullptr;
    // Set when the preview subscribes. Tests push right after open, so that has to have happened
    // by the time open returns.
    ReportIssuePreview::IssueCallback pushIssue;
    ReportIssuePreview::VotesCallback pushVotes;
    int toggles = 0;
    bool refuseVote = false;
    bool failRelease = false;
    bool failUpdate = false;
    QStringList calls;
    platform::ValueMap updated;
    QString copied;
    std::vector<std::pair<QString, int>> toasts;
};

// Five open votes elsewhere: a sixth only warns, naming 5; the own vote can still be
// withdrawn; a tap on a report not open for voting does nothing.
TEST_F(ReportIssuePreviewTest, AFamilyVotesWithinItsLimit) {
    open(false);
    pushIssue(report(IssueStatus::OPEN_FOR_VOTING));
    pushVotes(openVotes({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    click(chip());
    // The preview stops the sixth vote by its own count, without asking the back end.
    EXPECT_EQ(toggles, 0);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, StringExtensions::inject(locText(u"global"_s, u"max_votes_reached"_s), 5));
    EXPECT_EQ(toasts[0].second, ReportIssuePreview::kWarningToast);
    // Voted for this one among the five: the tap withdraws it.
    pushVotes(openVotes({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"r1"_s}));
    // There are still five open votes, but the limit bars a new vote and not taking one back.
    EXPECT_TRUE(preview->hasVoted());
    click(chip());
    EXPECT_EQ(toggles, 1);
    // The back end refused (the limit reached on another computer): told as the limit.
    pushVotes(openVotes({u"a"_s}));
    // With one open vote the preview's own check passes, so the call goes out and the refusal
    // comes from the back end.
    refuseVote = true;
    click(chip());
    // The withdrawal showed no toast, so the second one belongs to the refusal.
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toggles, 2);
    pushIssue(report(IssueStatus::SCHEDULED));
    // Called directly, so the status check inside vote is tested whatever the chip would let
    // through.
    preview->vote();
    EXPECT_EQ(toggles, 2);
}

// Under review a family sees no chip; staff see the count and cannot vote. Texts from
// other families are plain text.
TEST_F(ReportIssuePreviewTest, TheChipFollowsStatusAndRole) {
    open(false);
    pushIssue(report(IssueStatus::UNDER_REVIEW));
    // The chip is hidden and not removed, so it can still be looked up here.
    EXPECT_FALSE(chip().isVisible());
    EXPECT_TRUE(get(u"tid_report_issue_status"_s).isVisible());
    auto* description = find<QLabel>(u"tid_report_issue_description"_s);
    // By default a QLabel guesses the format and would take these tags as markup, showing the
    // words in bold without them.
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(description->text(), u"<b>not bold</b>"_s);
    EXPECT_EQ(find<QLabel>(u"tid_report_issue_preview_title"_s)->text(), u"Timer stops"_s);
    closeWindow();
    open(true);
    pushIssue(report(IssueStatus::UNDER_REVIEW));
    EXPECT_TRUE(chip().isVisible());
    EXPECT_FALSE(chip().isEnabled());
    EXPECT_TRUE(chip().text().contains(u'3'));
}

// A vote arriving while staff edit moves the count and keeps the edits; Save writes the
// edits and releases the votes when the report leaves voting.
TEST_F(ReportIssuePreviewTest, StaffEditsSurviveAVoteAndSaveReleases) {
    open(true);
    pushIssue(report(IssueStatus::OPEN_FOR_VOTING, 3));
    auto* title = find<QLineEdit>(u"tid_title"_s);
    title->setText(u"Timer stops at noon"_s);
    auto* status = find<QComboBox>(u"tid_report_issue_status_edit"_s);
    // Found by the enum value stored with the entry, so neither the order nor the wording of the
    // list matters.
    status->setCurrentIndex(status->findData(int(IssueStatus::RELEASED)));
    // This push carries the old title and status along with the new count. Applied whole, it would
    // overwrite both edits.
    pushIssue(report(IssueStatus::OPEN_FOR_VOTING, 4));
    EXPECT_EQ(title->text(), u"Timer stops at noon"_s);
    EXPECT_TRUE(chip().text().contains(u'4'));
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(u"tid_report_issue_email"_s)->text() == u"parent@x.test"_s; }));
    EXPECT_TRUE(save());
    // The report goes from OPEN_FOR_VOTING to RELEASED, so a release follows the update.
    EXPECT_EQ(calls, (QStringList{u"update"_s, u"release"_s}));
    EXPECT_EQ(updated.value(u"title"_s), platform::Value(u"Timer stops at noon"_s));
    // Status and category are written as names, not as the numbers the combo box holds.
    EXPECT_EQ(updated.value(u"status"_s), platform::Value(u"RELEASED"_s));
    EXPECT_EQ(updated.value(u"category"_s), platform::Value(u"FEATURE_REQUEST"_s));
    // The count is left out of the write, so a vote cast during the edit is not overwritten with
    // an older number.
    EXPECT_FALSE(updated.contains(u"votes"));
    EXPECT_EQ(toasts.back().second, ReportIssuePreview::kSuccessToast);
}

// An empty title is refused before any write; a failed write keeps the preview open
// with an error toast and touches no votes.
TEST_F(ReportIssuePreviewTest, AFailedSaveKeepsThePreview) {
    open(true);
    pushIssue(report(IssueStatus::RELEASED));
    auto* title = find<QLineEdit>(u"tid_title"_s);
    // Blanks alone count as an empty title.
    title->setText(u"   "_s);
    EXPECT_FALSE(save());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(get(u"tid_title_error"_s).isVisible());
    title->setText(u"Timer"_s);
    auto* status = find<QComboBox>(u"tid_report_issue_status_edit"_s);
    status->setCurrentIndex(status->findData(int(IssueStatus::UNDER_REVIEW)));
    failUpdate = true;
    EXPECT_FALSE(save());
    // RELEASED to UNDER_REVIEW calls for a reset, but the failed update ends the save before it.
    EXPECT_EQ(calls, QStringList{u"update"_s});
    EXPECT_FALSE(preview->closed());
    EXPECT_EQ(toasts.back().second, ReportIssuePreview::kErrorToast);
    failUpdate = false;
    EXPECT_TRUE(save());
    // The second try still resets, so the failed one must leave RELEASED as the loaded status. Had
    // UNDER_REVIEW been taken over already, the two would be equal and the votes would be kept.
    EXPECT_EQ(calls, (QStringList{u"update"_s, u"update"_s, u"reset"_s}));
}

// Votes that could not follow the new status (a refused batch) keep the preview open
// with an error toast, as a failed save does.
TEST_F(ReportIssuePreviewTest, AFailedReleaseIsShown) {
    open(true);
    pushIssue(report(IssueStatus::OPEN_FOR_VOTING));
    auto* status = find<QComboBox>(u"tid_report_issue_status_edit"_s);
    status->setCurrentIndex(status->findData(int(IssueStatus::SCHEDULED)));
    failRelease = true;
    EXPECT_FALSE(save());
    // The update went through here and the release did not, so the new status is written while the
    // save as a whole still reports failure.
    EXPECT_EQ(calls, (QStringList{u"update"_s, u"release"_s}));
    EXPECT_FALSE(preview->closed());
    // Ends the test on an empty list, where back() would be undefined.
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().second, ReportIssuePreview::kErrorToast);
}

// The voters' addresses, blanks left out, joined; none at all is a warning.
TEST_F(ReportIssuePreviewTest, StaffCopyTheVotersAddresses) {
    open(true);
    pushIssue(report(IssueStatus::OPEN_FOR_VOTING));
    click(get(u"tid_report_issue_copy_emails"_s));
    // The votes are fetched by a coroutine after the click, so the text may arrive later.
    ASSERT_TRUE(waitUntil([&] { return !copied.isEmpty(); }));
    EXPECT_EQ(copied, u"a@x.test, b@x.test"_s);
}

}  // namespace
