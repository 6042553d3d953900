#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// Something children can buy with gems, offered to some avatars: a document of
// "accounts/{id}/goals".
class Goal {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<QStringList> linkedAvatars;
        std::optional<qint64> cost;
        std::optional<qint64> maxRedemptions;
        // Given: the copy holds the inner value, so the picture can be cleared.
        std::optional<std::optional<QString>> img;
        std::optional<QString> localizedName;
        std::optional<QString> localizedDescription;
    };

    std::optional<QString> id;
    QString name;
    QString description;
    QStringList linkedAvatars;
    qint64 cost = 0;            // gems, never negative
    qint64 maxRedemptions = 0;  // redemptions left, never negative
    std::optional<QString> img;
    QString localizedName;
    QString localizedDescription;

    // Unguarded: a value of another kind under a text or list key is an Error for the caller.
    static platform::Expected<Goal> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    // An ArgumentError "cost must be non-negative" or "maxRedemptions must be
    // non-negative" for a negative amount (the cost is checked first).
    platform::Expected<Goal> copyWith(const Changes& changes) const;

    QString displayName() const;
    QString displayDescription() const;
    bool isNameOverridden() const { return !name.trimmed().isEmpty(); }

    QString toString() const;

    friend bool operator==(const Goal&, const Goal&) = default;
};

// A price or count in gems as goals store it: a whole number not below 0; anything else
// reads as 0. A whole number stored as a double (5.0) is that number.
qint64 readGoalCount(const platform::ValueMap& map, QStringView key);
