#include "app/ui/mobile_main/dashboard_screen/avatar_card_overlay.h"

#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The layer's parent: the widget that holds the popup host, beneath the host, so popups
// and toasts stay above the card; the toggle's window when there is no host.
QWidget* avatarCardLayerParent(QWidget* toggle) {
    QWidget* host = PopupStack::hostFor(toggle);
    if (host && host->parentWidget()) return host->parentWidget();
    return toggle->window();
}

}  // namespace

AvatarCardOverlay::AvatarCardOverlay(QWidget* toggle, QWidget* content)
    : QWidget(avatarCardLayerParent(toggle)), toggle_(toggle) {
    setObjectName(u"tid_avatar_card_layer"_s);
    setFocusPolicy(Qt::ClickFocus);
    card_ = new QFrame(this);
    card_->setObjectName(u"tid_avatar_card"_s);
    card_->setAutoFillBackground(true);
    card_->setBackgroundRole(QPalette::Base);
    card_->setFrameShape(QFrame::StyledPanel);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(KitColors::withAlpha(KitColors::kShadow, 0.18));
    card_->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    if (content) column->addWidget(content);

    QWidget* layerParent = parentWidget();
    layerParent->installEventFilter(this);
    if (QWidget* host = PopupStack::hostFor(toggle); host && host->parentWidget() == layerParent)
        stackUnder(host);
    else
        raise();
    place();
    show();
    // Focus goes into the card (its first control), so Esc reaches the layer.
    setFocus(Qt::PopupFocusReason);
    for (QWidget* child : card_->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(card_)) {
            child->setFocus(Qt::PopupFocusReason);
            break;
        }
}

AvatarCardOverlay::~AvatarCardOverlay() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

QRect AvatarCardOverlay::cardGeometry(const QRect& toggle, int cardHeight) {
    return {toggle.right() + 1 - kCardWidth, toggle.bottom() + 1 + kGapBelowToggle, kCardWidth, cardHeight};
}

void AvatarCardOverlay::place() {
    QWidget* layerParent = parentWidget();
    if (!layerParent) return;
    setGeometry(layerParent->rect());
    // The toggle measured where it is drawn now; nothing found measures as zero.
    QRect toggle;
    if (toggle_ && toggle_->isVisible()) toggle = QRect(toggle_->mapTo(layerParent, QPoint(0, 0)), toggle_->size());
    const int height = card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(kCardWidth)
                                                            : card_->sizeHint().height();
    card_->setGeometry(cardGeometry(toggle, height));
}

void AvatarCardOverlay::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && toggle_) toggle_->setFocus(Qt::PopupFocusReason);
    Q_EMIT closed();
    deleteLater();
}

void AvatarCardOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press on the card's own padding keeps it open; anywhere else closes it.
    if (card_->geometry().contains(event->position().toPoint())) return;
    dismiss();
}

void AvatarCardOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AvatarCardOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
        // The toggle moves once the window's layouts have run.
        QTimer::singleShot(0, this, [this] { place(); });
    }
    return QWidget::eventFilter(watched, event);
}
