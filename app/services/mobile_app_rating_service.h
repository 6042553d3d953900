#pragma once

#include "app/enum/app_rating_prompt_type.h"
#include "app/model/report_issue.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>

#include <qcoro/qcorotask.h>

class CorrectedClock;
class HtmlUtils;
class ReportIssueService;
class SelectedDependenciesService;
class User;
class UserService;

// The state of the application-rating prompts, kept in the signed-in user's document
// under "appRatingData", one dotted path at a time. The prompts belong to the phone
// editions: here no prompt is ever due, but the count of approved activities is kept
// and the prompts' writes work, so a family moving between editions keeps its state.
class MobileAppRatingService {
public:
    // Where the store's review page is, a setting; empty: nothing to open.
    using ReviewAddress = std::function<QUrl()>;

    MobileAppRatingService(SelectedDependenciesService& hub, UserService& users, const CorrectedClock& clock,
                           ReportIssueService& reports, HtmlUtils& html, ReviewAddress reviewAddress);
    MobileAppRatingService(const MobileAppRatingService&) = delete;
    MobileAppRatingService& operator=(const MobileAppRatingService&) = delete;

    // Days until the follow-up prompt after a first rating of 5, and after each "not now".
    static constexpr qint64 kFollowUpAfterSeconds = 86'400;
    static constexpr qint64 kRescheduleAfterSeconds = 604'800;

    // The prompt that is due after approvals: NONE on every edition but the phones'.
    QCoro::Task<AppRatingPromptType> checkForAppRatingPrompt();
    // Adds `count` to the signed-in user's "appRatingData.approvedActivities"; nothing
    // while no user is signed in. The store adds it, so two approvals at once both count.
    void addApprovedActivitiesCount(qint64 count);

    // The first rating (1 to 5; anything else is ignored): a 5 asks again for a store
    // review the next day, any other rating never.
    void saveInitialPromptRating(const User& user, int rating);
    // "Not now" on the follow-up prompt: asks again in seven days.
    void rescheduleFollowUpPromptDate(const User& user);
    void markUserLeftAppStoreReview(const User& user);
    // Opens the store's review page in the browser; false when there is none to open.
    bool openAppStoreReview();

    // Files the rating on the ideas and issues board without waiting; `report` holds who
    // sent it from where.
    void fileRatingReport(ReportIssue report, int rating, const QString& feedback);
    // The report a rating files: `feedback` is the text below the title.
    static ReportIssue ratingReport(ReportIssue report, int rating, const QString& feedback);
    // "dd-MM-yyyy" of `seconds` after `now`, in `now`'s zone (the family's).
    static QString followUpDate(const QDateTime& now, qint64 seconds);

private:
    void write(const User& user, const QString& field, platform::Value value);

    SelectedDependenciesService& hub_;
    UserService& users_;
    const CorrectedClock& clock_;
    ReportIssueService& reports_;
    HtmlUtils& html_;
    ReviewAddress reviewAddress_;
};
