#include "app/utils/secure_platform.h"

bool SecurePlatform::isMacOS() { return !web_; }
bool SecurePlatform::isWindows() { return false; }
bool SecurePlatform::isLinux() { return false; }
bool SecurePlatform::isIOS() { return false; }
bool SecurePlatform::isAndroid() { return false; }
bool SecurePlatform::isFuchsia() { return false; }
bool SecurePlatform::isWeb() { return web_; }

void SecurePlatform::setEdition(const QString& edition) { web_ = edition == u"web"; }
