#pragma once

#include "app/dialogs/report_issue/report_issue_dialog.h"
#include "app/dialogs/report_issue/report_issue_preview.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// The issue report dialog, given what it uses from the service container.
namespace ReportIssueRoutes {

// The report composed from who sends it from where: the account, the signed-in user, the
// selected member and device.
ReportIssue initialReport(GlobalsProvider& container, IssueType kind);
ReportIssueDialog::Dependencies reportIssueDialog(GlobalsProvider& container, IssueType kind);

// The live preview of one report, voting as the current account.
ReportIssuePreview::Dependencies reportIssuePreview(GlobalsProvider& container, const QString& reportId);

// Fills the report dialog's and the preview's slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ReportIssueRoutes
