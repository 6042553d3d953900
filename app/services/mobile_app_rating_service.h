#pragma once

#include "app/enum/app_rating_prompt_type.h"

#include <QtGlobal>

#include <qcoro/qcorotask.h>

class SelectedDependenciesService;
class UserService;

// The state of the application-rating prompts, kept in the signed-in user's document
// under "appRatingData". The prompts belong to the phone editions: here no prompt is
// ever due, and only the count of approved activities is kept.
class MobileAppRatingService {
public:
    MobileAppRatingService(SelectedDependenciesService& hub, UserService& users);
    MobileAppRatingService(const MobileAppRatingService&) = delete;
    MobileAppRatingService& operator=(const MobileAppRatingService&) = delete;

    // The prompt that is due after approvals: NONE on every edition but the phones'.
    QCoro::Task<AppRatingPromptType> checkForAppRatingPrompt();
    // Adds `count` to the signed-in user's "appRatingData.approvedActivities"; nothing
    // while no user is signed in. The store adds it, so two approvals at once both count.
    void addApprovedActivitiesCount(qint64 count);

private:
    SelectedDependenciesService& hub_;
    UserService& users_;
};
