#pragma once

// Copies of a record's stored map with one key set or removed, for the record tests.
#include "platform/value/value.h"

#include <QString>
#include <QStringView>

#include <utility>

namespace value_map_edits {

inline platform::ValueMap with(platform::ValueMap map, const QString& key, platform::Value value) {
    map.insert(key, std::move(value));
    return map;
}

inline platform::ValueMap without(platform::ValueMap map, QStringView key) {
    map.remove(key);
    return map;
}

}  // namespace value_map_edits
