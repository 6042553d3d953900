/*
 * Stores a user's answers to the rating prompts, opens the store's review page and turns a rating
 * into a report for the board. The state writes all pass through write(), which prefixes the field
 * with "appRatingData." and gives the caller no result. Follow-up dates come from the corrected
 * clock and are stored as day-only text. The check for a due prompt reads none of this state and
 * answers NONE.
 */
#include "app/services/mobile_app_rating_service.h"

#include "app/model/user.h"
#include "app/services/corrected_clock.h"
#include "app/services/html_utils.h"
#include "app/services/report_issue_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/user_service.h"

using namespace Qt::StringLiterals;

MobileAppRatingService::MobileAppRatingService(SelectedDependenciesService& hub, UserService& users,
                                               const CorrectedClock& clock, ReportIssueService& reports,
                                               HtmlUtils& html, ReviewAddress reviewAddress)
    : hub_(hub),
      users_(users),
      clock_(clock),
      reports_(reports),
      html_(html),
      reviewAddress_(std::move(reviewAddress)) {}

QCoro::Task<AppRatingPromptType> MobileAppRatingService::checkForAppRatingPrompt() {
    // The prompts and the store review they lead to exist on the phones only.
    co_return AppRatingPromptType::NONE;
}

void MobileAppRatingService::write(const User& user, const QString& field, platform::Value value) {
    if (user.id.isEmpty()) return;
    // The dotted path changes this one field and leaves the others under appRatingData as they
    // are.
    users_.update(user.id, platform::ValueMap{{u"appRatingData."_s + field, std::move(value)}});
}

void MobileAppRatingService::addApprovedActivitiesCount(qint64 count) {
    const std::optional<User>& user = hub_.selectedUser.currentValue();
    if (!user || count == 0) return;
    write(*user, u"approvedActivities"_s, platform::Value::increment(platform::Value(count)));
}

QString MobileAppRatingService::followUpDate(const QDateTime& now, qint64 seconds) {
    // The time of day is dropped, so a follow-up is due on a day, not at an hour.
    return now.addSecs(seconds).toString(u"dd-MM-yyyy"_s);
}

void MobileAppRatingService::saveInitialPromptRating(const User& user, int rating) {
    if (rating < 1 || rating > 5) return;
    write(user, u"initialPromptRating"_s, platform::Value(qint64(rating)));
    // Any rating below 5 writes an empty value, which also clears a date left by an earlier 5. A 5
    // given on 30-01-2025 at 10:00 stores "31-01-2025".
    write(user, u"followUpPromptDate"_s,
          rating == 5 ? platform::Value(followUpDate(clock_.dateTimeNow(), kFollowUpAfterSeconds)) : platform::Value());
}

void MobileAppRatingService::rescheduleFollowUpPromptDate(const User& user) {
    write(user, u"followUpPromptDate"_s, platform::Value(followUpDate(clock_.dateTimeNow(), kRescheduleAfterSeconds)));
}

void MobileAppRatingService::markUserLeftAppStoreReview(const User& user) {
    write(user, u"leftAppStoreReview"_s, platform::Value(true));
}

bool MobileAppRatingService::openAppStoreReview() {
    const QUrl address = reviewAddress_ ? reviewAddress_() : QUrl();
    // The callback may be unset; that and an empty or invalid address end here, before launchUrl()
    // is called.
    return address.isValid() && !address.isEmpty() && html_.launchUrl(address);
}

ReportIssue MobileAppRatingService::ratingReport(ReportIssue report, int rating, const QString& feedback) {
    report.title = u"App Rating Feedback - Rating: "_s + QString::number(rating);
    report.description = report.title + u'\n' + feedback;
    report.category = IssueType::IMPROVEMENT;
    report.status = IssueStatus::UNDER_REVIEW;
    // Fields not set in this method stay as the caller filled them, which is how the sender's
    // details get through.
    report.affectedPlatforms.clear();
    report.attachedImages.clear();
    report.tags.clear();
    report.votes = 0;
    return report;
}

void MobileAppRatingService::fileRatingReport(ReportIssue report, int rating, const QString& feedback) {
    // Not waited for: a failure is logged by the board's service and the prompt goes on.
    (void)reports_.add(ratingReport(std::move(report), rating, feedback));
}
