#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <QString>

#include <optional>

// The balance kinds a transaction touches; stored by their exact value names.
KESTROVA_ENUM(ConcreteType, TOKENS, GEMS, MONEY)

namespace ConcreteTypes {
inline QString name(ConcreteType type) { return enumName(type); }
// The value whose name equals the text exactly, or none.
inline std::optional<ConcreteType> fromName(QStringView name) { return parseEnumByName<ConcreteType>(name, Qt::CaseSensitive); }
// Its title: page "global", keys "tokens", "gems", "money".
LocKey locKey(ConcreteType type);
QString title(ConcreteType type);
}  // namespace ConcreteTypes
