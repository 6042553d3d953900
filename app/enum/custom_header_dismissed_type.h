/*
 * Gives each dismissible page header its preference key from a table indexed by the enum's
 * position, so the table and the enum must stay in the same order.
 */
#pragma once

#include "app/utils/enum_support.h"

// The page headers a user can dismiss; each remembers that under its own key.
KESTROVA_ENUM(CustomHeaderDismissedType,
    ACTION_HEADER,
    ACTIVITY_HEADER,
    APP_CATEGORY_HEADER,
    TRANSACTION_HEADER,
    BONUSES_HEADER,
    DAILY_SUMMARIES_HEADER,
    DEVICES_HEADER,
    DASHBOARD_HEADER,
    REWARDS_HEADER,
    SESSIONS_HEADER)

namespace CustomHeaderDismissedTypeExt {
// The preference key ("actions_header_dismiss_key" …).
inline QString key(CustomHeaderDismissedType value) {
    // The texts can't be derived from the names: ACTION_HEADER gives the plural
    // "actions_header_dismiss_key".
    static constexpr std::u16string_view keys[] = {
        u"actions_header_dismiss_key",  u"activity_header_dismiss_key", u"app_categories_header_dismiss_key",
        u"transaction_header_dismiss_key", u"bonuses_header_dismiss_key", u"daily_summaries_header_dismiss_key",
        u"devices_header_dismiss_key",  u"dashboard_header_dismiss_key", u"rewards_header_dismiss_key",
        u"sessions_header_dismiss_key"};
    // Catches a missing or extra key at compile time, but not two keys that are swapped.
    static_assert(std::size(keys) == enumCount<CustomHeaderDismissedType>());
    const auto k = keys[size_t(value)];
    return QString::fromUtf16(k.data(), qsizetype(k.size()));
}
}  // namespace CustomHeaderDismissedTypeExt
