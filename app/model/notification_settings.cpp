#include "app/model/notification_settings.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

SessionNotificationsSettings SessionNotificationsSettings::fromJson(const ValueMap& map) {
    return SessionNotificationsSettings{boolOr(map, u"sessionStartNotify", true), boolOr(map, u"startUsingTokensNotify", true)};
}

ValueMap SessionNotificationsSettings::forRequest() const {
    return ValueMap{{u"sessionStartNotify"_s, sessionStartNotify}, {u"startUsingTokensNotify"_s, startUsingTokensNotify}};
}

SessionNotificationsSettings SessionNotificationsSettings::copyWith(const Changes& c) const {
    SessionNotificationsSettings copy = *this;
    keepOr(copy.sessionStartNotify, c.sessionStartNotify);
    keepOr(copy.startUsingTokensNotify, c.startUsingTokensNotify);
    return copy;
}

EmailNotificationSettings EmailNotificationSettings::fromJson(const ValueMap& map) {
    return EmailNotificationSettings{boolOr(map, u"dailySummary", true), boolOr(map, u"unhealthyDevices", true),
                                     boolOr(map, u"systemActivities", true)};
}

ValueMap EmailNotificationSettings::forRequest() const {
    return ValueMap{{u"dailySummary"_s, dailySummary},
                    {u"unhealthyDevices"_s, unhealthyDevices},
                    {u"systemActivities"_s, systemActivities}};
}

EmailNotificationSettings EmailNotificationSettings::copyWith(const Changes& c) const {
    EmailNotificationSettings copy = *this;
    keepOr(copy.dailySummary, c.dailySummary);
    keepOr(copy.unhealthyDevices, c.unhealthyDevices);
    keepOr(copy.systemActivities, c.systemActivities);
    return copy;
}

AppRatingData AppRatingData::fromJson(const ValueMap& map) {
    return AppRatingData{boolOr(map, u"leftAppStoreReview", false), integerOr(map, u"approvedActivities", 0),
                         optionalInteger(map, u"initialPromptRating"), optionalText(map, u"followUpPromptDate")};
}

ValueMap AppRatingData::forRequest() const {
    return ValueMap{{u"leftAppStoreReview"_s, leftAppStoreReview},
                    {u"approvedActivities"_s, approvedActivities},
                    {u"initialPromptRating"_s, optionalValue(initialPromptRating)},
                    {u"followUpPromptDate"_s, optionalValue(followUpPromptDate)}};
}

AppRatingData AppRatingData::copyWith(const Changes& c) const {
    AppRatingData copy = *this;
    keepOr(copy.leftAppStoreReview, c.leftAppStoreReview);
    keepOr(copy.approvedActivities, c.approvedActivities);
    keepOr(copy.initialPromptRating, c.initialPromptRating);
    keepOr(copy.followUpPromptDate, c.followUpPromptDate);
    return copy;
}

NotificationSettings NotificationSettings::fromJson(const ValueMap& map) {
    return NotificationSettings{boolOr(map, u"illegalUsageNotify", false), boolOr(map, u"deviceOfflineNotify", false),
                                boolOr(map, u"tamperingDetectNotify", false),
                                optionalTimestamp(map, u"suppressNotificationsUntil"),
                                integerOr(map, u"deviceOfflineNotificationDelay", 3600)};
}

ValueMap NotificationSettings::forRequest() const {
    return ValueMap{{u"illegalUsageNotify"_s, illegalUsageNotify},
                    {u"deviceOfflineNotify"_s, deviceOfflineNotify},
                    {u"tamperingDetectNotify"_s, tamperingDetectNotify},
                    {u"suppressNotificationsUntil"_s, optionalValue(suppressNotificationsUntil)},
                    {u"deviceOfflineNotificationDelay"_s, deviceOfflineNotificationDelay}};
}

NotificationSettings NotificationSettings::copyWith(const Changes& c) const {
    NotificationSettings copy = *this;
    keepOr(copy.illegalUsageNotify, c.illegalUsageNotify);
    keepOr(copy.deviceOfflineNotify, c.deviceOfflineNotify);
    keepOr(copy.tamperingDetectNotify, c.tamperingDetectNotify);
    keepOr(copy.suppressNotificationsUntil, c.suppressNotificationsUntil);
    keepOr(copy.deviceOfflineNotificationDelay, c.deviceOfflineNotificationDelay);
    return copy;
}

NotificationSettings NotificationSettings::getDefaultSettings(UserType userType, NotificationSettingsType type) {
    const bool parent = userType == UserType::ACCOUNT_MANAGER;
    if (type == NotificationSettingsType::RECEIVE)
        return parent ? NotificationSettings{true, true, true, std::nullopt, 0}
                      : NotificationSettings{false, false, false, std::nullopt, 0};
    return parent ? NotificationSettings{false, false, false, std::nullopt, 0}
                  : NotificationSettings{false, true, true, std::nullopt, 3600};
}
