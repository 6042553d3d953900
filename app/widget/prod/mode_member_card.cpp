/*
 * Builds a tappable row for one avatar: picture, name above the user type, and a switch on the
 * right. make() creates the card first and passes it as parent to the widgets in the row, so the
 * returned struct holds plain pointers into a tree that Qt deletes. ModeEditorCard stores the
 * callback and runs it on a left-button release within its own bounds.
 */
#include "app/widget/prod/mode_member_card.h"

#include "app/enum/user_type.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ModeEditorCard::ModeEditorCard(QWidget* parent, std::function<void()> onTap)
    : RoundedBox(parent), onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void ModeEditorCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending mouse events to the widget that got the press, so the bounds check lets a
    // user cancel by dragging off the card.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

ModeMemberCard ModeMemberCard::make(const Avatar& avatar, SwitchField::Options toggle, std::function<void()> onTap,
                                    QWidget* parent) {
    auto* card = new ModeEditorCard(parent, std::move(onTap));
    card->setObjectName(u"tid_mode_dialog_avatar_card_"_s + avatar.name);
    card->setAccessibleName(avatar.name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(new AvatarImageWidgetNew({.avatar = avatar, .size = 48}, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name = TextT(
        std::nullopt, avatar.name,
        TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        card);
    name->setMinimumWidth(40);
    // Ignored keeps a long name from widening the card; the 40 pixel minimum is the floor.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Cut once against a fixed 360 pixels; a later resize does not repeat it.
    name->setText(name->fontMetrics().elidedText(avatar.name, Qt::ElideRight, 360));
    texts->addWidget(name);
    texts->addWidget(TextT(std::nullopt, UserTypeExt::title(avatar.userType),
                           TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, card));
    row->addLayout(texts, 1);
    auto* field = new SwitchField(std::move(toggle), card);
    field->setObjectName(u"tid_mode_dialog_avatar_switch_"_s + avatar.name);
    field->setAccessibleName(avatar.name);
    row->addWidget(field);
    return {card, field};
}
