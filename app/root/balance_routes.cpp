/*
 * Connects the balance dialogs and the transaction history to the services, and opens them as
 * popups. The balance dialogs share one dependency struct, whose lambdas read state, write
 * transactions and report each write as true or false, so the openers wait for no answer. One of
 * those lambdas leads back here to open the history, which has its own struct without writes.
 * fillOpeners and childBalanceStripFactory hand the openers on to other code as stored functions.
 * The lambdas keep references to the container or its services, which must therefore outlive them.
 */
#include "app/root/balance_routes.h"

#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/calendar_dialog_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/routing/openers.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "app/services/uuid_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/ui_extension.h"

using namespace Qt::StringLiterals;

BalanceDialogDependencies BalanceRoutes::dialogDependencies(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    TransactionService& transactions = container.transactionService();
    // The lambdas ask this clock anew on each call, so a dialog left open does not go on using the
    // time it was opened at.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .account = liveSourceOf(hub.currentAccount),
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .accountId = [&holder] { return holder.accountId.currentValue(); },
        .loggedAvatar = [&holder] { return holder.loggedAvatar.currentValue(); },
        .newId = [&container] { return container.uuidService().generateUUID(); },
        .create = [&transactions](Transaction transaction) -> QCoro::Task<bool> {
            // This lambda is a coroutine, and its captures live in the lambda object, not in the
            // coroutine frame. The service is therefore used only before the co_await; after it
            // only locals are touched, so resuming does not depend on the lambda still existing.
            // The transaction is taken by value so that the frame owns it.
            auto creating = transactions.create(std::move(transaction));
            const auto written = co_await std::move(creating);
            // Only success or failure gets through to the dialog; the details of a failed result
            // stop here.
            co_return written.hasValue();
        },
        .rewrite = [&transactions](Transaction transaction) -> QCoro::Task<bool> {
            auto writing = transactions.rewrite(std::move(transaction));
            const auto written = co_await std::move(writing);
            co_return written.hasValue();
        },
        .remove = [&transactions](QString id) -> QCoro::Task<bool> {
            auto removing = transactions.removePending(std::move(id));
            const auto removed = co_await std::move(removing);
            co_return removed.hasValue();
        },
        .schedule = [&container](QWidget* from, QString title, std::optional<Calendar> calendar)
            -> QCoro::Task<BalanceDialogDependencies::ScheduleAnswer> {
            // The container, too, is used only before the wait. The title and the optional
            // calendar are moved on as they came, so an absent calendar reaches the schedule
            // dialog as absent.
            auto opening = ManageTransactionScheduleDialog::open(from, std::move(title), std::move(calendar),
                                                                 CalendarDialogRoutes::transactionSchedule(container));
            auto answer = co_await std::move(opening);
            co_return answer;
        },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .openHistory = [&container](QWidget* from,
                                    QString avatarId) { openChildTransactions(container, from, avatarId); },
        .showToastBody =
            [&container](QWidget* body, ToastType type) {
                TopToast::show(container.toastOverlay(), {.body = body, .type = type});
            },
    };
}

MobileChildStyleTransactions::Dependencies BalanceRoutes::childTransactions(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    TransactionService& transactions = container.transactionService();
    const CorrectedClock& clock = container.timeService().clock();
    // Staff rights are read on each call and count as false while they are unknown.
    return {
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .isStaff = [&holder] { return holder.isSuperAdmin.currentValue().value_or(false); },
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .transactions =
            [&transactions](const std::optional<QString>& avatarId, const CustomDateRange& range,
                            const std::vector<ConcreteType>& types, qint64 limit,
                            MobileChildStyleTransactions::OnTransactions onTransactions) {
                // What the stream call returns goes straight back to the widget; nothing here
                // keeps it. A successful read with no transactions still reaches the listener, as
                // an empty list, unlike a failed one.
                return transactions.transactionTableStream(
                    avatarId, range, types, limit,
                    [onTransactions = std::move(onTransactions)](const record_query::Records<Transaction>& read) {
                        // A failed query is logged by the service; the list keeps loading.
                        if (read) onTransactions(*read);
                    });
            },
    };
}

void BalanceRoutes::openChildTransactions(GlobalsProvider& container, QWidget* from,
                                          const std::optional<QString>& avatarId) {
    auto* history = new MobileChildStyleTransactions(childTransactions(container), avatarId);
    // Connected before the sheet is shown, so the layer can only be looked up when the close
    // request comes. The lookup may give null, and the request then does nothing. With history as
    // the context object, the connection ends when that widget is destroyed.
    QObject::connect(history, &MobileChildStyleTransactions::closeRequested, history, [history] {
        if (BlurredPopup* layer = BlurredPopup::containing(history)) layer->finish();
    });
    guarded(from, PopupStack::showInModalBottomSheet(from, history), [](BlurredPopup::Result) {});
}

namespace {

void showBalanceDialog(QWidget* from, QWidget* dialog) {
    // The dialogs write themselves and answer nothing.
    guarded(from, PopupStack::showInPopup(from, dialog), [](BlurredPopup::Result) {});
}

}  // namespace

void BalanceRoutes::openChangeBalance(GlobalsProvider& container, QWidget* from,
                                      MobileChangeBalance::Arguments arguments) {
    // The arguments are moved into the dialog, while the dependency struct is built afresh for
    // each opening.
    showBalanceDialog(from, new MobileChangeBalance(dialogDependencies(container), std::move(arguments)));
}

void BalanceRoutes::openExchange(GlobalsProvider& container, QWidget* from, MobileExchange::Arguments arguments) {
    showBalanceDialog(from, new MobileExchange(dialogDependencies(container), std::move(arguments)));
}

void BalanceRoutes::openChildExchange(GlobalsProvider& container, QWidget* from, const QString& avatarId) {
    showBalanceDialog(from, new MobileChildStyleExchange(dialogDependencies(container), avatarId));
}

std::function<QWidget*(const QString& avatarId, QWidget* parent)> BalanceRoutes::childBalanceStripFactory(
    GlobalsProvider& container) {
    // Each call of the returned function builds a new strip for the given member, so one factory
    // can serve several members.
    return [&container](const QString& avatarId, QWidget* parent) -> QWidget* {
        auto* strip = new MobileNewTopBarBalance(TopBarRoutes::topBarBalance(container), avatarId,
                                                 TopBarStyle::DESKTOP_CHILD, parent);
        // The caller receives the wrapper, not the strip. The click lambda copies avatarId,
        // because the reference parameter may be gone by the time of a click, and passes the strip
        // as the widget the dialog opens from.
        return UIExtension::wrapInkWell(
            strip, [&container, strip, avatarId] { openChildExchange(container, strip, avatarId); },
            {.borderRadius = 30,
             .id = u"tid_child_balance_exchange"_s,
             .accessibleName = locText(u"mobile_child_style_exchange"_s, u"title"_s)});
    };
}

void BalanceRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // Assigning replaces whatever opener was set before.
    openers.changeBalance = [&container](QWidget* from, const Openers::ChangeBalance& args) {
        // The flag picks the type: withdraw true gives WITHDRAW, false gives DEPOSIT. No existing
        // transaction is passed on this path.
        openChangeBalance(container, from,
                          {.avatarId = args.avatarId,
                           .transaction = std::nullopt,
                           .type = args.withdraw ? DIALOG_TYPE::WITHDRAW : DIALOG_TYPE::DEPOSIT});
    };
    openers.exchange = [&container](QWidget* from, const std::optional<QString>& avatarId) {
        openExchange(container, from, {.avatarId = avatarId, .transaction = std::nullopt});
    };
}
