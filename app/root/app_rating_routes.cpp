/*
 * Supplies the rating prompts with the actions they can trigger and runs the rating step that
 * follows an approval. afterApproval asks the rating service which prompt is due, showPrompt opens
 * it with a newly built set of actions and waits for it to close, and only then are the approvals
 * counted. Toasts and the chat appear over the container's toast overlay, not over the prompt's
 * own parent.
 */
#include "app/root/app_rating_routes.h"

#include "app/bridge/desktop_crisp_bridge.h"
#include "app/dialogs/app_rating/follow_up_app_rating_prompt.h"
#include "app/dialogs/app_rating/initial_app_rating_prompt.h"
#include "app/main/globals_provider.h"
#include "app/root/report_issue_routes.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/mobile_app_rating_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QPointer>

using namespace Qt::StringLiterals;

AppRatingActions AppRatingRoutes::actions(GlobalsProvider& container) {
    MobileAppRatingService& rating = container.mobileAppRatingService();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    FirebaseAnalyticsService& analytics = container.firebaseAnalyticsService();
    // The writes are for the signed-in user and skipped while there is none.
    auto forUser = [&hub](auto write) {
        // The write is copied because the returned closure outlives this call. The user is looked
        // up when the action runs, so a change of user after the bundle was built is respected.
        return [&hub, write] {
            if (const auto& user = hub.selectedUser.currentValue()) write(*user);
        };
    };
    return {
        .logEvent = [&analytics](GaEvents event,
                                 std::optional<platform::ValueMap> parameters) { analytics.logEvent(event, parameters); },
        .saveInitialPromptRating =
            [&hub, &rating](int stars) {
                // Repeats the user check of forUser, whose closures take no argument and so could
                // not carry the star count.
                if (const auto& user = hub.selectedUser.currentValue()) rating.saveInitialPromptRating(*user, stars);
            },
        .rescheduleFollowUpPromptDate =
            forUser([&rating](const User& user) { rating.rescheduleFollowUpPromptDate(user); }),
        .markUserLeftAppStoreReview = forUser([&rating](const User& user) { rating.markUserLeftAppStoreReview(user); }),
        .openAppStoreReview = [&rating]() -> QCoro::Task<void> {
            rating.openAppStoreReview();
            co_return;
        },
        .fileReport =
            [&container, &rating](int stars, const QString& feedback) {
                rating.fileRatingReport(ReportIssueRoutes::initialReport(container, IssueType::IMPROVEMENT), stars,
                                        feedback);
            },
        .showToast = [&container](const QString& text) {
            TopToast::show(container.toastOverlay(), {.text = text, .type = ToastType::SUCCESS});
        },
        .openChat = [&container] { DesktopCrispBridge::instance().openChat(container.toastOverlay()); },
    };
}

QCoro::Task<void> AppRatingRoutes::showPrompt(GlobalsProvider& container, QWidget* from, AppRatingPromptType prompt) {
    if (!from) co_return;
    if (prompt == AppRatingPromptType::INITIAL) {
        auto showing = InitialAppRatingPrompt::open(from, actions(container));
        co_await std::move(showing);
    } else if (prompt == AppRatingPromptType::FOLLOW_UP) {
        auto showing = FollowUpAppRatingPrompt::open(from, actions(container));
        co_await std::move(showing);
    }
}

QCoro::Task<void> AppRatingRoutes::afterApproval(GlobalsProvider& container, QPointer<QWidget> from, qint64 count) {
    MobileAppRatingService& rating = container.mobileAppRatingService();
    auto checking = rating.checkForAppRatingPrompt();
    const AppRatingPromptType prompt = co_await std::move(checking);
    // The screen may be deleted while the check is awaited; the QPointer is then null and the
    // prompt is skipped.
    if (prompt != AppRatingPromptType::NONE && from) {
        auto showing = showPrompt(container, from.data(), prompt);
        co_await std::move(showing);
    }
    // Reached with or without a prompt. Placed before the check, it would let the check see these
    // approvals as already counted.
    rating.addApprovedActivitiesCount(count);
}
