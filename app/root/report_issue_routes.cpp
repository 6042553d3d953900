#include "app/root/report_issue_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/image_upload_utils.h"
#include "app/services/report_issue_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QPointer>

#include <memory>

ReportIssue ReportIssueRoutes::initialReport(GlobalsProvider& container, IssueType kind) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    ReportIssue report;
    report.category = kind;
    if (const auto account = hub.currentAccount.currentValue()) report.accountName = account->name;
    report.accountId = holder.accountId.currentValue().value_or(QString());
    if (const auto user = holder.loggedUser.currentValue()) {
        report.loggedUserName = user->name;
        report.loggedUserId = user->id;
    }
    if (const auto avatar = hub.selectedAvatar.currentValue()) {
        report.avatarName = avatar->name;
        report.avatarId = avatar->id;
    }
    if (const auto device = hub.selectedDevice.currentValue()) {
        report.deviceId = device->id;
        report.deviceOS = device->platform;
    }
    return report;
}

ReportIssueDialog::Dependencies ReportIssueRoutes::reportIssueDialog(GlobalsProvider& container, IssueType kind) {
    ImageUploadUtils& uploads = container.imageUploadUtils();
    ReportIssueService& reports = container.reportIssueService();
    UUIDService& uuids = container.uuidService();
    auto picker = std::make_shared<NativeFilePicker>();
    return {
        .initial = initialReport(container, kind),
        .pickFiles = [picker](QStringList extensions) { return picker->pickFiles(std::move(extensions)); },
        .upload = [&uploads](QString localPath, QString storagePath, std::function<void(double)> onProgress) {
            return uploads.uploadFile(std::move(localPath), std::move(storagePath), std::move(onProgress));
        },
        .addReport = [&reports](ReportIssue report) { return reports.add(std::move(report)); },
        .newId = [&uuids] { return uuids.generateUUID(); },
        .maxFileBytes = uploads.maxFileBytes(),
    };
}

namespace {

QCoro::Task<bool> reportIssueRoutesOpen(GlobalsProvider& container, QWidget* from, IssueType kind) {
    auto* dialog = new ReportIssueDialog(kind, ReportIssueRoutes::reportIssueDialog(container, kind));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->toBool();
}

}  // namespace

void ReportIssueRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.reportIssue = [&container](QWidget* from, IssueType kind) {
        return reportIssueRoutesOpen(container, from, kind);
    };
}
