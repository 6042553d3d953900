/*
 * Looks up values that must be present and turns maps into maps of texts.
 */
#include "app/extensions/map_extensions.h"

namespace MapExtension {

// Returns a reference, not a copy, so it must not outlive the map's entry.
const platform::Value& getOrThrow(const platform::ValueMap& map, QStringView key) {
    const platform::Value* value = map.find(key);
    if (!value) throw std::out_of_range("Element was not found");
    return *value;
}

}  // namespace MapExtension

namespace MapStringDynamic {

platform::ValueMap toMapStringString(const platform::ValueMap& map) {
    platform::ValueMap result;
    for (const auto& [key, value] : map) result.insert(key, value.toString());
    return result;
}

}  // namespace MapStringDynamic
