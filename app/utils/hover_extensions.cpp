/*
 * Puts a widget into a container that paints a colour behind it, either while the mouse is inside
 * or at all times. Enter and leave events flip one flag and ask for a repaint, and the paint
 * handler reads that flag. The helper functions hand back the widget itself when disabled, so a
 * caller must place the returned pointer in its layout, not the one it passed in.
 */
#include "app/utils/hover_extensions.h"

#include "app/utils/secure_platform.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Adding the child to the layout makes box its parent, so box deletes it. With no margins the
// child covers exactly the area that box paints.
void wrap(QWidget* box, QWidget* child) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}
}  // namespace

QColor TranslateOnHover::defaultHoverColor() {
    QColor c(0x3D, 0xAD, 0xF2);
    c.setAlphaF(0.3f);
    return c;
}

TranslateOnHover::TranslateOnHover(QWidget* child, std::optional<QColor> color, std::optional<double> borderRadius, QWidget* parent)
    : QWidget(parent), child_(child), color_(color), borderRadius_(borderRadius.value_or(0)) {
    setAttribute(Qt::WA_Hover);
    wrap(this, child);
    HoverExtensions::showCursorOnHover(this);
}

void TranslateOnHover::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void TranslateOnHover::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void TranslateOnHover::paintEvent(QPaintEvent*) {
    if (!hovered_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The radius is 0 when none was given, which makes the corners square.
    path.addRoundedRect(QRectF(rect()), borderRadius_, borderRadius_);
    painter.fillPath(path, hoverColor());
}

HighlightBox::HighlightBox(QWidget* child, QColor color, QWidget* parent) : QWidget(parent), color_(color) { wrap(this, child); }

void HighlightBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

namespace HoverExtensions {

QWidget* highlightOnHover(QWidget* view, bool enabled, std::optional<QColor> color, std::optional<double> borderRadius) {
    if (!enabled) return view;
    return new TranslateOnHover(view, color, borderRadius);
}

QWidget* highlight(QWidget* view, bool enabled, QColor color) {
    if (!enabled) return view;
    return new HighlightBox(view, color);
}

QWidget* showCursorOnHover(QWidget* view) {
    if (SecurePlatform::isWeb()) view->setCursor(Qt::PointingHandCursor);
    return view;
}

}  // namespace HoverExtensions
