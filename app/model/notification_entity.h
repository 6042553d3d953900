#pragma once

#include "app/enum/enum_support.h"
#include "platform/value/value.h"

#include <QString>

enum class NotificationStatus { ASAP, PENDING };
enum class NotificationNotifyAs { ACCOUNT, ANDROID, IOS };
// Marks requests of the local-notification service; never stored.
enum class NotificationType { SCHEDULED, POSTPONED };

template <>
struct EnumNames<NotificationStatus> {
    static constexpr std::u16string_view typeName = u"NotificationStatus";
    static constexpr std::array<std::u16string_view, 2> names{u"ASAP", u"PENDING"};
};
template <>
struct EnumNames<NotificationNotifyAs> {
    static constexpr std::u16string_view typeName = u"NotificationNotifyAs";
    static constexpr std::array<std::u16string_view, 3> names{u"ACCOUNT", u"ANDROID", u"IOS"};
};
template <>
struct EnumNames<NotificationType> {
    static constexpr std::u16string_view typeName = u"NotificationType";
    static constexpr std::array<std::u16string_view, 2> names{u"SCHEDULED", u"POSTPONED"};
};
inline QString toString(NotificationStatus v) { return enumToString(v); }
inline QString toString(NotificationNotifyAs v) { return enumToString(v); }
inline QString toString(NotificationType v) { return enumToString(v); }

// A request to notify a device, added once to "notifications" and left to the back end.
class NotificationEntity {
public:
    // The enumerations are written as their names in lower case ("account", "pending").
    platform::ValueMap toMap() const;

    QString deviceId;
    NotificationNotifyAs notifyAs = NotificationNotifyAs::ACCOUNT;
    QString destination;
    QString message;
    bool silentNotify = false;
    platform::Timestamp sentAt;
    NotificationStatus status = NotificationStatus::PENDING;
    qint64 ttlSeconds = 60;
};
