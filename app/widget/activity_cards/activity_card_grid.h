#pragma once

#include <QHash>
#include <QScrollArea>

#include <functional>

// A scrolling grid of cards that builds only the cards of the rows in view (and one row
// either side), so a list of thousands costs what a screenful costs. Cells are given by
// index; `columns` per row, each `cellHeight` high, with `spacing` between cells and rows.
class ActivityCardGrid : public QScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget*(int index, int cellWidth, QWidget* parent)>;

    struct Options {
        int columns = 1;
        int cellHeight = 100;
        int spacing = 12;
        QMargins margins{0, 0, 0, 0};
    };

    explicit ActivityCardGrid(Options options, QWidget* parent = nullptr);

    // Shows `count` cells made by `factory`; the cells shown before are dropped.
    void setCells(int count, CellFactory factory);
    int count() const { return count_; }
    // The cell built for `index`, when its row is in view.
    QWidget* cell(int index) const { return cells_.value(index, nullptr); }
    int builtCells() const { return int(cells_.size()); }
    int cellWidth() const;
    // Scrolls so the row of `index` is in view.
    void ensureCellVisible(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutCells();
    int rows() const;

    Options options_;
    QWidget* content_ = nullptr;
    CellFactory factory_;
    int count_ = 0;
    int builtWidth_ = -1;
    QHash<int, QWidget*> cells_;
};
