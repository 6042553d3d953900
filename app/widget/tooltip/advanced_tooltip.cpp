/*
 * Shows an icon or a supplied widget whose message appears as a tool tip on hover, or on a key
 * press while it has focus. The constructor builds the view and hands the message to UIExtension,
 * which stores the finished tool tip text that the key handler later reads back.
 */
#include "app/widget/tooltip/advanced_tooltip.h"

#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>

using namespace Qt::StringLiterals;

// The view is read from options_, not from the moved-from parameter, which relies on options_
// being declared before view_.
AdvancedTooltip::AdvancedTooltip(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), view_(options_.view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!view_) {
        auto* icon = new QLabel(MaterialIcons::glyph(options_.glyph.value_or(kHelpOutlineGlyph)));
        icon->setFont(MaterialIcons::font(kIconSize));
        icon->setFixedSize(kIconSize, kIconSize);
        icon->setAlignment(Qt::AlignCenter);
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, options_.color.value_or(KitColors::withAlpha(KitColors::kTextInk, 0.5)));
        icon->setPalette(palette);
        view_ = icon;
    }
    // The layout makes the view a child of this widget, which then deletes it.
    layout->addWidget(view_);
    UIExtension::wrapSimpleTooltip(this, options_.message);
    setToolTipDuration(options_.showDurationMs);
    setAccessibleName(options_.message);
    // Reachable by keyboard: focus shows the text like hovering does.
    setFocusPolicy(Qt::TabFocus);
    TestableWrapper::wrapTestable(this, options_.id);
}

void AdvancedTooltip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Uses toolTip() and not the raw message, because markdown has already been converted
        // there.
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this, {}, options_.showDurationMs);
        return;
    }
    QWidget::keyPressEvent(event);
}
