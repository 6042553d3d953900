/*
 * Shows the technical settings of one device and turns each change into a partial write of that
 * device's record. The device list drives the display: every list that contains the device
 * replaces the stored copy and rebuilds the whole content below the tab's column. Handlers do not
 * alter that copy; they send field paths through one shared write path, and the new value shows
 * once a later list brings it back. The message text and its lifetime are kept on the tab itself,
 * so a rebuild in the middle of typing does not lose them. Links, field maps and push requests are
 * worked out apart from the widgets, and an empty result means the control is left out or the
 * action is not taken.
 */
#include "app/ui/mobile_device/device_staff_tab.h"

#include "app/utils/loc_key.h"
#include "app/utils/parsing_utils.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr char16_t kStaffCopyGlyph = 0xe14d;  // content_copy
constexpr char16_t kStaffLinkGlyph = 0xe89e;  // open_in_new
constexpr char16_t kStaffSendGlyph = 0xe163;  // send

QString staffText(const QString& key) { return locText(u"page_device_view"_s, key); }

QLabel* staffLabel(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(bold ? KitFonts::bold(14) : KitFonts::regular(14));
    return label;
}

QWidget* staffDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain widget does not paint its Window colour unless auto-fill is on, so without this the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, KitColors::kDisabledGrey);
    line->setPalette(palette);
    return line;
}

// A logging category's key goes into a dotted field path, so only a plain name may.
bool plainLoggingKey(const QString& key) {
    // Compiled once and shared by all calls. It needs at least one character: "wifi_2" passes,
    // while "a.b" and an empty key fail.
    static const QRegularExpression plain(u"^[A-Za-z0-9_]+$"_s);
    return plain.match(key).hasMatch();
}

// The stored duration in whole minutes, any fraction dropped. None when the entry is not a map,
// has no duration or holds something other than a number; callers choose their own fallback for
// that.
std::optional<qint64> loggingDuration(const Value& entry) {
    const ValueMap* map = entry.asMap();
    const Value* duration = map ? map->find(u"duration") : nullptr;
    if (!duration || !duration->isNumber()) return std::nullopt;
    return qint64(*duration->asNumber());
}

std::optional<platform::Timestamp> loggingEndTime(const Value& entry) { return ParsingUtils::parseDate(entry); }

QString capitalisedKey(const QString& key) { return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1); }

}  // namespace

QString NotificationTtlTypeExt::title(NotificationTtlType type) {
    switch (type) {
    case NotificationTtlType::ONE_MINUTE: return locText(u"app_constants"_s, u"_1_minute"_s);
    case NotificationTtlType::TEN_MINUTES: return locText(u"app_constants"_s, u"_10_minutes"_s);
    case NotificationTtlType::THIRTY_MINUTES: return locText(u"app_constants"_s, u"_30_minutes"_s);
    case NotificationTtlType::ONE_HOUR: return locText(u"app_constants"_s, u"_1_hour"_s);
    case NotificationTtlType::TWENTY_FOUR_HOUR: return locText(u"app_constants"_s, u"_24_hour"_s);
    }
    // Reached only by a value outside the listed enumerators, which then gets an empty title.
    return {};
}

// These values are seconds, unlike the logging durations further down, which are minutes: 24 hours
// is 86400 here and 1440 there.
qint64 NotificationTtlTypeExt::seconds(NotificationTtlType type) {
    switch (type) {
    case NotificationTtlType::ONE_MINUTE: return 60;
    case NotificationTtlType::TEN_MINUTES: return 600;
    case NotificationTtlType::THIRTY_MINUTES: return 1800;
    case NotificationTtlType::ONE_HOUR: return 3600;
    case NotificationTtlType::TWENTY_FOUR_HOUR: return 86400;
    }
    return 60;
}

QString LoggingTimeTypeExt::title(LoggingTimeType type) {
    switch (type) {
    case LoggingTimeType::MINUTE: return locText(u"app_constants"_s, u"_1_minute"_s);
    case LoggingTimeType::TEN_MINUTES: return locText(u"app_constants"_s, u"_10_minutes"_s);
    case LoggingTimeType::HOUR: return locText(u"app_constants"_s, u"_1_hour"_s);
    case LoggingTimeType::TWENTY_FOUR_HOUR: return locText(u"app_constants"_s, u"_24_hour"_s);
    case LoggingTimeType::FORTY_EIGHT_HOUR: return locText(u"app_constants"_s, u"_48_hour"_s);
    }
    return {};
}

// Minutes are the unit stored in a category's duration field, so changing a number here also
// changes which stored values toLoggingTimeType recognises.
qint64 LoggingTimeTypeExt::minutes(LoggingTimeType type) {
    switch (type) {
    case LoggingTimeType::MINUTE: return 1;
    case LoggingTimeType::TEN_MINUTES: return 10;
    case LoggingTimeType::HOUR: return 60;
    case LoggingTimeType::TWENTY_FOUR_HOUR: return 1440;
    case LoggingTimeType::FORTY_EIGHT_HOUR: return 2880;
    }
    return 60;
}

// The reverse of minutes(), by exact match only: 60 gives HOUR, while 45 gives none instead of the
// nearest choice.
std::optional<LoggingTimeType> LoggingTimeTypeExt::toLoggingTimeType(qint64 minutes) {
    for (LoggingTimeType type : enumValues<LoggingTimeType>())
        if (LoggingTimeTypeExt::minutes(type) == minutes) return type;
    return std::nullopt;
}

// The column and spinner are built before the subscription is made, because onDevices leads to
// rebuild, which inserts into column_ and hides the spinner. Until a list with this device
// arrives, the spinner is all the tab shows.
DeviceStaffTab::DeviceStaffTab(Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(u"tid_device_staff_tab"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 12, 16, 16);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    spinner_->setObjectName(u"tid_device_staff_spinner"_s);
    column_->addWidget(spinner_, 0, Qt::AlignCenter);
    column_->addStretch(1);
    if (dependencies_.devices)
        subscriptions_.add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& list) { onDevices(list); }));
}

// Ends the subscriptions before any member is destroyed, since their callback holds a bare pointer
// to this tab.
DeviceStaffTab::~DeviceStaffTab() { subscriptions_.clear(); }

void DeviceStaffTab::onDevices(const std::optional<std::vector<Device>>& devices) {
    // No value means there is no list to look at yet, so the tab stays as it is, spinner or
    // content.
    if (!devices) return;
    const auto found =
        std::find_if(devices->begin(), devices->end(), [this](const Device& device) { return device.id == deviceId_; });
    // A list without the device keeps the one the tab has.
    if (found == devices->end()) return;
    // Stored as a copy because the list belongs to the caller, while the button handlers read
    // device_ long after this call.
    device_ = *found;
    rebuild();
}

// The account is percent-encoded so that a character such as & stays inside the parameter: "a&b"
// becomes "a%26b". Without an accountId callback the link is still built, with an empty parameter.
QString DeviceStaffTab::accountWebLink() const {
    const QString account = dependencies_.accountId ? dependencies_.accountId() : QString();
    return dependencies_.webBaseUrl + u"/#/main?a="_s + QString::fromUtf8(QUrl::toPercentEncoding(account));
}

QString DeviceStaffTab::deviceWebLink() const {
    const QString account = dependencies_.accountId ? dependencies_.accountId() : QString();
    return dependencies_.webBaseUrl + u"/#/devices?a="_s + QString::fromUtf8(QUrl::toPercentEncoding(account)) +
           u"&redirectDeviceId="_s + QString::fromUtf8(QUrl::toPercentEncoding(deviceId_));
}

namespace {

// Joins base and path as text. The paths passed in begin with a slash, so the base should not end
// in one. None makes the caller leave its button out.
std::optional<QUrl> staffConsoleUrl(const QString& console, const QString& path) {
    if (console.isEmpty()) return std::nullopt;
    const QUrl url(console + path);
    // Only web schemes pass, so a base setting with another scheme, or with none at all, never
    // reaches openUrl.
    if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s)) return std::nullopt;
    return url;
}

// An id as one segment of the console's path: percent-encoded, so it cannot leave it.
QString staffPathSegment(const QString& id) { return QString::fromUtf8(QUrl::toPercentEncoding(id)); }

}  // namespace

// Without a project id there is no console page to point at, and idRow then draws the row without
// its link button. The ~2F sequences are the console's own way of writing a slash inside one path
// segment, so they must not go through staffPathSegment, which is for the ids alone.
std::optional<QUrl> DeviceStaffTab::accountConsoleUrl() const {
    if (dependencies_.projectId.isEmpty()) return std::nullopt;
    const QString account = dependencies_.accountId ? dependencies_.accountId() : QString();
    return staffConsoleUrl(dependencies_.consoleUrl, u"/u/1/project/"_s + staffPathSegment(dependencies_.projectId) +
                                                         u"/firestore/data~2Faccounts~2F"_s +
                                                         staffPathSegment(account));
}

std::optional<QUrl> DeviceStaffTab::deviceConsoleUrl() const {
    if (dependencies_.projectId.isEmpty()) return std::nullopt;
    return staffConsoleUrl(dependencies_.consoleUrl, u"/u/1/project/"_s + staffPathSegment(dependencies_.projectId) +
                                                         u"/firestore/data~2Fdevices~2F"_s +
                                                         staffPathSegment(deviceId_));
}

std::optional<QUrl> DeviceStaffTab::logsConsoleUrl() const {
    // The logs page needs the bucket as well as the project; if either is empty, rebuild leaves
    // out the button that opens the logs.
    if (dependencies_.projectId.isEmpty() || dependencies_.logsBucket.isEmpty()) return std::nullopt;
    const QString account = dependencies_.accountId ? dependencies_.accountId() : QString();
    return staffConsoleUrl(dependencies_.consoleUrl, u"/u/0/project/"_s + staffPathSegment(dependencies_.projectId) +
                                                         u"/storage/"_s + staffPathSegment(dependencies_.logsBucket) +
                                                         u"/files/~2Fkestrova_logs~2F"_s + staffPathSegment(account) +
                                                         u"~2F"_s + staffPathSegment(deviceId_));
}

// Ticking a category sets its end time ahead by the stored duration; unticking sets the end to
// now, which makes the `now < end` test in loggingRows false. With a duration of 10, a tick at
// 12:00 writes 12:10. The dotted path changes endTime alone and leaves the duration beside it in
// place.
std::optional<ValueMap> DeviceStaffTab::loggingTickWrite(const Device& device, const QString& key, bool on,
                                                         const QDateTime& now) {
    if (!plainLoggingKey(key)) return std::nullopt;
    QDateTime end = now;
    if (on) {
        const Value* entry = device.logging.find(key);
        // A missing or unreadable duration counts as 60 minutes.
        const qint64 minutes = entry ? loggingDuration(*entry).value_or(60) : 60;
        // A negative duration is raised to 0, so a tick cannot put the end before now. The factor
        // 60 turns minutes into seconds.
        end = now.addSecs(std::max<qint64>(minutes, 0) * 60);
    }
    return ValueMap{{u"logging."_s + key + u".endTime"_s, Value(platform::Timestamp::fromDateTime(end))}};
}

// Changes the duration only. An end time already running stays as it was; the new length takes
// effect at the next tick.
std::optional<ValueMap> DeviceStaffTab::loggingDurationWrite(const QString& key, LoggingTimeType type) {
    if (!plainLoggingKey(key)) return std::nullopt;
    return ValueMap{{u"logging."_s + key + u".duration"_s, Value(LoggingTimeTypeExt::minutes(type))}};
}

std::optional<DeviceStaffTab::PushRequest> DeviceStaffTab::pushRequest(const Device& device, const QString& message,
                                                                       NotificationTtlType ttl) {
    // None stands for missing permission and nothing else, and sendPush relies on that to pick its
    // error text.
    if (!device.isNotificationPermissionGranted()) return std::nullopt;
    std::optional<QString> destination;
    if (device.mobileData) {
        const auto& data = *device.mobileData;
        // The device's own token comes first; a missing or empty one falls back to the subscribed
        // topic. Without mobile data the request is still made, with no destination.
        destination = data.fcmToken && !data.fcmToken->isEmpty() ? data.fcmToken : data.subscribedTopic;
    }
    return PushRequest{.deviceId = device.id,
                       .message = message,
                       .destination = destination,
                       .android = device.isAndroid(),
                       .ttlSeconds = NotificationTtlTypeExt::seconds(ttl)};
}

// The one way from the controls to the stored device. Without an updateDevice callback it does
// nothing. A refused write shows an error toast; a stored one shows nothing, as the result is seen
// when the device list comes round again.
void DeviceStaffTab::write(ValueMap fields) {
    if (!dependencies_.updateDevice) return;
    guarded(this, dependencies_.updateDevice(deviceId_, std::move(fields)), [this](bool stored) {
        if (!stored && dependencies_.showToast)
            dependencies_.showToast(staffText(u"staff_write_refused"_s), ToastType::ERROR);
    });
}

// One row with a label, an id and its buttons. The id is shown as selectable text, but the copy
// button puts webLink on the clipboard and not the id.
QWidget* DeviceStaffTab::idRow(const QString& labelKey, const QString& value, const QString& idPrefix,
                               const QString& webLink, const std::optional<QUrl>& consoleUrl, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(staffLabel(staffText(labelKey), true, row));
    QLabel* id = staffLabel(value, false, row);
    id->setObjectName(idPrefix + u"_id"_s);
    layout->addWidget(id, 1);
    auto* copy = new KsIconButton({.glyph = kStaffCopyGlyph,
                                   .onPressed =
                                       [this, webLink] {
                                           if (dependencies_.copyToClipboard) dependencies_.copyToClipboard(webLink);
                                           if (dependencies_.showToast)
                                               dependencies_.showToast(locText(u"global"_s, u"copied_to_clipboard"_s),
                                                                       ToastType::INFO);
                                       },
                                   .tooltip = locText(u"global"_s, u"copy"_s),
                                   .color = KitColors::kPrimary},
                                  row);
    copy->setObjectName(idPrefix + u"_copy"_s);
    copy->setAccessibleName(copy->toolTip());
    layout->addWidget(copy);
    if (consoleUrl) {
        auto* link = new KsIconButton({.glyph = kStaffLinkGlyph,
                                       .onPressed =
                                           [this, url = *consoleUrl] {
                                               if (dependencies_.openUrl) dependencies_.openUrl(url);
                                           },
                                       .tooltip = staffText(u"open_in_console"_s),
                                       .color = KitColors::kPrimary},
                                      row);
        link->setObjectName(idPrefix + u"_link"_s);
        link->setAccessibleName(link->toolTip());
        layout->addWidget(link);
    }
    return row;
}

QWidget* DeviceStaffTab::loggingRows(const Device& device, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"tid_staff_logging"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(staffDivider(box));
    QStringList keys;
    for (const auto& [key, value] : device.logging) keys.append(key);
    // Sorted so that the rows keep their places from one rebuild to the next, whatever order the
    // map gives.
    keys.sort();
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
    const auto durationsValues = enumValues<LoggingTimeType>();
    std::vector<LoggingTimeType> durations(durationsValues.begin(), durationsValues.end());
    for (const QString& key : keys) {
        // The lookup cannot fail, because the keys were collected from this same map just above.
        const Value& entry = *device.logging.find(key);
        const auto end = loggingEndTime(entry);
        // With no readable end time there is no tick state to show, so the category gets a line of
        // text in place of its checkbox and dropdown.
        if (!end) {
            QLabel* invalid = staffLabel(staffText(u"property_end_time_is_invalid"_s), false, box);
            invalid->setObjectName(u"tid_logging_invalid_"_s + key);
            column->addWidget(invalid);
            column->addWidget(staffDivider(box));
            continue;
        }
        // A key unfit for a field path is still listed with its state, but both controls are
        // locked. The write builders refuse such a key too.
        const bool writable = plainLoggingKey(key);
        auto* row = new QWidget(box);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ticked means the end time is still ahead. This is worked out when the row is built, so a
        // tick that runs out stays on screen until the next rebuild.
        auto* check = new CheckboxField(
            {.value = now < end->toDateTime(),
             .onChanged =
                 [this, key](bool on) {
                     // Uses device_ and a fresh time, not the `device` and `now` of the enclosing
                     // call: the handler runs long after that call has returned, and the end time
                     // must count from the press.
                     if (!device_ || !dependencies_.dateTimeNow) return;
                     if (auto fields = loggingTickWrite(*device_, key, on, dependencies_.dateTimeNow()))
                         write(std::move(*fields));
                 },
             .readOnly = !writable},
            row);
        check->setObjectName(u"tid_logging_check_"_s + key);
        check->setAccessibleName(capitalisedKey(key));
        layout->addWidget(check);
        layout->addWidget(staffLabel(capitalisedKey(key), false, row), 1);
        // A stored duration that matches no choice leaves the dropdown without a selection. With
        // 45 stored nothing is selected, yet a tick still runs for 45 minutes.
        const auto duration = loggingDuration(entry);
        auto* field = new InputDropdownField<LoggingTimeType>(
            {.items = durations,
             .value = duration ? LoggingTimeTypeExt::toLoggingTimeType(*duration) : std::nullopt,
             .onChanged =
                 [this, key](const LoggingTimeType& type) {
                     if (auto fields = loggingDurationWrite(key, type)) write(std::move(*fields));
                 },
             .itemLabel = [](const LoggingTimeType& type) { return LoggingTimeTypeExt::title(type); },
             .id = u"tid_"_s + key,
             .disabled = !writable},
            row);
        field->setObjectName(u"tid_"_s + key);
        field->setFixedWidth(180);
        layout->addWidget(field);
        column->addWidget(row);
        column->addWidget(staffDivider(box));
    }
    return box;
}

// The field and the dropdown start from message_ and ttl_, and each change is saved back there,
// which is what carries a half-written message over a rebuild.
QWidget* DeviceStaffTab::pushRows(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(staffLabel(staffText(u"send_notification_to_device"_s), true, box));
    auto* row = new QHBoxLayout;
    messageField_ = new InputField({.id = u"page_device_view::notification_message"_s,
                                    .label = staffText(u"notification_message"_s),
                                    .initialValue = message_,
                                    .onChanged =
                                        [this](const QString& text) {
                                            message_ = text;
                                            updateSendEnabled();
                                        },
                                    .maxLength = 500},
                                   box);
    messageField_->setObjectName(u"page_device_view::notification_message"_s);
    row->addWidget(messageField_, 1);
    const auto ttlsValues = enumValues<NotificationTtlType>();
    std::vector<NotificationTtlType> ttls(ttlsValues.begin(), ttlsValues.end());
    auto* ttl = new InputDropdownField<NotificationTtlType>(
        {.items = ttls,
         .value = ttl_,
         .onChanged = [this](const NotificationTtlType& type) { ttl_ = type; },
         .itemLabel = [](const NotificationTtlType& type) { return NotificationTtlTypeExt::title(type); },
         .id = u"tid_notification_ttl"_s},
        box);
    ttl->setObjectName(u"tid_notification_ttl"_s);
    ttl->setFixedWidth(140);
    row->addWidget(ttl);
    auto* send = new KsIconButton({.glyph = kStaffSendGlyph,
                                   .onPressed = [this] { sendPush(); },
                                   .tooltip = staffText(u"send_notification_to_device"_s),
                                   .color = KitColors::kPrimary},
                                  box);
    send->setObjectName(u"tid_send_notification"_s);
    send->setAccessibleName(send->toolTip());
    sendButton_ = send;
    row->addWidget(send);
    column->addLayout(row);
    // Must come after sendButton_ is set. It gives the new button its first state, enabled at once
    // if a message was carried over.
    updateSendEnabled();
    return box;
}

void DeviceStaffTab::updateSendEnabled() {
    // A message of spaces alone counts as empty. The button may not exist yet, as it is created
    // after the field whose changes lead here.
    if (sendButton_) sendButton_->setEnabled(!message_.trimmed().isEmpty());
}

void DeviceStaffTab::sendPush() {
    // Trimming serves this check only; the message is sent as typed, with any outer spaces.
    if (!device_ || message_.trimmed().isEmpty() || !dependencies_.sendNotification) return;
    const auto request = pushRequest(*device_, message_, ttl_);
    if (!request) {
        if (dependencies_.showToast)
            dependencies_.showToast(staffText(u"device_not_allowed_notifications"_s), ToastType::ERROR);
        return;
    }
    guarded(this, dependencies_.sendNotification(*request), [this](const std::optional<QString>& error) {
        if (dependencies_.showToast)
            dependencies_.showToast(error ? *error : staffText(u"notification_was_sent"_s),
                                    error ? ToastType::ERROR : ToastType::SUCCESS);
        // After an error the text stays in the field, so the same message can be sent again.
        if (error) return;
        // Cleared directly and not only through the field, so that the next rebuild starts empty
        // even when there is no field to clear.
        message_.clear();
        if (messageField_) messageField_->setText(QString());
        updateSendEnabled();
    });
}

// Draws everything anew from device_. Widgets are not updated one by one, so whatever must outlive
// a device list has to be kept on the tab and not in a widget.
void DeviceStaffTab::rebuild() {
    if (!device_) return;
    if (spinner_) spinner_->hide();
    // The old content goes at once, with all its child widgets, so that two versions never share
    // the column.
    delete content_.data();
    auto* content = new QWidget(this);
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const Device& device = *device_;
    const QString account = dependencies_.accountId ? dependencies_.accountId() : QString();
    column->addWidget(
        idRow(u"_account"_s, account, u"tid_staff_account"_s, accountWebLink(), accountConsoleUrl(), content));
    column->addWidget(
        idRow(u"_device"_s, device.id, u"tid_staff_device"_s, deviceWebLink(), deviceConsoleUrl(), content));

    // The account is read afresh at each rebuild. The accuracy row needs all three: a known
    // account, the location feature enabled and a mobile device.
    const auto familyAccount = dependencies_.account ? dependencies_.account() : std::nullopt;
    if (familyAccount && familyAccount->isFeautureEnabled(AccountFeatures::LOCATION_TRACKING) && device.isMobile()) {
        auto* row = new QHBoxLayout;
        row->addWidget(staffLabel(staffText(u"location_accuracy"_s), false, content), 1);
        const auto tiersValues = enumValues<LocationAccuracyTier>();
        std::vector<LocationAccuracyTier> tiers(tiersValues.begin(), tiersValues.end());
        auto* tier = new InputDropdownField<LocationAccuracyTier>(
            {.items = tiers,
             .value = device.locationAccuracyTier,
             .onChanged =
                 [this](const LocationAccuracyTier& chosen) {
                     write({{u"locationAccuracyTier"_s, Value(name(chosen))}});
                 },
             .itemLabel = [](const LocationAccuracyTier& t) { return title(t); },
             .id = u"page_device_view::location_accuracy"_s},
            content);
        tier->setObjectName(u"page_device_view::location_accuracy"_s);
        tier->setFixedWidth(180);
        row->addWidget(tier);
        column->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    const QString uploadText = staffText(u"btn_upload_logs"_s).toUpper();
    auto* upload = new ProgressButton({.testId = uploadText,
                                       .onPressed =
                                           [this] {
                                               // Checked against device_ at the time of the press,
                                               // so no second request is written while one is
                                               // pending. The flag is only ever set here; the
                                               // button stays busy until a device list arrives with
                                               // it off.
                                               if (device_ && !device_->uploadLog)
                                                   write({{u"uploadLog"_s, Value(true)}});
                                           },
                                       .style = ButtonStyles::DANGER(),
                                       .text = uploadText,
                                       .busy = device.uploadLog},
                                      content);
    buttons->addWidget(upload);
    const auto logsUrl = logsConsoleUrl();
    if (logsUrl) {
        const QString openText = staffText(u"open_logs"_s).toUpper();
        auto* open = new ProgressButton({.testId = openText,
                                         .onPressed =
                                             [this, url = *logsUrl] {
                                                 if (dependencies_.openUrl) dependencies_.openUrl(url);
                                             },
                                         .style = ButtonStyles::PRIMARY(),
                                         .text = openText},
                                        content);
        // The logs cannot be opened while an upload is pending.
        open->setEnabled(!device.uploadLog);
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    if (device.isKestrovaBox()) column->addWidget(loggingRows(device, content));
    if (device.isMobile()) column->addWidget(pushRows(content));

    const QString ignoreText = staffText(u"switch_ignore_misconfiguration"_s);
    auto* ignore = new SwitchTextField({.value = device.ignoreMisconfiguration,
                                        .onChanged =
                                            [this](bool on) {
                                                write({{u"ignoreMisconfiguration"_s, Value(on)}});
                                            },
                                        .label = ignoreText},
                                       content);
    ignore->setObjectName(ignoreText);
    column->addWidget(ignore);
    column->addStretch(1);
    // Index 0 puts the content above the hidden spinner and the stretch that the constructor
    // added.
    column_->insertWidget(0, content, 1);
}
