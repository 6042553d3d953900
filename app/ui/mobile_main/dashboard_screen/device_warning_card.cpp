/*
 * Shows at most one warning card, for one kind of device trouble, and hides itself while no device
 * qualifies. Each delivery of the device list goes through setListDevices, which filters it with
 * qualifying and calls rebuild when the result differs. The filtered list is kept in shown_, from
 * which rebuild takes both the texts and, through argumentsFor, what a press sends on, so shown_
 * must be set before rebuild runs.
 */
#include "app/ui/mobile_main/dashboard_screen/device_warning_card.h"

#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_devices"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kDeviceWarningErrorOutline = 0xe001;  // error_outline
constexpr char16_t kDeviceWarningWifiOff = 0xe648;       // wifi_off
constexpr char16_t kDeviceWarningSchedule = 0xe8b5;      // schedule

// Works on its own copy of the text and replaces each "{}" in it: "{} offline" with 3 becomes "3
// offline". A text without the mark comes back unchanged.
QString deviceWarningInject(QString text, const QString& value) { return text.replace(u"{}"_s, value); }

}  // namespace

DeviceWarningCard::DeviceWarningCard(Kind kind, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), kind_(kind), dependencies_(std::move(dependencies)) {
    // The layout must be in place before the subscription, since rebuild adds the card to it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Starts hidden, so no empty space shows before a delivery brings a qualifying device.
    hide();
    // An absent list is treated like an empty one and removes a warning already shown.
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            setListDevices(devices.value_or(std::vector<Device>()));
        }));
}

// Stops deliveries before the members they write to are destroyed.
DeviceWarningCard::~DeviceWarningCard() { subscriptions_.clear(); }

// Keeps the order of the list, so the first entry is the first qualifying device. One moment
// serves the whole pass, and as a device has one health value at that moment, it can't count as
// both unhealthy and offline.
std::vector<Device> DeviceWarningCard::qualifying(Kind kind, const std::vector<Device>& devices,
                                                  const platform::Timestamp& now) {
    std::vector<Device> kept;
    for (const Device& device : devices) {
        bool keep = false;
        switch (kind) {
        case Kind::Unhealthy: {
            const DeviceHealth health = device.getHealthAt(now);
            keep = health == DeviceHealth::NEED_FIXING || health == DeviceHealth::NOT_LOGGED_IN;
            break;
        }
        case Kind::Offline: keep = device.getHealthAt(now) == DeviceHealth::OFFLINE; break;
        case Kind::Timezone: keep = !device.isKestrovaBox() && device.needsTimezoneAttention(now); break;
        }
        if (keep) kept.push_back(device);
    }
    return kept;
}

// One device leads to that device, several lead to a filtered list. For Timezone, one device gives
// its id with scrollToBottom true and timezoneMismatch false; three give no id, scrollToBottom
// false and timezoneMismatch true.
platform::Value DeviceWarningCard::argumentsFor(Kind kind, const std::vector<Device>& shown) {
    platform::ValueMap arguments;
    if (shown.size() == 1) {
        arguments.insert(u"redirectDeviceId"_s, platform::Value(shown.front().id));
        arguments.insert(u"scrollToBottom"_s, platform::Value(kind == Kind::Timezone));
        arguments.insert(u"timezoneMismatch"_s, platform::Value(false));
        return platform::Value(std::move(arguments));
    }
    if (kind == Kind::Timezone) {
        arguments.insert(u"timezoneMismatch"_s, platform::Value(true));
        arguments.insert(u"scrollToBottom"_s, platform::Value(false));
        return platform::Value(std::move(arguments));
    }
    // These names must match the health values that qualifying accepts, or the list opened would
    // differ from the number on the card.
    platform::ValueList filter;
    if (kind == Kind::Unhealthy) {
        filter.push_back(platform::Value(enumName(DeviceHealth::NEED_FIXING)));
        filter.push_back(platform::Value(enumName(DeviceHealth::NOT_LOGGED_IN)));
    } else {
        filter.push_back(platform::Value(enumName(DeviceHealth::OFFLINE)));
    }
    arguments.insert(u"healthFilter"_s, platform::Value(std::move(filter)));
    arguments.insert(u"scrollToBottom"_s, platform::Value(false));
    arguments.insert(u"timezoneMismatch"_s, platform::Value(false));
    return platform::Value(std::move(arguments));
}

void DeviceWarningCard::setListDevices(const std::vector<Device>& devices) {
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    std::vector<Device> kept = qualifying(kind_, devices, now);
    // An equal result keeps the present card, so repeated deliveries don't rebuild it. An
    // unchanged empty result also ends here, as there is no card to make.
    if (kept == shown_ && (card_ || kept.empty())) return;
    shown_ = std::move(kept);
    rebuild();
}

void DeviceWarningCard::rebuild() {
    // Deleting the old card also removes it from the layout, leaving room for a single new one.
    delete card_;
    const std::size_t n = shown_.size();
    if (n == 0) {
        hide();
        return;
    }
    const QString count = QString::number(n);
    // Valid only because the empty case has returned above.
    const QString name = shown_.front().name;
    SideColumnCard::Options options;
    switch (kind_) {
    case Kind::Unhealthy: {
        const std::optional<QString> here = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
        // With three devices the title gives the count, even if this computer is among them. With
        // one, it has its own wording when the id is this computer's, and otherwise gives the
        // device's name; an unknown id here also leads to the name.
        options = {.color = KitColors::kHealthFix,
                   .icon = kDeviceWarningErrorOutline,
                   .title = n > 1                                   ? deviceWarningInject(loc(u"x_devices_arenot_configured_new"_s), count)
                            : (here && *here == shown_.front().id) ? loc(u"x_this_device_isnot_configured"_s)
                                                                   : deviceWarningInject(loc(u"x_device_isnot_configured_new"_s), name),
                   .subtitle = loc(n > 1 ? u"txt_click_to_navigate"_s : u"txt_click_to_navigate_device"_s),
                   .titleTestId = u"tid_mobile_activity_device_unhealth_warning"_s};
        break;
    }
    case Kind::Offline:
        options = {.color = KitColors::kGold,
                   .icon = kDeviceWarningWifiOff,
                   .title = n > 1 ? deviceWarningInject(loc(u"x_devices_are_offline_new"_s), count)
                                  : deviceWarningInject(loc(u"x_device_is_offline_new"_s), name),
                   .subtitle = loc(n > 1 ? u"txt_press_to_see_these_devices_navigate"_s
                                         : u"txt_press_to_see_this_device_navigate"_s),
                   .titleTestId = u"tid_mobile_activity_device_offline_warning"_s};
        break;
    case Kind::Timezone:
        options = {.color = KitColors::kHealthOffline,
                   .icon = kDeviceWarningSchedule,
                   .title = n > 1 ? deviceWarningInject(loc(u"x_devices_timezone_mismatch"_s), count)
                                  : deviceWarningInject(loc(u"x_device_timezone_mismatch"_s), name),
                   .subtitle = loc(n > 1 ? u"txt_click_to_navigate"_s : u"txt_click_to_navigate_device"_s),
                   .titleTestId = u"tid_mobile_activity_device_timezone_warning"_s};
        break;
    }
    card_ = new SideColumnCard(std::move(options), this);
    layout()->addWidget(card_);
    // The arguments are those of the devices shown when the card was built.
    const platform::Value arguments = argumentsFor(kind_, shown_);
    // The handler holds its own copy of the arguments, as the local value is gone by the time of a
    // press.
    connect(card_, &QAbstractButton::clicked, this, [this, arguments] {
        if (dependencies_.navigateToDevices) dependencies_.navigateToDevices(arguments);
    });
    // Undoes the hiding done by the constructor or by an earlier empty result.
    show();
}
