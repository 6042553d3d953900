#include "app/services/global_data_holder.h"

#include "app/services/app_shared_preferences.h"

namespace {

using Setter = AppSharedPreferences::Done (AppSharedPreferences::*)(const std::optional<QString>&);

// The preference store writes on its own worker pass; nobody waits for these.
void writeBack(GlobalDataHolder::Id& stream, AppSharedPreferences& preferences, Setter set) {
    stream.listen([&preferences, set](const std::optional<QString>& value) {
        auto write = (preferences.*set)(value);
        (void)write;
    });
}

}  // namespace

GlobalDataHolder::GlobalDataHolder(TimeService& timeService, AppSharedPreferences& preferences)
    : timeService_(timeService), preferences_(preferences) {
    loadPersisted();
    bindWriteBack();
}

void GlobalDataHolder::loadPersisted() {
    loggedAccountId.add(preferences_.getLoggedAccountId());
    accountId.add(preferences_.getAccountId());
    userId.add(preferences_.getUserId());
    avatarId.add(preferences_.getAvatarId());
    profileId.add(preferences_.getProfileId());
    deviceId.add(preferences_.getDeviceId());
}

void GlobalDataHolder::bindWriteBack() {
    writeBack(loggedAccountId, preferences_, &AppSharedPreferences::setLoggedAccountId);
    writeBack(accountId, preferences_, &AppSharedPreferences::setAccountId);
    writeBack(userId, preferences_, &AppSharedPreferences::setUserId);
    writeBack(avatarId, preferences_, &AppSharedPreferences::setAvatarId);
    writeBack(profileId, preferences_, &AppSharedPreferences::setProfileId);
    writeBack(deviceId, preferences_, &AppSharedPreferences::setDeviceId);
}

void GlobalDataHolder::clearIdsCache() {
    loggedAccountId.add(std::nullopt);
    accountId.add(std::nullopt);
    authUid.add(std::nullopt);
    loggedUser.add(std::nullopt);
    loggedAvatar.add(std::nullopt);
    profileId.add(std::nullopt);
    userId.add(std::nullopt);
    deviceId.add(std::nullopt);
    avatarId.add(std::nullopt);
    isSuperAdmin.add(false);
    isManager.add(false);
    suspendedAccountId.add(std::nullopt);
    sideBarExpansion.add(std::map<QString, bool>{});
    analyticsEvent.add(std::nullopt);
}
