#pragma once

#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/user_card/avatar_edit_grid.h"

#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

// Where a parent chooses how a family member looks. INLINE it is the chooser itself;
// POPUP it is the member's picture with a pencil badge that opens the chooser in a panel.
class EditAvatarImageWidget : public QWidget {
    Q_OBJECT
public:
    using Dependencies = AvatarEditGrid::Dependencies;

    EditAvatarImageWidget(Avatar avatar, AvatarImageEditViewType viewType, AvatarEditGrid::OnChanged onChanged,
                          Dependencies dependencies, QWidget* parent = nullptr);

    // Opens the chooser in a panel over the window of `from`: the changed member after
    // Save (once `onChanged`, when given, has taken it), none after Cancel, the close icon
    // or Esc.
    static QCoro::Task<std::optional<Avatar>> openPanel(QWidget* from, Avatar avatar, Dependencies dependencies,
                                                        AvatarEditGrid::OnChanged onChanged = {});

    AvatarEditGrid* grid() const { return grid_; }

private:
    Avatar avatar_;
    Dependencies dependencies_;
    AvatarEditGrid::OnChanged onChanged_;
    AvatarEditGrid* grid_ = nullptr;
};

// The chooser in its panel: a title with a close icon, the chooser, Cancel and Save.
class AvatarEditPanel : public DialogFrame {
    Q_OBJECT
public:
    AvatarEditPanel(Avatar avatar, AvatarEditGrid::Dependencies dependencies, AvatarEditGrid::OnChanged onChanged,
                    QWidget* parent = nullptr);

    AvatarEditGrid* grid() const { return grid_; }
    // The member as Save reported it.
    const std::optional<Avatar>& saved() const { return saved_; }

private:
    QCoro::Task<void> save();

    AvatarEditGrid* grid_ = nullptr;
    AvatarEditGrid::OnChanged onChanged_;
    std::optional<Avatar> saved_;
};
