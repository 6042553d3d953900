#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

namespace platform {

// The back end's HTTP host keeps one loopback port across runs, because the links in
// the mails it sends (password pages, sign-in links) name it.
inline constexpr quint16 kDefaultHttpPort = 47615;

// The port of the setting "httpPort" in the first "environment.json" of `settingsFolders`
// that exists, else kDefaultHttpPort. A file that cannot be read, is not a JSON object,
// or names a port that is not a whole number from 1 to 65535 is an error that names it.
Expected<quint16> httpPortSetting(const QStringList& settingsFolders);

}  // namespace platform
