#pragma once

#include "app/dialogs/transaction/balance_dialog_dependencies.h"
#include "app/dialogs/transaction/mobile_change_balance.h"
#include "app/dialogs/transaction/mobile_child_style_transactions.h"
#include "app/dialogs/transaction/mobile_exchange.h"

#include <optional>

class GlobalsProvider;
class QWidget;
struct Openers;

// The balance dialogs (deposit and withdrawal, the parent's and the child's exchanges,
// the child's history), built from the service container: the state hub's family,
// balances and account, the corrected clock, the movements' service and the toasts of
// the program's window.
namespace BalanceRoutes {

BalanceDialogDependencies dialogDependencies(GlobalsProvider& container);
MobileChildStyleTransactions::Dependencies childTransactions(GlobalsProvider& container);

// Each shows its dialog as a popup over the window of `from`.
void openChangeBalance(GlobalsProvider& container, QWidget* from, MobileChangeBalance::Arguments arguments);
void openExchange(GlobalsProvider& container, QWidget* from, MobileExchange::Arguments arguments);
void openChildExchange(GlobalsProvider& container, QWidget* from, const QString& avatarId);
// The child's history in a sheet over the window of `from`.
void openChildTransactions(GlobalsProvider& container, QWidget* from, const std::optional<QString>& avatarId);

// The child's strip (the child dashboard's), tapped to open the child's exchange.
std::function<QWidget*(const QString& avatarId, QWidget* parent)> childBalanceStripFactory(GlobalsProvider& container);

// Fills the slots of the balance dialogs.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace BalanceRoutes
