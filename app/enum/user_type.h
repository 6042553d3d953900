#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The role of a family member; stored by name.
KESTROVA_ENUM(UserType, CHILD, TRUSTED_CHILD, ACCOUNT_MANAGER)

namespace UserTypeExt {
LocKey titleKey(UserType value);
QString title(UserType value);
}  // namespace UserTypeExt

struct UserTypeParser {
    // Case-insensitive by name.
    static std::optional<UserType> toUserTypeEnum(QStringView text);
};

struct UserTypeEnum {
    // CHILD, TRUSTED_CHILD, ACCOUNT_MANAGER, plus the given type when not among them.
    static QList<UserType> getAllowedTypes(UserType type);
};
