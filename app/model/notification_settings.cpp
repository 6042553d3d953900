/*
 * Holds the field tables and the defaults of four settings records. Each record has one table, and
 * its fromJson, forRequest and copyWith all go through it, so a field without a row is neither
 * read, written nor copied. The reader in a row also decides what an absent key becomes.
 * getDefaultSettings stands apart from the tables and sets its own values.
 */
#include "app/model/notification_settings.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

// A short name for the tables below; it is undefined after the last one so that such a common word
// cannot clash with later code.
#define FIELD(Part, name, ...) RECORD_FIELD(Part, name, __VA_ARGS__)

// Absent flags read as on, so a record stored before a flag existed counts as having it switched
// on.
constexpr auto kSessionNotificationFields = std::to_array({
    FIELD(SessionNotificationsSettings, sessionStartNotify, read::boolOr<true>),
    FIELD(SessionNotificationsSettings, startUsingTokensNotify, read::boolOr<true>),
});

constexpr auto kEmailFields = std::to_array({
    FIELD(EmailNotificationSettings, dailySummary, read::boolOr<true>),
    FIELD(EmailNotificationSettings, unhealthyDevices, read::boolOr<true>),
    FIELD(EmailNotificationSettings, systemActivities, read::boolOr<true>),
});

// An absent count starts at 0, while an absent rating stays empty, so it cannot be mistaken for a
// rating of 0.
constexpr auto kRatingFields = std::to_array({
    FIELD(AppRatingData, leftAppStoreReview, read::boolOr<false>),
    FIELD(AppRatingData, approvedActivities, read::integerOr<0>),
    FIELD(AppRatingData, initialPromptRating, read::optional<qint64>),
    FIELD(AppRatingData, followUpPromptDate, read::optional<QString>),
});

// Unlike the session and email flags, these read as off when absent. The delay falls back to 3600,
// which is not what getDefaultSettings gives in three of its four cases, where it is 0.
constexpr auto kNotificationFields = std::to_array({
    FIELD(NotificationSettings, illegalUsageNotify, read::boolOr<false>),
    FIELD(NotificationSettings, deviceOfflineNotify, read::boolOr<false>),
    FIELD(NotificationSettings, tamperingDetectNotify, read::boolOr<false>),
    FIELD(NotificationSettings, suppressNotificationsUntil, read::optional<platform::Timestamp>),
    FIELD(NotificationSettings, deviceOfflineNotificationDelay, read::integerOr<3600>),
});

#undef FIELD

}  // namespace

SessionNotificationsSettings SessionNotificationsSettings::fromJson(const ValueMap& map) {
    return readRecord(map, kSessionNotificationFields);
}
ValueMap SessionNotificationsSettings::forRequest() const { return writeFields(*this, kSessionNotificationFields); }
SessionNotificationsSettings SessionNotificationsSettings::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kSessionNotificationFields);
}

EmailNotificationSettings EmailNotificationSettings::fromJson(const ValueMap& map) {
    return readRecord(map, kEmailFields);
}
ValueMap EmailNotificationSettings::forRequest() const { return writeFields(*this, kEmailFields); }
EmailNotificationSettings EmailNotificationSettings::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kEmailFields);
}

AppRatingData AppRatingData::fromJson(const ValueMap& map) { return readRecord(map, kRatingFields); }
ValueMap AppRatingData::forRequest() const { return writeFields(*this, kRatingFields); }
AppRatingData AppRatingData::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kRatingFields);
}

NotificationSettings NotificationSettings::fromJson(const ValueMap& map) {
    return readRecord(map, kNotificationFields);
}
ValueMap NotificationSettings::forRequest() const { return writeFields(*this, kNotificationFields); }
NotificationSettings NotificationSettings::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kNotificationFields);
}

// Chooses among four presets by user type and direction. Every user type other than
// ACCOUNT_MANAGER shares the second preset of each pair, and every type other than RECEIVE takes
// the last return.
NotificationSettings NotificationSettings::getDefaultSettings(UserType userType, NotificationSettingsType type) {
    const bool parent = userType == UserType::ACCOUNT_MANAGER;
    // The braces are filled by position: three flags, no suppression time, then the delay.
    // Reordering the bool members of the class would still compile but change what these presets
    // mean. For RECEIVE the account manager gets all three flags on, others all off.
    if (type == NotificationSettingsType::RECEIVE)
        return parent ? NotificationSettings{true, true, true, std::nullopt, 0}
                      : NotificationSettings{false, false, false, std::nullopt, 0};
    // Here the roles turn round: the account manager has all flags off, while others have the last
    // two on and the only delay that is not 0.
    return parent ? NotificationSettings{false, false, false, std::nullopt, 0}
                  : NotificationSettings{false, true, true, std::nullopt, 3600};
}
