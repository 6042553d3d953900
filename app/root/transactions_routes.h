#pragma once

#include "app/ui/avatar_session/transactions_screen_mobile_web.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;
struct Openers;

// The transactions page (history and standing orders), given what it uses from the
// service container.
namespace TransactionsRoutes {

TransactionsScreenMobileWeb::Dependencies transactionsPage(GlobalsProvider& container);

// The page for the "/transactions" page request; the per-child tab hands over the
// child's filter pair.
QWidget* makeTransactionsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// Fills the slots of the child's exchange and of a standing order's editing.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace TransactionsRoutes
