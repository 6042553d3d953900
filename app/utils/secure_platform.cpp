/*
 * Derives the platform answers from one web flag kept in the current process state; the flag
 * starts false, which gives the desktop answers.
 */
#include "app/utils/secure_platform.h"

#include "app/utils/process_state.h"

namespace {
struct Edition {
    bool web = false;
};
bool& web() { return ProcessState::current().get<Edition>().web; }
}  // namespace

bool SecurePlatform::isMacOS() { return !web(); }
bool SecurePlatform::isWindows() { return false; }
bool SecurePlatform::isLinux() { return false; }
bool SecurePlatform::isIOS() { return false; }
bool SecurePlatform::isAndroid() { return false; }
bool SecurePlatform::isFuchsia() { return false; }
bool SecurePlatform::isWeb() { return web(); }

// Any text but exactly "web" selects desktop.
void SecurePlatform::setEdition(const QString& edition) { web() = edition == u"web"; }
