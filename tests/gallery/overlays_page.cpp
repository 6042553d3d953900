/*
 * Builds one gallery page of the layers that lie over the app: stacked popups, a bottom sheet, top
 * toasts and the offline bar. Popups, sheet and toasts each get a small window of their own with
 * an ordinary page beneath, so what they cover can be seen. The offline bar needs no window and is
 * fed a fixed network status instead.
 */
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/offline_widget.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize kOverlayGalleryWindow(300, 190);

// A small window with a page, the popup host and the toast layer, both layers hidden.
gallery::LayeredWindow overlayGalleryWindow() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(u"Family dashboard"_s));
    column->addWidget(new QPushButton(u"Add a child"_s));
    column->addWidget(new QLineEdit(u"Screen time 2 h"_s));
    const gallery::LayeredWindow window = gallery::layeredWindow(kOverlayGalleryWindow, page, true);
    // Both layers start hidden, so a popup picture has no toast layer over it and the reverse. The
    // helpers below do not show them again themselves; that is left to the popup and toast code.
    window.popups->hide();
    window.toasts->hide();
    return window;
}

QWidget* overlayGalleryDialog(const QString& text) {
    auto* dialog = new QWidget;
    // A plain child widget lets its parent show through, so the dialog is told to fill its own
    // background.
    dialog->setAutoFillBackground(true);
    dialog->setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(text));
    column->addWidget(new QPushButton(u"Cancel"_s));
    return dialog;
}

QWidget* overlayGalleryPopups(int layers) {
    gallery::LayeredWindow window = overlayGalleryWindow();
    // Counted from 1 because the number is also the caption: two layers read "Layer 1" and then
    // "Layer 2", in the order they are stacked.
    for (int i = 1; i <= layers; ++i)
        new BlurredPopup(window.popups, overlayGalleryDialog(u"Layer %1"_s.arg(i)), nullptr);
    return window.frame;
}

QWidget* overlayGallerySheet() {
    gallery::LayeredWindow window = overlayGalleryWindow();
    auto showing = PopupStack::showInModalBottomSheet(window.popups, new QLabel(u"Choose a mode"_s));
    (void)showing;  // stays open for the picture
    return window.frame;
}

QWidget* overlayGalleryToast(ToastType type, const QString& text) {
    gallery::LayeredWindow window = overlayGalleryWindow();
    // An empty text stands for a toast without text: the bare card.
    TopToast::show(window.toasts, {.text = text.isEmpty() ? std::nullopt : std::optional<QString>(text), .type = type});
    return window.frame;
}

QWidget* overlayGalleryOffline(std::optional<NetworkStatusEnum> status) {
    // Calls the listener once, during the subscribing call itself, and then returns an empty
    // subscription, so the status cannot change later. The status is captured by value because the
    // source outlives this function's argument.
    auto source = [status](std::function<void(const std::optional<NetworkStatusEnum>&)> listener) {
        listener(status);
        return platform::Subscription();
    };
    auto* bar = new OfflineWidget({.status = source});
    bar->retranslate();
    // With no window around it, the bar is given the same 300 pixels of width as the framed
    // pictures.
    bar->setFixedWidth(kOverlayGalleryWindow.width());
    return bar;
}

// Reduced motion has to be switched on first, because the popups and toasts are created while the
// arguments of gallery::page are being evaluated.
QWidget* buildOverlaysGalleryPage() {
    // Drawn in their final state: no shake, no fade.
    KitMotion::setReduced(true);
    // The empty toast has the same type as the first one, so the missing text is the only
    // difference between the two.
    return gallery::page({
        gallery::section(u"Popup stack"_s, {{u"one layer"_s, overlayGalleryPopups(1)},
                                            {u"two layers"_s, overlayGalleryPopups(2)},
                                            {u"sheet"_s, overlayGallerySheet()}}),
        gallery::section(u"Top toasts"_s,
                         {{u"success"_s, overlayGalleryToast(ToastType::SUCCESS, u"Mode saved"_s)},
                          {u"info"_s, overlayGalleryToast(ToastType::INFO, u"Syncing"_s)},
                          {u"warning, long text"_s,
                           overlayGalleryToast(ToastType::WARNING,
                                               u"This device has not reported for a while; its time may be behind"_s)},
                          {u"error"_s, overlayGalleryToast(ToastType::ERROR, u"Could not save"_s)},
                          {u"empty"_s, overlayGalleryToast(ToastType::SUCCESS, QString())}}),
        gallery::section(u"Offline bar"_s, {{u"offline"_s, overlayGalleryOffline(NetworkStatusEnum::inactive)},
                                            {u"unknown"_s, overlayGalleryOffline(NetworkStatusEnum::unknown)},
                                            {u"online (empty)"_s, overlayGalleryOffline(NetworkStatusEnum::active)}}),
    });
}
}  // namespace

KESTROVA_GALLERY_PAGE(overlays, buildOverlaysGalleryPage)
