/*
 * Lets a parent change one family member's avatar, either right on the page or in a bottom sheet
 * opened from the picture. Inline, the grid is handed the caller's callback and reports through
 * it; in the sheet the grid gets none, and the choice is reported only from Save. The sheet's
 * opener waits for an answer and returns what Save stored, so the panel must store the choice
 * before it closes.
 */
#include "app/widget/user_card/edit_avatar_image_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_user_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

// Inline, the constructor returns once the grid is laid out. With the picture instead, grid_ stays
// null for the life of the widget, so callers of grid() must expect null.
EditAvatarImageWidget::EditAvatarImageWidget(Avatar avatar, AvatarImageEditViewType viewType,
                                             AvatarEditGrid::OnChanged onChanged, Dependencies dependencies,
                                             QWidget* parent)
    : QWidget(parent),
      avatar_(std::move(avatar)),
      dependencies_(std::move(dependencies)),
      onChanged_(std::move(onChanged)) {
    setObjectName(u"tid_edit_avatar_image"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (viewType == AvatarImageEditViewType::INLINE) {
        grid_ = new AvatarEditGrid(avatar_, viewType, onChanged_, dependencies_, this);
        layout->addWidget(grid_);
        return;
    }
    // The click handler drops the task it gets: a QCoro task starts when it is called and runs on
    // without its handle. The saved member therefore reaches the owner through onChanged_, not
    // through the returned value.
    auto* picture = new AvatarImageWidgetNew({.avatar = avatar_,
                                              .size = 100,
                                              .onEdit =
                                                  [this] {
                                                      // Each opening starts again from the member the caller gave.
                                                      auto opening =
                                                          openPanel(this, avatar_, dependencies_, onChanged_);
                                                      (void)opening;
                                                  }},
                                             this);
    picture->setObjectName(u"tid_edit_avatar_open"_s);
    layout->addWidget(picture, 0, Qt::AlignCenter);
}

QCoro::Task<std::optional<Avatar>> EditAvatarImageWidget::openPanel(QWidget* from, Avatar avatar,
                                                                    Dependencies dependencies,
                                                                    AvatarEditGrid::OnChanged onChanged) {
    auto* panel = new AvatarEditPanel(std::move(avatar), std::move(dependencies), std::move(onChanged));
    QPointer<AvatarEditPanel> guard(panel);
    // Shared between this coroutine and the handler below, so the answer can still be read after
    // the wait even if the panel is already deleted.
    auto result = std::make_shared<std::optional<Avatar>>();
    // Connected before the panel is shown, so no answer is missed. Cancel, the close icon and Esc
    // close without a value; only the true passed by save() copies the member, and otherwise the
    // result stays empty.
    QObject::connect(panel, &DialogFrame::finished, panel, [panel, result](const BlurredPopup::Result& answer) {
        if (answer && answer->toBool()) *result = panel->saved();
    });
    auto showing = PopupStack::showInModalBottomSheet(from, panel);
    co_await std::move(showing);
    std::optional<Avatar> saved = *result;
    co_return saved;
}

AvatarEditPanel::AvatarEditPanel(Avatar avatar, AvatarEditGrid::Dependencies dependencies,
                                 AvatarEditGrid::OnChanged onChanged, QWidget* parent)
    : DialogFrame(parent), onChanged_(std::move(onChanged)) {
    setObjectName(u"tid_edit_avatar_panel"_s);
    setTitle(loc(u"overlay_title"_s));
    setPreferredWidth(620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(std::nullopt, loc(u"overlay_title"_s), 24, this), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"edit_avatar_overlay_close"_s));
    layout->addLayout(head);
    layout->addSpacing(12);
    layout->addWidget(divider(this));
    setEscapeAction([this] { closeWith(); });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The empty callback keeps choices made in the grid unreported until Save. The grid is made
    // without a parent because setWidget hands it to the scroll area.
    grid_ = new AvatarEditGrid(std::move(avatar), AvatarImageEditViewType::POPUP, {}, std::move(dependencies));
    scroll->setWidget(grid_);
    layout->addWidget(scroll, 1);

    layout->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(
        dialogButton(
            u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this),
        1);
    auto* save = dialogButtonAsync(
        u"global::save"_s, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { return this->save(); }, this);
    buttons->addWidget(save, 1);
    setSubmitButton(save);
    layout->addLayout(buttons);
}

QCoro::Task<void> AvatarEditPanel::save() {
    QPointer<AvatarEditPanel> self(this);
    // Copied before the wait, so the member reported and the member stored are the same even if
    // the grid changes meanwhile.
    const Avatar chosen = grid_->avatar();
    if (onChanged_) {
        auto reporting = onChanged_(chosen);
        co_await std::move(reporting);
    }
    // While the callback was running the panel may have been deleted or closed by Cancel. The
    // pointer is tested first because closed() may not be called on a deleted panel.
    if (!self || closed()) co_return;
    // Set before closeWith, since the handler in openPanel reads saved() when the panel finishes.
    saved_ = chosen;
    closeWith(QVariant(true));
}
