/*
 * Assembles a ProgressButton whose face is a small row of two GemAmount labels, the unlock text
 * and the price. The row is built first and handed over as the button's child; affordability
 * changes the colours alone, and the callbacks are passed on in both cases.
 */
#include "app/widget/buttons/unlock_goal_button.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

ProgressButton* UnlockGoalButton::make(Options options, QWidget* parent) {
    const QString unlock = locText(u"global"_s, u"unlock"_s);
    auto* content = new QWidget;
    // The row lies over the button's face, so it must let mouse events through for the button to
    // get the press.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new GemAmount(
        {.text = unlock, .iconSize = 18, .fontSize = 15, .color = KitColors::kOnColour, .showGem = false}, content));
    row->addWidget(new GemAmount(
        {.text = QString::number(options.cost), .iconSize = 18, .fontSize = 15, .color = KitColors::kOnColour},
        content));
    row->addStretch(1);
    ButtonStyle style = ButtonStyles::PRIMARY();
    // The disabled background is replaced as well, so the colour stays the same when the button is
    // disabled.
    if (!options.affordable) {
        style.first.background = KitColors::kGoalUnaffordable;
        style.first.disabledBackground = KitColors::kGoalUnaffordable;
    }
    auto* button = new ProgressButton({.testId = options.testId,
                                       .onPressed = std::move(options.onPressed),
                                       .onPressedAsync = std::move(options.onPressedAsync),
                                       .style = style,
                                       .height = options.height,
                                       .width = options.width,
                                       .child = content},
                                      parent);
    // The button gets no text of its own, so a screen reader needs the name spelled out from the
    // same parts.
    button->setAccessibleName(unlock + u' ' + QString::number(options.cost) + u' ' + locText(u"global"_s, u"gems"_s));
    return button;
}
