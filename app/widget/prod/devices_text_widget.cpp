/*
 * Fills a wrapping layout with one chip for each device, all in the constructor, so a changed list
 * needs a new widget. Each device gives an image description, which platformGlyph() reduces to one
 * character of the icon font for the chip's picture. Whether chips can be tapped is settled once
 * for the whole list, while the opener itself is fetched again at each tap.
 */
#include "app/widget/prod/devices_text_widget.h"

#include "app/routing/openers.h"
#include "app/widget/prod/name_chip.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// The platforms' drawings are not bundled; these glyphs of the icon font stand for them.
constexpr char16_t kDeviceChipAndroid = 0xe859;  // android
constexpr char16_t kDeviceChipPhone = 0xe325;    // phone_iphone
constexpr char16_t kDeviceChipMac = 0xe320;      // laptop_mac
constexpr char16_t kDeviceChipWindows = 0xe321;  // laptop_windows
constexpr char16_t kDeviceChipOther = 0xe335;    // device_hub
}  // namespace

char16_t DevicesTextWidget::platformGlyph(const DeviceOsImage& image) {
    // A code point given by the image wins; the asset path is looked at only without one.
    if (image.iconCodePoint) return *image.iconCodePoint;
    const QString asset = image.assetPath.value_or(QString());
    // The slash makes the whole file name count, and case matters: a path ending in "/iOS.svg"
    // gives the phone glyph, one ending in "/ios.svg" the fallback. A missing path also ends at
    // the fallback.
    if (asset.endsWith(u"/android.svg")) return kDeviceChipAndroid;
    if (asset.endsWith(u"/iOS.svg")) return kDeviceChipPhone;
    if (asset.endsWith(u"/darwin.svg")) return kDeviceChipMac;
    if (asset.endsWith(u"/win32.svg")) return kDeviceChipWindows;
    return kDeviceChipOther;
}

DevicesTextWidget::DevicesTextWidget(std::vector<Device> devices, QWidget* parent)
    : QWidget(parent), devices_(std::move(devices)) {
    setObjectName(u"tid_devices_text"_s);
    auto* layout = new FlowLayout(this, 0);
    if (devices_.empty()) {
        layout->addWidget(NameChip::emptyList(false, this));
        return;
    }
    const bool opens = bool(Openers::current().deviceDetail);
    for (const Device& device : devices_) {
        std::function<void()> onTap;
        if (opens) {
            QPointer<DevicesTextWidget> self(this);
            // Holds a copy of the id and a guarded pointer, so a tap that arrives after the widget
            // is gone, or after the opener was removed, does nothing.
            onTap = [self, id = device.id] {
                const auto& opener = Openers::current().deviceDetail;
                if (self && opener) opener(self, id);
            };
        }
        // The text colour is passed in and also serves as the fallback when the image names no
        // colour.
        const DeviceOsImage image = device.getOsImage(KitColors::kText);
        layout->addWidget(
            new NameChip({.objectName = u"tid_device_chip_"_s + device.id,
                          .picture = NameChip::glyph(platformGlyph(image), image.color.value_or(KitColors::kText)),
                          .text = device.name,
                          .font = KitFonts::regular(NameChip::kNameFontSize),
                          .color = KitColors::kText,
                          .onTap = std::move(onTap)},
                         this));
    }
}

DevicesTextWidget* DevicesTextWidget::single(const std::optional<Device>& device, QWidget* parent) {
    std::vector<Device> devices;
    if (device) devices.push_back(*device);
    return new DevicesTextWidget(std::move(devices), parent);
}
