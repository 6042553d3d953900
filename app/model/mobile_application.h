#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <optional>

class AppIdentifier;

// One application installed on a phone or tablet ("devices/{id}/mobile_applications").
class MobileApplication {
public:
    static platform::Expected<MobileApplication> fromJson(const platform::ValueMap& map, const QString& deviceId);
    // {"id", "appName", "deviceId"}.
    platform::ValueMap toMap() const;
    QString toString() const;
    AppIdentifier toAppIdentifier() const;

    friend bool operator==(const MobileApplication&, const MobileApplication&) = default;

    QString id;
    QString appName;
    QString deviceId;
};

// An entry of the shared Android catalogue "android_apps"; read only.
class AndroidAppInfo {
public:
    // "categoryId" and "developer" must be text when present, though they are not kept.
    static platform::Expected<AndroidAppInfo> fromJson(const QString& id, const platform::ValueMap& map);

    bool isOk() const { return status == QStringLiteral("OK"); }

    friend bool operator==(const AndroidAppInfo&, const AndroidAppInfo&) = default;

    QString id;
    std::optional<QString> name;
    std::optional<QString> iconUrl;
    std::optional<QString> categoryName;
    QString status;
};
