/*
 * Connects the transactions screen to the services: it supplies the row streams, the live account
 * facts and the dialogs that open from a row. Rows travel from TransactionService through a small
 * adapter that turns a read result into a plain vector before the screen's callback sees it.
 * Services are captured by reference, so they must outlive the page and the filled openers.
 */
#include "app/root/transactions_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/balance_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"

using namespace Qt::StringLiterals;

namespace {

// The table's rows: the records read, or none after a failed read (the service logged it).
TransactionService::OnTransactions transactionsRoutesRows(TransactionsScreenMobileWeb::OnTransactions onTransactions) {
    // A failed read and a read without records look the same to the screen: both arrive as an
    // empty vector.
    return [onTransactions = std::move(onTransactions)](const record_query::Records<Transaction>& read) {
        onTransactions(read ? *read : std::vector<Transaction>());
    };
}

}  // namespace

TransactionsScreenMobileWeb::Dependencies TransactionsRoutes::transactionsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    TransactionService& transactions = container.transactionService();
    // The clock is kept by reference and asked on each call, so the page follows the corrected
    // time instead of the moment it was built.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .now = [&clock] { return clock.now(); },
        .history =
            [&transactions](const std::optional<QString>& avatarId, const CustomDateRange& range,
                            const std::vector<ConcreteType>& types, qint64 limit,
                            TransactionsScreenMobileWeb::OnTransactions onTransactions) {
                return transactions.transactionTableStream(avatarId, range, types, limit,
                                                           transactionsRoutesRows(std::move(onTransactions)));
            },
        .recurring =
            [&transactions](const std::optional<QString>& avatarId, const std::vector<ConcreteType>& types,
                            qint64 limit, TransactionsScreenMobileWeb::OnTransactions onTransactions) {
                // Standing orders are asked for without a date range, unlike the history above.
                return transactions.transactionRecurrentTableStream(avatarId, types, limit,
                                                                    transactionsRoutesRows(std::move(onTransactions)));
            },
        .selectedAvatarId = [&hub]() -> std::optional<QString> {
            // Read at the time of the call, so it reflects the current selection; the id is
            // returned as a copy.
            const std::optional<Avatar>& selected = hub.selectedAvatar.currentValue();
            if (!selected) return std::nullopt;
            return selected->id;
        },
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* TransactionsRoutes::makeTransactionsPage(GlobalsProvider& container, const platform::Value& arguments,
                                                  QWidget* parent) {
    return new TransactionsScreenMobileWeb(transactionsPage(container), TransactionsAvatarFilter::fromValue(arguments),
                                           parent);
}

// Assigns just the two slots set below and leaves the others in `openers` as they were.
void TransactionsRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.childExchange = [&container](QWidget* from, const QString& avatarId) {
        BalanceRoutes::openChildExchange(container, from, avatarId);
    };
    openers.editTransaction = [&container](QWidget* from, const Openers::EditTransaction& args) {
        if (args.asExchange) {
            // One flag picks the dialog: with asExchange set the exchange dialog opens and the
            // return keeps the balance dialog from opening on top of it. In both cases the avatar
            // id is taken from the transaction, so the two cannot disagree.
            BalanceRoutes::openExchange(container, from,
                                        {.avatarId = args.transaction.avatarId, .transaction = args.transaction});
            return;
        }
        BalanceRoutes::openChangeBalance(
            container, from,
            {.avatarId = args.transaction.avatarId, .transaction = args.transaction, .type = DIALOG_TYPE::DEFAULT});
    };
}
