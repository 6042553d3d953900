/*
 * Wraps a child widget in a layout without margins and, when there is an action, lays an InkWell
 * over it to make it a tap area.
 */
#include "app/widget/wrappers/ink_well_t.h"

#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/wrappers/ink_well.h"

#include <QVBoxLayout>

InkWellT::InkWellT(Options options, QWidget* parent)
    : QWidget(parent), onTap_(std::move(options.onTap)), enableFeedback_(options.enableFeedback.value_or(true)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child_ = options.child;
    if (child_) {
        layout->addWidget(child_);
        // Copied once, here: a later change of the child's name is not followed.
        if (accessibleName().isEmpty()) setAccessibleName(child_->accessibleName());
    }
    // Without an action it is no tap area: no ink, no focus, no hand cursor.
    if (onTap_)
        new InkWell({.onTap = [this] { onTap_(); }, .borderRadius = options.borderRadius, .splash = enableFeedback_},
                    this);
    TestableWrapper::wrapTestable(this, std::optional<QString>(options.testId));
}
