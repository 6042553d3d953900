#include "app/model/onboarding_entity.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

OnboardingEntity::OnboardingEntity(bool detailsCompleted, std::optional<QString> email,
                                   std::optional<QString> familyName, std::optional<QString> nickname)
    : detailsCompleted(detailsCompleted),
      email(std::move(email)),
      familyName(std::move(familyName)),
      nickname(std::move(nickname)) {}

platform::Expected<OnboardingEntity> OnboardingEntity::fromJson(const ValueMap& map) {
    return RecordFields::guarded([&] {
        OnboardingEntity entity(RecordFields::optionalBool(map, u"detailsCompleted").value_or(false),
                                RecordFields::optionalText(map, u"email"),
                                RecordFields::optionalText(map, u"familyName"),
                                RecordFields::optionalText(map, u"nickname"));
        if (const Value* children = map.find(u"children"); children && children->asList())
            entity.children = *children->asList();
        for (const auto& [key, value] : map)
            if (key != u"detailsCompleted" && key != u"email" && key != u"familyName" && key != u"nickname" &&
                key != u"children")
                entity.further.insert(key, value);
        return entity;
    });
}

ValueMap OnboardingEntity::toJson() const {
    ValueMap json{{u"nickname"_s, RecordFields::optionalValue(nickname)},
                  {u"familyName"_s, RecordFields::optionalValue(familyName)},
                  {u"email"_s, RecordFields::optionalValue(email)},
                  {u"detailsCompleted"_s, detailsCompleted},
                  {u"children"_s, Value(children)}};
    for (const auto& [key, value] : further) json.insert(key, value);
    return json;
}
