#pragma once

#include "app/dialogs/report_issue/report_issue_dialog.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// The issue report dialog, given what it uses from the service container.
namespace ReportIssueRoutes {

// The report composed from who sends it from where: the account, the signed-in user, the
// selected member and device.
ReportIssue initialReport(GlobalsProvider& container, IssueType kind);
ReportIssueDialog::Dependencies reportIssueDialog(GlobalsProvider& container, IssueType kind);

// Fills the report dialog's slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace ReportIssueRoutes
