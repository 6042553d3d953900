#pragma once

#include "app/enum/activity_status_enum.h"
#include "app/widget/table/table_enums.h"

#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

// What the activities page opens with: whose activities it shows (a database filter, or
// the whole family with the assigned column preset), and which statuses the agenda's
// status column starts filtered to.
struct ActivitiesScreenArguments {
    struct AvatarFilter {
        std::optional<QString> avatarId;
        DataFilterTypeEnum type = DataFilterTypeEnum::DATA_GRID;
        friend bool operator==(const AvatarFilter&, const AvatarFilter&) = default;
    };
    std::optional<AvatarFilter> avatarFilter;
    std::optional<std::vector<ActivityStatusEnum>> defaultStatusFilter;

    // From a page address: "defaultStatusFilter" holds English status titles joined by
    // ","; each piece must match a title exactly, others are dropped. An address never
    // names an avatar.
    static ActivitiesScreenArguments fromRoutingData(const std::optional<QString>& defaultStatusFilter);
    // From a page request's arguments (`toValue`); a text status filter is read as an address's.
    static ActivitiesScreenArguments fromValue(const platform::Value& arguments);
    platform::Value toValue() const;

    friend bool operator==(const ActivitiesScreenArguments&, const ActivitiesScreenArguments&) = default;
};
