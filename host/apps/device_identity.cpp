/*
 * Reads the machine id from a file and gathers the computer's name, system and kernel versions
 * into a DeviceInfo that toJson turns into text. The id is passed into ofThisComputer by the
 * caller, and an absent id flows through as a missing JSON key.
 */
#include "host/apps/device_identity.h"

#include "platform/value/value_json.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

using namespace Qt::StringLiterals;

std::optional<QString> DeviceIdentity::readPlatformUuid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file holds one id and a line break; anything longer is not an id.
    const QString id = QString::fromLatin1(file.read(64)).trimmed().toLower();
    // Matched after trimming and lowering, so upper-case digits are accepted and come back in
    // lower case.
    static const QRegularExpression machineIdForm(u"^[0-9a-f]{32}$"_s);
    if (!machineIdForm.match(id).hasMatch()) return std::nullopt;
    return id;
}

DeviceInfo DeviceInfo::ofThisComputer(std::optional<QString> deviceId) {
    DeviceInfo info;
    info.deviceId = std::move(deviceId);
    info.name = QSysInfo::machineHostName();
    info.platformVersion =
        QSysInfo::prettyProductName() + u" ("_s + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() + u')';
    return info;
}

QString DeviceInfo::toJson() const {
    platform::ValueMap map;
    if (deviceId) map.insert(u"deviceId"_s, *deviceId);
    map.insert(u"name"_s, name);
    map.insert(u"platformVersion"_s, platformVersion);
    map.insert(u"platform"_s, platform);
    return platform::toJsonText(platform::Value(std::move(map)));
}
