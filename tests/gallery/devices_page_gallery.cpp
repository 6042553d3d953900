/*
 * Shows the devices page three times over the same five devices: unfiltered, narrowed by a health
 * filter given in the page arguments, and narrowed by a last-user filter set on the table
 * afterwards. Device records are built relative to one fixed instant, which the page and its table
 * also get as their clock. Each page is returned after its table engine has finished its pass, so
 * what is shown is the settled result.
 */
#include "app/ui/devices/devices_screen_mobile_web.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// This is 2026-05-28 20:26:40 UTC. Session ages are counted back from it, so moving it shifts the
// clock and the sessions together.
const platform::Timestamp kDevicesGalleryNow = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

// A negative minutesAgo means the device has no session info, as for "Old tablet". Zero or more
// gives a finished session that many minutes old.
Device devicesGalleryDevice(const QString& id, const QString& name, const QString& platform, qint64 minutesAgo,
                            bool healthy, std::optional<QString> lastAvatar) {
    Device::Changes changes{.id = id,
                            .lastAppVersion = u"3.4.1"_s,
                            .lastSignedAvatarId = std::move(lastAvatar),
                            .name = name,
                            .platform = platform,
                            .platformVersion = u"14.2"_s,
                            .ignoreMisconfiguration = healthy};
    if (minutesAgo >= 0) {
        auto info = std::make_shared<device_session_info::SessionInfo>();
        info->finished = true;
        // For minutesAgo 30 this subtracts 1'800'000 ms, which gives 19:56:40 on the same day.
        info->updatedAt = platform::Timestamp::fromMillisecondsSinceEpoch(kDevicesGalleryNow.millisecondsSinceEpoch() -
                                                                          minutesAgo * 60'000);
        changes.lastSessionInfo = info;
    }
    return Device().copyWith(changes);
}

// The page over streams it keeps, its table settled.
DevicesScreenMobileWeb* devicesGalleryPage(DevicesScreenArguments arguments, std::optional<QString> chip) {
    // The id "here" is the one thisDeviceId returns below. The avatar "gone" is missing from the
    // avatar list and "Living room box" has no last avatar, which covers both ways of having no
    // user to name.
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(std::vector<Device>{
        devicesGalleryDevice(u"here"_s, u"Family Mac"_s, u"darwin"_s, 2, true, u"p"_s),
        devicesGalleryDevice(u"a"_s, u"Ann's laptop"_s, u"win32"_s, 30, true, u"a"_s),
        devicesGalleryDevice(u"b"_s, u"Ben's phone"_s, u"android"_s, 300, false, u"b"_s),
        devicesGalleryDevice(u"c"_s, u"Living room box"_s, u"ksbox"_s, 60 * 24 * 3, false, std::nullopt),
        devicesGalleryDevice(u"d"_s, u"Old tablet"_s, u"ios"_s, -1, false, u"gone"_s),
    });
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(std::vector<Avatar>{
        Avatar().copyWith({.id = u"p"_s, .name = u"Pat"_s}), Avatar().copyWith({.id = u"a"_s, .name = u"Ann"_s}),
        Avatar().copyWith({.id = u"b"_s, .name = u"Ben"_s})});
    auto account = std::make_shared<ValueStreamController<Account>>(
        Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, u"Family"_s}}));
    auto* page = new DevicesScreenMobileWeb(
        {.devices = liveSourceOf(*devices),
         .avatars = liveSourceOf(*avatars),
         .account = liveSourceOf(*account),
         .thisDeviceId = [] { return std::optional<QString>(u"here"_s); },
         .now = [] { return kDevicesGalleryNow; },
         .language = [] { return u"en"_s; },
         .table = {.dateTimeNow = [] { return kDevicesGalleryNow.toDateTime().toTimeZone(QTimeZone::utc()); }},
         .openDevice = {},
         .linkDevice = [](QWidget*) {}},
        std::move(arguments));
    // The handler does nothing when called. Its captures hold the streams until the page is
    // destroyed, as the page is given sources made from them by reference.
    QObject::connect(page, &QObject::destroyed, [devices, avatars, account] {});
    page->setFixedSize(1100, 380);
    if (chip) {
        // The filter is found by the text "Last user", so it has to match the table's name for
        // that column. It is set before the wait below, so that the wait also covers the pass it
        // starts.
        page->table()->engine().setActiveFilters({{u"Last user"_s, TableValue(*chip)}});
    }
    while (page->table()->engine().isPassRunning()) QCoreApplication::processEvents();
    return page;
}

QWidget* buildDevicesGalleryPage() {
    return gallery::page({
        gallery::section(u"Devices page"_s, {{u"every device"_s, devicesGalleryPage({}, std::nullopt)}}),
        gallery::section(u"Filters"_s, {{u"health: offline"_s,
                                         devicesGalleryPage({.healthFilter = {DeviceHealth::OFFLINE}}, std::nullopt)},
                                        {u"last user: Ann"_s, devicesGalleryPage({}, u"Ann"_s)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(devices_page, buildDevicesGalleryPage)
