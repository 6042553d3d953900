#pragma once

#include "app/ui/activities/template_catalogue_tab.h"

class GlobalsProvider;
class QWidget;

// The activities page's catalogue tab, given what it uses from the service container.
namespace TemplateCatalogueRoutes {

TemplateCatalogueTab::Dependencies catalogueTab(GlobalsProvider& container);
QWidget* makeCatalogueTab(GlobalsProvider& container, const ActivitiesScreenArguments& arguments, QWidget* parent);

}  // namespace TemplateCatalogueRoutes
