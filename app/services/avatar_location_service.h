#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/model/heartbeat/breadcrumb_device_group.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// Reads a child's location breadcrumbs ("accounts/{id}/avatar_location_breadcrumbs",
// written by the family's phones; never written here) for the location maps.
class AvatarLocationService {
public:
    using Breadcrumbs = platform::Expected<std::vector<AvatarBreadcrumb>>;
    using LastBreadcrumb = platform::Expected<std::optional<AvatarBreadcrumb>>;

    AvatarLocationService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);

    // The child's breadcrumbs last recorded at or after `since`, newest first, live until
    // the handle goes; documents that cannot be read are left out. A failure of the live
    // query is logged and then delivered. None when no account is selected (the account
    // is the one selected at the time of the call).
    [[nodiscard]] std::optional<platform::Subscription> avatarBreadcrumbs(
        const QString& avatarId, platform::Timestamp since, std::function<void(const Breadcrumbs&)> onBreadcrumbs);
    // The child's newest stay (by its start), or none, live; failures are delivered as
    // they are. None when no account is selected.
    [[nodiscard]] std::optional<platform::Subscription> lastAvatarBreadcrumb(
        const QString& avatarId, std::function<void(const LastBreadcrumb&)> onBreadcrumb);

    static std::vector<BreadcrumbDeviceGroup> splitBreadcrumbsByDevice(
        const std::vector<AvatarBreadcrumb>& breadcrumbs) {
        return ::splitBreadcrumbsByDevice(breadcrumbs);
    }

private:
    std::optional<QString> selectedAccount() const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
};
