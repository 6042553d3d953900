/*
 * Asks how far a deletion reaches, runs it and reports the outcome. framed() puts the widget into
 * a frame whose delete button runs onDelete(), and open() shows that frame and turns its closing
 * result into a bool. The choice lives in `deleteType_`: a radio changes it through
 * setDeleteType(), which rebuilds the options, and onDelete() reads it. The writes run in a
 * coroutine with its own copies, so they can outlast the widget.
 */
#include "app/dialogs/activity/delete_scheduled_activity_dialog.h"

#include "app/constants/confirmation.h"
#include "app/dialogs/activity/activity_editor_sections.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Keeps the operations alive for as long as their writes run.
QCoro::Task<std::optional<QString>> deleteScheduledWrites(std::shared_ptr<ActivityEditorOperations> operations,
                                                          DeleteScheduledReach reach, Activity occurrence,
                                                          Activity parent, Avatar avatar) {
    auto deleting = operations->deleteOccurrence(reach, std::move(occurrence), std::move(parent), std::move(avatar));
    std::optional<QString> failed = co_await std::move(deleting);
    co_return failed;
}

}  // namespace

// `operations_` is built from the member, as the parameter has been moved from by then. This
// relies on `dependencies_` being declared before `operations_`.
DeleteScheduledActivityDialog::DeleteScheduledActivityDialog(Dependencies dependencies, Activity activity,
                                                             Activity parentActivity, Avatar avatar, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      activity_(std::move(activity)),
      parentActivity_(std::move(parentActivity)),
      avatar_(std::move(avatar)),
      operations_(std::make_shared<ActivityEditorOperations>(dependencies_.operations)) {
    setObjectName(u"tid_delete_scheduled_activity_dialog"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

QString DeleteScheduledActivityDialog::optionLabel(DeleteScheduledReach reach, const Avatar& avatar) {
    switch (reach) {
    case DeleteScheduledReach::ONLY_THIS: return locText(u"delete_activity_dialog"_s, u"delete_this_activity"_s);
    case DeleteScheduledReach::ALL_FOR_AVATAR: {
        QString text = locText(u"delete_activity_dialog"_s, u"delete_for_this_user"_s);
        // Only the first `{}` is replaced, and a text without one is used as it is. In `All for
        // {}` it stands at 8, so the avatar name Mia gives `All for Mia`.
        const qsizetype at = text.indexOf(u"{}"_s);
        if (at >= 0) text.replace(at, 2, avatar.name);
        return text;
    }
    case DeleteScheduledReach::ALL: return locText(u"delete_activity_dialog"_s, u"delete_for_all_users"_s);
    }
    return {};
}

// The parent decides, not the occurrence. A parent that is neither one-off nor for one avatar
// offers all three reaches, a one-off for several avatars offers ONLY_THIS and ALL, and a one-off
// for one avatar leaves ONLY_THIS, for which rebuild() shows a plain message.
std::vector<DeleteScheduledReach> DeleteScheduledActivityDialog::getOptions() const {
    std::vector<DeleteScheduledReach> options{DeleteScheduledReach::ONLY_THIS};
    if (!parentActivity_.isOneOffActivity()) options.push_back(DeleteScheduledReach::ALL_FOR_AVATAR);
    if (!parentActivity_.isOneAvatarActivity()) options.push_back(DeleteScheduledReach::ALL);
    return options;
}

void DeleteScheduledActivityDialog::setDeleteType(DeleteScheduledReach reach) {
    deleteType_ = reach;
    rebuild();
}

void DeleteScheduledActivityDialog::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (nothing finds it by name any more), gone once idle.
            widget->hide();
            widget->setParent(nullptr);
            // A radio's own handler can lead here through setDeleteType(), so deleting that radio
            // on the spot would destroy it while its code still runs.
            widget->deleteLater();
        }
        delete item;
    }
    const std::vector<DeleteScheduledReach> options = getOptions();
    if (options.size() == 1) {
        QLabel* message = ActivityEditorSections::caption(ConfirmationMessage::ACTIVITY(), this);
        message->setObjectName(u"tid_delete_scheduled_message"_s);
        column_->addWidget(message);
        return;
    }
    for (DeleteScheduledReach reach : options) {
        const QString label = optionLabel(reach, avatar_);
        auto* radio = new RadioWidgetField({.value = deleteType_ == reach,
                                            .onChanged =
                                                [this, reach](bool on) {
                                                    // Reacts only when a radio is switched on for a new
                                                    // choice, so a repeated signal for the current one
                                                    // does not rebuild the options.
                                                    if (on && deleteType_ != reach) setDeleteType(reach);
                                                },
                                            .label = label},
                                           this);
        radio->setObjectName(u"tid_radio_click_"_s + label);
        if (auto* text = radio->findChild<QLabel*>()) text->setObjectName(u"tid_radio_text_"_s + label);
        column_->addWidget(radio);
    }
}

QCoro::Task<bool> DeleteScheduledActivityDialog::onDelete() {
    if (frame_) frame_->setLoading(true);
    auto deleting = deleteScheduledWrites(operations_, deleteType_, activity_, parentActivity_, avatar_);
    QPointer<DeleteScheduledActivityDialog> alive(this);
    // Copied before the wait, because the dialog, and `dependencies_` with it, may be gone when
    // the writes end. The error is then still told.
    auto showError = dependencies_.showError;
    const std::optional<QString> failed = co_await std::move(deleting);
    if (failed && showError) showError(*failed);
    // The lines below touch members, so a destroyed dialog has to leave here. No text in `failed`
    // means success.
    if (!alive) co_return !failed;
    if (frame_) frame_->setLoading(false);
    if (!failed && frame_) frame_->closeWith(QVariant(true));
    co_return !failed;
}

BasicDialogHeadless* DeleteScheduledActivityDialog::framed(Dependencies dependencies, Activity activity,
                                                           Activity parentActivity, Avatar avatar,
                                                           DeleteScheduledActivityDialog** content) {
    auto* dialog = new DeleteScheduledActivityDialog(std::move(dependencies), std::move(activity),
                                                     std::move(parentActivity), std::move(avatar));
    QPointer<DeleteScheduledActivityDialog> guard(dialog);
    BasicDialogHeadless::Options options;
    options.title = locText(u"delete_activity_dialog"_s, u"delete_scheduled_activity"_s);
    options.saveText = locText(u"global"_s, u"delete"_s);
    options.saveStyle = ButtonStyles::DANGER();
    options.isLoading = false;
    // An empty guard means the widget is gone, and nothing is deleted. After the wait only the
    // local `deleted` is read, since captures belong to the closure, not to the coroutine's frame.
    options.onSave = [guard]() -> QCoro::Task<bool> {
        if (!guard) co_return false;
        auto deleting = guard->onDelete();
        const bool deleted = co_await std::move(deleting);
        co_return deleted;
    };
    auto* frame = new BasicDialogHeadless(dialog, std::move(options));
    frame->setObjectName(u"tid_delete_scheduled_activity_frame"_s);
    // The frame takes the finished widget, so the link back can only be set afterwards.
    dialog->frame_ = frame;
    if (content) *content = dialog;
    return frame;
}

QCoro::Task<bool> DeleteScheduledActivityDialog::open(QWidget* from, Dependencies dependencies, Activity activity,
                                                      Activity parentActivity, Avatar avatar) {
    BasicDialogHeadless* frame =
        framed(std::move(dependencies), std::move(activity), std::move(parentActivity), std::move(avatar));
    auto showing = PopupStack::showInPopup(from, frame);
    const BlurredPopup::Result result = co_await std::move(showing);
    // Closing without a result counts as not deleted.
    co_return result && result->toBool();
}
