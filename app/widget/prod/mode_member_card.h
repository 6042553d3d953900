#pragma once

#include "app/model/avatar.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/panels/rounded_box.h"

#include <QWidget>

#include <functional>

// The white bordered card of the mode editors; a tap anywhere on it calls `onTap`, when given.
class ModeEditorCard : public RoundedBox {
public:
    explicit ModeEditorCard(QWidget* parent, std::function<void()> onTap = {});

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

// A family member's row in the mode editor and the mode wizard: picture, name and kind of
// member, and the switch that links the member to the mode. A tap on the card calls
// `onTap`; the switch is handed back so the caller can follow the mode.
struct ModeMemberCard {
    ModeEditorCard* card = nullptr;
    SwitchField* toggle = nullptr;

    static ModeMemberCard make(const Avatar& avatar, SwitchField::Options toggle, std::function<void()> onTap,
                               QWidget* parent);
};
