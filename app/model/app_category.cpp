/*
 * Converts application categories and the apps typed in by hand between stored maps and objects.
 * One field table per type drives reading, writing and copying, so a key is declared once together
 * with its reader. A category read runs inside guarded, so a mistyped value in a nested app record
 * fails the whole category. Row order matters: the icon's default depends on a field read before
 * it, and a copy settles the name only once the localised name is known.
 */
#include "app/model/app_category.h"

#include "app/model/built_in_text.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace DefaultBlockingCategoryExtension {
// Ignores its argument because the enum has a single value; a second one would need a case here.
// The text must stay equal to the literal that isAlwaysAllowedCategory compares with.
QString name(DefaultAppCategory) { return u"ALWAYS_ALLOWED"_s; }
}  // namespace DefaultBlockingCategoryExtension

namespace {

constexpr auto kManualAppFields = std::to_array({
    RECORD_FIELD(ManualApp, identifier, read::textOrEmpty),
    RECORD_FIELD(ManualApp, name, read::optional<QString>),
    RECORD_FIELD(ManualApp, platform, read::textOrEmpty),
});

}  // namespace

ManualApp ManualApp::fromDocumentSnapshot(const ValueMap& map) { return readRecord(map, kManualAppFields); }

ValueMap ManualApp::forRequest() const { return writeFields(*this, kManualAppFields); }

ManualApp ManualApp::copyWith(const Changes& changes) const { return copyFields(*this, changes, kManualAppFields); }

QString ManualApp::toString() const {
    return u"ManualApp(name: "_s + name.value_or(u"null"_s) + u", identifier: "_s + identifier + u", platform: "_s +
           platform + u")"_s;
}

namespace {

// Needs only a toString on the element type, so it serves both AppIdentifier and ManualApp; an
// empty list gives "[]".
template <typename T>
QString listText(const std::vector<T>& items) {
    QStringList texts;
    for (const T& item : items) texts.append(item.toString());
    return u"["_s + texts.join(u", "_s) + u"]"_s;
}

// Missing, the icon of the category's kind (read before it).
void readIcon(AppCategory& category, const ValueMap& map, QStringView key) {
    // Tests for the key, not for its value, so a stored null goes to the integer reader instead of
    // quietly taking the default.
    if (map.contains(key)) category.icon = integer(map, key);
    else category.icon = category.isAlwaysAllowedCategory() ? kIconCheckCircleOutline : kIconStarBorder;
}

#define FIELD(name, ...) RECORD_FIELD(AppCategory, name, __VA_ARGS__)

// In the order of the stored map; the id is the document's. A copy edits the name
// after the localised name (see copyWith).
constexpr auto kCategoryFields = std::to_array({
    field<AppCategory, &AppCategory::name, read::textOrEmpty>(u"name"),
    FIELD(defaultAppCategory, read::optional<QString>),
    FIELD(iosApps, read::mapList<AppIdentifier::fromDocumentSnapshot>),
    FIELD(androidApps, read::mapList<AppIdentifier::fromDocumentSnapshot>),
    FIELD(macOSApps, read::mapList<AppIdentifier::fromDocumentSnapshot>),
    FIELD(windowsApps, read::mapList<AppIdentifier::fromDocumentSnapshot>),
    FIELD(manualApps, read::mapList<ManualApp::fromDocumentSnapshot>),
    FIELD(icon, readIcon),
    FIELD(localizedName, read::textOrEmpty),
    field<AppCategory, &AppCategory::isPrivate, read::boolOr<false>, &AppCategory::Changes::isPrivate>(u"private"),
    field<AppCategory, &AppCategory::id, nullptr, &AppCategory::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

int countPrefixed(const std::vector<AppIdentifier>& apps, QStringView prefix) {
    return int(std::count_if(apps.begin(), apps.end(), [&](const AppIdentifier& app) { return app.identifier.startsWith(prefix); }));
}

}  // namespace

platform::Expected<AppCategory> AppCategory::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        AppCategory category;
        // Set by hand because the id's table row has no reader and serves copies only.
        category.id = id;
        readFields(category, map, kCategoryFields);
        return category;
    });
}

ValueMap AppCategory::forRequest() const { return writeFields(*this, kCategoryFields); }

AppCategory AppCategory::copyWith(const Changes& changes) const {
    AppCategory copy = copyFields(*this, changes, kCategoryFields);
    // The name's table row has no Changes member, so the edit is made here, against the localised
    // name the copy ends up with. When both change at once, the new name is thus compared using
    // the new localised name.
    copy.name = editedTextOf(changes.name, name, copy.localizedName);
    return copy;
}

QString AppCategory::displayName() const { return displayTextOf(name, localizedName); }

int AppCategory::iOSAppCategoriesCount() const { return countPrefixed(iosApps, u"KsCategory__"); }
int AppCategory::iOSWebDomainsCount() const { return countPrefixed(iosApps, u"KsWebDomain__"); }
// What remains after the two token kinds: 5 entries with 1 category and 2 web domains give 2. No
// identifier can start with both prefixes, so nothing is subtracted twice and the result stays at
// zero or above.
int AppCategory::iOSAppsCount() const { return int(iosApps.size()) - iOSAppCategoriesCount() - iOSWebDomainsCount(); }

QString AppCategory::toString() const {
    return u"AppCategory{id: "_s + id + u", name: "_s + name + u", defaultAppCategory: "_s +
           defaultAppCategory.value_or(u"null"_s) + u", iosApps: "_s + listText(iosApps) + u", androidApps: "_s +
           listText(androidApps) + u", macOSApps: "_s + listText(macOSApps) + u", windowsApps: "_s +
           listText(windowsApps) + u", manualApps: "_s + listText(manualApps) + u", localizedName: "_s +
           localizedName + u", private: "_s + (isPrivate ? u"true"_s : u"false"_s) + u"}"_s;
}
