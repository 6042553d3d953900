/*
 * Puts texts into the default and the selected lookup table and removes their keys when the object
 * goes, so it must live as long as the code that reads them.
 */
#pragma once

#include "app/utils/loc_key.h"

#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support {

// English texts put into the lookup tables for the life of a test, then removed.
class ScopedTexts {
public:
    ScopedTexts(const QString& pageKey, std::initializer_list<std::pair<QString, QString>> texts) {
        for (const auto& [key, value] : texts) add(pageKey, key, value);
    }
    ScopedTexts() = default;
    ~ScopedTexts() {
        // The keys are removed, not set back to a text they held before.
        for (const QString& mapKey : added_) {
            LocalisationTables::defaultLocalisations().remove(mapKey);
            LocalisationTables::selectedLocalisations().remove(mapKey);
        }
    }
    // A copy would remove the texts while the first object still needs them.
    ScopedTexts(const ScopedTexts&) = delete;
    ScopedTexts& operator=(const ScopedTexts&) = delete;

    void add(const QString& pageKey, const QString& key, const QString& value) {
        // The key is built from the text itself, so insertion and removal agree.
        LocalisationNew text{pageKey, key, value, LangEnum::EN, std::nullopt};
        LocalisationTables::defaultLocalisations().insert(text.mapKey(), text);
        LocalisationTables::selectedLocalisations().insert(text.mapKey(), text);
        added_.push_back(text.mapKey());
    }

private:
    std::vector<QString> added_;
};

}  // namespace testing_support
