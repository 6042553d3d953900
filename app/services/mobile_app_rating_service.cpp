#include "app/services/mobile_app_rating_service.h"

#include "app/services/selected_dependencies_service.h"
#include "app/services/user_service.h"
#include "app/utils/secure_platform.h"

using namespace Qt::StringLiterals;

MobileAppRatingService::MobileAppRatingService(SelectedDependenciesService& hub, UserService& users)
    : hub_(hub), users_(users) {}

QCoro::Task<AppRatingPromptType> MobileAppRatingService::checkForAppRatingPrompt() {
    // The prompts and the store review they lead to exist on the phones only.
    co_return AppRatingPromptType::NONE;
}

void MobileAppRatingService::addApprovedActivitiesCount(qint64 count) {
    const std::optional<User>& user = hub_.selectedUser.currentValue();
    if (!user || user->id.isEmpty() || count == 0) return;
    users_.update(user->id, platform::ValueMap{{u"appRatingData.approvedActivities"_s,
                                                platform::Value::increment(platform::Value(count))}});
}
