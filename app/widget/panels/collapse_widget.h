#pragma once

#include <QWidget>

class QPushButton;

// Cuts a long content to a few lines with a "more" link that opens it and a "less"
// link that closes it again. Whether the content overflows is judged whenever it or
// this widget is laid out again, at the current width.
class CollapseWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 34;
    static constexpr int kOverflowTolerance = 5;
    static constexpr int kSpaceBelow = 10;

    explicit CollapseWidget(QWidget* child, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    bool isOverflowing() const { return overflowing_; }
    // Flips between the cut and the whole content (what either link does).
    void onMoreLess();
    // The link shown now ("more", "less"), or null.
    QPushButton* link() const;
    // Judges again whether the content is taller than the cut allows.
    void checkChildHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(int width) const;
    void place();
    void retranslate();

    QWidget* child_ = nullptr;
    QWidget* viewport_ = nullptr;
    QWidget* fade_ = nullptr;
    QPushButton* more_ = nullptr;
    QPushButton* less_ = nullptr;
    bool expanded_ = false;
    bool overflowing_ = false;
};

namespace CollapsableWrapper {
// `child` inside a CollapseWidget.
CollapseWidget* wrapCollapsable(QWidget* child);
}  // namespace CollapsableWrapper
