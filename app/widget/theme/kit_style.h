#pragma once

#include <QProxyStyle>

// The one style of the application: stock widgets draw with Fusion and the theme's
// palette; this adds the visible focus ring that keyboard users follow, and draws
// stock push buttons as the kit's pills (the default one primary, the rest secondary)
// so a plain button never looks foreign beside the kit's own.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    static constexpr int kFocusRingWidth = 2;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;

    // Draws the focus ring inside `rect` with corners of `radius`; kit widgets that
    // paint themselves use it too.
    static void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

    // Installs the style, the theme's palette and its body font on the application.
    static void install();
};
