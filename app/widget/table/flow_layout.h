#pragma once

#include <QLayout>

#include <optional>
#include <vector>

// Lays its items in lines, left to right, starting a new line when the next item would
// not fit; `spacing` apart in both directions unless the lines are given their own. An
// item wider than the whole line gets the line's width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void setLineSpacing(int spacing) { lineGap_ = spacing; }

private:
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int gap_;
    std::optional<int> lineGap_;
};
