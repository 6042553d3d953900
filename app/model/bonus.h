#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class Activity;

// A named percentage increase of tokens and gems applied when an activity is completed:
// a document of "accounts/{id}/bonuses".
class Bonus {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<bool> automatic;
        std::optional<QString> description;
        std::optional<qint64> duration;
        std::optional<bool> hidden;
        std::optional<qint64> multiplierGems;
        std::optional<qint64> multiplierTokens;
        std::optional<QString> name;
        std::optional<platform::Timestamp> startAt;
        // Given: the copy holds the inner value, so the picture can be cleared.
        std::optional<std::optional<QString>> img;
        std::optional<QString> localizedName;
        std::optional<QString> localizedDescription;
    };

    std::optional<QString> id;
    bool automatic = true;
    QString description;
    qint64 duration = 0;
    bool hidden = false;
    qint64 multiplierGems = 0;   // percent
    qint64 multiplierTokens = 0; // percent
    QString name;
    std::optional<platform::Timestamp> startAt;
    std::optional<QString> img;
    QString localizedName;
    QString localizedDescription;

    // A new period as the editors start it.
    static Bonus newPeriod(const platform::Timestamp& now);

    // Unguarded: a value of another kind is an Error for the caller.
    static platform::Expected<Bonus> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    Bonus copyWith(const Changes& changes) const;

    QString displayName() const;
    QString displayDescription() const;
    bool isNameOverridden() const { return !name.trimmed().isEmpty(); }
    bool isDescriptionOverridden() const { return !description.trimmed().isEmpty(); }

    // The chip text of the increase: "x20%" without an activity, else the extra amount
    // of the activity's reward ("+2.5").
    QString gemsAsString(const Activity* activity) const;
    QString tokensAsString(const Activity* activity) const;

    QString toString() const;

    friend bool operator==(const Bonus&, const Bonus&) = default;
};
