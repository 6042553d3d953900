/*
 * Stacks a header host above an optional body and flips between open and closed. Taps and
 * setExpanded() both go through toggle(), which flips expanded_, shows or hides the body and has
 * the header built anew. expanded_ is the state on screen, while option_ is the last value the
 * parent gave.
 */
#include "app/widget/panels/styled_expandable_panel.h"

#include "app/widget/wrappers/ink_well.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StyledExpandablePanel::StyledExpandablePanel(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      headerHost_(new QWidget(this)),
      headerLayout_(new QVBoxLayout(headerHost_)),
      expanded_(options_.expanded),
      option_(options_.expanded) {
    setObjectName(options_.testId + u"_panel"_s);
    headerHost_->setObjectName(options_.testId);
    headerLayout_->setContentsMargins(0, 0, 0, 0);
    new InkWell({.onTap = [this] { toggle(); }, .borderRadius = options_.radius}, headerHost_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerHost_);
    if (options_.body) {
        column->addWidget(options_.body);
        options_.body->setVisible(expanded_);
    }
    rebuildHeader();
}

void StyledExpandablePanel::setExpanded(bool expanded) {
    // Compared with option_, not expanded_: once a tap has opened a panel whose option is false,
    // another setExpanded(false) leaves it open.
    if (expanded == option_) return;
    option_ = expanded;
    if (expanded != expanded_) toggle();
}

void StyledExpandablePanel::toggle() {
    expanded_ = !expanded_;
    if (options_.body) options_.body->setVisible(expanded_);
    rebuildHeader();
}

void StyledExpandablePanel::rebuildHeader() {
    if (header_) {
        headerLayout_->removeWidget(header_);
        // The tap handler was given headerHost_, not header_, so the header can be replaced in the
        // middle of a tap.
        delete header_;
        header_ = nullptr;
    }
    if (!options_.headerBuilder) return;
    header_ = options_.headerBuilder(expanded_);
    if (header_) headerLayout_->addWidget(header_);
}
