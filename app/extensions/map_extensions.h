#pragma once

#include "platform/value/value.h"

#include <stdexcept>
#include <type_traits>

namespace MapExtension {

// The value under key, also a null one; a missing key is a programming error.
const platform::Value& getOrThrow(const platform::ValueMap& map, QStringView key);

// The same for any associative container with `find` and `end`.
template <typename Map, typename Key>
    requires(!std::is_same_v<Map, platform::ValueMap>)
const auto& getOrThrow(const Map& map, const Key& key) {
    auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("Element was not found");
    if constexpr (requires { it->second; })
        return it->second;
    else
        return it.value();
}

}  // namespace MapExtension

namespace MapStringDynamic {

// The same keys in the same order, each value replaced by its text form ("null"
// for a null value).
platform::ValueMap toMapStringString(const platform::ValueMap& map);

}  // namespace MapStringDynamic
