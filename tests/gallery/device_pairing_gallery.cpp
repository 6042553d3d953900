/*
 * Builds a gallery page for the two pairing dialogs: entering a code, and linking the device
 * behind it. The dialogs are driven by canned callbacks, so no real device or service takes part.
 * What a linking dialog shows depends on whether a waiting device is reported and whether success
 * is forced after construction.
 */
#include "app/dialogs/device_pairing/desktop_link_device_dialog.h"
#include "app/dialogs/device_pairing/desktop_qr_reader_dialog.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

// Types the code one character per box, as "a" into box 0 and "b" into box 1 for "ab3de". Text
// longer than the code length is cut off, and an empty string leaves the boxes untouched.
QWidget* pairingGalleryReader(const QString& typed, bool help) {
    auto* dialog = new DesktopQrReaderDialog(
        {.helpTitle = [help] { return help ? std::optional<QString>(u"Link a device"_s) : std::nullopt; },
         .openHelp = [](QWidget*) {}});
    for (int i = 0; i < typed.size() && i < DesktopQrReaderDialog::kCodeLength; ++i)
        dialog->box(i)->setText(typed.mid(i, 1));
    dialog->setFixedWidth(480);
    return dialog;
}

// The linking dialog with the waiting device as given, its hand-off answering `handOff`
// (none: still running).
QWidget* pairingGalleryLink(const QString& code, std::optional<Authentication> waiting, bool succeeded) {
    // Captured by value below, because the dialog may ask for the avatar after this function has
    // returned.
    Avatar parent;
    parent.id = u"p"_s;
    parent.name = u"Ann"_s;
    DesktopLinkDeviceDialog::Dependencies dependencies{
        .selectedAvatar = [parent] { return std::optional<Avatar>(parent); },
        .follow =
            [waiting](const QString&, DesktopLinkDeviceDialog::Told told) {
                if (waiting) told(waiting, std::nullopt);
                return platform::Subscription();
            },
        .handOff = {}};
    // The lambda captures nothing and takes its arguments by value. A coroutine lambda's captures
    // live in the lambda object, not in the coroutine frame, so anything captured would have to
    // outlast each suspended call.
    if (succeeded)
        dependencies.handOff = [](QString, Authentication) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
    auto* dialog = new DesktopLinkDeviceDialog(code, std::move(dependencies));
    // Moves the dialog to its end state directly, without waiting for the hand-off to be run and
    // answered.
    if (succeeded) dialog->finishSuccess();
    dialog->setFixedWidth(480);
    return dialog;
}

// Fills in only the name and platform; the remaining fields keep their defaults.
Authentication pairingGalleryDevice(const QString& name, const QString& platform) {
    Authentication record;
    record.deviceName = name;
    record.platform = platform;
    return record;
}

// The waiting and failure examples differ only in the code: five characters against three, with no
// device reported for either.
QWidget* buildDevicePairingGallery() {
    return gallery::page({
        gallery::section(u"Code entry"_s, {{u"empty, with help"_s, pairingGalleryReader(QString(), true)},
                                           {u"typed, no help"_s, pairingGalleryReader(u"ab3de"_s, false)}}),
        gallery::section(
            u"Linking"_s,
            {{u"waiting for the device"_s, pairingGalleryLink(u"AB3DE"_s, std::nullopt, false)},
             {u"device found"_s,
              pairingGalleryLink(u"AB3DE"_s, pairingGalleryDevice(u"Mia's laptop"_s, u"win32"_s), false)},
             {u"success"_s,
              pairingGalleryLink(u"AB3DE"_s, pairingGalleryDevice(u"Living room"_s, u"kestrova box"_s), true)},
             {u"failure"_s, pairingGalleryLink(u"AB3"_s, std::nullopt, false)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_pairing, buildDevicePairingGallery)
