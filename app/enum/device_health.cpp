/*
 * Turns a device's health verdict into translated text and a badge colour. title looks up one of
 * two wordings for the verdict and then puts the device's name into it, while bgColor works from
 * the verdict alone.
 */
#include "app/enum/device_health.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"device_health"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString DeviceHealthExt::title(DeviceHealth health, const std::optional<QString>& deviceName) {
    // Each key written out, so the check of the English table sees every one.
    QString text;
    switch (health) {
    // A name selects the key with the _device suffix, so HEALTHY reads HEALTHY_device.
    case DeviceHealth::HEALTHY: text = deviceName ? loc(u"HEALTHY_device"_s) : loc(u"HEALTHY"_s); break;
    case DeviceHealth::NEED_FIXING: text = deviceName ? loc(u"NEED_FIXING_device"_s) : loc(u"NEED_FIXING"_s); break;
    case DeviceHealth::OFFLINE: text = deviceName ? loc(u"OFFLINE_device"_s) : loc(u"OFFLINE"_s); break;
    case DeviceHealth::NOT_LOGGED_IN:
        text = deviceName ? loc(u"NOT_LOGGED_IN_device"_s) : loc(u"NOT_LOGGED_IN"_s);
        break;
    case DeviceHealth::UNTRACKED: text = deviceName ? loc(u"UNTRACKED_device"_s) : loc(u"UNTRACKED"_s); break;
    }
    // The name goes into the text's one placeholder.
    const qsizetype at = text.indexOf(u"{}"_s);
    // A translation without the placeholder stays as it is; 2 is the length of "{}".
    if (deviceName && at >= 0) text.replace(at, 2, *deviceName);
    return text;
}

QColor DeviceHealthExt::bgColor(DeviceHealth health) {
    const auto tinted = [](QRgb rgb) {
        QColor colour = QColor::fromRgba(rgb);
        // Replaces the full alpha in the number with a tenth, which makes the strong colour light.
        colour.setAlphaF(0.1f);
        return colour;
    };
    switch (health) {
    case DeviceHealth::NEED_FIXING:
    case DeviceHealth::NOT_LOGGED_IN: return tinted(0xFFF8290D);
    case DeviceHealth::OFFLINE: return tinted(0xFFF0B314);
    case DeviceHealth::HEALTHY:
    case DeviceHealth::UNTRACKED: break;
    }
    // Opaque, unlike the tints, and also the answer for a value outside the list.
    return QColor::fromRgba(0xFFF3F4F6);
}
