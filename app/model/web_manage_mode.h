#pragma once

#include "app/enum/enum_support.h"

#include <QString>

#include <optional>

// How a mode handles web sites; stored by name.
enum class WebManageMode { ALL_WEBSITES_ALLOWED, RESTRICT_SOME_WEBSITES, ALLOW_SOME_WEBSITES };

// How a mode handles applications; derived from the mode's four switches, never stored.
enum class AppsManageMode {
    ALL_APPS_ALLOWED,
    RESTRICT_SOME_APPS,
    ALLOW_SOME_APPS,
    RESTRICT_SOME_APP_CATEGORIES,
    ALLOW_SOME_APP_CATEGORIES
};

template <>
struct EnumNames<WebManageMode> {
    static constexpr std::u16string_view typeName = u"WebManageMode";
    static constexpr std::array<std::u16string_view, 3> names{u"ALL_WEBSITES_ALLOWED", u"RESTRICT_SOME_WEBSITES",
                                                             u"ALLOW_SOME_WEBSITES"};
};

template <>
struct EnumNames<AppsManageMode> {
    static constexpr std::u16string_view typeName = u"AppsManageMode";
    static constexpr std::array<std::u16string_view, 5> names{u"ALL_APPS_ALLOWED", u"RESTRICT_SOME_APPS",
                                                             u"ALLOW_SOME_APPS", u"RESTRICT_SOME_APP_CATEGORIES",
                                                             u"ALLOW_SOME_APP_CATEGORIES"};
};

inline QString name(WebManageMode mode) { return enumName(mode); }
inline QString name(AppsManageMode mode) { return enumName(mode); }
// The value whose name equals the text exactly (letter case included), or none.
inline std::optional<WebManageMode> toWebManageMode(QStringView text) {
    return parseEnumByName<WebManageMode>(text, Qt::CaseSensitive);
}
// "WebManageMode.ALLOW_SOME_WEBSITES", for logs.
inline QString toString(WebManageMode mode) { return enumToString(mode); }
inline QString toString(AppsManageMode mode) { return enumToString(mode); }
