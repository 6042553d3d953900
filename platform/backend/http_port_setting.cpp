/*
 * Tells three cases apart: a settings error is passed on, an absent file or setting gives the
 * default port, and a value that is present but wrong is an error, not the default.
 */
#include "platform/backend/http_port_setting.h"

#include "platform/backend/installation_settings.h"

using namespace Qt::StringLiterals;

namespace platform {

Expected<quint16> httpPortSetting(const QStringList& settingsFolders) {
    auto settings = readInstallationSettings(settingsFolders);
    if (!settings) return settings.error();
    if (!*settings) return kDefaultHttpPort;
    const Value* port = (*settings)->values.find(u"httpPort"_s);
    if (!port || port->isNull()) return kDefaultHttpPort;
    const auto number = port->asInteger();
    if (!number || *number < 1 || *number > 65535)
        return Error{u"FormatException"_s,
                     u"The setting \"httpPort\" in %1 must be a whole number from 1 to 65535"_s.arg((*settings)->file)};
    // The range check above keeps this narrowing exact; without it 65537 would become 1.
    return quint16(*number);
}

}  // namespace platform
