#pragma once

#include "app/utils/loc_key.h"

#include <QString>

#include <optional>

// The balance kinds a transaction touches; stored by their exact value names.
enum class ConcreteType { TOKENS, GEMS, MONEY };

namespace ConcreteTypes {
QString name(ConcreteType type);
// The value whose name equals the text exactly, or none.
std::optional<ConcreteType> fromName(QStringView name);
// Its title: page "global", keys "tokens", "gems", "money".
LocKey locKey(ConcreteType type);
QString title(ConcreteType type);
}  // namespace ConcreteTypes
