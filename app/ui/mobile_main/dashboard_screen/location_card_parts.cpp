/*
 * Supplies the building blocks of a location card: text rows, placeholder panels, an address label
 * and an area that holds one map or placeholder at a time. The LocationCardParts functions build
 * widgets under the given parent and keep no state. LocationAddressLabel shows a loading glyph
 * until its lookup answers, then the address or the coordinates. LocationMapArea remembers the
 * state and key it last built for, so repeated calls update an existing map and only a change of
 * either builds new content.
 */
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"

#include "app/extensions/date_time_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/utils/loc_key.h"
#include "app/utils/relative_time.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"family_map_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The colour is set through the palette rather than a style sheet, and the text is taken as given,
// so callers translate it first.
QLabel* locationPartsText(const QString& text, const QColor& colour, int size, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// An icon is a label whose text is one glyph of the icon font, so that font must replace the text
// font set by the helper. The box is 4 pixels larger than the glyph size: size 20 gives 24 by 24.
QLabel* locationPartsIcon(char16_t glyph, const QColor& colour, int size, QWidget* parent) {
    auto* icon = locationPartsText(MaterialIcons::glyph(glyph), colour, size, parent);
    icon->setFont(MaterialIcons::font(size));
    icon->setFixedSize(size + 4, size + 4);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

}  // namespace

QFrame* LocationCardParts::framedBox(const QString& name, QWidget* parent) {
    auto* box = new RoundedBox(parent);
    box->setObjectName(name);
    return box;
}

QWidget* LocationCardParts::mapSpinner(QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName(u"tid_location_map_spinner"_s);
    auto* column = new QVBoxLayout(area);
    column->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, area), 0, Qt::AlignCenter);
    return area;
}

QWidget* LocationCardParts::noLocationPanel(const QString& description, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(u"tid_location_unavailable"_s);
    panel->setAutoFillBackground(true);
    QPalette ground = panel->palette();
    ground.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    panel->setPalette(ground);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    // This stretch and the one at the end share the spare height, which keeps the icon and texts
    // in the middle.
    column->addStretch(1);
    column->addWidget(locationPartsIcon(kLocationOffGlyph, KitColors::kTextSecondary, 40, panel), 0, Qt::AlignCenter);
    auto* title = locationPartsText(loc(u"location_unavailable_map_label"_s), KitColors::kText, 16, panel, true);
    title->setObjectName(u"tid_location_unavailable_title"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = locationPartsText(description, KitColors::kTextSecondary, 13, panel);
    text->setObjectName(u"tid_location_unavailable_description"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return panel;
}

// An empty id means no device and is answered before the search, so it cannot match a device whose
// own id is empty. The result is a copy, independent of the list.
std::optional<Device> LocationCardParts::deviceById(const std::vector<Device>& devices, const QString& deviceId) {
    if (deviceId.isEmpty()) return std::nullopt;
    for (const Device& device : devices)
        if (device.id == deviceId) return device;
    return std::nullopt;
}

// An explicit tracking setting decides whenever there is one: a child's device with tracking
// switched off is untracked. Only without that setting does the kind of device count, and then a
// device that is not a child's is untracked.
bool LocationCardParts::isUntracked(const Device& device) {
    if (device.enableTimeTracking) return !*device.enableTimeTracking;
    return !device.childDevice;
}

// A missing device and a device without a name both get the translated text for an unknown device,
// so the row never shows an empty name.
QString LocationCardParts::deviceName(const std::optional<Device>& device) {
    if (!device || device->name.isEmpty()) return loc(u"unknown_device"_s);
    return device->name;
}

QWidget* LocationCardParts::deviceRow(const std::optional<Device>& device, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_location_device_row"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const char16_t glyph =
        device ? DevicesTextWidget::platformGlyph(device->getOsImage(KitColors::kText, 20)) : kPhoneGlyph;
    line->addWidget(locationPartsIcon(glyph, KitColors::kText, 20, row), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = locationPartsText(deviceName(device), KitColors::kText, 14, row, true);
    name->setObjectName(u"tid_location_device_name"_s);
    // A QLabel guesses its format by default; plain text makes a name containing tags appear
    // exactly as written.
    name->setTextFormat(Qt::PlainText);
    names->addWidget(name);
    if (device && isUntracked(*device)) {
        auto* untracked =
            locationPartsText(loc(u"UNTRACKED"_s, u"device_health"_s), KitColors::kTextSecondary, 12, row);
        untracked->setObjectName(u"tid_location_device_untracked"_s);
        names->addWidget(untracked);
    }
    line->addLayout(names, 1);
    return row;
}

// The caller decides whether the position is recent; no age is checked here. A position that is
// not recent turns the icon and both texts to the stale colour and sets the "stale" property on
// the row.
QWidget* LocationCardParts::lastUpdateRow(const QDateTime& lastRecorded, const QDateTime& now, bool recent,
                                          QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_location_last_update"_s);
    row->setProperty("stale", !recent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QColor colour = recent ? KitColors::kText : KitColors::kStalePosition;
    const QColor quiet = recent ? KitColors::kTextSecondary : KitColors::kStalePosition;
    line->addWidget(locationPartsIcon(kClockGlyph, colour, 18, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(locationPartsText(loc(u"last_update_label"_s), colour, 13, row, true));
    const QString time = TZDateTimeExtensions::toFriendlyTime(lastRecorded);
    // Both values go into a single arg call, which fills the two places in one pass, so a percent
    // sign in the first value cannot be taken for a placeholder.
    auto* when = locationPartsText(u"%1, %2"_s.arg(time, RelativeTime::format(lastRecorded, now)), quiet, 13, row);
    when->setObjectName(u"tid_location_last_update_time"_s);
    texts->addWidget(when);
    line->addLayout(texts, 1);
    return row;
}

LocationAddressLabel::LocationAddressLabel(LocationCardParts::ReverseGeocode geocode, double latitude, double longitude,
                                           std::function<QString(const QString&)> format, QWidget* parent)
    : QLabel(parent) {
    setObjectName(u"tid_location_address"_s);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The spinner at its small size while the lookup runs.
    setFont(MaterialIcons::font(10));
    setText(MaterialIcons::glyph(0xe863));
    // Screen readers would otherwise get the bare glyph; show later replaces this with the final
    // text.
    setAccessibleName(u"Loading"_s);
    // Captures its values by copy because the answer can come after the constructor has returned.
    // An empty address counts as none, and the coordinates take its place; either one then passes
    // through format if that is given.
    const auto show = [this, latitude, longitude, format](const std::optional<QString>& address) {
        pending_ = false;
        setFont(KitFonts::regular(13));
        const QString place =
            address && !address->isEmpty() ? *address : LocationHistoryTrack::positionText(latitude, longitude);
        setText(format ? format(place) : place);
        setAccessibleName(text());
    };
    // Without a lookup the coordinates appear at once, and the loading glyph is replaced before
    // the constructor ends.
    if (!geocode) {
        show(std::nullopt);
        return;
    }
    guarded(this, geocode(latitude, longitude), show);
}

// Without content nothing counts as shown, so the first call builds even if its state and key
// equal the starting values.
bool LocationMapArea::shows(LocationMapState state, const QString& key) const {
    return state == state_ && key == key_ && content_;
}

// The markers and polylines given here reach only a map that is already shown. A new map gets its
// first ones from makeMap, and the description is used only when the panel is built.
void LocationMapArea::show(LocationMapState state, const QString& key, const QString& noLocationDescription,
                           const MakeMap& makeMap, std::shared_ptr<DesktopMapMarkers> markers,
                           std::shared_ptr<DesktopMapPolylines> polylines) {
    if (shows(state, key)) {
        // The same map: the camera stays where the parent put it.
        if (map_) map_->setConfiguration(std::move(markers), std::move(polylines));
        return;
    }
    // Capturing makeMap by reference is enough, since replace calls it before it returns. For the
    // spinner and the no-location panel it is not called, and map_ stays null.
    replace(state, key, noLocationDescription, [this, &makeMap](QWidget* parent) -> QWidget* {
        map_ = makeMap(parent);
        return map_;
    });
}

void LocationMapArea::showWeb(LocationMapState state, const QString& key, const QString& noLocationDescription,
                              const MakeWebMap& makeMap, const GoogleMapMarkers& markers,
                              std::shared_ptr<DesktopMapPolylines> polylines) {
    if (shows(state, key)) {
        // The web map copies the markers: it refits only when one moved, came or went.
        if (webMap_) webMap_->setConfiguration(markers, std::move(polylines));
        return;
    }
    replace(state, key, noLocationDescription, [this, &makeMap](QWidget* parent) -> QWidget* {
        webMap_ = makeMap(parent);
        // map_ refers to the surface of the web map, while webMap_ is the widget that is returned
        // and placed in the layout.
        map_ = &webMap_->surface();
        return webMap_;
    });
}

void LocationMapArea::replace(LocationMapState state, const QString& key, const QString& noLocationDescription,
                              const std::function<QWidget*(QWidget* parent)>& makeMap) {
    state_ = state;
    key_ = key;
    // The old content goes before the new is built, so two maps never exist side by side. Both map
    // pointers refer into it and are cleared at once; this must come before the switch, because
    // makeMap sets them again.
    delete content_.data();
    map_ = nullptr;
    webMap_ = nullptr;
    QWidget* content = nullptr;
    switch (state) {
    case LocationMapState::spinner: content = LocationCardParts::mapSpinner(area_); break;
    case LocationMapState::noLocation: content = LocationCardParts::noLocationPanel(noLocationDescription, area_); break;
    case LocationMapState::map: content = makeMap(area_); break;
    }
    content_ = content;
    // Needs area_ to have a QGridLayout. The content always takes cell 0, 0, which the deletion
    // above has left free.
    static_cast<QGridLayout*>(area_->layout())->addWidget(content, 0, 0);
}
