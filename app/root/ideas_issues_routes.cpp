/*
 * Connects the ideas and issues board to the container's services through callbacks. One function
 * builds the set of dependencies, and two makers hand it to a new screen: one with the signature
 * the page table needs, one for the tab. The callbacks hold references into the container, so the
 * container must outlive the board. The report screens' slots are tested while the set is built,
 * so they have to be filled before the board is made.
 */
#include "app/root/ideas_issues_routes.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/report_issue_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/overlay/top_styled_toast.h"

IdeasAndIssuesScreenMobileWeb::Dependencies IdeasIssuesRoutes::ideasAndIssuesPage(GlobalsProvider& container) {
    ReportIssueService& reports = container.reportIssueService();
    GlobalDataHolder& holder = container.globalDataHolder();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    // Read once and copied into the callbacks below: a board made before the account is known goes
    // on without one, and a later change shows only in a newly made board. A staff flag not yet
    // known counts as not staff.
    const std::optional<QString> accountId = holder.accountId.currentValue();
    const bool staff = holder.isSuperAdmin.currentValue().value_or(false);
    IdeasAndIssuesScreenMobileWeb::Dependencies dependencies{
        .staff = staff,
        .issues = [&reports, accountId, staff](
                      IdeasAndIssuesScreenMobileWeb::IssuesCallback onIssues) -> std::optional<platform::Subscription> {
            auto live = reports.getAllIssues(
                accountId, staff,
                [onIssues = std::move(onIssues)](const std::vector<ReportIssue>& issues) { onIssues(issues); });
            // An inactive subscription is passed on as none, so the board gets either a running
            // one or nothing.
            if (!live.isActive()) return std::nullopt;
            return live;
        },
        .accountVotes =
            [&reports, accountId](std::function<void(const std::vector<ReportVote>&)> onVotes) {
                return reports.getAccountVotes(accountId.value_or(QString()), std::move(onVotes));
            },
        .toggleVote =
            [&reports, &hub, accountId](QString reportId) {
                // Looked up at each vote, unlike the account above, so a user who loads after the
                // board was made still gives an email. No user, or a user without one, sends an
                // empty text.
                const auto user = hub.selectedUser.currentValue();
                return reports.toggleVote(std::move(reportId), accountId.value_or(QString()),
                                          user && user->email ? *user->email : QString());
            },
        .openPreview = {},
        .openReport = {},
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .friendlyDate =
            [](const platform::Timestamp& at) {
                return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(at));
            },
        .table = ScreenRoutes::dataTable(container),
    };
    // Through the slots the report screens fill; left empty, rows and buttons do nothing.
    if (Openers::current().reportIssuePreview)
        dependencies.openPreview = [](QWidget* from, const QString& reportId) {
            // The slot is read again at each click, not copied, so one refilled after the board
            // was made is the one that opens.
            Openers::current().reportIssuePreview(from, reportId);
        };
    if (Openers::current().reportIssue)
        dependencies.openReport = [](QWidget* from, IssueType kind) {
            return Openers::current().reportIssue(from, kind);
        };
    return dependencies;
}

// The unnamed argument is there to fit the page table's factory type; the tab's maker below goes
// without it.
QWidget* IdeasIssuesRoutes::makeIdeasAndIssuesPage(GlobalsProvider& container, const platform::Value&,
                                                   QWidget* parent) {
    return new IdeasAndIssuesScreenMobileWeb(ideasAndIssuesPage(container), parent);
}

QWidget* IdeasIssuesRoutes::makeIdeasAndIssuesTab(GlobalsProvider& container, QWidget* parent) {
    return new IdeasAndIssuesScreenMobileWeb(ideasAndIssuesPage(container), parent);
}
