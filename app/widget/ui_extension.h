#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;

// The few view wrappers that Qt has no one-line means for; padding, stretch, fixed
// sizes and alignment are the layouts' own margins, stretch factors and size policies.
// Each changes the widget in place and returns it; with the flag off it does nothing.
namespace UIExtension {

// Drawn at `opacity` (0…1).
QWidget* wrapOpacity(QWidget* widget, qreal opacity);
// A diagonal stroke in `color`, 2 wide, painted over the widget (a struck-through day).
QWidget* wrapCrossed(QWidget* widget, const QColor& color, bool wrap = true);
// Drawn in grey: red, green and blue each become the luminance; alpha unchanged.
QWidget* makeItGrey(QWidget* widget, bool wrap = true);
// A tool tip of `message`: plain text, or markdown (HTML off) when it holds markdown
// punctuation.
QWidget* wrapSimpleTooltip(QWidget* widget, const QString& message, bool wrap = true);
// The widget and its children take no mouse input; a click anywhere on it calls `onTap`.
QWidget* wrapBlockedTap(QWidget* widget, std::function<void()> onTap, bool wrap = true);

// A dialog holding `content` (see KitDialog), over the window of `screenContext`.
QDialog* wrapDialog(QWidget* content, QWidget* screenContext, const QMargins& padding = QMargins(0, 16, 0, 0));

struct InkWellOptions {
    qreal borderRadius = 0;
    std::optional<QColor> hoverColor;
    // Marked through `TestableWrapper::wrapTestable` when given.
    std::optional<QString> id;
    // For screen readers; the widget's tool tip when not given.
    QString accessibleName;
    bool wrap = true;
};
// The widget becomes a tap area: focusable, a click, Space or Enter calls `onTap`, with
// the press splash, the hover tint and the focus ring of `InkWell`.
QWidget* wrapInkWell(QWidget* widget, std::function<void()> onTap, const InkWellOptions& options = {});

struct GradientOptions {
    std::function<void()> onBackPressed;
    QWidget* rightWidget = nullptr;
    bool showHeader = false;
    bool wrap = true;
};
// The sign-in page (see GradientPage) with `widget` below its header; the widget itself
// with `wrap` off.
QWidget* wrapGradientNew(QWidget* widget, const GradientOptions& options = {});
// White text on that page: wrapped and centred, bold or regular at `pixelSize`.
QLabel* gradientText(const QString& text, QWidget* parent, int pixelSize, bool bold = false);

// The tool tip text `wrapSimpleTooltip` sets for `message`.
QString tooltipText(const QString& message);

}  // namespace UIExtension
