#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The kind of a change of a child's balance; stored in kebab case.
enum class TransactionAction { TOKENS_TO_GEMS, GEMS_TO_TOKENS, GEMS_TO_MONEY, MONEY_REMOVE, MONEY_ADD, TOKENS_REMOVE, TOKENS_ADD, GEMS_REMOVE, GEMS_ADD, STEPS, REWARD, ACTIVITY_REJECT, SESSION_FOR_TOKENS, CHANGE_BALANCE };

template <>
struct EnumNames<TransactionAction> {
    static constexpr std::u16string_view typeName = u"TransactionAction";
    static constexpr std::array<std::u16string_view, 14> names{u"TOKENS_TO_GEMS", u"GEMS_TO_TOKENS", u"GEMS_TO_MONEY", u"MONEY_REMOVE", u"MONEY_ADD", u"TOKENS_REMOVE", u"TOKENS_ADD", u"GEMS_REMOVE", u"GEMS_ADD", u"STEPS", u"REWARD", u"ACTIVITY_REJECT", u"SESSION_FOR_TOKENS", u"CHANGE_BALANCE"};
};
inline QString toString(TransactionAction v) { return enumToString(v); }

namespace TransactionActionExtension {
LocKey titleKey(TransactionAction value);
QString title(TransactionAction value);
// The stored form ("tokens-to-gems").
QString storedForm(TransactionAction value);
}  // namespace TransactionActionExtension

struct TransactionActionParser {
    static std::optional<TransactionAction> toTransactionActionEnum(QStringView text);
};
