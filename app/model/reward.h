#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

// A named, reusable pair of token and gem amounts: a document of "accounts/{id}/rewards".
class Reward {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<qint64> gems;
        std::optional<QString> name;
        std::optional<qint64> tokens;
        std::optional<QString> localizedName;
    };

    std::optional<QString> id;
    qint64 gems = 0;
    QString name;
    qint64 tokens = 0;
    QString localizedName;

    // Unguarded: a document missing "gems", "name" or "tokens", or holding another kind
    // there, is an Error for the caller.
    static platform::Expected<Reward> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    Reward copyWith(const Changes& changes) const;
    QString displayName() const;

    QString toString() const;

    // Rewards are the same reward when their ids are.
    friend bool operator==(const Reward& a, const Reward& b) { return a.id == b.id; }
};
