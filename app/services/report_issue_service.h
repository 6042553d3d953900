#pragma once

#include "app/model/report_issue.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The reports of the ideas and issues board ("report_issue") and the accounts' votes for
// them ("report_votes"). The votes count of a report is the back end's: it follows the
// vote documents, and the App never writes it.
class ReportIssueService {
public:
    using VotesCallback = std::function<void(const std::vector<ReportVote>&)>;
    using IssueCallback = std::function<void(const std::optional<ReportIssue>&)>;
    using IssuesCallback = std::function<void(const std::vector<ReportIssue>&)>;

    // Open votes an account may hold at once.
    static constexpr int kMaxOpenVotes = 5;

    ReportIssueService(FirestoreProvider& firestore, LogService& log);

    platform::firestore::CollectionReference reports() const;
    platform::firestore::CollectionReference votes() const;

    // Adds the report under a new id and waits for the store: its id, or the failure
    // (logged).
    [[nodiscard]] QCoro::Task<platform::Expected<QString>> add(ReportIssue report);
    // Writes `fields` into the report and waits for the store; nothing for an empty id.
    // `votes` is never written. A failure is logged and answered.
    [[nodiscard]] QCoro::Task<platform::Expected<void>> update(QString id, platform::ValueMap fields);
    // Deletes the report with its votes, in batches (the report goes with the first);
    // nothing for an empty id. A failure is logged and answered.
    [[nodiscard]] QCoro::Task<platform::Expected<void>> remove(QString id);
    // The board's reports, live, in no order: for staff every report; for a family those
    // staff took out of review and its own (a query per status and one for its own,
    // merged), so it never receives another family's report under review.
    // Nothing for a family without a usable id.
    [[nodiscard]] platform::Subscription getAllIssues(const std::optional<QString>& accountId, bool staff,
                                                      IssuesCallback onIssues);
    // The report, live; absent while there is none.
    [[nodiscard]] platform::Subscription getIssueById(const QString& id, IssueCallback onIssue);
    // The account's votes that are not released, live; nothing without a usable id.
    [[nodiscard]] platform::Subscription getAccountVotes(const QString& accountId, VotesCallback onVotes);
    // Every vote for the report, read once; empty on failure (logged).
    [[nodiscard]] QCoro::Task<std::vector<ReportVote>> getVotesForIssue(QString id);
    // Removes the account's vote for the report when there is one, else adds it.
    [[nodiscard]] QCoro::Task<platform::Expected<void>> toggleVote(QString issueId, QString accountId,
                                                                   QString userEmail);
    // Gives the voters their votes back (a released or scheduled report), or counts them
    // again.
    [[nodiscard]] QCoro::Task<platform::Expected<void>> releaseVotesForIssue(QString id);
    [[nodiscard]] QCoro::Task<platform::Expected<void>> resetVotesForIssue(QString id);

private:
    QCoro::Task<platform::Expected<void>> setReleased(QString id, bool released);
    QCoro::Task<platform::Expected<void>> removeWithVotes(QString id);

    FirestoreProvider& firestore_;
    LogService& log_;
};
