/*
 * Builds the map of a notification request, with the two enumerations as text and the other six
 * fields as they are.
 */
#include "app/model/notification_entity.h"

using namespace Qt::StringLiterals;

// The enumerator names are part of the written form, so renaming PENDING would change the
// "pending" that is sent.
platform::ValueMap NotificationEntity::toMap() const {
    return platform::ValueMap{{u"deviceId"_s, deviceId},
                              {u"notifyAs"_s, enumName(notifyAs).toLower()},
                              {u"destination"_s, destination},
                              {u"message"_s, message},
                              {u"silentNotify"_s, silentNotify},
                              {u"sentAt"_s, sentAt},
                              {u"status"_s, enumName(status).toLower()},
                              {u"ttlSeconds"_s, ttlSeconds}};
}
