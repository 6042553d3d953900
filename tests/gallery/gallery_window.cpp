/*
 * Stacks a page, a popup host and, on request, a toast layer in one frame of fixed size. The
 * caller receives the frame, which owns all the layers.
 */
#include "tests/gallery/gallery_window.h"

#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QStackedLayout>
#include <QWidget>

namespace gallery {

LayeredWindow layeredWindow(QSize size, QWidget* page, bool withToasts) {
    auto* frame = new QWidget;
    frame->setFixedSize(size);
    auto* layout = new QStackedLayout(frame);
    // Keeps all layers visible at once; the raise() calls below then fix their order.
    layout->setStackingMode(QStackedLayout::StackAll);
    QWidget* toasts = nullptr;
    if (withToasts) {
        toasts = new QWidget(frame);
        toasts->setObjectName(QString::fromUtf16(TopToast::kOverlayName));
        layout->addWidget(toasts);
    }
    auto* popups = new QWidget(frame);
    popups->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
    layout->addWidget(popups);
    layout->addWidget(page);
    popups->raise();
    if (toasts) toasts->raise();
    // Gives the layers their size at once, without waiting for the frame to be shown.
    layout->setGeometry(QRect(QPoint(0, 0), size));
    return {frame, popups, toasts};
}

}  // namespace gallery
