/*
 * Maps each balance kind to its localisation key; title() resolves that key, so the two cannot
 * disagree.
 */
#include "app/model/concrete_type.h"

using namespace Qt::StringLiterals;

namespace ConcreteTypes {

LocKey locKey(ConcreteType type) {
    switch (type) {
    case ConcreteType::TOKENS: return LocKey(u"global"_s, u"tokens"_s);
    case ConcreteType::GEMS: return LocKey(u"global"_s, u"gems"_s);
    case ConcreteType::MONEY: return LocKey(u"global"_s, u"money"_s);
    }
    // Only a value outside the enumerators gets here, and it yields a default LocKey.
    return {};
}

QString title(ConcreteType type) { return locKey(type).text(); }

}  // namespace ConcreteTypes
