#pragma once

#include "app/enum/ga_events.h"
#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/utils/tuple.h"
#include "app/utils/value_stream_controller.h"
#include "platform/value/value.h"

#include <QString>

#include <map>
#include <optional>

class AppSharedPreferences;
class TimeService;

// Who and what is selected in the running application: the family account, user,
// avatar, mode and this computer's device record, who is signed in and with which
// rights, and which page the main screen is to show. The five selection ids and the
// staff dashboard's account survive a restart in the preference store.
class GlobalDataHolder {
public:
    using Id = ValueStreamController<QString>;
    // A route name and its arguments (null for none).
    using PageRequest = Tuple<QString, platform::Value>;
    using AnalyticsEvent = Tuple<GaEvents, std::optional<QString>>;

    GlobalDataHolder(TimeService& timeService, AppSharedPreferences& preferences);
    GlobalDataHolder(const GlobalDataHolder&) = delete;
    GlobalDataHolder& operator=(const GlobalDataHolder&) = delete;

    // Resets the selection; the page request and route path keep their values.
    void clearIdsCache();

    Id accountId;
    Id profileId;
    Id userId;
    Id deviceId;
    Id avatarId;
    Id loggedAccountId;
    Id authUid;
    ValueStreamController<User> loggedUser;
    ValueStreamController<Avatar> loggedAvatar;
    Id suspendedAccountId;
    ValueStreamController<bool> isSuperAdmin;
    ValueStreamController<bool> isManager{false};
    ValueStreamController<PageRequest> pageRequest;
    ValueStreamController<QString> routePath;
    ValueStreamController<AnalyticsEvent> analyticsEvent;
    ValueStreamController<std::map<QString, bool>> sideBarExpansion{std::map<QString, bool>{}};

private:
    void loadPersisted();
    void bindWriteBack();

    TimeService& timeService_;
    AppSharedPreferences& preferences_;
};
