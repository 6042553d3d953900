/*
 * Connects the application-category page, its two dialogs and the application picker to the
 * container's services, and puts their openers in the registry. The functions that return
 * dependencies only assemble closures and live sources; the opening coroutines build such a bundle
 * when they are called, show the dialog and pass on its answer. The bundles nest: both category
 * dialogs embed categoryForm, whose selectApps closure in turn builds the picker's bundle.
 * Services are held by reference, so the container must outlive the page and the dialogs.
 */
#include "app/root/app_categories_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/icon_routes.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/screen_routes.h"
#include "app/services/app_category_service.h"
#include "app/services/application_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/learning_cards_service.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/service_reads.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

SelectAppsDialog::Dependencies AppCategoriesRoutes::selectApps(GlobalsProvider& container) {
    ApplicationService& applications = container.applicationService();
    LogService& log = container.logService();
    return {
        .desktopApplications =
            [&applications](QString deviceId) { return applications.desktopApplicationsFuture(std::move(deviceId)); },
        .mobileApplications =
            [&applications](QString deviceId) { return applications.mobileApplicationsFuture(std::move(deviceId)); },
        .androidAppsInfo =
            [&applications](QSet<QString> ids) { return applications.androidAppsInfoFuture(std::move(ids)); },
        .table = ScreenRoutes::dataTable(container),
        .reportError =
            [&log](const QString& message) {
                // The dialog hands over only a message, so the origin is fixed here; a report from
                // any other step of the dialog would still be logged under _loadApps.
                log.error(message, service_reads::origin(u"SelectAppsDialog"_s, u"_loadApps"_s));
            },
    };
}

// Shared by the ordinary and the always-allowed dialog, so a change here reaches both. Save,
// export and import return what the service returns, which leaves waiting and the handling of a
// failure to the form.
AppCategoryFormDependencies AppCategoriesRoutes::categoryForm(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AppCategoryService& categories = container.appCategoryService();
    LogService& log = container.logService();
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .isSuperAdmin = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .save = [&categories](AppCategory category) { return categories.updateAwaited(std::move(category)); },
        .exportBackup = [&categories](AppCategory category) { return categories.exportBackup(std::move(category)); },
        .importBackup = [&categories](AppCategory category) { return categories.importBackup(std::move(category)); },
        .selectApps =
            [&container](QWidget* from, SelectAppsDialog::Options options) {
                // The picker's bundle is built inside the closure, so a form that never opens the
                // picker does not pay for it.
                return SelectAppsDialog::open(from, std::move(options), selectApps(container));
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .logError =
            [&log](const QString& message, const QString& className, const QString& methodName) {
                log.error(message, service_reads::origin(className, methodName));
            },
        .androidIcon = IconRoutes::androidAppIcon(container),
    };
}

// Of the two category dialogs only this one is given a remove closure. It returns nothing, so the
// dialog cannot wait for the removal or learn its outcome.
AppCategoryDialog::Dependencies AppCategoriesRoutes::categoryDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AppCategoryService& categories = container.appCategoryService();
    return {
        .form = categoryForm(container),
        .modes = liveSourceOf(hub.liveModes),
        .remove = [&categories](const QString& id) { categories.remove(id); },
    };
}

AlwaysAllowedAppCategoryDialog::Dependencies AppCategoriesRoutes::alwaysAllowedDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    // Built once and copied into the openLearningCard closure, which runs after this function has
    // returned; a reference to this local would dangle.
    const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
    return {
        .form = categoryForm(container),
        .account = liveSourceOf(hub.currentAccount),
        .hasLearningCard =
            [] {
                return LearningCardsService::getCardById(AlwaysAllowedAppCategoryDialog::kLearningCardId).has_value();
            },
        .openLearningCard =
            [&hub, progress](QWidget* from) {
                // Card and account are both read at the click, because the account can change
                // after the bundle was built and hasLearningCard looks at the card alone. With
                // either one missing the click does nothing.
                const auto card = LearningCardsService::getCardById(AlwaysAllowedAppCategoryDialog::kLearningCardId);
                const auto account = hub.currentAccount.currentValue();
                if (!card || !account) return;
                auto sheet = PopupStack::showInModalBottomSheet(
                    from, new StepsWidget(progress, *account, *card, LearningCardStatus::ACTIVE, 0));
                (void)sheet;
            },
    };
}

// The page opens a category through the same openCategoryDialog as the registry slot, so both ways
// lead to the same dialog with the same dependencies.
AppCategoriesScreenMobileWeb::Dependencies AppCategoriesRoutes::categoriesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .categories = liveSourceOf(hub.liveAppCategories),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .isSuperAdmin = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .table = ScreenRoutes::dataTable(container),
        .openCategory =
            [&container](QWidget* from, const std::optional<AppCategory>& category) {
                // The page follows the live list; the answer is not needed here.
                guarded(from, openCategoryDialog(container, from, category), [](std::optional<AppCategory>) {});
            },
    };
}

QWidget* AppCategoriesRoutes::makeCategoriesPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    return new AppCategoriesScreenMobileWeb(categoriesPage(container), parent);
}

// The category is taken by value because a coroutine keeps its by-value parameters in its own
// frame, whereas the callers hold only a const reference that may be gone before the dialog
// answers.
QCoro::Task<std::optional<AppCategory>> AppCategoriesRoutes::openCategoryDialog(GlobalsProvider& container,
                                                                                QWidget* from,
                                                                                std::optional<AppCategory> category) {
    auto opening = AppCategoryDialog::open(from, std::move(category), categoryDialog(container));
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<AppCategory>> AppCategoriesRoutes::openAlwaysAllowedDialog(GlobalsProvider& container,
                                                                                     QWidget* from) {
    // Read once, before the dialog opens; the emptiness check has to stay ahead of the dereference
    // in the open call.
    const std::optional<AppCategory> category = container.selectedDependenciesService().alwaysAllowedAppCategory();
    if (!category) co_return std::nullopt;
    auto opening = AlwaysAllowedAppCategoryDialog::open(from, *category, alwaysAllowedDialog(container));
    co_return co_await std::move(opening);
}

// Translates between separate structs: the registry's arguments into the dialog's options, and the
// dialog's answer into the registry's. A field added to the arguments or the answer must be copied
// here as well, or its value is lost on the way.
QCoro::Task<std::optional<Openers::SelectAppsAnswer>> AppCategoriesRoutes::openSelectApps(GlobalsProvider& container,
                                                                                          QWidget* from,
                                                                                          Openers::SelectApps args) {
    auto opening = SelectAppsDialog::open(from,
                                          {.title = args.title,
                                           .subtitle = args.subtitle,
                                           .devices = args.devices,
                                           .selectedApps = args.selectedApps,
                                           .manualApps = args.manualApps,
                                           .titleColor = args.titleColor},
                                          selectApps(container));
    const std::optional<SelectAppsAnswer> answer = co_await std::move(opening);
    // No answer stays nullopt, which a caller can tell apart from an answer whose two lists are
    // both empty.
    if (!answer) co_return std::nullopt;
    co_return Openers::SelectAppsAnswer{answer->selectedApps, answer->manualApps};
}

// The slots capture only the container, and nothing is built until one is called. They return the
// coroutine's task, so the caller decides whether to await the answer.
void AppCategoriesRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.appCategoryDialog = [&container](QWidget* from, const std::optional<AppCategory>& category) {
        return openCategoryDialog(container, from, category);
    };
    openers.alwaysAllowedCategoryDialog = [&container](QWidget* from) {
        return openAlwaysAllowedDialog(container, from);
    };
    openers.selectApps = [&container](QWidget* from, const Openers::SelectApps& args) {
        return openSelectApps(container, from, args);
    };
}
