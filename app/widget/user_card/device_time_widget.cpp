/*
 * Shows the local time of one of the family's devices, either as a bare line of text or with
 * controls for syncing its clock and choosing its time zone. Two live lists feed it: one yields
 * the device's record, the other an open time correction for it, and both end in refresh(), which
 * a timer also calls so that the time moves on. Controls don't change the kept state; they send a
 * write or a request, and the display follows when the lists deliver the result. The widgets must
 * exist before the lists are subscribed to, because refresh() uses them without a check.
 */
#include "app/widget/user_card/device_time_widget.h"

#include "app/enum/action_type.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"
#include "app/widget/value_picker/value_picker_field.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"device_time_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kDeviceTimeRefreshGlyph = 0xe5d5;   // refresh
constexpr char16_t kDeviceTimeScheduleGlyph = 0xe8b5;  // schedule
constexpr int kDeviceTimeSyncIcon = 24;
constexpr int kDeviceTimeTextSize = 14;
constexpr int kDeviceTimeDescriptionSize = 13;
constexpr qreal kDeviceTimeCardRadius = 12;
const QColor kDeviceTimeAmber = KitColors::kOrange;
const QColor kDeviceTimeSyncIdle = KitColors::kPrimary;
const QColor kDeviceTimeSyncBusy = KitColors::kBorder;

// Colours the text through the palette's WindowText role, which QLabel draws plain text with. The
// parent owns the label; an empty object name is fine for labels nobody looks up.
QLabel* deviceTimeLabel(const QString& objectName, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The last part of a zone's name: "New_York" for "America/New_York".
QString lastZonePart(const QString& name) { return name.section(u'/', -1); }

// The mismatch card's rounded amber box.
class DeviceTimeMismatchCard : public QWidget {
public:
    explicit DeviceTimeMismatchCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 wide border on whole pixels, so its straight sides
        // stay sharp and nothing is cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(KitColors::withAlpha(kDeviceTimeAmber, 0.3), 1));
        painter.setBrush(KitColors::withAlpha(kDeviceTimeAmber, 0.05));
        painter.drawRoundedRect(box, kDeviceTimeCardRadius, kDeviceTimeCardRadius);
    }
};
}  // namespace

// The sync button: a refresh mark, blue while idle, grey and turning while a request is
// open. Its tool tip, which says what a tap does, is its name.
class DeviceTimeSyncButton : public QAbstractButton {
public:
    explicit DeviceTimeSyncButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"tid_device_time_sync"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        turn_ = new QVariantAnimation(this);
        turn_->setStartValue(0.0);
        turn_->setEndValue(360.0);
        turn_->setDuration(DeviceTimeWidget::kTurnMs);
        // A loop count of -1 repeats the turn until stop() is called, so the animation has no end
        // of its own.
        turn_->setLoopCount(-1);
        QObject::connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
            angle_ = angle.toDouble();
            update();
        });
        // Must come last: setBusy() uses turn_. It also gives the button its first tool tip and
        // accessible name.
        setBusy(false);
    }

    // Runs on every update of the action list, so it may be told the same state repeatedly; a turn
    // already running is left alone and doesn't jump back to the start. With animations reduced, a
    // busy button stands still and only the grey colour and the tool tip tell it apart, so
    // isTurning() is then false although a request is open.
    void setBusy(bool busy) {
        busy_ = busy;
        const QString tip = loc(busy ? u"cancel_time_sync"_s : u"sync_time"_s);
        setToolTip(tip);
        setAccessibleName(tip);
        if (busy && !KitMotion::reduced()) {
            if (turn_->state() != QAbstractAnimation::Running) turn_->start();
        } else {
            // Stopping leaves the last angle in place, so it is put back to 0 by hand; otherwise
            // the idle mark would stay tilted.
            turn_->stop();
            angle_ = 0;
        }
        update();
    }
    bool isTurning() const { return turn_->state() == QAbstractAnimation::Running; }

    // 24 for the mark plus 8 makes 32 by 32, which leaves 4 on each side between the mark and the
    // edge where the focus ring runs.
    QSize sizeHint() const override { return {kDeviceTimeSyncIcon + 8, kDeviceTimeSyncIcon + 8}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), height() / 2.0);
        // The origin moves to the middle before the rotation, so the mark turns about its own
        // centre. The focus ring is drawn earlier, in unrotated coordinates, and stays still. The
        // glyph's box runs from -12 to 12 around the new origin.
        painter.translate(rect().center());
        painter.rotate(angle_);
        painter.setFont(MaterialIcons::font(kDeviceTimeSyncIcon));
        painter.setPen(busy_ ? kDeviceTimeSyncBusy : kDeviceTimeSyncIdle);
        const QRect glyph(-kDeviceTimeSyncIcon / 2, -kDeviceTimeSyncIcon / 2, kDeviceTimeSyncIcon, kDeviceTimeSyncIcon);
        painter.drawText(glyph, Qt::AlignCenter, MaterialIcons::glyph(kDeviceTimeRefreshGlyph));
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Makes Enter work like a click. Auto-repeat is left out because a tap toggles between
        // asking and cancelling: a held key could cancel the request it had just made.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QVariantAnimation* turn_ = nullptr;
    qreal angle_ = 0;
    bool busy_ = false;
};

DeviceTimeWidget::DeviceTimeWidget(const Dependencies& dependencies, ViewType viewType, const QString& deviceId,
                                   QWidget* parent)
    : QWidget(parent), dependencies_(dependencies), viewType_(viewType), deviceId_(deviceId) {
    setObjectName(u"tid_device_time_widget"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Just one of the two views is built. In the simple one there is no sync button, which is why
    // onActions() tests sync_ first.
    if (viewType_ == ViewType::SIMPLE) {
        simpleTime_ =
            deviceTimeLabel(u"tid_device_time_local"_s, KitFonts::regular(kDeviceTimeTextSize), KitColors::kText, this);
        column->addWidget(simpleTime_);
    } else {
        buildAdvanced();
        column->addWidget(advanced_);
    }
    // Subscribing comes after the widgets are built, since a source may call back at once and the
    // handlers go straight on to refresh(). A source that isn't set is skipped, and its part then
    // stays empty.
    if (dependencies_.unhandledActions)
        subscriptions_.add(dependencies_.unhandledActions(
            [this](const std::optional<std::vector<Action>>& actions) { onActions(actions); }));
    if (dependencies_.devices)
        subscriptions_.add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) { onDevices(devices); }));
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &DeviceTimeWidget::refresh);
    timer_->start();
    // Fills the text at once instead of after the first timer interval, also when neither list has
    // called back yet.
    refresh();
}

// The callbacks capture this, so they are dropped before any member they write to is destroyed.
DeviceTimeWidget::~DeviceTimeWidget() { subscriptions_.clear(); }

// Creates the parts with their fixed texts; refresh() fills in the changing ones and decides which
// are visible. The zone picker itself isn't made here, only the row that will hold it.
void DeviceTimeWidget::buildAdvanced() {
    advanced_ = new QWidget(this);
    auto* column = new QVBoxLayout(advanced_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = deviceTimeLabel(u"tid_device_time_title"_s, KitFonts::bold(kDeviceTimeTextSize),
                                  KitColors::withAlpha(KitColors::kTextLabel, 0.7), advanced_);
    title->setText(loc(u"time_label"_s));
    zoneAndTime_ = deviceTimeLabel(u"tid_device_time_zone_and_time"_s, KitFonts::bold(kDeviceTimeTextSize),
                                   KitColors::kText, advanced_);
    zoneAndTime_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(zoneAndTime_);
    row->addLayout(texts, 1);
    sync_ = new DeviceTimeSyncButton(advanced_);
    connect(sync_, &QAbstractButton::clicked, this, &DeviceTimeWidget::onSyncTapped);
    row->addWidget(sync_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // The mismatch card, 4 above and 8 below.
    mismatch_ = new QWidget(advanced_);
    mismatch_->setObjectName(u"tid_device_time_mismatch"_s);
    auto* around = new QVBoxLayout(mismatch_);
    // These margins belong to the outer widget rather than to the card, so hiding mismatch_
    // removes the gaps along with the box.
    around->setContentsMargins(0, 4, 0, 8);
    auto* card = new DeviceTimeMismatchCard(mismatch_);
    around->addWidget(card);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = deviceTimeLabel(QString(), MaterialIcons::font(18), kDeviceTimeAmber, card);
    icon->setText(MaterialIcons::glyph(kDeviceTimeScheduleGlyph));
    auto* mismatchTitle = deviceTimeLabel(u"tid_device_time_mismatch_title"_s, KitFonts::bold(kDeviceTimeTextSize),
                                          kDeviceTimeAmber, card);
    mismatchTitle->setText(loc(u"timezone_mismatch_title"_s));
    mismatchTitle->setWordWrap(true);
    head->addWidget(icon);
    head->addWidget(mismatchTitle, 1);
    inside->addLayout(head);
    inside->addSpacing(8);
    mismatchText_ = deviceTimeLabel(u"tid_device_time_mismatch_description"_s,
                                    KitFonts::bold(kDeviceTimeDescriptionSize), KitColors::kTextLabel, card);
    mismatchText_->setWordWrap(true);
    inside->addWidget(mismatchText_);
    inside->addSpacing(8);
    auto* useDevice = new ProgressButton(
        {.testId = u"tid_device_time_use_device_timezone"_s,
         .onPressed =
             [this] {
                 // The record is read when the button is pressed, not when it is built, so the
                 // newest reported zone is used. Without a record there is nothing to take a zone
                 // from and the press does nothing.
                 if (!device_ || !dependencies_.updateDevice) return;
                 // Adopts the zone the device reports as an override. With a system zone of
                 // Europe/Paris, the call sets the override on, the zone to Europe/Paris and
                 // clears the accepted system zone. The three fields go out in one update, so they
                 // belong together. A device that reports no zone gets an empty value.
                 dependencies_.updateDevice(
                     deviceId_, {{u"customTimeZone"_s, true},
                                 {u"timezone"_s, device_->systemTimezone ? platform::Value(*device_->systemTimezone)
                                                                         : platform::Value()},
                                 {u"acceptedSystemTimezone"_s, platform::Value()}});
             },
         .style = ButtonStyles::PRIMARY(),
         .text = loc(u"use_device_timezone"_s)},
        card);
    inside->addWidget(useDevice);
    inside->addSpacing(4);
    auto* keep = new ProgressButton(
        {.testId = u"tid_device_time_keep_timezone"_s,
         .onPressed =
             [this] {
                 if (!device_ || !dependencies_.updateDevice) return;
                 // Leaves the zone in use as it is and only notes which system zone was accepted.
                 // If the device reports Europe/Paris while Europe/Berlin is in use, Europe/Paris
                 // is noted and Europe/Berlin stays.
                 dependencies_.updateDevice(
                     deviceId_,
                     {{u"acceptedSystemTimezone"_s,
                       device_->systemTimezone ? platform::Value(*device_->systemTimezone) : platform::Value()}});
             },
         .style = ButtonStyles::SECONDARY(),
         .text = loc(u"keep_kestrova_timezone"_s)},
        card);
    inside->addWidget(keep);
    column->addWidget(mismatch_);

    override_ = new SwitchTextField({.onChanged = [this](bool value) { onOverrideChanged(value); },
                                     .label = loc(u"override_timezone"_s),
                                     .tooltip = loc(u"override_timezone_tooltip"_s)},
                                    advanced_);
    override_->setObjectName(kLocPage + u"::override_timezone"_s);
    column->addWidget(override_);

    // Holds just the label until refresh() first finds the override on and adds the picker beside
    // it.
    pickerRow_ = new QWidget(advanced_);
    pickerRow_->setObjectName(u"tid_device_time_zone_row"_s);
    auto* pickerLayout = new QHBoxLayout(pickerRow_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto* pickerLabel = deviceTimeLabel(QString(), KitFonts::bold(kDeviceTimeTextSize), KitColors::kText, pickerRow_);
    pickerLabel->setText(loc(u"timezone_label"_s));
    pickerLayout->addWidget(pickerLabel);
    column->addWidget(pickerRow_);
    column->addStretch(1);
}

const std::vector<DeviceTimeWidget::KnownZone>& DeviceTimeWidget::knownZones() {
    // Reading the database's zones is what costs (each zone's file is parsed); they do not
    // change while the program runs, so they are read once.
    static const std::vector<KnownZone> zones = loadKnownZones();
    return zones;
}

std::vector<DeviceTimeWidget::KnownZone> DeviceTimeWidget::loadKnownZones() {
    std::vector<KnownZone> zones;
    const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
    zones.reserve(std::size_t(ids.size()));
    for (const QByteArray& id : ids) {
        QTimeZone zone(id);
        // Identifiers that don't load as a zone are dropped, so the offsets worked out later come
        // from valid zones.
        if (zone.isValid()) zones.push_back({QString::fromLatin1(id), std::move(zone)});
    }
    return zones;
}

// Offsets depend on the moment given, because daylight saving shifts them: America/New_York is
// -18,000,000 ms in January (-5 h) and -14,400,000 ms in July (-4 h). The order of the list can
// therefore differ between seasons.
std::vector<DeviceTimeWidget::ZoneChoice> DeviceTimeWidget::zoneChoices(const QDateTime& at,
                                                                        const std::vector<KnownZone>& known) {
    struct Keyed {
        ZoneChoice choice;
        QString lastPart;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(known.size());
    for (const KnownZone& zone : known)
        keyed.push_back({{zone.name, qint64(zone.zone.offsetFromUtc(at)) * 1000}, lastZonePart(zone.name)});
    // Sorts from west to east, then by the last part of the name, as that is what the list shows.
    // In January Europe/Berlin and Africa/Lagos both have 3,600,000 ms, and Berlin comes before
    // Lagos although "Africa" sorts before "Europe". Zones equal in both keep the order they came
    // in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.choice.offsetMillis != b.choice.offsetMillis) return a.choice.offsetMillis < b.choice.offsetMillis;
        return a.lastPart < b.lastPart;
    });
    std::vector<ZoneChoice> zones;
    zones.reserve(keyed.size());
    for (Keyed& entry : keyed) zones.push_back(std::move(entry.choice));
    return zones;
}

// The region is left out of the label only; the value that gets stored is still the full name.
QString DeviceTimeWidget::zoneListLabel(const ZoneChoice& zone) {
    return lastZonePart(zone.name) + u" ("_s + IntExtensions::millisToTimezoneFormat(zone.offsetMillis) + u')';
}

// Starts from no record, so a list that isn't available or no longer holds this device clears the
// display instead of leaving old data. The record is copied and doesn't depend on the list
// afterwards.
void DeviceTimeWidget::onDevices(const std::optional<std::vector<Device>>& devices) {
    device_.reset();
    if (devices)
        for (const Device& device : *devices)
            if (device.id == deviceId_) {
                device_ = device;
                break;
            }
    refresh();
}

// Keeps the first time correction aimed at this device. Resetting first is what ends the busy
// state: once the action has left the list, nothing matches and the button goes idle.
void DeviceTimeWidget::onActions(const std::optional<std::vector<Action>>& actions) {
    pending_.reset();
    const QString correction = ActionTypeExt::displayText(ActionType::timeCorrection);
    if (actions)
        for (const Action& action : *actions)
            if (action.action == correction && action.targetDeviceId == deviceId_) {
                pending_ = action;
                break;
            }
    if (sync_) sync_->setBusy(pending_.has_value());
    refresh();
}

// One button both asks and cancels, depending on whether a request is open. pending_ isn't touched
// here; it changes when the action list reports the new state.
void DeviceTimeWidget::onSyncTapped() {
    if (pending_) {
        if (dependencies_.cancelAction) dependencies_.cancelAction(*pending_);
    } else if (dependencies_.requestTimeCorrection) {
        dependencies_.requestTimeCorrection(deviceId_);
    }
}

// Writes only the switch, not the zone. Turning it off also asks for a time correction, turning it
// on doesn't.
void DeviceTimeWidget::onOverrideChanged(bool value) {
    if (dependencies_.updateDevice) dependencies_.updateDevice(deviceId_, {{u"customTimeZone"_s, value}});
    // Without the override the device takes its zone from the service again.
    if (!value && dependencies_.requestTimeCorrection) dependencies_.requestTimeCorrection(deviceId_);
}

QString DeviceTimeWidget::notAvailable() const { return loc(u"not_available"_s); }

// Empty when there is no zone or no clock to work with, so each caller chooses its own substitute:
// shownTime() says "not available", the mismatch text inserts nothing.
std::optional<QString> DeviceTimeWidget::localTime(const std::optional<QString>& zone) const {
    if (!zone || !dependencies_.familyLocalTime || !dependencies_.dateTimeNow) return std::nullopt;
    return dependencies_.familyLocalTime(dependencies_.dateTimeNow(), zone);
}

QString DeviceTimeWidget::shownTime() const {
    return (device_ ? localTime(device_->timezone) : std::nullopt).value_or(notAvailable());
}

// Asks for the card's own hidden flag rather than isVisible(), which would also be false while a
// parent or the window isn't shown.
bool DeviceTimeWidget::showsMismatch() const { return mismatch_ && !mismatch_->isHidden(); }

bool DeviceTimeWidget::showsZonePicker() const { return pickerRow_ && !pickerRow_->isHidden(); }

// Brings the display in line with device_ and pending_. It is called over and over by the timer,
// so it has to be cheap and repeatable, and it returns as soon as the remaining parts don't apply.
void DeviceTimeWidget::refresh() {
    if (viewType_ == ViewType::SIMPLE) {
        simpleTime_->setText(shownTime());
        return;
    }
    advanced_->setVisible(device_.has_value());
    if (!device_) return;
    const Device& device = *device_;
    // An open request replaces the zone and the time together, so no time is shown while it is
    // about to be corrected.
    zoneAndTime_->setText(pending_ ? loc(u"time_sync_in_progress"_s)
                                   : device.timezone.value_or(notAvailable()) + u' ' + shownTime());

    // Without a clock the mismatch can't be judged, and the card stays hidden.
    const bool attention = dependencies_.now && device.needsTimezoneAttention(dependencies_.now());
    mismatch_->setHidden(!attention);
    if (attention) {
        QString text = loc(u"timezone_mismatch_description"_s);
        // Each call works on the result of the one before, so the order matters: the device's own
        // zone, the time there, then the zone in use.
        text = StringExtensions::inject(text, device.systemTimezone.value_or(notAvailable()));
        text = StringExtensions::inject(text, localTime(device.systemTimezone).value_or(QString()));
        text = StringExtensions::inject(text, device.timezone.value_or(notAvailable()));
        mismatchText_->setText(text);
    }

    override_->setValue(device.customTimeZone);
    pickerRow_->setHidden(!device.customTimeZone);
    // Returning here keeps the zones from being loaded for a device whose override is off.
    if (!device.customTimeZone) return;
    const std::optional<QVariant> selected =
        device.timezone ? std::optional<QVariant>(*device.timezone) : std::optional<QVariant>();
    if (!picker_) {
        // The zone list is built once, the first time the picker shows.
        zones_ = zoneChoices(dependencies_.now ? dependencies_.now().toDateTime() : QDateTime::currentDateTimeUtc());
        QVariantList values;
        values.reserve(qsizetype(zones_.size()));
        QHash<QString, QString> labels;
        for (const ZoneChoice& zone : zones_) {
            values.append(zone.name);
            // The labels are prepared here and copied into the picker's listLabel, which outlives
            // this function; a name missing from them is shown as it is.
            labels.insert(zone.name, zoneListLabel(zone));
        }
        picker_ = new ValuePickerField(
            {.testId = u"tid_device_time_zone_picker"_s,
             .dialogTitle = loc(u"timezone_label"_s),
             .onChanged =
                 [this](const std::optional<QVariant>& zone) {
                     // Clearing the choice writes nothing. A picked zone goes to the device's
                     // record as its full name.
                     if (zone && dependencies_.updateDevice)
                         dependencies_.updateDevice(deviceId_, {{u"timezone"_s, zone->toString()}});
                 },
             .value = selected,
             .values = values,
             .fieldLabel =
                 [this](const std::optional<QVariant>& zone) { return zone ? zone->toString() : notAvailable(); },
             .listLabel = [labels](const QVariant& zone) { return labels.value(zone.toString(), zone.toString()); },
             .fontSize = 24},
            pickerRow_);
        pickerRow_->layout()->addWidget(picker_);
    } else if (picker_->selectedValue() != selected) {
        picker_->setValue(selected);
    }
}
