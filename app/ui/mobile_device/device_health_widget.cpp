/*
 * Shows one device's health and its settings as two cards, fed by a live device list. Each
 * delivery of the list runs onDevices, which copies the matching device into device_ and calls
 * rebuild; that discards the old content and builds both cards anew from device_. What to show is
 * worked out by functions such as lookOf, trackingRows and showsExtension, and the card builders
 * turn their answers into widgets. Edits leave device_ untouched: they go out through write, and
 * the page shows the stored result when the list is next delivered.
 */
#include "app/ui/mobile_device/device_health_widget.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/relative_time.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// These code points lie in the Private Use Area, U+E000 to U+F8FF, so one char16_t holds each of
// them. A glyph above U+FFFF would not fit this type.
constexpr char16_t kHealthCheckGlyph = 0xe92d;      // check_circle_outline
constexpr char16_t kHealthFixGlyph = 0xe869;        // build
constexpr char16_t kHealthOfflineGlyph = 0xe2c1;    // cloud_off
constexpr char16_t kHealthUntrackedGlyph = 0xe8f5;  // visibility_off
constexpr char16_t kHealthChartGlyph = 0xe85c;      // assessment
constexpr char16_t kHealthHistoryGlyph = 0xe889;    // history
constexpr char16_t kHealthEventsGlyph = 0xe616;     // event_note
constexpr char16_t kHealthWarningGlyph = 0xe002;    // warning
constexpr char16_t kHealthDoneGlyph = 0xe5ca;       // check

const QColor kHealthGreen = KitColors::kHealthGood;
const QColor kHealthRed = KitColors::kHealthFix;
const QColor kHealthOrange = KitColors::kHealthOffline;
// Background for the parts of the settings card that only staff see; the low alpha lets the card's
// own colour show through.
const QColor kHealthStaffAmber = KitColors::withAlpha(KitColors::kStaffAmber, 0.2);

// The keys do double duty: heading and the blocking checkboxes also build their object names from
// them, so renaming a key changes both the text and the name a widget is found by.
QString healthText(const QString& key) { return locText(u"page_device_view"_s, key); }

QLabel* healthGlyph(char16_t glyph, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::icon(glyph, size, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The colour goes through the palette because QLabel draws plain text with WindowText. Word wrap
// is on for every label made here, and heading switches it off again for itself.
QLabel* healthLabel(const QString& text, const QColor& colour, int size, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame* healthCardFrame(const QColor& border, QWidget* parent) {
    auto* card = new RoundedBox(parent, KitColors::kOnColour, border);
    card->setObjectName(u"tid_device_health_card"_s);
    return card;
}

// A QFrame line with the default plain shadow is drawn in the palette's WindowText colour, so that
// role, not a background, tints the divider.
QFrame* healthDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

// MIXED leaves the switch and takes the purple at the end, which also gives a value outside the
// enum a defined colour. With no default label, compilers can warn when a new enumerator is left
// out.
QColor usageTypeColour(DeviceUsageType type) {
    switch (type) {
    case DeviceUsageType::ONLY_PARENT: return KitColors::kFilterBlue;
    case DeviceUsageType::ONLY_CHILD: return KitColors::kHealthOffline;
    case DeviceUsageType::MIXED: break;
    }
    return KitColors::kPurple;
}

// Folds two kinds of "unknown" into false: a device without mobile data, and data whose flag was
// never set. A permission that has not been reported is therefore shown as missing, with a fix
// button, rather than left out.
bool granted(const std::optional<MobileData>& data, std::optional<bool> MobileData::*flag) {
    return data && ((*data).*flag).value_or(false);
}

}  // namespace

DeviceHealthWidget::DeviceHealthWidget(Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(u"tid_device_health_widget"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    spinner_->setObjectName(u"tid_device_health_spinner"_s);
    column_->addWidget(spinner_, 0, Qt::AlignCenter);
    // Subscribing comes last because onDevices uses column_ and spinner_; both must exist even if
    // the first list is delivered during this call. Without a device source the spinner simply
    // stays.
    if (dependencies_.devices)
        subscriptions_.add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& list) { onDevices(list); }));
}

// Ends the subscription while the members still exist, since its callback captures this and would
// reach into device_ and the layout.
DeviceHealthWidget::~DeviceHealthWidget() { subscriptions_.clear(); }

// No list and a list without this id end the same way: device_ becomes empty and rebuild shows the
// spinner. The loop does not stop at a match, so if an id occurred twice the last entry would win.
// The cards are rebuilt on every delivery, even if the device itself did not change.
void DeviceHealthWidget::onDevices(const std::optional<std::vector<Device>>& devices) {
    std::optional<Device> found;
    if (devices)
        for (const Device& device : *devices)
            if (device.id == deviceId_) found = device;
    device_ = std::move(found);
    rebuild();
}

void DeviceHealthWidget::rebuild() {
    if (content_) {
        // Deletion is deferred because a rebuild may be set off from inside a handler of a widget
        // in this very content, for example a dropdown whose write leads to a new list; deleting
        // it at once would destroy the sender in mid-call. Hiding keeps the old cards from showing
        // beside the new ones until the event loop removes them.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    // A device that left the list (deleted, another account) brings the spinner back.
    spinner_->setVisible(!device_);
    if (!device_) return;
    // content_ has to be set before the cards are built, as healthCard and settingsCard take it as
    // their parent instead of receiving one.
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(healthCard(*device_));
    if (device_->isMobile() || device_->isDesktop()) column->addSpacing(8);
    column->addWidget(settingsCard(*device_));
    column_->addWidget(content_);
}

// A device that needs fixing and one that is not logged in look alike here; only their titles and
// second lines can tell them apart. UNTRACKED, and any value outside the enum, gets the faded
// grey.
DeviceHealthWidget::Look DeviceHealthWidget::lookOf(DeviceHealth health) {
    switch (health) {
    case DeviceHealth::HEALTHY: return {kHealthCheckGlyph, kHealthGreen, kHealthGreen};
    case DeviceHealth::NEED_FIXING:
    case DeviceHealth::NOT_LOGGED_IN: return {kHealthFixGlyph, kHealthRed, kHealthRed};
    case DeviceHealth::OFFLINE: return {kHealthOfflineGlyph, kHealthOrange, kHealthOrange};
    case DeviceHealth::UNTRACKED: break;
    }
    QColor grey = KitColors::kTextLabel;
    grey.setAlphaF(0.7f);
    return {kHealthUntrackedGlyph, grey, grey};
}

// An empty result means "no second line", and healthCard then adds no label. That is the case for
// HEALTHY and NOT_LOGGED_IN, and for an OFFLINE device with no known last activity. Otherwise
// OFFLINE puts the time since then into its text: last active at 10:00 with now at 10:05 gives a
// span of five minutes.
QString DeviceHealthWidget::secondLine(const Device& device, DeviceHealth health, const QDateTime& now) {
    switch (health) {
    case DeviceHealth::NEED_FIXING:
        return healthText(device.isKestrovaBox() ? u"need_fixing_ksbox_message"_s : u"need_fixing_general_message"_s);
    case DeviceHealth::OFFLINE: {
        const auto last = device.getLastActiveTime();
        if (!last) return {};
        return StringExtensions::inject(healthText(u"went_offline"_s),
                                        RelativeTime::format(TimestampExtensions::toDateTime(*last), now));
    }
    case DeviceHealth::UNTRACKED: return healthText(u"tracking_disabled"_s);
    case DeviceHealth::HEALTHY:
    case DeviceHealth::NOT_LOGGED_IN: break;
    }
    return {};
}

// Returns nullopt when there is nothing to write: no choice, the type already stored, or a device
// neither mobile nor desktop. A new type also resets the switches that go with it, whatever they
// held before. Choosing MIXED on a mobile device gives child = true and shared = true, so tracking
// and blocking go on; ONLY_PARENT turns both off, yet still sets in-app notifications to true. The
// desktop map has no blocking or notification fields. Dotted keys name a field inside a nested
// record.
std::optional<ValueMap> DeviceHealthWidget::usageTypeWrite(const Device& device,
                                                           const std::optional<DeviceUsageType>& chosen) {
    if (!chosen || *chosen == device.deviceUsageType) return std::nullopt;
    const bool child = *chosen != DeviceUsageType::ONLY_PARENT;
    const bool shared = *chosen == DeviceUsageType::MIXED;
    const Value type(name(*chosen));
    if (device.isMobile())
        return ValueMap{{u"deviceUsageType"_s, type},     {u"enableTimeTracking"_s, child},
                        {u"enableAppBlocking"_s, child},  {u"enableInAppNotification"_s, true},
                        {u"mobileData.shared"_s, shared}, {u"mobileData.timeForLogout"_s, 300}};
    if (device.isDesktop())
        return ValueMap{{u"deviceUsageType"_s, type},
                        {u"enableTimeTracking"_s, child},
                        {u"desktopData.shared"_s, shared},
                        {u"desktopData.logoutTimeoutSeconds"_s, 300}};
    return std::nullopt;
}

// The order of the rows is the order on screen. An empty result makes settingsCard drop the whole
// section, heading and divider included; this happens with tracking off, on a device that is not
// mobile, and on one that is neither Android nor iOS.
std::vector<DeviceHealthWidget::PermissionRow> DeviceHealthWidget::trackingRows(const Device& device,
                                                                                const std::optional<Account>& account) {
    if (!device.isMobile() || !device.isTrackingOn()) return {};
    const auto& data = device.mobileData;
    std::vector<PermissionRow> rows;
    if (device.isAndroid()) {
        rows.push_back({PermissionEnum::ANDROID_BATTERY_USAGE, granted(data, &MobileData::androidBatteryOptimization)});
        rows.push_back({PermissionEnum::ANDROID_ADMIN_APP, granted(data, &MobileData::androidAdminGranted)});
        // On Android the location row depends on the account's feature and is left out while no
        // account is known. Its last member marks it optional, so permissionRow shows no warning
        // when it is missing. The iOS location row below has neither condition.
        if (account && account->isFeautureEnabled(AccountFeatures::LOCATION_TRACKING))
            rows.push_back(
                {PermissionEnum::ANDROID_LOCATION, granted(data, &MobileData::androidLocationPermission), true});
    } else if (device.isIos()) {
        rows.push_back({PermissionEnum::IOS_LOCATION, granted(data, &MobileData::iosLocationPermission)});
        if (device.isBiometricReleased())
            rows.push_back({PermissionEnum::IOS_BIOMETRIC, granted(data, &MobileData::iosBiometricOn)});
    }
    return rows;
}

// Every row here is required, so a missing one gets the warning glyph. The accessibility flag
// counts twice: it fills the third Android row, and settingsCard also uses it to decide whether
// the two blocking checkboxes appear.
std::vector<DeviceHealthWidget::PermissionRow> DeviceHealthWidget::blockingRows(const Device& device) {
    if (!device.isMobile() || !device.isBlockingOn()) return {};
    const auto& data = device.mobileData;
    if (device.isAndroid())
        return {{PermissionEnum::ANDROID_DISPLAY_OVER_OTHER, granted(data, &MobileData::androidGrantedDrawOnTop)},
                {PermissionEnum::ANDROID_USAGE_ACCESS, granted(data, &MobileData::androidUsageStatsGranted)},
                {PermissionEnum::ANDROID_ACCESSIBILITY, granted(data, &MobileData::androidAccessibilityGranted)}};
    if (device.isIos()) return {{PermissionEnum::IOS_FAMILY_CONTROL, granted(data, &MobileData::iosFamilyControl)}};
    return {};
}

std::vector<DeviceHealthWidget::PermissionRow> DeviceHealthWidget::notificationRows(const Device& device) {
    if (!device.isMobile() || !device.isNotificationsOn()) return {};
    const auto& data = device.mobileData;
    // Android asks the user for a notification permission from version 13 on. An older Android
    // device gets no row, though settingsCard still shows the section with its pause times.
    if (device.isAndroid() && StringExtensions::isVersionGreaterOrEq(device.platformVersion, u"13"_s))
        return {{PermissionEnum::ANDROID_NOTIFICATION, granted(data, &MobileData::androidNotificationPermission)}};
    if (device.isIos())
        return {{PermissionEnum::IOS_NOTIFICATION, granted(data, &MobileData::iosNotificationPermission)}};
    return {};
}

// Everything not listed falls to the Android text, so a new iOS permission must be given its own
// case here or its button will show the Android guide.
QString DeviceHealthWidget::fixGuideOf(PermissionEnum permission) {
    switch (permission) {
    case PermissionEnum::IOS_LOCATION:
    case PermissionEnum::IOS_FAMILY_CONTROL:
    case PermissionEnum::IOS_NOTIFICATION: return healthText(u"how_to_fix_ios"_s);
    case PermissionEnum::IOS_BIOMETRIC: return healthText(u"how_to_fix_IOS_BIOMETRIC"_s);
    default: break;
    }
    return healthText(u"how_to_fix_android"_s);
}

// The account's feature and a child using the device are needed in all cases. After that a mobile
// device follows its blocking switch, while any other device qualifies by system alone: macOS or
// Windows, whether or not blocking is on.
bool DeviceHealthWidget::showsExtension(const Device& device, const std::optional<Account>& account) {
    if (!account || !account->isFeautureEnabled(AccountFeatures::WEB_BLOCKING)) return false;
    if (device.deviceUsageType == DeviceUsageType::ONLY_PARENT) return false;
    if (device.isMobile()) return device.isBlockingOn();
    return device.isMacOS() || device.isWindows();
}

// Checks openEvents as well, which lets the button's handler in healthCard call it without a test
// of its own. The selected avatar is read while the card is built, so choosing another one shows
// its effect at the next rebuild; with no source for it there is no button.
bool DeviceHealthWidget::showsEventsButton() const {
    if (!dependencies_.desktopEdition || !dependencies_.openEvents) return false;
    const auto selected = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    return selected && selected->isAdmin();
}

QWidget* DeviceHealthWidget::healthCard(const Device& device) {
    const platform::Timestamp now =
        dependencies_.now ? dependencies_.now() : platform::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc());
    const DeviceHealth health = device.getHealthAt(now);
    const Look look = lookOf(health);
    QFrame* card = healthCardFrame(DeviceHealthExt::bgColor(health), content_);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(healthGlyph(look.glyph, look.iconColor, 32, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = healthLabel(DeviceHealthExt::title(health), look.titleColor, 16, true, card);
    title->setObjectName(u"tid_device_health_title"_s);
    texts->addWidget(title);
    // Health is judged by now, but the wording uses dateTimeNow when that is supplied. The two
    // clocks are set separately, so a caller that fixes one should fix the other too, or the state
    // and its "went offline" text can disagree.
    const QString second =
        secondLine(device, health, dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : now.toDateTime());
    if (!second.isEmpty()) {
        QLabel* line = healthLabel(second, look.titleColor, 13, false, card);
        line->setObjectName(u"tid_device_health_second_line"_s);
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    // The reference captures are used only while this method runs; what outlives it is tap, which
    // is moved into the button. The tooltip doubles as the accessible name because the button
    // shows nothing but a glyph.
    const auto addButton = [&](const QString& id, char16_t glyph, const QString& tooltip, std::function<void()> tap) {
        auto* button = new KsIconButton(
            {.glyph = glyph, .onPressed = std::move(tap), .tooltip = tooltip, .color = KitColors::kPrimary}, card);
        button->setObjectName(id);
        button->setAccessibleName(tooltip);
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    // A button exists only if its handler was supplied, so the taps below call the handlers
    // directly.
    if (dependencies_.openHeartbeat)
        addButton(u"tid_btn_show_device_heartbeat_metrics"_s, kHealthChartGlyph,
                  StringExtensions::inject(locText(u"device_heartbeat_dialog"_s, u"title"_s), device.name), [this] {
                      // Reads device_ at the moment of the tap, when it may be newer than the card
                      // or already empty. The parameter device is a reference into device_, so
                      // capturing it by reference would not preserve the state shown.
                      if (device_) dependencies_.openHeartbeat(this, *device_);
                  });
    if (dependencies_.openSessions)
        addButton(u"tid_btn_show_device_sessions"_s, kHealthHistoryGlyph,
                  locText(u"global"_s, u"sessions"_s) + u" - "_s + device.name,
                  [this] { dependencies_.openSessions(this, deviceId_); });
    if (showsEventsButton())
        addButton(u"tid_btn_show_device_logs"_s, kHealthEventsGlyph,
                  locText(u"app_constants"_s, u"pagetitle_events_log"_s) + u" - "_s + device.name,
                  [this] { dependencies_.openEvents(this, deviceId_); });
    return card;
}

QWidget* DeviceHealthWidget::heading(const QString& key, const QString& tooltipKey, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"page_device_view::"_s + key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 4);
    QLabel* headingText = healthLabel(healthText(key), KitColors::kTextInk, 15, true, row);
    headingText->setWordWrap(false);  // a heading keeps its line; the stretch after it takes the rest
    layout->addWidget(headingText);
    if (!tooltipKey.isEmpty())
        layout->addWidget(new AdvancedTooltip({.message = healthText(tooltipKey), .showDurationMs = 3000}, row));
    layout->addStretch(1);
    return row;
}

// Draws one of three states. Granted: a green check and no button. Missing and required: a red
// warning and a danger-styled button. Missing and optional, such as Android location: the button
// in the primary style, without a warning.
QWidget* DeviceHealthWidget::permissionRow(const PermissionRow& permission, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_permission_"_s + enumName(permission.permission));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    if (!permission.granted && !permission.optional)
        layout->addWidget(healthGlyph(kHealthWarningGlyph, kHealthRed, 20, row));
    layout->addWidget(
        healthLabel(PermissionEnumExtension::title(permission.permission), KitColors::kTextInk, 14, false, row), 1);
    if (permission.granted) {
        layout->addWidget(healthGlyph(kHealthDoneGlyph, kHealthGreen, 22, row));
        return row;
    }
    // Copies the enum value because permission refers to an element of a list that is gone once
    // settingsCard returns, while the button's handler runs later.
    const PermissionEnum which = permission.permission;
    auto* fix = new ProgressButton(
        {.testId = u"page_device_view::btn_fix_guide"_s,
         .onPressed =
             [this, which] {
                 if (dependencies_.showHowToFix) dependencies_.showHowToFix(this, fixGuideOf(which));
             },
         .style = permission.optional ? ButtonStyles::PRIMARY_OUTLINED() : ButtonStyles::DANGER_OUTLINED(),
         .text = healthText(u"btn_fix_guide"_s),
         .height = 32},
        row);
    layout->addWidget(fix);
    return row;
}

QWidget* DeviceHealthWidget::extensionRow(const Device& device, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"tid_vantorel_status"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(u"web_blocking"_s, u"vantorel_tooltip"_s, box));
    auto* line = new QHBoxLayout;
    // An unknown installation state counts as not installed, so the row then shows the warning and
    // a button.
    const bool installed = device.vantorelInstalled().value_or(false);
    if (!installed) line->addWidget(healthGlyph(kHealthWarningGlyph, kHealthOrange, 20, box));
    line->addWidget(healthLabel(healthText(u"vantorel_browser"_s), KitColors::kTextInk, 14, false, box), 1);
    if (installed) {
        line->addWidget(healthGlyph(kHealthDoneGlyph, kHealthGreen, 22, box));
    } else {
        // Installing makes sense only on the device the user is sitting at; for another device, or
        // when isCurrentDevice was not supplied, the button offers the guide. The key picks both
        // the button's text and its test id.
        const bool here = dependencies_.isCurrentDevice && dependencies_.isCurrentDevice(device);
        const QString key = here ? u"btn_install"_s : u"btn_fix_guide"_s;
        // The handler captures a copy of the device, so it acts on the state this row was built
        // from, even if device_ has been replaced or emptied since.
        line->addWidget(new ProgressButton({.testId = u"page_device_view::"_s + key,
                                            .onPressed =
                                                [this, device] {
                                                    if (dependencies_.installOrShowGuide)
                                                        dependencies_.installOrShowGuide(this, device);
                                                },
                                            .style = ButtonStyles::WARNING_OUTLINED(),
                                            .text = healthText(key),
                                            .height = 32},
                                           box));
    }
    column->addLayout(line);
    return box;
}

QWidget* DeviceHealthWidget::settingsCard(const Device& device) {
    // Account and staff status are read once per build and not subscribed to here. A change in
    // either, such as a feature being turned on, reaches the card with the next device list.
    const std::optional<Account> account = dependencies_.account ? dependencies_.account() : std::nullopt;
    const bool staff = dependencies_.isSuperAdmin && dependencies_.isSuperAdmin();
    QFrame* card = new RoundedBox(content_, KitColors::kOnColour, QColor());
    card->setObjectName(u"tid_device_settings_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(6);

    // Who uses the device: written at once, no confirmation.
    column->addWidget(heading(u"who_is_using_this_device"_s, QString(), card));
    auto* usage = new InputDropdownField<DeviceUsageType>(
        {.items = {DeviceUsageType::ONLY_PARENT, DeviceUsageType::ONLY_CHILD, DeviceUsageType::MIXED},
         .value = device.deviceUsageType,
         .onChanged =
             [this](const DeviceUsageType& type) {
                 // A pick is compared with the device as it is now, not as it was when the card
                 // was built. Choosing the stored type again yields nullopt and writes nothing.
                 if (!device_) return;
                 if (const auto fields = usageTypeWrite(*device_, type)) write(*fields);
             },
         .itemLabel = [](const DeviceUsageType& type) -> QString { return title(type) + u" — "_s + subtitle(type); },
         .id = u"page_device_view::who_is_using_this_device"_s,
         .fillColor =
             [&] {
                 // The tint follows the stored type, so a new pick keeps the old tint until the
                 // changed device arrives and the card is rebuilt.
                 QColor fill = usageTypeColour(device.deviceUsageType);
                 fill.setAlphaF(0.1f);
                 return fill;
             }()},
        card);
    column->addWidget(usage);

    const std::vector<PermissionRow> tracking = trackingRows(device, account);
    if (!tracking.empty()) {
        column->addWidget(
            heading(u"allow_screen_time_tracking_title"_s, u"allow_screen_time_tracking_tooltip"_s, card));
        for (const PermissionRow& row : tracking) column->addWidget(permissionRow(row, card));
        column->addWidget(healthDivider(card));
    }

    const std::vector<PermissionRow> blocking = blockingRows(device);
    if (!blocking.empty()) {
        column->addWidget(heading(u"allow_app_blocking_title"_s, u"allow_app_blocking_tooltip"_s, card));
        for (const PermissionRow& row : blocking) column->addWidget(permissionRow(row, card));
        const auto& data = device.mobileData;
        // A true result from granted also proves that data holds a value, which the two
        // addCheckbox calls below rely on when they dereference it.
        if (device.isAndroid() && granted(data, &MobileData::androidAccessibilityGranted)) {
            // key names the label and the widget, field the stored value. The handler captures
            // field by value, as the parameter is only a reference and is gone by the time the box
            // is clicked.
            const auto addCheckbox = [&](const QString& key, bool value, const QString& field) {
                auto* line = new QHBoxLayout;
                auto* box = new CheckboxField({.value = value,
                                               .onChanged =
                                                   [this, field](bool on) {
                                                       write({{field, on}});
                                                   }},
                                              card);
                box->setObjectName(u"page_device_view::"_s + key);
                line->addWidget(box);
                line->addWidget(healthLabel(healthText(key), KitColors::kTextInk, 14, false, card), 1);
                column->addLayout(line);
            };
            addCheckbox(u"block_app_uninstallation"_s, data->androidBlockUninstall,
                        u"mobileData.androidBlockUninstall"_s);
            addCheckbox(u"block_device_settings"_s, data->androidBlockAccessToSettings,
                        u"mobileData.androidBlockAccessToSettings"_s);
        }
        if (device.isIos() && staff) {
            // The label needs both the granted permission and a known kind: the first test of the
            // optional asks whether it is set, the dereference below asks which kind it is. If the
            // kind is unset the label is left out, but the delay row still appears.
            if (granted(data, &MobileData::iosFamilyControl) && data->iosIndividualScreenTimePermission) {
                QLabel* kind =
                    healthLabel(*data->iosIndividualScreenTimePermission ? u"Individual"_s : u"Family Controls"_s,
                                KitColors::kTextInk, 13, false, card);
                kind->setObjectName(u"tid_ios_family_control_kind"_s);
                kind->setAutoFillBackground(true);
                QPalette palette = kind->palette();
                palette.setColor(QPalette::Window, kHealthStaffAmber);
                kind->setPalette(palette);
                column->addWidget(kind);
            }
            auto* delay = new QWidget(card);
            delay->setObjectName(u"tid_backup_block_delay"_s);
            // A child widget does not paint its palette's Window colour by itself; without this
            // flag the staff tint would not be seen.
            delay->setAutoFillBackground(true);
            QPalette palette = delay->palette();
            palette.setColor(QPalette::Window, kHealthStaffAmber);
            delay->setPalette(palette);
            auto* line = new QHBoxLayout(delay);
            line->addWidget(
                healthLabel(healthText(u"backup_block_delay_title"_s), KitColors::kTextInk, 14, false, delay), 1);
            std::vector<qint64> minutes(kBackupDelays.begin(), kBackupDelays.end());
            line->addWidget(new InputDropdownField<qint64>(
                {.items = minutes,
                 .value = device.backupBlockDelayMinutes.value_or(kDefaultBackupDelay),
                 .onChanged =
                     [this](const qint64& value) {
                         // Uses the same fallback as the value shown. If no delay is stored and
                         // the user picks the default, the two are equal and nothing is written,
                         // so the field stays unset.
                         if (device_ && device_->backupBlockDelayMinutes.value_or(kDefaultBackupDelay) != value)
                             write({{u"backupBlockDelayMinutes"_s, value}});
                     },
                 .itemLabel = [](const qint64& value) -> QString {
                     return QString::number(value) + u" "_s + locText(u"global"_s, u"minutes"_s);
                 },
                 .id = u"page_device_view::backup_block_delay_title"_s},
                delay));
            column->addWidget(delay);
        }
        column->addWidget(healthDivider(card));
    }

    if (showsExtension(device, account)) {
        column->addWidget(extensionRow(device, card));
        // Only on a mobile device can the notification section follow; elsewhere this row is the
        // last, and a divider would hang at the end of the card.
        if (device.isMobile()) column->addWidget(healthDivider(card));
    }

    // Tests the device rather than the rows, because the pause times belong here even when there
    // is no permission to list, as on Android 12.
    if (device.isMobile() && device.isNotificationsOn()) {
        column->addWidget(heading(u"allow_push_notification_title"_s, u"allow_push_notification_tooltip"_s, card));
        for (const PermissionRow& row : notificationRows(device)) column->addWidget(permissionRow(row, card));
        column->addWidget(heading(u"pause_notification_between"_s, u"pause_notification_between_desc"_s, card));
        auto* times = new QHBoxLayout;
        // A stored "21:30:00" is cut to "21:30" for the field, and an unset one shows "00:00"; a
        // pick of 21:30 is written back with its seconds. Start and end are separate writes and
        // are not compared, so a pause across midnight, say 21:00 to 07:00, is passed on as
        // entered.
        const auto addTime = [&](const QString& id, const QString& key, const std::optional<QString>& value,
                                 const QString& field) {
            // Stored as "HH:mm:00"; the field shows hours and minutes.
            auto* time = new TimeField({.now = dependencies_.dateTimeNow},
                                       {.label = healthText(key),
                                        .onChanged =
                                            [this, field](const TimeOfDay& picked) {
                                                write({{field, TimeOfDayExtensions::formatWithSeconds(picked)}});
                                            },
                                        .value = value.value_or(u"00:00:00"_s).left(5)},
                                       card);
            time->setObjectName(id);
            times->addWidget(time, 1);
        };
        addTime(u"no_push_notification_from"_s, u"start_time_colon"_s, device.pushStartTime, u"pushStartTime"_s);
        addTime(u"no_push_notification_to"_s, u"end_time_colon"_s, device.pushEndTime, u"pushEndTime"_s);
        column->addLayout(times);
        // The handler ignores its arguments: whichever link in the help text is tapped, the
        // notification settings open.
        auto* help = new MarkdownText(locText(u"page_settings"_s, u"txt_notification_preference_help_new"_s),
                                      {.linkHandler =
                                           [this](const QString&, const QString&, const QString&) {
                                               if (dependencies_.openNotificationSettings)
                                                   dependencies_.openNotificationSettings(this);
                                           }},
                                      card);
        help->setObjectName(u"tid_notification_help"_s);
        column->addWidget(help);
    }
    return card;
}

// The fields of one map go out in a single call, which keeps a usage type together with the
// switches derived from it. It addresses the device by deviceId_, so it does not need device_ to
// be set. Without updateDevice the edit is dropped silently.
void DeviceHealthWidget::write(const ValueMap& fields) {
    if (dependencies_.updateDevice) dependencies_.updateDevice(deviceId_, fields);
}
