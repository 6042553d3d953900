#pragma once

#include <QStackedWidget>

#include <functional>
#include <set>
#include <vector>

// Shows one of several pages, making each only when it is first shown and keeping it
// (with its state) afterwards. Pages never shown stay empty placeholders.
class LazyIndexedStack : public QStackedWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget*()>;

    LazyIndexedStack(int index, std::vector<PageBuilder> children, QWidget* parent = nullptr);

    void setIndex(int index);
    // New pages: the shown ones that still exist keep what they were built as; indexes
    // beyond the new list are forgotten.
    void setChildren(std::vector<PageBuilder> children);

    int index() const { return index_; }
    const std::set<int>& shown() const { return shown_; }
    // The page at `i` when it has been built, else null.
    QWidget* builtPage(int i) const;

private:
    void build(int i);

    std::vector<PageBuilder> children_;
    std::vector<QWidget*> pages_;
    std::set<int> shown_;
    int index_ = 0;
};
