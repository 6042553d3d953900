/*
 * Draws the QR pairing widget in five states: waiting for a code, three remaining times, and
 * failed. Each sample is fed by two sources that call their listener once, during subscription,
 * and then stay quiet, so the picture does not depend on a server.
 */
#include "app/widget/prod/qr_code_pairing_widget.h"
#include "tests/gallery/gallery_registry.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The code on the sign-in page's blue, as it is shown there.
QWidget* startQrOnBlue(std::optional<QrPairingCode> code, int secondsLeft) {
    auto* box = new QWidget;
    // Without this Qt would leave the widget's background unpainted once it sits in a page, and
    // the Window colour set below would not show.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF3B8FE6));
    box->setPalette(palette);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(
        new QrCodePairingWidget({.code =
                                     [code](std::function<void(const std::optional<QrPairingCode>&)> listener) {
                                         // An empty optional means the code has not arrived yet; a
                                         // code with failed set and no text gives the failed
                                         // sample.
                                         listener(code);
                                         return platform::Subscription();
                                     },
                                 .secondsLeft =
                                     [secondsLeft](std::function<void(const std::optional<int>&)> listener) {
                                         // The value is sent once and not counted down by this
                                         // source.
                                         listener(secondsLeft);
                                         return platform::Subscription();
                                     },
                                 .retry = {}}));
    return box;
}

QWidget* buildStartQrGalleryPage() {
    const QrPairingCode shown{.failed = false, .qrData = u"https://example.org/pair?code=K3XQ7"_s};
    return gallery::page({gallery::section(
        u"Pairing QR code"_s, {{u"loading"_s, startQrOnBlue(std::nullopt, 60)},
                               {u"60 s left"_s, startQrOnBlue(shown, 60)},
                               {u"20 s left"_s, startQrOnBlue(shown, 20)},
                               {u"4 s left"_s, startQrOnBlue(shown, 4)},
                               {u"failed"_s, startQrOnBlue(QrPairingCode{.failed = true, .qrData = {}}, 60)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(start_qr, buildStartQrGalleryPage)
