/*
 * Adds the platform, account and selected avatar to an event and hands it to the injected sender,
 * or only logs it outside production. The constructor and destructor maintain the process-wide
 * pointer that instance() returns.
 */
#include "app/services/firebase_analytics_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"

using namespace Qt::StringLiterals;

namespace {
// The pointer gets a type of its own because ProcessState is asked for its entries by type.
struct LatestService {
    FirebaseAnalyticsService* service = nullptr;
};
FirebaseAnalyticsService*& current() { return ProcessState::current().get<LatestService>().service; }
}  // namespace

FirebaseAnalyticsService::FirebaseAnalyticsService(SelectedDependenciesService& stateHub, Sender sender)
    : stateHub_(stateHub), sender_(std::move(sender)) {
    current() = this;
}

FirebaseAnalyticsService::~FirebaseAnalyticsService() {
    // Only the service still registered clears the pointer: if A is built, then B, destroying A
    // leaves B in place.
    if (current() == this) current() = nullptr;
}

FirebaseAnalyticsService* FirebaseAnalyticsService::instance() { return current(); }

void FirebaseAnalyticsService::logEvent(GaEvents event, std::optional<platform::ValueMap> parameters) {
    const QString name = enumName(event);
    if (!AppSharedPreferences::isProd()) {
        // The log shows the caller's parameters as passed, before any context is added; a null
        // value stands for none.
        LogService::instance().info(u"Analytics event skipped outside production: " + name,
                                    platform::ValueMap{{u"event"_s, name},
                                                       {u"parameters"_s, parameters ? platform::Value(*parameters) : platform::Value()}});
        return;
    }
    platform::ValueMap params = parameters.value_or(platform::ValueMap());
    params.insert(u"platform"_s, SecurePlatform::isMacOS() ? u"macos"_s : u"unknown"_s);
    // An absent account or an empty id leaves "account_id" out altogether.
    if (const auto& account = stateHub_.currentAccount.currentValue(); account && !account->accountId.isEmpty())
        params.insert(u"account_id"_s, account->accountId);
    // "avatar_id" and "user_type" come from the same avatar, so they are added together or not at
    // all.
    if (const auto& child = stateHub_.selectedAvatar.currentValue()) {
        params.insert(u"avatar_id"_s, child->id);
        params.insert(u"user_type"_s, enumName(child->userType));
    }
    if (sender_) sender_(name, params);
}
