/*
 * Adds effects, input handling, tool tips and page or dialog frames to existing widgets. Most
 * helpers attach an object to the widget and hand the same widget back, so calls can be nested;
 * the dialog and gradient helpers create a new container instead. Opacity and grey both use the
 * widget's single graphics effect slot, so the later call replaces the earlier one.
 */
#include "app/widget/ui_extension.h"

#include "app/widget/diagonal_cross_painter.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/wrappers/gradient_page.h"
#include "app/widget/wrappers/ink_well.h"
#include "app/widget/wrappers/kit_dialog.h"

#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace {
// Paints its widget through a grey-scale copy.
class GreyScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
        // ARGB32 is not premultiplied, so the colour channels can be weighted directly while alpha
        // is copied as it is.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                // Pure red, 255, 0, 0, becomes 54 in all three channels; white stays 255 because
                // the weights add up to 1.
                const int grey = qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
                line[x] = qRgba(grey, grey, grey, qAlpha(p));
            }
        }
        const QTransform saved = painter->worldTransform();
        // The pixmap and its offset are already in device coordinates, so the painter's transform
        // would otherwise be applied twice.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->setWorldTransform(saved);
    }
};

// Swallows the mouse input of a widget and its children; a release over it taps.
class BlockedTapFilter : public QObject {
public:
    // The widget is the filter's parent, so the filter lives exactly as long as the widget needs
    // it and no caller has to keep a pointer.
    BlockedTapFilter(QWidget* widget, std::function<void()> onTap) : QObject(widget), onTap_(std::move(onTap)) {
        watch(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true stops an event before the watched widget sees it. Keyboard, focus and
        // paint events take the default branch and still arrive.
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (onTap_) onTap_();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: return true;
        case QEvent::ChildAdded:
            // Children added after the wrap get the filter too; the event itself is passed on so
            // the widget can handle it.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
            return false;
        default: (void)watched; return false;
        }
    }

private:
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        // findChildren searches all levels, so grandchildren are covered. Installing the same
        // filter twice on an object does not make it run twice.
        for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
    }

    std::function<void()> onTap_;
};
}  // namespace

QWidget* UIExtension::wrapOpacity(QWidget* widget, qreal opacity) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    // Out-of-range input is clamped: 1.4 draws as 1 and -0.2 as 0.
    effect->setOpacity(qBound(0.0, opacity, 1.0));
    // The widget takes ownership of the effect and deletes any effect set earlier, including the
    // one from makeItGrey.
    widget->setGraphicsEffect(effect);
    return widget;
}

QWidget* UIExtension::wrapCrossed(QWidget* widget, const QColor& color, bool wrap) {
    if (wrap) new DiagonalCrossPainter(color, 2, widget);
    return widget;
}

QWidget* UIExtension::makeItGrey(QWidget* widget, bool wrap) {
    if (wrap) widget->setGraphicsEffect(new GreyScaleEffect(widget));
    return widget;
}

QString UIExtension::tooltipText(const QString& message) {
    // Without markdown punctuation there is no '>' and so no tag: Qt shows it as plain text.
    if (!MarkdownText::isMarkdown(message)) return message;
    QTextDocument document;
    document.setMarkdown(
        message, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    // Qt detects the tags in this HTML and shows the tool tip as rich text.
    return document.toHtml();
}

QWidget* UIExtension::wrapSimpleTooltip(QWidget* widget, const QString& message, bool wrap) {
    if (!wrap) return widget;
    widget->setToolTip(tooltipText(message));
    // A name set earlier wins. The raw message is used, so a screen reader is not given the
    // generated HTML.
    if (widget->accessibleName().isEmpty()) widget->setAccessibleName(message);
    return widget;
}

QWidget* UIExtension::wrapBlockedTap(QWidget* widget, std::function<void()> onTap, bool wrap) {
    // A second call on the same widget puts its filter in front, and as that one consumes the
    // release, the first onTap is no longer called.
    if (wrap) new BlockedTapFilter(widget, std::move(onTap));
    return widget;
}

QDialog* UIExtension::wrapDialog(QWidget* content, QWidget* screenContext, const QMargins& padding) {
    return new KitDialog(content, screenContext, padding);
}

QWidget* UIExtension::wrapInkWell(QWidget* widget, std::function<void()> onTap, const InkWellOptions& options) {
    if (!options.wrap) return widget;
    new InkWell({.onTap = std::move(onTap), .borderRadius = options.borderRadius, .hoverColor = options.hoverColor},
                widget);
    // The fallback reads the tool tip now, so wrapSimpleTooltip has to run before this for its
    // text to be used. With neither present, the existing accessible name stays.
    const QString name = options.accessibleName.isEmpty() ? widget->toolTip() : options.accessibleName;
    if (!name.isEmpty()) widget->setAccessibleName(name);
    return TestableWrapper::wrapTestable(widget, options.id);
}

QWidget* UIExtension::wrapGradientNew(QWidget* widget, const GradientOptions& options) {
    // With wrap on, the result is a new page and not the widget passed in, so callers must place
    // the returned pointer in their layout.
    if (!options.wrap) return widget;
    return new GradientPage(
        widget,
        {.onBackPressed = options.onBackPressed, .rightWidget = options.rightWidget, .showHeader = options.showHeader});
}

QLabel* UIExtension::gradientText(const QString& text, QWidget* parent, int pixelSize, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(bold ? KitFonts::bold(pixelSize) : KitFonts::regular(pixelSize));
    QPalette palette = label->palette();
    // WindowText is the role a QLabel paints its text with by default, so this gives one flat
    // colour without a style sheet.
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    label->setPalette(palette);
    return label;
}
