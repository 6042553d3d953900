#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The one file that keeps the device's preferences: a JSON object from key to value.
// Both preference stores write through it; every change re-reads the file and replaces
// it atomically, so the two stores never overwrite each other's keys.
class PreferenceFile {
public:
    // A change of one key: a value to store, or nothing to remove the key.
    using Change = std::pair<QString, std::optional<Value>>;

    explicit PreferenceFile(QString path);

    const QString& path() const { return path_; }

    // Every stored key. A missing file is an empty store; a file that cannot be parsed
    // is an Error with code "FormatException" (the file is left as it is, so the
    // caller decides whether to discard it).
    Expected<ValueMap> load() const;

    // Applies the changes in order and stores the result. Fails, changing nothing,
    // when the file is damaged or cannot be written.
    Expected<void> apply(const std::vector<Change>& changes);

    // Removes the file: the repair after a format error.
    Expected<void> discard();

    // Preferences hold booleans, integers, doubles, texts and lists of texts.
    static bool isStorable(const Value& value);

private:
    QString path_;
};

}  // namespace platform
