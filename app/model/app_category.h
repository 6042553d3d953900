#pragma once

#include "app/model/app_identifier.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

// Code points of the Material Icons font.
inline constexpr qint64 kIconCheckCircleOutline = 0xe92d;
inline constexpr qint64 kIconStarBorder = 0xe83a;

// The default categories; stored by name.
enum class DefaultAppCategory { ALWAYS_ALLOWED };

namespace DefaultBlockingCategoryExtension {
QString name(DefaultAppCategory category);
}

// An application a parent typed in by hand.
class ManualApp {
public:
    struct Changes {
        std::optional<QString> identifier;
        std::optional<QString> name;
        std::optional<QString> platform;
    };

    // "identifier" and "platform" read "" when absent; a mistyped value raises
    // RecordFormatError for the enclosing category read.
    static ManualApp fromDocumentSnapshot(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    ManualApp copyWith(const Changes& changes) const;
    QString toString() const;
    AppIdentifier toAppIdentifier() const { return AppIdentifier{identifier, name, std::nullopt}; }

    friend bool operator==(const ManualApp&, const ManualApp&) = default;

    QString identifier;
    std::optional<QString> name;
    QString platform;  // "Darwin", "Win32", "Android", or "" from the general selection
};

// A named group of applications per platform that modes allow or block as a whole
// ("accounts/{id}/app_categories").
class AppCategory {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> defaultAppCategory;
        std::optional<std::vector<AppIdentifier>> iosApps;
        std::optional<std::vector<AppIdentifier>> androidApps;
        std::optional<std::vector<AppIdentifier>> macOSApps;
        std::optional<std::vector<AppIdentifier>> windowsApps;
        std::optional<std::vector<ManualApp>> manualApps;
        std::optional<qint64> icon;
        std::optional<QString> localizedName;
        std::optional<bool> isPrivate;
    };

    // No guard: a mistyped document is an Error for the caller (the live list or the
    // backup import). An "icon" key must hold a whole number (null fails).
    static platform::Expected<AppCategory> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // Ten keys, no id; also the backup file's form.
    platform::ValueMap forRequest() const;

    // A given name is trimmed; a name equal to the built-in name's text is stored empty.
    AppCategory copyWith(const Changes& changes) const;

    QString displayName() const;
    bool isAlwaysAllowedCategory() const { return defaultAppCategory == QStringLiteral("ALWAYS_ALLOWED"); }
    int iOSAppCategoriesCount() const;
    int iOSWebDomainsCount() const;
    int iOSAppsCount() const;

    QString toString() const;

    // Not `localizedName` nor `isPrivate`.
    friend bool operator==(const AppCategory& a, const AppCategory& b) {
        return a.id == b.id && a.name == b.name && a.defaultAppCategory == b.defaultAppCategory &&
               a.iosApps == b.iosApps && a.androidApps == b.androidApps && a.macOSApps == b.macOSApps &&
               a.windowsApps == b.windowsApps && a.manualApps == b.manualApps && a.icon == b.icon;
    }

    QString id;
    QString name;
    std::optional<QString> defaultAppCategory;
    std::vector<AppIdentifier> iosApps;
    std::vector<AppIdentifier> androidApps;
    std::vector<AppIdentifier> macOSApps;
    std::vector<AppIdentifier> windowsApps;
    std::vector<ManualApp> manualApps;
    qint64 icon = kIconStarBorder;  // a code point of the "MaterialIcons" font
    QString localizedName;
    bool isPrivate = false;  // stored as "private": one mode's own application list
};
