/*
 * Builds the members page and the account settings page, and completes the side menu with the
 * entries that depend on the account, surveys and open slots. Both kinds of account change on the
 * settings page, general updates and suspension, go through one awaited write that looks up the
 * family's account id itself. Member sheets, the add wizard and the allowed apps dialog are
 * reached through `Openers`. Slots that decide whether an entry is offered must be filled before
 * the page or menu is built.
 */
#include "app/root/family_account_routes.h"

#include "app/constants/generated_environment.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/badge_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/account_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/widget/labels/surveys_pending_builder.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

namespace {

// The account of the signed-in family, written and awaited: true once stored.
QCoro::Task<bool> familyAccountWrite(AccountService& accounts, GlobalDataHolder& holder, platform::ValueMap fields) {
    // The id is read when the write starts, so it goes to the account signed in at that moment.
    // With no id, or an empty one, the result is false and the service is not called.
    const std::optional<QString> accountId = holder.accountId.currentValue();
    if (!accountId || accountId->isEmpty()) co_return false;
    auto writing = accounts.updateAndWait(*accountId, std::move(fields));
    // The fields were moved into the service before this wait, so the caller need not keep them.
    co_return co_await std::move(writing);
}

}  // namespace

AvatarsScreenMobileWeb::Dependencies FamilyAccountRoutes::avatarsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    // Starts with an empty `addUser`, which is what the page sees as no add button; it is filled
    // in further down if the wizard's slot is set.
    AvatarsScreenMobileWeb::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .modes = liveSourceOf(hub.liveModes),
        .account = liveSourceOf(hub.currentAccount),
        .table = ScreenRoutes::dataTable(container),
        // The member's settings sheet, on its details tab.
        .openMember =
            [](QWidget* from, const QString& avatarId) {
                // The 0 selects the details tab. An empty slot makes the click do nothing.
                if (const auto& open = Openers::current().avatarSettings) open(from, avatarId, 0);
            },
        .addUser = {},
    };
    // The add button shows only where the wizard can open.
    if (Openers::current().addUser)
        dependencies.addUser = [](QWidget* from) {
            // The slot decided about the button when the page was built and is read again here, so
            // the click uses the wizard registered now. What the wizard returns is not waited for.
            if (const auto& open = Openers::current().addUser) {
                auto adding = open(from);
                (void)adding;
            }
        };
    return dependencies;
}

QWidget* FamilyAccountRoutes::makeAvatarsPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    // The page takes no arguments, so the request's value is ignored; the parameter is there to
    // keep the same shape as the other page makers.
    return new AvatarsScreenMobileWeb(avatarsPage(container), parent);
}

AccountSettingsScreenMobileWeb::Dependencies FamilyAccountRoutes::accountSettingsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    AccountService& accounts = container.accountService();
    // Null when the setting holds no text. The page then gets an empty address.
    const QString* site = GeneratedEnvironment::environment().value(u"websiteUrl").asText();
    return {
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .users = liveSourceOf(hub.liveUsers),
        .isSuperAdmin = liveSourceOf(holder.isSuperAdmin),
        .update = [&accounts, &holder](
                      platform::ValueMap fields) { return familyAccountWrite(accounts, holder, std::move(fields)); },
        .suspendAccount =
            [&accounts, &holder]() {
                // From today's midnight in the family's zone: the service deletes it later.
                const platform::Timestamp dayStart =
                    platform::Timestamp::fromMillisecondsSinceEpoch(TimeService::nowAtDayStart().toMSecsSinceEpoch());
                // The time of day is cut off: a suspension at 15:30 is stored as 00:00 of that
                // same day, so two on one day store the same moment. Without an account id nothing
                // is written and the result is false.
                return familyAccountWrite(accounts, holder, platform::ValueMap{{u"suspendedAt"_s, dayStart}});
            },
        .signOut = [&holder]() { return holder.signOut(); },
        .showToast =
            [&container](const QString& text, bool isError) {
                // The page knows only error or not, and this turns it into the toast's type: true
                // gives `ERROR`, false gives `SUCCESS`.
                TopToast::show(container.toastOverlay(),
                               {.text = text, .type = isError ? ToastType::ERROR : ToastType::SUCCESS});
            },
        .openAllUsers = [&container](QWidget*) { container.navigationService().navigateToAvatars(); },
        .openMember =
            [](QWidget* from, const QString& avatarId) {
                if (const auto& open = Openers::current().avatarSettings) open(from, avatarId, 0);
            },
        .websiteUrl = site ? *site : QString(),
        .friendlyDate =
            [](const platform::Timestamp& at) {
                return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(at), false);
            },
    };
}

QWidget* FamilyAccountRoutes::makeAccountSettingsPage(GlobalsProvider& container, const platform::Value&,
                                                      QWidget* parent) {
    return new AccountSettingsScreenMobileWeb(accountSettingsPage(container), parent);
}

// Takes the menu by value, fills in some callbacks and returns it, so whatever else the caller had
// set is kept.
MobileParentSettingsView::Dependencies FamilyAccountRoutes::completeSideMenu(
    GlobalsProvider& container, MobileParentSettingsView::Dependencies menu) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    menu.webBlocking = [&hub] {
        const std::optional<Account>& account = hub.currentAccount.currentValue();
        // With no account loaded the feature counts as off. It is evaluated at each call, so the
        // answer follows the current account.
        return account && account->isFeautureEnabled(AccountFeatures::WEB_BLOCKING);
    };
    menu.watchSurveysToVote = [&container](std::function<void(qint64)> onPending, QWidget* parent) -> QWidget* {
        // The builder is used only for its count. It is returned as a widget under `parent`, so
        // the watching ends when that parent deletes it.
        return new SurveysPendingBuilder(
            BadgeRoutes::surveysPending(container),
            [onPending = std::move(onPending)](qint64 count, QWidget*) -> QWidget* {
                // Each count is passed on to the menu, and null is returned because there is
                // nothing to draw.
                onPending(count);
                return nullptr;
            },
            parent);
    };
    if (Openers::current().alwaysAllowedCategoryDialog)
        menu.openAlwaysAllowedApps = [](QWidget* from) {
            // The entry was set because the slot was filled at building time; the slot is read
            // once more at the click. If it was empty back then, `openAlwaysAllowedApps` keeps the
            // value the caller gave it.
            if (const auto& open = Openers::current().alwaysAllowedCategoryDialog) {
                auto opening = open(from);
                (void)opening;
            }
        };
    return menu;
}
