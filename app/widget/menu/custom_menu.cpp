/*
 * Opens a card at an anchor on a layer that covers the overlay host, and takes both down together.
 * Opening runs through openAt, which builds a new layer, card and body; closing ends in close, and
 * the callers differ in whether they drop the kept value first. That value lives in the menu, not
 * in the card, so it outlasts the widgets. While open, event filters on the host, card and window
 * place the card again or close the menu.
 */
#include "app/widget/menu/custom_menu.h"

#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The transparent layer under the card: a press on it is a click outside the card.
class CustomMenuLayer : public QWidget {
public:
    CustomMenuLayer(QWidget* host, CustomMenu& menu) : QWidget(host), menu_(menu) {
        setObjectName(QStringLiteral("tid_custom_menu_layer"));
        setGeometry(host->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // A press inside the card that no control took (its padding, a label) keeps it open.
        const QFrame* card = menu_.card();
        if (card && card->geometry().contains(event->position().toPoint())) return;
        menu_.closeKeepingValue();
    }

private:
    CustomMenu& menu_;
};

}  // namespace

CustomMenu::CustomMenu(QWidget* anchor, PopupBuilder popup, QObject* parent)
    : QObject(parent), anchor_(anchor), popup_(std::move(popup)) {
    // The clicked signal also covers keyboard activation, which a mouse release filter would miss.
    if (auto* button = qobject_cast<QAbstractButton*>(anchor)) {
        connect(button, &QAbstractButton::clicked, this, &CustomMenu::toggleOverlay);
    } else if (anchor) {
        anchor->installEventFilter(this);
    }
}

// The layer belongs to the host and refers back to this menu, so it must be taken down before the
// menu goes.
CustomMenu::~CustomMenu() {
    keptValue_.reset();
    close();
}

// Clamps each axis on its own. In a window 1000 wide, a card 300 wide asked for at x 900 goes to
// 700; a card 1200 wide gives -200, raised to 0, so an oversized card keeps its top-left corner in
// view.
QPoint CustomMenu::placeCard(QPoint at, QSize size, QSize window) {
    const int x = at.x() > window.width() - size.width() ? window.width() - size.width() : at.x();
    const int y = at.y() > window.height() - size.height() ? window.height() - size.height() : at.y();
    return {std::max(0, x), std::max(0, y)};
}

void CustomMenu::toggleOverlay() {
    if (isOpen()) {
        hideOverlay();
        return;
    }
    if (anchor_) openAt(anchor_, QPoint(0, 0));
}

void CustomMenu::openAt(QWidget* relativeTo, QPoint at) {
    if (!relativeTo || isOpen()) return;
    QWidget* host = PopupStack::hostFor(relativeTo);
    if (!host) host = relativeTo->window();
    host_ = host;
    window_ = relativeTo->window();
    // mapTo needs an ancestor, and the host need not be one of relativeTo, so both points go
    // through the window: (400, 120) there less a host origin of (0, 40) gives (400, 80).
    at_ = relativeTo->mapTo(host->window(), at) - host->mapTo(host->window(), QPoint(0, 0));

    auto* layer = new CustomMenuLayer(host, *this);
    layer_ = layer;
    card_ = new QFrame(layer);
    card_->setObjectName(QStringLiteral("tid_custom_menu_card"));
    card_->setFrameShape(QFrame::StyledPanel);
    card_->setAutoFillBackground(true);
    card_->setBackgroundRole(QPalette::Base);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    shadow->setColor(KitColors::withAlpha(KitColors::kShadow, 60 / 255.0));
    card_->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSizeConstraint(QLayout::SetFixedSize);
    if (QWidget* body = popup_ ? popup_(*this) : nullptr) column->addWidget(body);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), layer, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &CustomMenu::hideOverlay);

    host->installEventFilter(this);
    card_->installEventFilter(this);
    if (window_) window_->installEventFilter(this);
    // The overlay host is hidden while no popup layer is open.
    if (!host->isVisible()) host->show();
    host->raise();
    // Placed by its size hint now, so it never shows a frame in the wrong place.
    card_->adjustSize();
    place();
    layer->show();
    layer->raise();
    // Focus goes to the body's first control, so keys work in the card at once.
    card_->setFocus(Qt::PopupFocusReason);
    for (QWidget* child : card_->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus && child->isVisibleTo(card_)) {
            child->setFocus(Qt::PopupFocusReason);
            break;
        }
    Q_EMIT opened();
}

void CustomMenu::place() {
    if (!layer_ || !card_ || !host_) return;
    layer_->setGeometry(host_->rect());
    // at_ itself stays unclamped, so when the window grows the card moves back towards its anchor.
    card_->move(placeCard(at_, card_->size(), host_->size()));
}

void CustomMenu::hideOverlay() {
    keptValue_.reset();
    close();
}

void CustomMenu::closeKeepingValue() { close(); }

void CustomMenu::close() {
    if (!layer_) return;
    QWidget* layer = layer_;
    // Cleared first, so the menu already counts as closed and a nested call returns at once while
    // focus moves and the layer hides.
    layer_ = nullptr;
    card_ = nullptr;
    // Read before hiding, which would itself move the focus away.
    const bool hadFocus = layer->isAncestorOf(QApplication::focusWidget());
    if (host_) host_->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
    if (hadFocus && anchor_) anchor_->setFocus(Qt::PopupFocusReason);
    // Out of the window at once; freed once the event that closed it (a click in it) is done.
    layer->hide();
    layer->setParent(nullptr);
    layer->deleteLater();
    // Only for the overlay host: updateInput hides its argument when no popup layer is open, and
    // the fallback host is the window itself.
    if (host_ && host_->objectName() == QString::fromUtf16(PopupStack::kOverlayHostName))
        PopupStack::updateInput(host_);
    Q_EMIT closed();
}

bool CustomMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && !isOpen() && event->type() == QEvent::MouseButtonRelease) {
        // Returning right after this keeps the same release from reaching the next check and
        // closing the menu just opened.
        toggleOverlay();
        return false;
    }
    if (watched == anchor_ && isOpen() && event->type() == QEvent::MouseButtonRelease) {
        hideOverlay();
        return false;
    }
    if (!isOpen()) return QObject::eventFilter(watched, event);
    if (watched == host_ && event->type() == QEvent::Resize) place();
    // The body grew or shrank: placed again by its new size.
    if (watched == card_ && event->type() == QEvent::Resize) place();
    if (watched == window_ && event->type() == QEvent::WindowDeactivate) hideOverlay();
    return QObject::eventFilter(watched, event);
}
