/*
 * Builds a gallery page that shows the device health panel for phones, computers and a box,
 * followed by a how-to-fix dialog. One helper turns a platform, a name and a heartbeat age into a
 * device, a second wraps that device in a panel with canned callbacks, and the page builder lays
 * the results out in sections. Heartbeats and panel clocks are both taken from one fixed time, so
 * a device's age is the same on each run. The panel reads its device through a stream controller,
 * which has to live as long as the panel does.
 */
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/ui/mobile_device/device_health_widget.h"
#include "app/utils/loc_key.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixed in UTC, so neither the machine's clock nor its time zone changes the heartbeat ages.
const QDateTime kHealthGalleryNow(QDate(2026, 5, 20), QTime(18, 30), QTimeZone::utc());

// Age is given in minutes before the fixed time: 180 puts the last heartbeat at 15:30, 0 puts it
// at 18:30 exactly. The account is always filled in here, so a caller that wants a signed-out
// device has to clear it afterwards.
Device healthGalleryDevice(const QString& platform, const QString& name, std::optional<MobileData> data, int minutesAgo,
                           DeviceUsageType usage = DeviceUsageType::ONLY_CHILD) {
    DeviceFields fields;
    fields.id = u"d"_s;
    fields.name = name;
    fields.platform = platform;
    fields.platformVersion = u"14"_s;
    fields.lastAppVersion = u"1.40.0+400"_s;
    fields.lastSignedAccountId = u"fam"_s;
    fields.deviceUsageType = usage;
    // Computers and the box pass no mobile data, yet the heartbeat is stored there. An empty
    // record is made first because the next line dereferences the optional.
    if (!data) data = MobileData{};
    data->lastHeartBeatAt = platform::Timestamp::fromDateTime(kHealthGalleryNow.addSecs(-60 * minutesAgo));
    fields.mobileData = data;
    // Only the two desktop platforms get a desktop record, and its running time equals the
    // heartbeat, so the two can't disagree about whether the computer is online. The box has the
    // mobile record alone.
    if (platform == u"darwin"_s || platform == u"win32"_s) {
        DesktopData desktop;
        desktop.lastRunningAt = data->lastHeartBeatAt;
        fields.desktopData = desktop;
    }
    return Device(std::move(fields));
}

// Each call makes its own controller holding a single device, so panels can share the id "d"
// without seeing each other's data. The lambdas capture the account, the parent and the staff flag
// by value because they outlive this call.
QWidget* healthGalleryPanel(const Device& device, bool staff = false) {
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(std::vector<Device>{device});
    Account account = Account::fromDocumentSnapshot(u"fam"_s, {{u"name"_s, u"Smiths"_s}});
    account.featuresEnabled = {AccountFeaturesExt::value(AccountFeatures::WEB_BLOCKING),
                               AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING)};
    Avatar parent;
    parent.id = u"p"_s;
    parent.name = u"Ann"_s;
    parent.userType = UserType::ACCOUNT_MANAGER;
    auto* panel = new DeviceHealthWidget({.devices = liveSourceOf(*devices),
                                          .account = [account] { return std::optional<Account>(account); },
                                          .selectedAvatar = [parent] { return std::optional<Avatar>(parent); },
                                          .isSuperAdmin = [staff] { return staff; },
                                          .desktopEdition = true,
                                          .now = [] { return platform::Timestamp::fromDateTime(kHealthGalleryNow); },
                                          .dateTimeNow = [] { return kHealthGalleryNow; },
                                          .updateDevice = {},
                                          .showHowToFix = {},
                                          .isCurrentDevice = [](const Device&) { return false; },
                                          .installOrShowGuide = {},
                                          .openHeartbeat = [](QWidget*, const Device&) {},
                                          .openSessions = [](QWidget*, const QString&) {},
                                          .openEvents = [](QWidget*, const QString&) {},
                                          .openNotificationSettings = {}},
                                         device.id);
    // The empty lambda is there for its capture: it holds the shared pointer until the panel is
    // destroyed. The signal comes from the QObject destructor, after the widget's own destructor
    // has run, so the controller is still there while the widget tears down.
    QObject::connect(panel, &QObject::destroyed, [devices] {});
    panel->setFixedWidth(560);
    return panel;
}

QWidget* buildDeviceHealthGallery() {
    // Admin rights are the one permission set to false here, next to a battery optimization flag
    // that is on; the other Android permissions listed are granted.
    MobileData androidData;
    androidData.androidBatteryOptimization = true;
    androidData.androidAdminGranted = false;
    androidData.androidGrantedDrawOnTop = androidData.androidUsageStatsGranted = true;
    androidData.androidAccessibilityGranted = true;
    // Used for both iOS panels, so the staff flag is the only difference between them.
    MobileData iosData;
    iosData.iosLocationPermission = iosData.iosBiometricOn = iosData.iosFamilyControl = true;
    iosData.iosNotificationPermission = true;
    iosData.iosIndividualScreenTimePermission = true;
    iosData.vantorelInstalled = true;
    Device untracked = healthGalleryDevice(u"win32"_s, u"Dad's PC"_s, std::nullopt, 1, DeviceUsageType::ONLY_PARENT);
    // Set on the finished device, since the helper has no parameter for time tracking.
    untracked.enableTimeTracking = false;
    return gallery::page({
        gallery::section(
            u"Phones"_s,
            {{u"Android, needs fixing"_s,
              healthGalleryPanel(healthGalleryDevice(u"android"_s, u"Mia's phone"_s, androidData, 0))},
             {u"iOS, healthy"_s, healthGalleryPanel(healthGalleryDevice(u"ios"_s, u"Leo's iPad"_s, iosData, 0))},
             {u"iOS, staff"_s, healthGalleryPanel(healthGalleryDevice(u"ios"_s, u"Leo's iPad"_s, iosData, 0), true)}}),
        gallery::section(
            u"Computers and the box"_s,
            {{u"computer, offline"_s, healthGalleryPanel(healthGalleryDevice(u"darwin"_s, u"Family Mac"_s, std::nullopt,
                                                                             180, DeviceUsageType::MIXED))},
             {u"computer, untracked"_s, healthGalleryPanel(untracked)},
             {u"box, not logged in"_s, healthGalleryPanel([] {
                  // Built in a lambda called on the spot, because the account can only be cleared
                  // once the helper has returned the device.
                  Device box = healthGalleryDevice(u"kestrova box"_s, u"Living room"_s, std::nullopt, 0);
                  box.lastSignedAccountId.reset();
                  return box;
              }())}}),
        gallery::section(u"How to fix"_s, {{u"Android guide"_s, new HowToFixDialog(locText(u"page_device_view"_s,
                                                                                           u"how_to_fix_android"_s))}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_health, buildDeviceHealthGallery)
