/*
 * Fills a stacked widget with empty placeholders and swaps one for a real page when its index is
 * first selected. pages_ mirrors the stack's order, and shown_ records the indexes whose builder
 * has had its turn.
 */
#include "app/widget/panels/lazy_indexed_stack.h"

LazyIndexedStack::LazyIndexedStack(int index, std::vector<PageBuilder> children, QWidget* parent)
    : QStackedWidget(parent), index_(index) {
    setChildren(std::move(children));
}

void LazyIndexedStack::setChildren(std::vector<PageBuilder> children) {
    const int count = static_cast<int>(children.size());
    // Pages beyond the new list go; those below keep their built widget.
    while (static_cast<int>(pages_.size()) > count) {
        QWidget* last = pages_.back();
        pages_.pop_back();
        removeWidget(last);
        delete last;
    }
    // A forgotten index is built afresh if a later list is long enough to include it.
    std::erase_if(shown_, [count](int i) { return i >= count; });
    while (static_cast<int>(pages_.size()) < count) {
        auto* placeholder = new QWidget;
        // The stack's size hint covers all its pages, so an unbuilt one must add nothing.
        placeholder->setFixedSize(0, 0);
        pages_.push_back(placeholder);
        addWidget(placeholder);
    }
    children_ = std::move(children);
    setIndex(index_);
}

void LazyIndexedStack::setIndex(int index) {
    index_ = index;
    // An index out of range is remembered but changes nothing on screen; setChildren() applies it
    // again once enough pages exist.
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    if (!shown_.contains(index)) build(index);
    setCurrentWidget(pages_[static_cast<std::size_t>(index)]);
}

void LazyIndexedStack::build(int i) {
    shown_.insert(i);
    const auto at = static_cast<std::size_t>(i);
    QWidget* page = children_[at] ? children_[at]() : nullptr;
    if (!page) return;
    QWidget* placeholder = pages_[at];
    // The page goes in at i before the placeholder, now at i + 1, is removed, so the other pages
    // keep their indexes.
    insertWidget(i, page);
    removeWidget(placeholder);
    delete placeholder;
    pages_[at] = page;
}

QWidget* LazyIndexedStack::builtPage(int i) const {
    if (i < 0 || i >= static_cast<int>(pages_.size()) || !shown_.contains(i)) return nullptr;
    return pages_[static_cast<std::size_t>(i)];
}
