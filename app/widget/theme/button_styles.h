#pragma once

#include "app/widget/theme/button_style.h"

// The application's fixed set of button looks, each tied to a role. Every named style
// is made at its first read and then shared; `CUSTOM_OUTLINED` makes a new one on each
// call. A caller that needs a variant copies a style with `copyWith`.
class ButtonStyles {
public:
    static const ButtonStyle& PRIMARY();  // confirm, save, create
    static const ButtonStyle& PRIMARY_DEFAULT();
    static const ButtonStyle& PRIMARY_OUTLINED();  // add actions above lists
    static ButtonStyle CUSTOM_OUTLINED(const QColor& color);
    static const ButtonStyle& PRIMARY_WHITE();
    static const ButtonStyle& PRIMARY_WHITE_OUTLINED();
    static const ButtonStyle& PRIMARY_WHITE_ERROR();
    static const ButtonStyle& PRIMARY_WHITE_BLACK_TEXT();
    static const ButtonStyle& PRIMARY_GREEN();
    static const ButtonStyle& PRIMARY_ICON_BUTTON();
    static const ButtonStyle& PRIMARY_ICON_CIRCLE_BUTTON();
    static const ButtonStyle& SECONDARY();  // cancel, back, not now
    static const ButtonStyle& TERTIARY();   // retry after a failure
    static const ButtonStyle& PINK();       // approve a child's activity
    static const ButtonStyle& WARNING();    // reject or undo
    static const ButtonStyle& WARNING_OUTLINED();
    static const ButtonStyle& WARNING_WHITE();
    static const ButtonStyle& DANGER();  // delete, remove, block, sign out
    static const ButtonStyle& DANGER_OUTLINED();
    static const ButtonStyle& GREEN();
    static const ButtonStyle& GREEN_OUTLINED();
    static const ButtonStyle& SYSTEM_ERROR();  // delete the account
    static const ButtonStyle& SUPER_ADMIN();   // staff-only actions
};
