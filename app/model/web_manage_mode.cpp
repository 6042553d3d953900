/*
 * Converts the two mode enums to text and reads a web mode back from its bare name.
 */
#include "app/model/web_manage_mode.h"

using namespace Qt::StringLiterals;

QString name(WebManageMode mode) {
    switch (mode) {
    case WebManageMode::ALL_WEBSITES_ALLOWED: return u"ALL_WEBSITES_ALLOWED"_s;
    case WebManageMode::RESTRICT_SOME_WEBSITES: return u"RESTRICT_SOME_WEBSITES"_s;
    case WebManageMode::ALLOW_SOME_WEBSITES: return u"ALLOW_SOME_WEBSITES"_s;
    }
    // Reached only by a value outside the enumerators, which gives empty text.
    return {};
}

QString name(AppsManageMode mode) {
    switch (mode) {
    case AppsManageMode::ALL_APPS_ALLOWED: return u"ALL_APPS_ALLOWED"_s;
    case AppsManageMode::RESTRICT_SOME_APPS: return u"RESTRICT_SOME_APPS"_s;
    case AppsManageMode::ALLOW_SOME_APPS: return u"ALLOW_SOME_APPS"_s;
    case AppsManageMode::RESTRICT_SOME_APP_CATEGORIES: return u"RESTRICT_SOME_APP_CATEGORIES"_s;
    case AppsManageMode::ALLOW_SOME_APP_CATEGORIES: return u"ALLOW_SOME_APP_CATEGORIES"_s;
    }
    return {};
}

// Compares against name(), so the spellings are kept in one place; a new mode must also join this
// list to be recognised.
std::optional<WebManageMode> toWebManageMode(QStringView text) {
    for (auto mode : {WebManageMode::ALL_WEBSITES_ALLOWED, WebManageMode::RESTRICT_SOME_WEBSITES,
                      WebManageMode::ALLOW_SOME_WEBSITES})
        if (name(mode) == text) return mode;
    return std::nullopt;
}

// The prefixed form, such as "WebManageMode.ALLOW_SOME_WEBSITES", is not one that toWebManageMode
// reads back.
QString toString(WebManageMode mode) { return u"WebManageMode."_s + name(mode); }
QString toString(AppsManageMode mode) { return u"AppsManageMode."_s + name(mode); }
