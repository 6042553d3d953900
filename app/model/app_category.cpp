#include "app/model/app_category.h"

#include "app/model/built_in_text.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace DefaultBlockingCategoryExtension {
QString name(DefaultAppCategory) { return u"ALWAYS_ALLOWED"_s; }
}  // namespace DefaultBlockingCategoryExtension

ManualApp ManualApp::fromDocumentSnapshot(const ValueMap& map) {
    return ManualApp{textOr(map, u"identifier", QString()), optionalText(map, u"name"), textOr(map, u"platform", QString())};
}

ValueMap ManualApp::forRequest() const {
    return ValueMap{{u"identifier"_s, identifier}, {u"name"_s, optionalValue(name)}, {u"platform"_s, platform}};
}

ManualApp ManualApp::copyWith(const Changes& c) const {
    ManualApp copy = *this;
    keepOr(copy.identifier, c.identifier);
    keepOr(copy.name, c.name);
    keepOr(copy.platform, c.platform);
    return copy;
}

QString ManualApp::toString() const {
    return u"ManualApp(name: "_s + name.value_or(u"null"_s) + u", identifier: "_s + identifier + u", platform: "_s +
           platform + u")"_s;
}

namespace {

template <typename T, typename Read>
std::vector<T> readList(const ValueMap& map, QStringView key, Read read) {
    std::vector<T> items;
    for (const Value& element : optionalList(map, key).value_or(ValueList())) items.push_back(read(elementMap(key, element)));
    return items;
}

template <typename T>
ValueList writeList(const std::vector<T>& items) {
    ValueList maps;
    for (const T& item : items) maps.emplace_back(item.forRequest());
    return maps;
}

template <typename T>
QString listText(const std::vector<T>& items) {
    QStringList texts;
    for (const T& item : items) texts.append(item.toString());
    return u"["_s + texts.join(u", "_s) + u"]"_s;
}

int countPrefixed(const std::vector<AppIdentifier>& apps, QStringView prefix) {
    return int(std::count_if(apps.begin(), apps.end(), [&](const AppIdentifier& app) { return app.identifier.startsWith(prefix); }));
}

}  // namespace

platform::Expected<AppCategory> AppCategory::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        AppCategory category;
        category.id = id;
        category.name = textOr(map, u"name", QString());
        category.defaultAppCategory = optionalText(map, u"defaultAppCategory");
        category.iosApps = readList<AppIdentifier>(map, u"iosApps", AppIdentifier::fromDocumentSnapshot);
        category.androidApps = readList<AppIdentifier>(map, u"androidApps", AppIdentifier::fromDocumentSnapshot);
        category.macOSApps = readList<AppIdentifier>(map, u"macOSApps", AppIdentifier::fromDocumentSnapshot);
        category.windowsApps = readList<AppIdentifier>(map, u"windowsApps", AppIdentifier::fromDocumentSnapshot);
        category.manualApps = readList<ManualApp>(map, u"manualApps", ManualApp::fromDocumentSnapshot);
        if (map.contains(u"icon"))
            category.icon = integer(map, u"icon");
        else
            category.icon = category.isAlwaysAllowedCategory() ? kIconCheckCircleOutline : kIconStarBorder;
        category.localizedName = textOr(map, u"localizedName", QString());
        category.isPrivate = boolOr(map, u"private", false);
        return category;
    });
}

ValueMap AppCategory::forRequest() const {
    return ValueMap{{u"name"_s, name},
                    {u"defaultAppCategory"_s, optionalValue(defaultAppCategory)},
                    {u"iosApps"_s, writeList(iosApps)},
                    {u"androidApps"_s, writeList(androidApps)},
                    {u"macOSApps"_s, writeList(macOSApps)},
                    {u"windowsApps"_s, writeList(windowsApps)},
                    {u"manualApps"_s, writeList(manualApps)},
                    {u"icon"_s, icon},
                    {u"localizedName"_s, localizedName},
                    {u"private"_s, isPrivate}};
}

AppCategory AppCategory::copyWith(const Changes& c) const {
    AppCategory copy = *this;
    keepOr(copy.localizedName, c.localizedName);
    copy.name = editedTextOf(c.name, name, copy.localizedName);
    keepOr(copy.id, c.id);
    keepOr(copy.defaultAppCategory, c.defaultAppCategory);
    keepOr(copy.iosApps, c.iosApps);
    keepOr(copy.androidApps, c.androidApps);
    keepOr(copy.macOSApps, c.macOSApps);
    keepOr(copy.windowsApps, c.windowsApps);
    keepOr(copy.manualApps, c.manualApps);
    keepOr(copy.icon, c.icon);
    keepOr(copy.isPrivate, c.isPrivate);
    return copy;
}

QString AppCategory::displayName() const { return displayTextOf(name, localizedName); }

int AppCategory::iOSAppCategoriesCount() const { return countPrefixed(iosApps, u"KsCategory__"); }
int AppCategory::iOSWebDomainsCount() const { return countPrefixed(iosApps, u"KsWebDomain__"); }
int AppCategory::iOSAppsCount() const { return int(iosApps.size()) - iOSAppCategoriesCount() - iOSWebDomainsCount(); }

QString AppCategory::toString() const {
    return u"AppCategory{id: "_s + id + u", name: "_s + name + u", defaultAppCategory: "_s +
           defaultAppCategory.value_or(u"null"_s) + u", iosApps: "_s + listText(iosApps) + u", androidApps: "_s +
           listText(androidApps) + u", macOSApps: "_s + listText(macOSApps) + u", windowsApps: "_s +
           listText(windowsApps) + u", manualApps: "_s + listText(manualApps) + u", localizedName: "_s +
           localizedName + u", private: "_s + (isPrivate ? u"true"_s : u"false"_s) + u"}"_s;
}
