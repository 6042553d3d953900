#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <optional>

// A sign-in hand-off document of "authentication", keyed by an id both sides know (a
// fresh random id, an e-mail confirmation id or a pairing code). One side writes
// sign-in material into it, the other listens and signs in. Its tokens are secrets:
// they are exchanged through the document but never logged or shown.
class Authentication {
public:
    struct Changes {
        std::optional<QString> customToken;
        std::optional<QString> accountId;
        std::optional<QString> accessToken;
        std::optional<QString> idToken;
        std::optional<QString> href;
        std::optional<QString> deviceName;
        std::optional<QString> platform;
        std::optional<platform::ValueMap> onboarding;
    };

    // No guard: a mistyped value (a "createdAt" or "ttl" that is not a timestamp
    // included) is an Error for the caller. "createdAt" is checked and dropped.
    static platform::Expected<Authentication> fromDocumentSnapshot(const platform::ValueMap& map);

    // Written with "createdAt" = now and "ttl" = the own ttl or now + 600 s; writers
    // merge it so the other side's keys survive.
    platform::ValueMap forRequest(const platform::Timestamp& now) const;

    // The copy has no ttl, so writing it sets a fresh expiry.
    Authentication copyWith(const Changes& changes) const;

    friend bool operator==(const Authentication&, const Authentication&) = default;

    std::optional<QString> customToken;
    std::optional<QString> accountId;
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
    std::optional<QString> href;
    std::optional<QString> deviceName;
    std::optional<QString> platform;
    std::optional<platform::Timestamp> ttl;
    std::optional<platform::ValueMap> onboarding;
};
