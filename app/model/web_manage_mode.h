#pragma once

#include "app/utils/enum_support.h"

#include <QString>

#include <optional>

// How a mode handles web sites; stored by name.
KESTROVA_ENUM(WebManageMode, ALL_WEBSITES_ALLOWED, RESTRICT_SOME_WEBSITES, ALLOW_SOME_WEBSITES)

// How a mode handles applications; derived from the mode's four switches, never stored.
KESTROVA_ENUM(AppsManageMode,
    ALL_APPS_ALLOWED,
    RESTRICT_SOME_APPS,
    ALLOW_SOME_APPS,
    RESTRICT_SOME_APP_CATEGORIES,
    ALLOW_SOME_APP_CATEGORIES)

inline QString name(WebManageMode mode) { return enumName(mode); }
inline QString name(AppsManageMode mode) { return enumName(mode); }
// The value whose name equals the text exactly (letter case included), or none.
inline std::optional<WebManageMode> toWebManageMode(QStringView text) {
    return parseEnumByName<WebManageMode>(text, Qt::CaseSensitive);
}
