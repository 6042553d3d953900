#pragma once

#include "app/routing/openers.h"
#include "app/ui/app_categories/allways_allowed_app_category_dialog.h"
#include "app/ui/app_categories/app_categories_screen_mobile_web.h"
#include "app/ui/app_categories/app_category_dialog.h"
#include "app/ui/app_categories/select_apps_dialog.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The application-category page, its dialogs and the application picker, given what
// they use from the service container, and the registry slots that open them.
namespace AppCategoriesRoutes {

SelectAppsDialog::Dependencies selectApps(GlobalsProvider& container);
AppCategoryFormDependencies categoryForm(GlobalsProvider& container);
AppCategoryDialog::Dependencies categoryDialog(GlobalsProvider& container);
AlwaysAllowedAppCategoryDialog::Dependencies alwaysAllowedDialog(GlobalsProvider& container);
AppCategoriesScreenMobileWeb::Dependencies categoriesPage(GlobalsProvider& container);

// The page for an "/app_categories" page request.
QWidget* makeCategoriesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

QCoro::Task<std::optional<AppCategory>> openCategoryDialog(GlobalsProvider& container, QWidget* from,
                                                           std::optional<AppCategory> category);
// None when the family has no always-allowed category.
QCoro::Task<std::optional<AppCategory>> openAlwaysAllowedDialog(GlobalsProvider& container, QWidget* from);
QCoro::Task<std::optional<Openers::SelectAppsAnswer>> openSelectApps(GlobalsProvider& container, QWidget* from,
                                                                     Openers::SelectApps args);

void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace AppCategoriesRoutes
