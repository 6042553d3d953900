#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/table_row_delegate.h"
#include "app/widget/table/typed_rows.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ReportIssue ideasReport(const QString& id, IssueStatus status, qint64 votes) {
    ReportIssue report;
    report.id = id;
    report.title = u"Report "_s + id;
    report.status = status;
    report.votes = votes;
    return report;
}

std::vector<ReportVote> ideasVotes(const QStringList& issues) {
    std::vector<ReportVote> votes;
    for (const QString& issue : issues) votes.push_back({.issueId = issue, .accountId = u"fam"_s});
    return votes;
}

QCoro::Task<void> ideasFileReport(IdeasAndIssuesScreenMobileWeb* screen, IssueType kind, bool* done) {
    auto filing = screen->fileReport(kind);
    co_await std::move(filing);
    *done = true;
}

// The board over stand-in lists: five reports, one of each status and a second open one.
class IdeasAndIssuesScreenTest : public testing_support::ScreenTest {
protected:
    // A desktop window unless told otherwise (under 600 wide the board shows cards).
    IdeasAndIssuesScreenMobileWeb* open(bool staff, QSize size = QSize(1100, 700)) {
        window().resize(size);
        IdeasAndIssuesScreenMobileWeb::Dependencies d;
        d.staff = staff;
        d.issues =
            [this](IdeasAndIssuesScreenMobileWeb::IssuesCallback onIssues) -> std::optional<platform::Subscription> {
            pushIssues = onIssues;
            onIssues({ideasReport(u"open3"_s, IssueStatus::OPEN_FOR_VOTING, 3),
                      ideasReport(u"released9"_s, IssueStatus::RELEASED, 9),
                      ideasReport(u"review1"_s, IssueStatus::UNDER_REVIEW, 1),
                      ideasReport(u"scheduled2"_s, IssueStatus::SCHEDULED, 2), [] {
                          ReportIssue open7 = ideasReport(u"open7"_s, IssueStatus::OPEN_FOR_VOTING, 7);
                          open7.tags = {u"timer"_s};
                          open7.attachedImages = {u"a.png"_s, u"b.png"_s};
                          return open7;
                      }()});
            return platform::Subscription();
        };
        d.accountVotes = [this](std::function<void(const std::vector<ReportVote>&)> onVotes) {
            pushVotes = std::move(onVotes);
            return platform::Subscription();
        };
        d.toggleVote = [this](QString id) -> QCoro::Task<platform::Expected<void>> {
            toggled.append(id);
            co_return platform::Expected<void>();
        };
        d.openPreview = [this](QWidget*, const QString& id) { previewed.append(id); };
        d.openReport = [this](QWidget*, IssueType) -> QCoro::Task<bool> { co_return reportStored; };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        screen = show(new IdeasAndIssuesScreenMobileWeb(std::move(d)));
        EXPECT_TRUE(waitUntil([&] {
            AdvancedTableWidget* table = screen->table();
            return table->engine().shownItems().has_value() && !table->engine().isPassRunning() &&
                   !table->model().isFilling() && table->engine().allCount() == 5;
        }));
        return screen;
    }
    QStringList shownIds() {
        QStringList ids;
        AdvancedTableWidget* table = screen->table();
        for (int row : *table->engine().shownItems())
            ids.append(typed_table::rowAt<ReportIssue>(*table->engine().shownList(), row).id);
        return ids;
    }

    IdeasAndIssuesScreenMobileWeb* screen = nullptr;
    IdeasAndIssuesScreenMobileWeb::IssuesCallback pushIssues;
    std::function<void(const std::vector<ReportVote>&)> pushVotes;
    QStringList toggled;
    QStringList previewed;
    bool reportStored = true;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// Released reports are filtered out at first; the rest by status, then most votes first.
TEST_F(IdeasAndIssuesScreenTest, OpensWithoutReleasedSortedByStatusThenVotes) {
    open(false);
    EXPECT_EQ(shownIds(), (QStringList{u"scheduled2"_s, u"open7"_s, u"open3"_s, u"review1"_s}));
    checkModel(screen->table()->rowsView());
    // A family sees no creation date; staff do.
    EXPECT_FALSE(screen->table()->engine().column(locText(u"global"_s, u"created"_s)));
    // The kind icon's title is the cell's tooltip and the start of its name.
    const QModelIndex title = screen->table()->model().index(0, 0);
    EXPECT_EQ(title.data(Qt::ToolTipRole).toString(), IdeasAndIssuesScreenMobileWeb::kindTitle(IssueType::BUG));
    EXPECT_EQ(title.data(Qt::DisplayRole).toString(),
              IdeasAndIssuesScreenMobileWeb::kindTitle(IssueType::BUG) + u": Report scheduled2"_s);
    closeWindow();
    open(true);
    EXPECT_TRUE(screen->table()->engine().column(locText(u"global"_s, u"created"_s)));
}

// A vote elsewhere moves one count: the board follows the new list in place.
TEST_F(IdeasAndIssuesScreenTest, ANewListMovesOneCount) {
    open(false);
    pushIssues({ideasReport(u"open3"_s, IssueStatus::OPEN_FOR_VOTING, 3),
                ideasReport(u"review1"_s, IssueStatus::UNDER_REVIEW, 1),
                ideasReport(u"scheduled2"_s, IssueStatus::SCHEDULED, 2),
                ideasReport(u"open7"_s, IssueStatus::OPEN_FOR_VOTING, 8)});
    ASSERT_TRUE(waitUntil([&] {
        AdvancedTableWidget* table = screen->table();
        return !table->engine().isPassRunning() && !table->model().isFilling() && table->engine().allCount() == 4;
    }));
    EXPECT_EQ(shownIds(), (QStringList{u"scheduled2"_s, u"open7"_s, u"open3"_s, u"review1"_s}));
    EXPECT_EQ(
        typed_table::rowAt<ReportIssue>(*screen->table()->model().list(), screen->table()->model().rowIndex(1)).votes,
        8);
}

// Votes left are max(5 − held, 0); a sixth vote warns and writes nothing; the own vote is
// withdrawn at five; a report not open for voting ignores the tap.
TEST_F(IdeasAndIssuesScreenTest, VotesWithinTheLimit) {
    open(false);
    EXPECT_FALSE(screen->votesLeft());
    const struct {
        QStringList held;
        int left;
    } counts[] = {
        {{}, 5}, {{u"a"_s, u"b"_s, u"c"_s, u"d"_s}, 1}, {{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}, 0}};
    for (const auto& c : counts) {
        pushVotes(ideasVotes(c.held));
        EXPECT_EQ(screen->votesLeft(), c.left) << c.held.size();
    }
    pushVotes(ideasVotes({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    screen->tapVote(ideasReport(u"open3"_s, IssueStatus::OPEN_FOR_VOTING, 3));
    EXPECT_TRUE(toggled.isEmpty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, StringExtensions::inject(locText(u"global"_s, u"max_votes_reached"_s), 5));
    EXPECT_EQ(toasts[0].second, ToastType::WARNING);
    pushVotes(ideasVotes({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"open3"_s}));
    screen->tapVote(ideasReport(u"open3"_s, IssueStatus::OPEN_FOR_VOTING, 3));
    ASSERT_TRUE(waitUntil([&] { return toggled.size() == 1; }));
    pushVotes(ideasVotes({}));
    screen->tapVote(ideasReport(u"review1"_s, IssueStatus::UNDER_REVIEW, 1));
    screen->tapVote(ideasReport(u"released9"_s, IssueStatus::RELEASED, 9));
    EXPECT_EQ(toggled, QStringList{u"open3"_s});
}

// A report button opens the dialog; the thank-you toast only when the report was stored.
TEST_F(IdeasAndIssuesScreenTest, ThanksOnlyForAStoredReport) {
    open(false);
    bool done = false;
    auto filing = ideasFileReport(screen, IssueType::FEATURE_REQUEST, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"global"_s, u"thank_you_for_requesting_feature"_s));
    reportStored = false;
    done = false;
    auto again = ideasFileReport(screen, IssueType::BUG, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(find(u"ideas_issues_view::report_an_issue"_s));
}

// Enter on the grid's current row opens that report, as a click does.
TEST_F(IdeasAndIssuesScreenTest, EnterOpensTheCurrentRow) {
    open(false);
    QAbstractItemView& rows = screen->table()->rowsView();
    rows.setFocus();
    rows.setCurrentIndex(screen->table()->model().index(1, 0));
    QTest::keyClick(&rows, Qt::Key_Return);
    EXPECT_EQ(previewed, QStringList{u"open7"_s});
    // The pill of an open report is a button named with its count and the family's vote.
    pushVotes(ideasVotes({u"open7"_s}));
    rows.setCurrentIndex(screen->table()->model().index(1, screen->table()->model().columnCount() - 1));
    auto* pill = find<QAbstractButton>(u"tid_vote_open7"_s);
    ASSERT_TRUE(waitUntil([&] { return (pill = find<QAbstractButton>(u"tid_vote_open7"_s)) != nullptr; }));
    EXPECT_TRUE(pill->accessibleName().startsWith(u"7 "_s));
    EXPECT_TRUE(pill->accessibleName().endsWith(locText(u"global"_s, u"voted"_s)));
}

// Narrow, the board is cards: the title, the description, the attachment count and the
// tags, the status in the corner or, while voting is open, the pill. A tap on the pill
// votes; anywhere else, or Enter, opens the report; a closed report's corner takes no vote.
TEST_F(IdeasAndIssuesScreenTest, PhoneCardsVoteOnThePillAndOpenElsewhere) {
    open(false, QSize(400, 800));
    ASSERT_TRUE(screen->isPhoneLayout());
    ASSERT_TRUE(screen->table()->isMobileStyle());
    EXPECT_FALSE(find(u"ideas_issues_view::report_an_issue"_s));
    pushVotes(ideasVotes({}));
    QAbstractItemView& list = screen->table()->rowsView();
    AdvancedTableModel& model = screen->table()->model();
    ASSERT_EQ(model.rowCount(), 4);
    const QVariantList lines = model.index(1, 0).data(AdvancedTableModel::CardLinesRole).toList();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2].toList()[0].toMap().value(u"text"_s).toString(), u"2"_s);
    EXPECT_EQ(lines[3].toList()[0].toMap().value(u"text"_s).toString(), u"timer"_s);
    grab(*screen, u"ideas_and_issues_phone"_s);

    const auto cardOf = [&](int row) { return TableCardDelegate::cardRect(list.visualRect(model.index(row, 0))); };
    const QPoint pill = IdeasAndIssuesScreenMobileWeb::cardPillArea(cardOf(1)).center();
    click(*list.viewport(), pill);
    ASSERT_TRUE(waitUntil([&] { return toggled.size() == 1; }));
    EXPECT_EQ(toggled, QStringList{u"open7"_s});
    EXPECT_TRUE(previewed.isEmpty());
    click(*list.viewport(), cardOf(1).topLeft() + QPoint(40, 20));
    EXPECT_EQ(previewed, QStringList{u"open7"_s});
    click(*list.viewport(), IdeasAndIssuesScreenMobileWeb::cardPillArea(cardOf(0)).center());
    EXPECT_EQ(previewed, (QStringList{u"open7"_s, u"scheduled2"_s}));
    EXPECT_EQ(toggled.size(), 1);
    list.setFocus();
    list.setCurrentIndex(model.index(3, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(previewed.back(), u"review1"_s);
}

}  // namespace
