#pragma once

#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The ideas and issues board, given what it uses from the service container.
namespace IdeasIssuesRoutes {

IdeasAndIssuesScreenMobileWeb::Dependencies ideasAndIssuesPage(GlobalsProvider& container);

// The page for the "/ideas_and_issues" page request (it takes no argument).
QWidget* makeIdeasAndIssuesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);
// The board as the account tools' ideas-and-issues tab.
QWidget* makeIdeasAndIssuesTab(GlobalsProvider& container, QWidget* parent);

}  // namespace IdeasIssuesRoutes
