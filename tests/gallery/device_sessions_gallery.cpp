/*
 * Builds a gallery page of the device sessions overlay in three states: several days of sessions,
 * illegal sessions and an empty list. Sample sessions are made relative to a fixed noon and handed
 * straight to the overlay through its query callback. The modes, devices and manager flag come
 * from a feeds object that the overlay owns once it has been built. Profile and device ids in the
 * sessions match those feeds, which is what lets a session be paired with its mode and device.
 */
#include "app/ui/mobile_device/mobile_device_sessions_overlay.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A QObject only so that it can be given a parent and be deleted with it; it has no signals or
// slots of its own.
struct DeviceSessionsGalleryFeeds : QObject {
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<bool> manager{true};
};

const QDateTime kDeviceSessionsGalleryNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

// Makes a finished session whose last update is its start plus its length, so the times and the
// online seconds agree. A start at 11:00 with 1800 seconds ends at 11:30. Callers change the
// profile or the state with copyWith.
Session deviceSessionsGallerySession(const QString& id, const QDateTime& created, qint64 seconds, qint64 onPoints) {
    Session s;
    s.id = id;
    s.avatarId = u"kid"_s;
    s.deviceId = u"mac1"_s;
    s.profileId = u"school"_s;
    s.createdAt = platform::Timestamp::fromDateTime(created);
    s.updatedAt = platform::Timestamp::fromDateTime(created.addSecs(seconds));
    s.finished = true;
    s.secondsOnline = double(seconds);
    s.secondsOnPoints = double(onPoints);
    return s;
}

MobileDeviceSessionsOverlay* deviceSessionsGalleryOverlay(std::vector<Session> sessions) {
    auto* feeds = new DeviceSessionsGalleryFeeds;
    Profile school;
    school.id = u"school"_s;
    school.name = u"School"_s;
    Profile games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    // The top byte is the alpha value, and FF makes the colour opaque. School sets no colour, so
    // the two modes differ in that too.
    games.bgColor = QColor::fromRgba(0xFF9C27B0);
    feeds->modes.add(std::vector<Profile>{school, games});
    Device mac;
    mac.id = u"mac1"_s;
    mac.name = u"Family laptop"_s;
    feeds->devices.add(std::vector<Device>{mac});
    // The query ignores the device, the time range and the limit, and answers at once with the
    // captured list. It also answers when the list is empty, so the overlay is told there are no
    // sessions instead of being left waiting. With nothing left to follow, it returns no
    // subscription.
    auto* overlay = new MobileDeviceSessionsOverlay(
        {.facts = {.isSuperAdmin = {}, .isManager = liveSourceOf(feeds->manager), .accountId = {}, .logError = {}},
         .modes = liveSourceOf(feeds->modes),
         .devices = liveSourceOf(feeds->devices),
         .now = [] { return platform::Timestamp::fromDateTime(kDeviceSessionsGalleryNow); },
         .newestSessions =
             [sessions](const QString&, const platform::Timestamp&, const platform::Timestamp&, qint64,
                        MobileDeviceSessionsOverlay::OnSessions onSessions) -> std::optional<platform::Subscription> {
             onSessions(sessions);
             return std::nullopt;
         }},
        u"mac1"_s);
    // Can only happen now, since the overlay needs the feeds in its constructor. Children are
    // deleted in the QObject destructor, after the overlay's own, so the feeds outlast its use of
    // them.
    feeds->setParent(overlay);
    overlay->setFixedSize(560, 420);
    // A few turns let queued updates run before the overlay is shown.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    return overlay;
}

QWidget* buildDeviceSessionsGalleryPage() {
    const QDateTime now = kDeviceSessionsGalleryNow;
    // Two sessions fall on the current day, one on the day before and one three days back, leaving
    // a day without any. Time on points runs from none in "b" to the full 900 seconds in "d".
    std::vector<Session> days{
        deviceSessionsGallerySession(u"a"_s, now.addSecs(-3600), 1800, 600),
        deviceSessionsGallerySession(u"b"_s, now.addSecs(-4 * 3600), 2400, 0).copyWith({.profileId = u"games"_s}),
        deviceSessionsGallerySession(u"c"_s, now.addDays(-1), 3600, 1200),
        deviceSessionsGallerySession(u"d"_s, now.addDays(-3), 900, 900)};
    // One illegal session is over and one is still running. The running one starts at 11:50, and
    // its update time is moved from 11:55 to 11:59:40, 20 seconds before the fixed noon, so that
    // it looks live.
    std::vector<Session> illegal{
        deviceSessionsGallerySession(u"i"_s, now.addSecs(-2 * 3600), 1200, 0).copyWith({.illegally = true}),
        deviceSessionsGallerySession(u"j"_s, now.addSecs(-600), 300, 0)
            .copyWith({.finished = false,
                       .illegally = true,
                       .updatedAt = platform::Timestamp::fromDateTime(now.addSecs(-20))})};
    return gallery::page(
        {gallery::section(u"Sessions of a device"_s, {{u"days"_s, deviceSessionsGalleryOverlay(days)},
                                                      {u"illegal badge"_s, deviceSessionsGalleryOverlay(illegal)},
                                                      {u"empty"_s, deviceSessionsGalleryOverlay({})}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_sessions, buildDeviceSessionsGalleryPage)
