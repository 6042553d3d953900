#pragma once

#include "app/utils/lang_enum.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

// One localised text: its address (page key and text key), the wording in one
// language and, for English only, a note for translators.
struct LocalisationNew {
    QString pageKey;
    QString textKey;
    QString value;
    LangEnum locale = LangEnum::EN;
    std::optional<QString> comment;

    // The document id: page key and text key, each lower-cased, trimmed and with
    // blanks replaced by "_", joined by "_".
    QString id() const;
    // The address pageKey::textKey under which the tables keep it.
    QString mapKey() const { return pageKey + u"::" + textKey; }

    // "pageKey", "textKey" and "value" must be texts, "comment" a text or absent.
    static platform::Expected<LocalisationNew> fromJson(LangEnum language, const platform::ValueMap& map);
    // "comment" only for English texts (null when there is none).
    platform::ValueMap toJson() const;

    struct Changes {
        std::optional<QString> pageKey;
        std::optional<QString> textKey;
        std::optional<QString> value;
        std::optional<LangEnum> locale;
        std::optional<QString> comment;
    };
    LocalisationNew copyWith(Changes changes) const;

    QString toString() const;
    friend bool operator==(const LocalisationNew&, const LocalisationNew&) = default;
};
