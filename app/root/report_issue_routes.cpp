/*
 * Opens the form for a new issue report and the preview of an existing one, and supplies both with
 * services. The form starts from a snapshot of the current account, user, child and device, and
 * its sheet reports back a yes or no. The preview is bound to one report id: it watches the issue
 * and the account's votes, and sends votes, edits and deletes for that id. The callbacks refer to
 * services owned by the container, which must therefore outlive both sheets.
 */
#include "app/root/report_issue_routes.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/image_upload_utils.h"
#include "app/services/report_issue_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/user_service.h"
#include "app/services/uuid_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/constants/confirmation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

// Each source is read once and may be empty, in which case its fields keep their defaults. The
// account's name comes from the hub but its id from the data holder, so a report can carry an id
// and no name, for example while the hub has no account yet.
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
    // The picker is held by shared pointer so that it lives as long as the pickFiles closure or a
    // copy of it. A local object would be gone before the dialog first asks for files.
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

// The report id, account id and staff flag are fixed when the preview is built. A change of
// account while it is open does not move its votes to the new account; an unknown staff flag
// counts as false.
ReportIssuePreview::Dependencies ReportIssueRoutes::reportIssuePreview(GlobalsProvider& container,
                                                                      const QString& reportId) {
    ReportIssueService& reports = container.reportIssueService();
    GlobalDataHolder& holder = container.globalDataHolder();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UserService& users = container.userService();
    const QString accountId = holder.accountId.currentValue().value_or(QString());
    QWidget* toasts = container.toastOverlay();
    return {
        .reportId = reportId,
        .staff = holder.isSuperAdmin.currentValue().value_or(false),
        .watchIssue = [&reports, reportId](ReportIssuePreview::IssueCallback onIssue) {
            return reports.getIssueById(reportId, std::move(onIssue));
        },
        .watchAccountVotes = [&reports, accountId](ReportIssuePreview::VotesCallback onVotes) {
            return reports.getAccountVotes(accountId, std::move(onVotes));
        },
        .toggleVote = [&reports, &hub, reportId, accountId] {
            // The user is looked up at the moment of voting. The && binds tighter than the ?:, so
            // a missing user and a user without an email both send an empty QString, and the email
            // is read only when it exists.
            const auto user = hub.selectedUser.currentValue();
            return reports.toggleVote(reportId, accountId, user && user->email ? *user->email : QString());
        },
        .votesForIssue = [&reports, reportId] { return reports.getVotesForIssue(reportId); },
        .update = [&reports, reportId](platform::ValueMap fields) { return reports.update(reportId, std::move(fields)); },
        .releaseVotes = [&reports, reportId] { return reports.releaseVotesForIssue(reportId); },
        .resetVotes = [&reports, reportId] { return reports.resetVotesForIssue(reportId); },
        .remove = [&reports, reportId] { return reports.remove(reportId); },
        .senderEmail = [&users](QString userId) -> QCoro::Task<std::optional<QString>> {
            // An empty id is turned into std::nullopt before the lookup. `users` is a capture and
            // is used only before the co_await; what follows touches locals alone, so it does not
            // depend on the lambda object still existing after the suspension.
            auto reading = users.userFuture(userId.isEmpty() ? std::nullopt : std::optional(userId));
            const std::optional<User> user = co_await std::move(reading);
            co_return user ? user->email : std::nullopt;
        },
        .confirmDelete = [](QWidget* from, IssueType kind) {
            // The same localized name serves as title and, in lower case, inside the message: a
            // title "Idea" puts "idea" into the sentence.
            const QString title = locText(u"issue_type"_s, enumName(kind));
            auto* dialog = new MobileConfirmDialog({.title = title,
                                                    .message = ConfirmationMessage::item(title.toLower()),
                                                    .submitType = ConfirmDialogSubmitType::DELETE});
            return MobileConfirmDialog::showConfirmDialog(from, dialog, nullptr);
        },
        .media = [](QWidget* parent, const QString& url, int height) -> QWidget* {
            // The registry is consulted at each call, so a media slot filled after the preview was
            // built still works. An empty slot gives nullptr, which the caller has to expect.
            const auto& view = Openers::current().mediaView;
            if (!view) return nullptr;
            return view(parent, {.url = url, .height = qreal(height), .width = std::nullopt, .showControls = true});
        },
        .copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .toast = [toasts = QPointer<QWidget>(toasts)](QWidget* from, const QString& text, int kind) {
            // A kind that is neither the success nor the warning constant is shown as an error.
            const ToastType type = kind == ReportIssuePreview::kSuccessToast   ? ToastType::SUCCESS
                                   : kind == ReportIssuePreview::kWarningToast ? ToastType::WARNING
                                                                              : ToastType::ERROR;
            // The QPointer turns null when the overlay widget is destroyed, and the toast then
            // goes to the overlay found from the calling widget instead of through a dangling
            // pointer.
            QWidget* overlay = toasts ? toasts.data() : TopToast::overlayFor(from);
            TopToast::show(overlay, {.text = text, .type = type});
        },
        .friendlyDate = [](const platform::Timestamp& at) {
            return TZDateTimeExtensions::toFriendlyDateTime(TimestampExtensions::toDateTime(at));
        },
    };
}

namespace {

// Completes when the sheet closes. True needs a result that converts to true; a sheet closed
// without a result gives false. The container is used only before the co_await, to build the
// dialog.
QCoro::Task<bool> reportIssueRoutesOpen(GlobalsProvider& container, QWidget* from, IssueType kind) {
    auto* dialog = new ReportIssueDialog(kind, ReportIssueRoutes::reportIssueDialog(container, kind));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->toBool();
}

// Unlike the form, the preview has nothing to report back, so its result is dropped.
void reportIssueRoutesPreview(GlobalsProvider& container, QWidget* from, const QString& reportId) {
    auto* preview = new ReportIssuePreview(ReportIssueRoutes::reportIssuePreview(container, reportId));
    guarded(from, PopupStack::showInModalBottomSheet(from, preview), [](BlurredPopup::Result) {});
}

}  // namespace

// The two slots differ for their callers: reportIssue returns a task to await for the yes or no,
// reportIssuePreview returns nothing.
void ReportIssueRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.reportIssuePreview = [&container](QWidget* from, const QString& reportId) {
        reportIssueRoutesPreview(container, from, reportId);
    };
    openers.reportIssue = [&container](QWidget* from, IssueType kind) {
        return reportIssueRoutesOpen(container, from, kind);
    };
}
