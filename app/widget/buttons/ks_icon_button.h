#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

// The standard icon-only button: a Material Icons glyph, plain, filled or outlined, with
// a tool tip that is also its accessible name. With `showTooltipOnTap` a press shows
// the tool tip too (then the button is enabled even without an action).
class KsIconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Variant { standard, filled, outlined };

    struct Options {
        Variant variant = Variant::standard;
        char16_t glyph = 0;
        std::function<void()> onPressed;
        QString tooltip;
        int iconSize = 24;
        std::optional<QColor> color;
        int padding = 8;
        bool showTooltipOnTap = false;
    };

    explicit KsIconButton(Options options, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setGlyph(char16_t glyph) {
        options_.glyph = glyph;
        update();
    }

Q_SIGNALS:
    void tooltipShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press();
    bool showsTooltipOnTap() const { return options_.showTooltipOnTap && !options_.tooltip.isEmpty(); }

    Options options_;
};
