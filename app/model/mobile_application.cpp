/*
 * Reads installed applications and catalogue entries from maps, with guarded turning a failed read
 * into the Expected's error. An installed application can also be written back or turned into an
 * AppIdentifier.
 */
#include "app/model/mobile_application.h"

#include "app/model/app_identifier.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

// The device id comes from the caller; one in the map is not looked at, although toMap writes it.
platform::Expected<MobileApplication> MobileApplication::fromJson(const ValueMap& map, const QString& deviceId) {
    return guarded([&] { return MobileApplication{text(map, u"id"), text(map, u"appName"), deviceId}; });
}

ValueMap MobileApplication::toMap() const {
    return ValueMap{{u"id"_s, id}, {u"appName"_s, appName}, {u"deviceId"_s, deviceId}};
}

QString MobileApplication::toString() const {
    return u"MobileApplication{id: "_s + id + u", appName: "_s + appName + u", deviceId: "_s + deviceId + u"}"_s;
}

platform::Expected<AndroidAppInfo> AndroidAppInfo::fromJson(const QString& id, const ValueMap& map) {
    return guarded([&] {
        AndroidAppInfo info;
        info.id = id;
        info.name = optionalText(map, u"name");
        info.iconUrl = optionalText(map, u"iconUrl");
        info.categoryName = optionalText(map, u"categoryName");
        info.status = textOr(map, u"status", QString());
        // Both results are dropped on purpose: the calls are here for their type check, so
        // removing them would let malformed entries through.
        optionalText(map, u"categoryId");
        optionalText(map, u"developer");
        return info;
    });
}

AppIdentifier MobileApplication::toAppIdentifier() const { return AppIdentifier{id, appName, deviceId}; }
