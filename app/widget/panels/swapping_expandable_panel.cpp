/*
 * Builds two complete columns up front, one for each state, and swaps them by visibility alone.
 * toggle() and setInitiallyExpanded() both set isExpanded_ and let rebuild() apply it, but only
 * toggle() reports through onToggle. A panel that is not expandable has neither column, so its
 * pointers stay null and rebuild() and header() return early.
 */
#include "app/widget/panels/swapping_expandable_panel.h"

#include "app/widget/wrappers/ink_well.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Called once for each state, so headerBuilder runs twice during construction and not again on a
// toggle. Both headers carry the same object name; header() tells which one is current.
QWidget* swappingHeader(const SwappingExpandablePanel::Options& options, bool expanded,
                        const std::function<void()>& onTap) {
    auto* host = new QWidget;
    host->setObjectName(options.testId);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    if (options.headerBuilder)
        if (QWidget* header = options.headerBuilder(expanded)) layout->addWidget(header);
    new InkWell({.onTap = onTap}, host);
    return host;
}

QWidget* swappingColumn(QWidget* first, QWidget* second) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (first) layout->addWidget(first);
    if (second) layout->addWidget(second);
    return column;
}
}  // namespace

SwappingExpandablePanel::SwappingExpandablePanel(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), isExpanded_(options_.initiallyExpanded) {
    setObjectName(options_.testId + u"_panel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!options_.expandable) {
        // The panel has taken this widget but puts it in no layout here, so it has to delete it
        // itself.
        delete options_.expanded;
        if (options_.collapsed) layout->addWidget(options_.collapsed);
        return;
    }
    // The toggle sits under the short content and above the long one.
    collapsedHeader_ = swappingHeader(options_, false, [this] { toggle(); });
    expandedHeader_ = swappingHeader(options_, true, [this] { toggle(); });
    collapsedColumn_ = swappingColumn(options_.collapsed, collapsedHeader_);
    expandedColumn_ = swappingColumn(expandedHeader_, options_.expanded);
    layout->addWidget(collapsedColumn_);
    layout->addWidget(expandedColumn_);
    rebuild();
}

void SwappingExpandablePanel::setInitiallyExpanded(bool expanded) {
    // Compared with the last value given, not with isExpanded_: a panel tapped open after starting
    // closed stays open when false is passed again.
    if (expanded == options_.initiallyExpanded) return;
    options_.initiallyExpanded = expanded;
    isExpanded_ = expanded;
    rebuild();
}

void SwappingExpandablePanel::toggle() {
    const bool next = !isExpanded_;
    isExpanded_ = next;
    rebuild();
    // Called last, when isExpanded() and header() already answer for the new state. The callback
    // gets the local copy, so it is told of this toggle's result.
    if (options_.onToggle) options_.onToggle(next);
}

QWidget* SwappingExpandablePanel::header() const {
    if (!options_.expandable) return nullptr;
    return isExpanded_ ? expandedHeader_ : collapsedHeader_;
}

void SwappingExpandablePanel::rebuild() {
    if (!options_.expandable) return;
    collapsedColumn_->setVisible(!isExpanded_);
    expandedColumn_->setVisible(isExpanded_);
}
