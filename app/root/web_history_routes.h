#pragma once

#include "app/ui/mobile_settings/mobile_web_history_view.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The web history page, given what it uses from the service container.
namespace WebHistoryRoutes {

MobileWebHistoryView::Dependencies webHistoryPage(GlobalsProvider& container);

// The page for the "/web_history" page request (it takes no argument).
QWidget* makeWebHistoryPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

}  // namespace WebHistoryRoutes
