/*
 * Builds the gallery page of the chips that show members, devices and modes by name, in groups,
 * alone, in a narrow space, focused and without an item. Whether a chip acts as a button depends
 * on the global openers, so the order of the steps matters: stub openers are set, the active chips
 * are made, the openers are cleared, and only then is the inert chip made.
 */
#include "app/routing/openers.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/prod/name_chip.h"
#include "app/widget/wrappers/ink_well.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {
Avatar galleryChipMember(const QString& id, const QString& name, const QString& picture) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    // Without a picture the field keeps its default instead of being set to an empty string.
    if (!picture.isEmpty()) fields.img = picture;
    return Avatar(fields);
}

Device galleryChipDevice(const QString& id, const QString& name, const QString& platform) {
    Device device;
    device.id = id;
    device.name = name;
    device.platform = platform;
    return device;
}

// Hands the widget back so that the width can be set inside the lists that make up the page.
QWidget* fixedWidth(QWidget* widget, int width) {
    widget->setFixedWidth(width);
    return widget;
}

QWidget* buildNameChipsGalleryPage() {
    // Chips are buttons only where their item can be opened.
    Openers::current().avatarSettings = [](QWidget*, const QString&, int) {};
    // The stubs do nothing when called. It is enough that they are set, since that is what makes a
    // chip a button.
    Openers::current().deviceDetail = [](QWidget*, const QString&) {};
    Openers::current().modeEditor = [](QWidget*, const QString&) {};
    // The three members differ in kind: one with a picture, one without, and one with the id
    // SYSTEM_USER.
    auto* members = new AvatarsTextWidget(
        {galleryChipMember(u"a1"_s, u"Ann"_s, u"_CAU_003.png"_s), galleryChipMember(u"a2"_s, u"Tom Meyer"_s, QString()),
         galleryChipMember(u"SYSTEM_USER"_s, u"System"_s, QString())},
        0);
    auto* devices = new DevicesTextWidget({galleryChipDevice(u"d1"_s, u"Study Mac"_s, u"darwin"_s),
                                           galleryChipDevice(u"d2"_s, u"Ann's phone"_s, u"android"_s),
                                           galleryChipDevice(u"d3"_s, u"Living room box"_s, u"ksbox"_s)});
    auto* modes = new ModesTextWidget(
        {Profile(ProfileFields{.id = u"m1"_s, .name = u"School"_s}),
         Profile(ProfileFields{.id = u"m2"_s, .name = u"Games"_s, .bgColor = QColor::fromRgba(0xFFB91C5C)}),
         Profile(ProfileFields{.id = u"m3"_s, .name = u"Reading"_s, .bgColor = QColor::fromRgba(0xFF15803D)})});
    auto* narrow = new DevicesTextWidget({galleryChipDevice(u"d4"_s, u"A device with a very long name"_s, u"win32"_s)});
    auto* hovered = new AvatarsTextWidget({galleryChipMember(u"a3"_s, u"Mia"_s, u"_CAU_010.png"_s)}, 0);
    auto* focused = ModesTextWidget::single(Profile(ProfileFields{.id = u"m4"_s, .name = u"Homework"_s}));
    // The chip is found by its object name, which ends in the mode's id. If the id m4 above
    // changes, this name has to change with it.
    gallery::showFocused(focused->findChild<NameChip*>(u"tid_mode_chip_m4"_s));
    // Clears all openers, not just the three set above. It must stay after the active chips and
    // before the inert one, and it also keeps the stubs from reaching pages built later.
    Openers::current() = Openers();
    auto* inert = new AvatarsTextWidget({galleryChipMember(u"a1"_s, u"Ann"_s, u"_CAU_003.png"_s)}, 0);
    // The rows of chips get 320 pixels each, while the long device name gets 140, too little for
    // its full text. The calls with nullopt show what appears when there is no item at all.
    return gallery::page({gallery::section(u"Name chips"_s, {{u"members"_s, fixedWidth(members, 320)},
                                                             {u"devices"_s, fixedWidth(devices, 320)},
                                                             {u"modes"_s, fixedWidth(modes, 320)}}),
                          gallery::section(QString(), {{u"no member"_s, AvatarsTextWidget::single(std::nullopt)},
                                                       {u"no device"_s, DevicesTextWidget::single(std::nullopt)},
                                                       {u"long name, narrow"_s, fixedWidth(narrow, 140)},
                                                       {u"focused"_s, focused},
                                                       {u"no opener"_s, inert},
                                                       {u"one member"_s, hovered}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(name_chips, buildNameChipsGalleryPage)
