#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The tiny square edit or delete button of a row: a white box with a thin border and
// the glyph at 0.7 of its side, both in one colour.
class TsButtonIcon : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        char16_t glyph = 0;
        int size = 24;
        QColor color = KitColors::kRowAction;
        std::function<void()> onTap;
        QString tooltip;  // its accessible name
    };

    explicit TsButtonIcon(Options options, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {options_.size, options_.size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
