#pragma once

#include "app/enum/enum_support.h"

// The platform of a device, with fixed (untranslated) titles.
enum class PlatformEnum { ANDROID, IOS, MACOS, WINDOWS, WEB, KSBOX };

template <>
struct EnumNames<PlatformEnum> {
    static constexpr std::u16string_view typeName = u"PlatformEnum";
    static constexpr std::array<std::u16string_view, 6> names{u"ANDROID", u"IOS", u"MACOS", u"WINDOWS", u"WEB", u"KSBOX"};
};
inline QString toString(PlatformEnum v) { return enumToString(v); }

namespace PlatformEnumExt {
QString title(PlatformEnum value);
}  // namespace PlatformEnumExt
