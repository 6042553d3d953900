/*
 * Links each kind of balance change to its translated title and to its stored text. Reading and
 * writing both use storedForm, so the two directions can't drift apart.
 */
#include "app/enum/transaction_action.h"

using namespace Qt::StringLiterals;

LocKey TransactionActionExtension::titleKey(TransactionAction value) {
    const QString page = u"transactions"_s;
    switch (value) {
    case TransactionAction::TOKENS_TO_GEMS: return LocKey(page, u"action_tokens_to_gems"_s);
    case TransactionAction::GEMS_TO_TOKENS: return LocKey(page, u"action_gems_to_tokens"_s);
    case TransactionAction::GEMS_TO_MONEY: return LocKey(page, u"action_gems_to_money"_s);
    case TransactionAction::MONEY_REMOVE: return LocKey(page, u"action_money_remove"_s);
    case TransactionAction::MONEY_ADD: return LocKey(page, u"action_money_add"_s);
    case TransactionAction::TOKENS_REMOVE: return LocKey(page, u"action_tokens_remove"_s);
    case TransactionAction::TOKENS_ADD: return LocKey(page, u"action_tokens_add"_s);
    case TransactionAction::GEMS_REMOVE: return LocKey(page, u"action_gems_remove"_s);
    case TransactionAction::GEMS_ADD: return LocKey(page, u"action_gems_add"_s);
    case TransactionAction::STEPS: return LocKey(page, u"action_steps"_s);
    case TransactionAction::REWARD: return LocKey(page, u"action_reward"_s);
    case TransactionAction::ACTIVITY_REJECT: return LocKey(page, u"action_activity_reject"_s);
    // This key drops the "for" of the name, so the keys can't be built from the enum names.
    case TransactionAction::SESSION_FOR_TOKENS: return LocKey(page, u"action_session_tokens"_s);
    case TransactionAction::CHANGE_BALANCE: return LocKey(page, u"action_change_balance"_s);
    }
    return {};
}

QString TransactionActionExtension::title(TransactionAction value) { return titleKey(value).text(); }

// TOKENS_TO_GEMS becomes "tokens_to_gems" and then "tokens-to-gems". Renaming a value therefore
// changes its stored text, and data saved under the old one no longer reads.
QString TransactionActionExtension::storedForm(TransactionAction value) { return enumName(value).toLower().replace(u'_', u'-'); }

std::optional<TransactionAction> TransactionActionParser::toTransactionActionEnum(QStringView text) {
    // Compares the text with the stored form of each value, ignoring case: "Tokens-To-Gems"
    // matches, but "TOKENS_TO_GEMS" with underscores gives nullopt.
    return parseEnumBy<TransactionAction>(text, TransactionActionExtension::storedForm);
}
