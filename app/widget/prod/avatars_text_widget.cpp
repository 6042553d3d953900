/*
 * Fills a wrapping layout with one chip for each avatar, all in the constructor; there is no
 * update, so a changed list needs a new widget. Whether a chip can be tapped is decided while
 * building, but the opener to call is looked up again at the tap. An empty list ends early with
 * the placeholder chip.
 */
#include "app/widget/prod/avatars_text_widget.h"

#include "app/routing/openers.h"
#include "app/widget/prod/name_chip.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// The author of the system's own entries.
const QString kAvatarsTextSystemUser = u"SYSTEM_USER"_s;
}  // namespace

AvatarsTextWidget::AvatarsTextWidget(std::vector<Avatar> avatars, int index, QWidget* parent)
    : QWidget(parent), avatars_(std::move(avatars)), index_(index) {
    setObjectName(u"tid_avatars_text"_s);
    auto* layout = new FlowLayout(this, 0);
    if (avatars_.empty()) {
        layout->addWidget(NameChip::emptyList(true, this));
        return;
    }
    const auto& open = Openers::current().avatarSettings;
    for (const Avatar& avatar : avatars_) {
        const bool system = avatar.id == kAvatarsTextSystemUser;
        std::function<void()> onTap;
        if (!system && open) {
            QPointer<AvatarsTextWidget> self(this);
            // The id is copied, so the handler doesn't depend on the loop's avatar. The guarded
            // pointer turns null once the widget is destroyed, and an opener removed since the
            // chip was built makes the tap do nothing.
            onTap = [self, id = avatar.id, index] {
                const auto& opener = Openers::current().avatarSettings;
                if (self && opener) opener(self, id, index);
            };
        }
        layout->addWidget(new NameChip(
            {.objectName = u"tid_avatar_chip_"_s + avatar.id,
             .picture = system ? nullptr : new AvatarImageWidgetNew({.avatar = avatar, .size = NameChip::kPictureSize}),
             .text = avatar.name,
             .font = KitFonts::bold(NameChip::kNameFontSize),
             .color = KitColors::kText,
             .onTap = std::move(onTap)},
            this));
    }
}

// A missing avatar becomes an empty list, which takes the constructor's placeholder path.
AvatarsTextWidget* AvatarsTextWidget::single(const std::optional<Avatar>& avatar, QWidget* parent) {
    std::vector<Avatar> avatars;
    if (avatar) avatars.push_back(*avatar);
    return new AvatarsTextWidget(std::move(avatars), 0, parent);
}
