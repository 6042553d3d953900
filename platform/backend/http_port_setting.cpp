#include "platform/backend/http_port_setting.h"

#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// Settings files are small; a larger one is not read whole.
constexpr qint64 kMaxHttpPortSettingsBytes = 1024 * 1024;
}  // namespace

Expected<quint16> httpPortSetting(const QStringList& settingsFolders) {
    for (const QString& folder : settingsFolders) {
        if (folder.isEmpty()) continue;
        QFile file(QDir(folder).filePath(u"environment.json"_s));
        if (!file.exists()) continue;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxHttpPortSettingsBytes)
            return Error{u"unavailable"_s, u"Cannot read the settings file %1"_s.arg(file.fileName())};
        const auto parsed = parseJson(QByteArrayView(file.readAll()));
        if (!parsed || !parsed->asMap())
            return Error{u"FormatException"_s, u"The settings file %1 is not a JSON object"_s.arg(file.fileName())};
        const Value* port = parsed->asMap()->find(u"httpPort"_s);
        if (!port || port->isNull()) return kDefaultHttpPort;
        const auto number = port->asInteger();
        if (!number || *number < 1 || *number > 65535)
            return Error{
                u"FormatException"_s,
                u"The setting \"httpPort\" in %1 must be a whole number from 1 to 65535"_s.arg(file.fileName())};
        return quint16(*number);
    }
    return kDefaultHttpPort;
}

}  // namespace platform
