/*
 * Gives each platform a fixed display name, which is the same in every language.
 */
#include "app/enum/platform_enum.h"

using namespace Qt::StringLiterals;

QString PlatformEnumExt::title(PlatformEnum value) {
    switch (value) {
    case PlatformEnum::ANDROID: return u"Android"_s;
    case PlatformEnum::IOS: return u"iOS"_s;
    case PlatformEnum::MACOS: return u"macOS"_s;
    case PlatformEnum::WINDOWS: return u"Windows"_s;
    case PlatformEnum::WEB: return u"Web"_s;
    case PlatformEnum::KSBOX: return u"Kestrova Box"_s;
    }
    // A value outside the list has an empty title.
    return {};
}
