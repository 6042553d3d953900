#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The kind of a change of a child's balance; stored in kebab case.
KESTROVA_ENUM(TransactionAction,
    TOKENS_TO_GEMS,
    GEMS_TO_TOKENS,
    GEMS_TO_MONEY,
    MONEY_REMOVE,
    MONEY_ADD,
    TOKENS_REMOVE,
    TOKENS_ADD,
    GEMS_REMOVE,
    GEMS_ADD,
    STEPS,
    REWARD,
    ACTIVITY_REJECT,
    SESSION_FOR_TOKENS,
    CHANGE_BALANCE)

namespace TransactionActionExtension {
LocKey titleKey(TransactionAction value);
QString title(TransactionAction value);
// The stored form ("tokens-to-gems").
QString storedForm(TransactionAction value);
}  // namespace TransactionActionExtension

struct TransactionActionParser {
    static std::optional<TransactionAction> toTransactionActionEnum(QStringView text);
};
