/*
 * Gives family roles their translated titles, reads them from stored names, and lists the roles to
 * choose from.
 */
#include "app/enum/user_type.h"

using namespace Qt::StringLiterals;

LocKey UserTypeExt::titleKey(UserType value) {
    const QString page = u"user_type"_s;
    switch (value) {
    case UserType::CHILD: return LocKey(page, u"child"_s);
    case UserType::TRUSTED_CHILD: return LocKey(page, u"trusted_child"_s);
    case UserType::ACCOUNT_MANAGER: return LocKey(page, u"account_manager"_s);
    }
    return {};
}

QString UserTypeExt::title(UserType value) { return titleKey(value).text(); }

std::optional<UserType> UserTypeParser::toUserTypeEnum(QStringView text) { return parseEnumByName<UserType>(text); }

QList<UserType> UserTypeEnum::getAllowedTypes(UserType type) {
    QList<UserType> types{UserType::CHILD, UserType::TRUSTED_CHILD, UserType::ACCOUNT_MANAGER};
    // The list already holds each declared role, so this adds only a value outside the enum and
    // otherwise prevents a duplicate.
    if (!types.contains(type)) types.append(type);
    return types;
}
