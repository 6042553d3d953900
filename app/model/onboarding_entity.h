#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

// The answers of a new family's onboarding, kept on the device until they are sent to
// the back end, which then builds the family. Answers this record does not name (the
// children and what the later steps ask) are carried through unchanged.
class OnboardingEntity {
public:
    OnboardingEntity(bool detailsCompleted, std::optional<QString> email, std::optional<QString> familyName,
                     std::optional<QString> nickname);

    // A stored entity; a map whose named fields have the wrong kind is an error.
    static platform::Expected<OnboardingEntity> fromJson(const platform::ValueMap& map);
    // {"nickname", "familyName", "email", "detailsCompleted", "children", …}.
    platform::ValueMap toJson() const;

    friend bool operator==(const OnboardingEntity&, const OnboardingEntity&) = default;

    bool detailsCompleted = false;
    std::optional<QString> email;
    std::optional<QString> familyName;
    std::optional<QString> nickname;
    platform::ValueList children;
    platform::ValueMap further;  // every other answer, as stored
};
