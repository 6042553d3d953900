#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

// Makes the widget it lies over a tap area: a click, Space or Enter calls `onTap`, a
// press shows a splash, hovering tints it and keyboard focus draws the ring. It
// follows that widget's size and lets every click through to it.
class InkWell : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        qreal borderRadius = 0;
        std::optional<QColor> hoverColor;
        bool splash = true;  // off: a press draws nothing (the tap still counts)
    };

    InkWell(Options options, QWidget* over);

    // The InkWell over `widget`, or nullptr.
    static InkWell* of(const QWidget* widget);

    bool isPressed() const { return pressed_; }
    bool isHovered() const { return hovered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap();
    void setPressed(bool pressed);

    Options options_;
    bool pressed_ = false;
    bool hovered_ = false;
};
