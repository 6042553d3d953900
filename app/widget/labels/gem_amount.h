#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A gem and a text after it (a price, what is left), in one colour: the gems' blue on a
// light ground, white on a button. A refunded price is struck through.
class GemAmount : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text;
        int iconSize = 20;
        int fontSize = 14;
        QColor color = KitColors::kBalanceGems;
        bool crossed = false;
        bool bold = true;
        bool showGem = true;  // false: the text alone, in the same look
    };

    explicit GemAmount(Options options, QWidget* parent = nullptr);

    const QString& text() const { return options_.text; }
    void setText(const QString& text);
    bool isCrossed() const { return options_.crossed; }

    // The gem drawn in one colour.
    static QPixmap gem(int side, const QColor& color, qreal devicePixelRatio = 2);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    Options options_;
};
