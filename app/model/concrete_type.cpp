#include "app/model/concrete_type.h"

using namespace Qt::StringLiterals;

namespace ConcreteTypes {

QString name(ConcreteType type) {
    switch (type) {
    case ConcreteType::TOKENS: return u"TOKENS"_s;
    case ConcreteType::GEMS: return u"GEMS"_s;
    case ConcreteType::MONEY: return u"MONEY"_s;
    }
    return {};
}

std::optional<ConcreteType> fromName(QStringView text) {
    for (ConcreteType type : {ConcreteType::TOKENS, ConcreteType::GEMS, ConcreteType::MONEY})
        if (name(type) == text) return type;
    return std::nullopt;
}

LocKey locKey(ConcreteType type) {
    switch (type) {
    case ConcreteType::TOKENS: return LocKey(u"global"_s, u"tokens"_s);
    case ConcreteType::GEMS: return LocKey(u"global"_s, u"gems"_s);
    case ConcreteType::MONEY: return LocKey(u"global"_s, u"money"_s);
    }
    return {};
}

QString title(ConcreteType type) { return locKey(type).text(); }

}  // namespace ConcreteTypes
