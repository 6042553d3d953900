#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A view whose background takes a colour while the mouse is over it (a hover
// highlight). Despite its name it translates nothing.
class TranslateOnHover : public QWidget {
    Q_OBJECT
public:
    // Light blue #3DADF2 at 30 % opacity.
    static QColor defaultHoverColor();

    TranslateOnHover(QWidget* child, std::optional<QColor> color = std::nullopt, std::optional<double> borderRadius = std::nullopt,
                     QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    QWidget* child() const { return child_; }
    QColor hoverColor() const { return color_.value_or(defaultHoverColor()); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    std::optional<QColor> color_;
    double borderRadius_;
    bool hovered_ = false;
};

// A view on a fixed background colour.
class HighlightBox : public QWidget {
    Q_OBJECT
public:
    HighlightBox(QWidget* child, QColor color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

namespace HoverExtensions {
// The view inside a TranslateOnHover when enabled; the view itself otherwise.
QWidget* highlightOnHover(QWidget* view, bool enabled, std::optional<QColor> color = std::nullopt,
                          std::optional<double> borderRadius = std::nullopt);
// The view on a plain background of that colour when enabled; the view itself otherwise.
QWidget* highlight(QWidget* view, bool enabled, QColor color);
// In the web edition a pointing-hand cursor over the view; elsewhere nothing changes.
QWidget* showCursorOnHover(QWidget* view);
}  // namespace HoverExtensions
