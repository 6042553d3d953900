/*
 * Shows five device time panels over fixed in-memory data. One helper fills a Device, another
 * wraps it and an optional pending action in streams and hands the panel a frozen clock, and the
 * page builder pairs the two for each case. The family-time conversion still goes through
 * TimeService, so the drawn times follow its rules for the fixed instant.
 */
#include "app/services/time_service.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/user_card/device_time_widget.h"
#include "tests/gallery/gallery_registry.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A panel over streams it keeps, at a fixed winter noon (New York five hours behind).
QWidget* galleryTimePanel(Device device, bool syncPending,
                          DeviceTimeWidget::ViewType type = DeviceTimeWidget::ViewType::ADVANCED) {
    // Shared pointers let the destroyed handler below go on holding the streams after this
    // function returns.
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(std::vector<Device>{device});
    std::vector<Action> open;
    // The action carries the panel's own device id, and its 1705320000 seconds are 2024-01-15
    // 12:00 UTC, the same instant as the panel's clock. Without syncPending the list stays empty.
    if (syncPending)
        open.push_back(Action(u"Time correction"_s, platform::Timestamp{1705320000, 0}, u"mac"_s,
                              u"Auto time correction requested"_s, u"SYSTEM_USER"_s, u"SYSTEM_USER"_s,
                              {.id = u"c1"_s, .targetDeviceId = device.id}));
    auto actions = std::make_shared<ValueStreamController<std::vector<Action>>>(open);
    // Noon UTC is 12:00 in London and 07:00 in New York on this date, so the mismatch case has two
    // clearly different times.
    const QDateTime now(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
    auto* panel = new DeviceTimeWidget(
        {.devices = liveSourceOf(*devices),
         .unhandledActions = liveSourceOf(*actions),
         .now = [now] { return platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()); },
         .dateTimeNow = [now] { return now; },
         .familyLocalTime =
             [](const QDateTime& at, const std::optional<QString>& zone) {
                 return TimeService::getFamilyLocalTime(at, zone);
             }},
        type, device.id);
    // The streams live as long as the panel.
    QObject::connect(panel, &QObject::destroyed, [devices, actions] {});
    panel->setFixedWidth(360);
    return panel;
}

// Two nullopt zones give the case without a zone. The mismatch and override cases use the same two
// zones and differ in the custom flag alone.
Device galleryTimeDevice(std::optional<QString> zone, std::optional<QString> systemZone, bool custom) {
    Device device;
    device.id = u"d1"_s;
    device.name = u"Kid's laptop"_s;
    device.timezone = std::move(zone);
    device.systemTimezone = std::move(systemZone);
    device.customTimeZone = custom;
    return device;
}

QWidget* buildDeviceTimeGalleryPage() {
    return gallery::page(
        {gallery::section(
             u"Device time panel"_s,
             {{u"zones match"_s,
               galleryTimePanel(galleryTimeDevice(u"Europe/London"_s, u"Europe/London"_s, false), false)},
              {u"mismatch"_s,
               galleryTimePanel(galleryTimeDevice(u"America/New_York"_s, u"Europe/London"_s, false), false)}}),
         gallery::section(
             QString(), {{u"override"_s,
                          galleryTimePanel(galleryTimeDevice(u"America/New_York"_s, u"Europe/London"_s, true), false)},
                         {u"sync pending"_s,
                          galleryTimePanel(galleryTimeDevice(u"Europe/London"_s, u"Europe/London"_s, false), true)},
                         {u"simple, no zone"_s, galleryTimePanel(galleryTimeDevice(std::nullopt, std::nullopt, false),
                                                                 false, DeviceTimeWidget::ViewType::SIMPLE)}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(device_time, buildDeviceTimeGalleryPage)
