#pragma once

#include "app/ui/daily_summaries/daily_summaries_screen_mobile_web.h"
#include "app/ui/daily_summary/daily_summary_preview.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The daily summaries page and the preview of one child's day, given what they use from
// the service container.
namespace DailySummariesRoutes {

DailySummariesScreenMobileWeb::Dependencies dailySummariesPage(GlobalsProvider& container);
DailySummaryPreview::Dependencies preview(GlobalsProvider& container);

// The page for the "/daily_summaries" page request.
QWidget* makeDailySummariesPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// The preview of `summary` in the bottom sheet over the window of `from`; Esc or its close
// button closes it.
void openPreview(GlobalsProvider& container, QWidget* from, const DailySummary& summary);

}  // namespace DailySummariesRoutes
