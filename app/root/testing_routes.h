#pragma once

#include "app/ui/super_admin/testing/automation_edit_table.h"
#include "app/ui/super_admin/testing/testing_view.h"

#include <QString>

#include <optional>

class GlobalsProvider;
class QWidget;

// The staff testing page ("/testing") and its tables, over the service container: each
// table gets its own automation service, which lives as long as the table.
namespace TestingRoutes {

AutomationEditTable::Dependencies automationTable(GlobalsProvider& container, const QString& collectionName);
TestingView::Dependencies testingView(GlobalsProvider& container, const std::optional<QString>& testingTab);
QWidget* makeTestingPage(GlobalsProvider& container, QWidget* parent);
QWidget* makeTestingPage(GlobalsProvider& container, QWidget* parent, const std::optional<QString>& testingTab);

}  // namespace TestingRoutes
