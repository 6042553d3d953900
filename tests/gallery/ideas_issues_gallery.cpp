/*
 * Shows the ideas and issues board filled with five sample reports, for a family, for staff and at
 * phone size. The board gets its reports, votes and date text through callbacks, and the two data
 * callbacks answer during the call itself. Each board is shown and then given time until its table
 * has the expected rows, so the page receives boards that are already filled.
 */
#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"
#include "tests/gallery/gallery_registry.h"


using namespace Qt::StringLiterals;

namespace {

ReportIssue ideasGalleryReport(const QString& id, IssueType kind, IssueStatus status, qint64 votes,
                               const QString& title, QStringList tags = {}) {
    ReportIssue report;
    report.id = id;
    report.category = kind;
    report.status = status;
    report.votes = votes;
    report.title = title;
    report.description = u"What happens, when, and what the family expected instead."_s;
    report.tags = std::move(tags);
    report.createdAt = platform::Timestamp{1'765'000'000, 0};
    return report;
}

// Every pill state: open and voted, open, scheduled, under review (and released, shown
// for staff once the filter lets it in).
IdeasAndIssuesScreenMobileWeb* ideasGalleryBoard(bool staff, bool phone = false) {
    IdeasAndIssuesScreenMobileWeb::Dependencies d;
    d.staff = staff;
    // All five reports are delivered in one call before the function returns. No later update
    // follows, so a default Subscription is enough.
    d.issues = [](IdeasAndIssuesScreenMobileWeb::IssuesCallback onIssues) -> std::optional<platform::Subscription> {
        ReportIssue withPictures = ideasGalleryReport(
            u"r1"_s, IssueType::FEATURE_REQUEST, IssueStatus::OPEN_FOR_VOTING, 14,
            u"Dark mode for the child's home screen and the lock screen"_s, {u"theme"_s, u"child"_s});
        withPictures.attachedImages = {u"reports/r1/a.png"_s, u"reports/r1/b.png"_s};
        onIssues({withPictures,
                  ideasGalleryReport(u"r2"_s, IssueType::IMPROVEMENT, IssueStatus::OPEN_FOR_VOTING, 6,
                                     u"Bigger buttons on the lock screen"_s),
                  ideasGalleryReport(u"r3"_s, IssueType::BUG, IssueStatus::SCHEDULED, 21,
                                     u"The timer stops when the laptop sleeps"_s, {u"timer"_s, u"macOS"_s}),
                  ideasGalleryReport(u"r4"_s, IssueType::BUG, IssueStatus::UNDER_REVIEW, 0, u"A session shows twice"_s),
                  ideasGalleryReport(u"r5"_s, IssueType::IMPROVEMENT, IssueStatus::RELEASED, 30,
                                     u"Weekly summary by e-mail"_s)});
        return platform::Subscription();
    };
    // One vote is for r1, which is on the board; the other names a report that is not, so the
    // sample also covers a vote without a row.
    d.accountVotes = [](std::function<void(const std::vector<ReportVote>&)> onVotes) {
        onVotes({ReportVote{.issueId = u"r1"_s, .accountId = u"fam"_s},
                 ReportVote{.issueId = u"x"_s, .accountId = u"fam"_s}});
        return platform::Subscription();
    };
    // The stamp is ignored. The text fits the createdAt set in ideasGalleryReport, read in UTC, so
    // change the two together.
    d.friendlyDate = [](const platform::Timestamp&) { return u"Dec 6"_s; };
    auto* board = new IdeasAndIssuesScreenMobileWeb(std::move(d));
    if (phone)
        board->setFixedSize(400, 760);
    else
        board->setFixedSize(1100, 380);
    board->show();
    // Five reports go in, but the wait is for four rows, because the released one stays out until
    // the filter lets it in, for staff as well. Whoever adds a report or changes the starting
    // filter must adjust this number.
    gallery::settle([board] { return board->table()->model().rowCount() == 4; });
    return board;
}

QWidget* buildIdeasIssuesGalleryPage() {
    return gallery::page({gallery::section(u"Ideas and issues"_s, {{u"family"_s, ideasGalleryBoard(false)},
                                                                   {u"staff"_s, ideasGalleryBoard(true)}}),
                          gallery::section(u"Phone cards"_s, {{u"family"_s, ideasGalleryBoard(false, true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(ideas_issues, buildIdeasIssuesGalleryPage)
