/*
 * Lies as a transparent child over another widget and watches that widget's events through an
 * event filter. The filter keeps the geometry and the stacking right, records hover and press, and
 * calls tap() for a completed click or an activating key. paintEvent() draws from that recorded
 * state and from the widget's own focus.
 */
#include "app/widget/wrappers/ink_well.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

InkWell::InkWell(Options options, QWidget* over) : QWidget(over), options_(std::move(options)) {
    // Mouse events pass to the widget below, where the event filter sees them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(over->rect());
    over->setFocusPolicy(Qt::StrongFocus);
    over->setCursor(Qt::PointingHandCursor);
    // Without this attribute the widget gets no hover events, and the tint would not appear.
    over->setAttribute(Qt::WA_Hover);
    over->installEventFilter(this);
    raise();
}

// Looks at direct children only, so the ink of a widget nested deeper is not taken for this one's.
InkWell* InkWell::of(const QWidget* widget) {
    return widget ? widget->findChild<InkWell*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void InkWell::tap() {
    if (options_.onTap) options_.onTap();
}

void InkWell::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    update();
}

bool InkWell::eventFilter(QObject* watched, QEvent* event) {
    QWidget* over = parentWidget();
    if (watched != over) return false;
    switch (event->type()) {
    case QEvent::Resize: setGeometry(over->rect()); break;
    // A child added later is stacked on top and would cover the ink.
    case QEvent::ChildAdded: raise(); break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: update(); break;
    case QEvent::HoverEnter:
        hovered_ = true;
        update();
        break;
    case QEvent::HoverLeave:
        hovered_ = false;
        // Leaving also ends the press, so a release after it is no tap.
        setPressed(false);
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) setPressed(true);
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_) break;
        // Cleared before tap(), so no member is touched here once the callback has run.
        setPressed(false);
        // A press dragged off the area and let go there is no tap.
        if (over->rect().contains(mouse->position().toPoint())) tap();
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool activates =
            key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Holding the key down gives one tap, since the repeats are left out.
        if (!activates || key->isAutoRepeat() || !over->isEnabled()) break;
        tap();
        // Taken here, so the widget does not handle the key too. Mouse events are passed on even
        // after a tap.
        return true;
    }
    default: break;
    }
    return false;
}

void InkWell::paintEvent(QPaintEvent*) {
    QWidget* over = parentWidget();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, options_.borderRadius, options_.borderRadius);
    const QColor ink = over->palette().color(QPalette::WindowText);
    // A press wins over hovering; with splash off, a pressed area keeps its hover tint.
    if (pressed_ && options_.splash) {
        painter.fillPath(shape, KitColors::withAlpha(ink, 0.12));
    } else if (hovered_) {
        painter.fillPath(shape, options_.hoverColor.value_or(KitColors::withAlpha(ink, 0.04)));
    }
    if (over->hasFocus()) KitStyle::drawFocusRing(painter, box, options_.borderRadius);
}
