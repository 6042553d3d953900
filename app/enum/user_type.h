#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The role of a family member; stored by name.
enum class UserType { CHILD, TRUSTED_CHILD, ACCOUNT_MANAGER };

template <>
struct EnumNames<UserType> {
    static constexpr std::u16string_view typeName = u"UserType";
    static constexpr std::array<std::u16string_view, 3> names{u"CHILD", u"TRUSTED_CHILD", u"ACCOUNT_MANAGER"};
};
inline QString toString(UserType v) { return enumToString(v); }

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
