#pragma once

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

QString name(WebManageMode mode);
QString name(AppsManageMode mode);
// The value whose name equals the text exactly (letter case included), or none.
std::optional<WebManageMode> toWebManageMode(QStringView text);
// "WebManageMode.ALLOW_SOME_WEBSITES", for logs.
QString toString(WebManageMode mode);
QString toString(AppsManageMode mode);
