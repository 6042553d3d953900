#pragma once

#include "app/widget/theme/kit_colors.h"
#include "platform/value/value.h"

#include <QMargins>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;

// A scrolling grid of cards in which a card that was created a moment ago shines once,
// so a child sees what has just arrived. An item shines at most once while it stays in
// the grid; with animations reduced it counts as highlighted but nothing is drawn.
class HighlightGridView : public QScrollArea {
    Q_OBJECT
public:
    struct Item {
        QString id;                   // stable identity
        platform::Timestamp created;  // when the item was created
    };
    // Draws one item (the grid takes the widget).
    using ItemBuilder = std::function<QWidget*(const Item& item, int index)>;

    struct Options {
        ItemBuilder itemBuilder;
        // The corrected present; every new list reads it once.
        std::function<platform::Timestamp()> now;
        int columns = 2;
        int spacing = 16;
        std::optional<int> cellHeight;  // the cards' own height when absent
        QMargins padding;
        qint64 newItemWindowMs = 10'000;
        int highlightDurationMs = 1800;
        int cornerRadius = 16;
        QColor shineColor = KitColors::kOnColour;
    };

    explicit HighlightGridView(Options options, QWidget* parent = nullptr);

    // Lays out a new list. The items created less than the new-item window before now
    // (or later than now) whose id has not shone yet shine; the ids of items no longer
    // listed are forgotten, so such an item shines again when it comes back while new.
    void setItems(std::vector<Item> items);

    const std::vector<Item>& items() const { return items_; }
    // Whether the item shone when the current list was laid out.
    bool shines(const QString& id) const { return shining_.contains(id); }
    bool wasHighlighted(const QString& id) const { return highlighted_.contains(id); }
    // The card widget of the item at `index` (its builder's widget).
    QWidget* cardAt(int index) const;

    // The shine at time t (0…1): the band's centre across the card (-1 left edge, 1 right
    // edge) and the overlay's opacity.
    struct ShineFrame {
        double x = 0;
        double opacity = 1;
    };
    static ShineFrame shineAt(double t);

private:
    bool isNew(const Item& item, qint64 nowMs) const;

    Options options_;
    std::vector<Item> items_;
    QSet<QString> highlighted_;
    QSet<QString> shining_;
    QWidget* grid_ = nullptr;
    QGridLayout* layout_ = nullptr;
    std::vector<QWidget*> cards_;
};
