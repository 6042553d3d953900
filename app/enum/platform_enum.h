#pragma once

#include "app/utils/enum_support.h"

// The platform of a device, with fixed (untranslated) titles.
KESTROVA_ENUM(PlatformEnum, ANDROID, IOS, MACOS, WINDOWS, WEB, KSBOX)

namespace PlatformEnumExt {
QString title(PlatformEnum value);
}  // namespace PlatformEnumExt
