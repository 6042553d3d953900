/*
 * Builds a gallery page of the whole device screen, covering its general tab, its other tabs,
 * pending sign-outs and a device that can't be found. Each screen gets its own set of streams,
 * filled before the screen is created and kept alive until it is destroyed. The users and modes
 * tabs are real widgets fed from those same streams, while the health and time panels are plain
 * labels. After creation the event loop is turned by hand so that the screen has settled before
 * the page shows it. Ids tie the sample devices, avatars and actions together and have to stay in
 * step.
 */
#include "app/ui/mobile_device/device_mode_tab.h"
#include "app/ui/mobile_device/device_user_tab.h"
#include "app/ui/mobile_device/mobile_device_detail_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Session times, action times and the screens' clocks all come from this instant, so the live
// session was updated exactly "now".
const platform::Timestamp kDeviceGalleryNow = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

// One shared object for all the streams, so a single pointer keeps the whole set alive. Only the
// staff flag has a value from the start; the others are filled when a screen is built.
struct DeviceGalleryStreams {
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Action>> actions;
    ValueStreamController<bool> staff{false};
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<ModeRule>> rules;
};

// These ids are used elsewhere: "tim" is the last signed avatar of each sample device, and "u-ann"
// is the user named in the pending actions.
std::vector<Avatar> deviceGalleryFamily() {
    return {Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s, .userId = u"u-ann"_s,
                               .userType = UserType::ACCOUNT_MANAGER}),
            Avatar().copyWith({.id = u"tim"_s, .name = u"Tim"_s, .userId = u"u-tim"_s, .userType = UserType::CHILD})};
}

// A plain labelled block that takes the place of a panel. The minimum height reserves room in the
// layout, much as a panel would.
QWidget* deviceGalleryStandIn(const QString& text, int height, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(height);
    label->setStyleSheet(u"background: #EEF2F7; border-radius: 8px;"_s);
    return label;
}

// Builds one screen and returns it settled on the wanted tab. The opened id is normally the
// device's own; passing "gone" while the stream holds only "dev" gives the not-found state.
MobileDeviceDetailScreen* deviceGalleryScreen(const Device& device, std::vector<Action> actions = {},
                                              bool staff = false, int tab = 0,
                                              std::optional<QString> openId = std::nullopt) {
    auto streams = std::make_shared<DeviceGalleryStreams>();
    // The streams are filled before the screen exists, so it finds its data when it subscribes.
    streams->devices.add(std::vector<Device>{device});
    streams->avatars.add(deviceGalleryFamily());
    streams->actions.add(std::move(actions));
    streams->staff.add(staff);
    streams->modes.add(std::vector<Profile>{Profile(ProfileFields{.id = u"s"_s, .name = u"School"_s}),
                                            Profile(ProfileFields{.id = u"g"_s, .name = u"Games"_s, .blocked = true})});
    streams->rules.add(std::vector<ModeRule>{});
    MobileDeviceDetailScreen::Dependencies d;
    d.facts.isSuperAdmin = liveSourceOf(streams->staff);
    d.devices = liveSourceOf(streams->devices);
    d.avatars = liveSourceOf(streams->avatars);
    d.unhandledActions = liveSourceOf(streams->actions);
    d.thisDeviceId = [] { return std::optional<QString>(u"here"_s); };
    d.now = [] { return kDeviceGalleryNow; };
    // Both clocks give the same instant, but this one is expressed in the machine's local time
    // zone.
    d.localNow = [] { return QDateTime::fromMSecsSinceEpoch(kDeviceGalleryNow.millisecondsSinceEpoch()); };
    d.language = [] { return u"en"_s; };
    d.healthWidget = [](const QString&, QWidget* parent) {
        return deviceGalleryStandIn(u"Device health panel"_s, 90, parent);
    };
    d.timeWidget = [](const QString&, QWidget* parent) {
        return deviceGalleryStandIn(u"Device time panel"_s, 60, parent);
    };
    // The tab factories hold the shared pointer themselves, because the screen may call them long
    // after this function has returned.
    d.usersTab = [streams](const QString& id, QWidget* parent) -> QWidget* {
        return new DeviceUserTab({.avatars = liveSourceOf(streams->avatars), .devices = liveSourceOf(streams->devices)},
                                 id, parent);
    };
    d.modesTab = [streams](const QString& id, QWidget* parent) -> QWidget* {
        DeviceModeTab::Dependencies m;
        m.modes = liveSourceOf(streams->modes);
        m.devices = liveSourceOf(streams->devices);
        m.modeRules = liveSourceOf(streams->rules);
        m.dateTimeNow = [] { return QDateTime::fromMSecsSinceEpoch(kDeviceGalleryNow.millisecondsSinceEpoch()); };
        m.openModeEditor = [](QWidget*, const QString&) {};
        return new DeviceModeTab(std::move(m), id, parent);
    };
    auto* screen = new MobileDeviceDetailScreen(std::move(d), {.deviceId = openId.value_or(device.id)});
    // Ties the streams to the screen's lifetime. The capture is dropped after the screen's own
    // destructor has run, so the sources passed in by reference stay valid until then.
    QObject::connect(screen, &QObject::destroyed, [streams] {});
    screen->setFixedSize(620, 900);
    // Waits for the device lookup, but for 20 turns at most, so a lookup that never finishes can't
    // hang the page. The five further turns let work queued by the lookup run, such as building
    // the tabs.
    for (int turn = 0; turn < 20 && !screen->deviceLookedUp(); ++turn) QCoreApplication::processEvents();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    // Tab 0 needs no switch. The null check covers a screen that has no tabs, and the extra turns
    // afterwards let the newly chosen tab fill in.
    if (tab > 0 && screen->tabs()) {
        screen->tabs()->tabBar()->setCurrentIndex(tab);
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    return screen;
}

// The id is only a default, while versions and the signed avatar overwrite whatever the caller
// passed. The callers on this page give no id, so their devices are all "dev"; that works because
// each screen has its own device stream.
Device deviceGalleryDevice(Device::Changes changes) {
    if (!changes.id) changes.id = u"dev"_s;
    changes.lastAppVersion = u"3.4.1"_s;
    changes.platformVersion = u"14.2"_s;
    changes.lastSignedAvatarId = u"tim"_s;
    return Device().copyWith(changes);
}

QWidget* buildDeviceScreenGalleryPage() {
    MobileData shared;
    shared.shared = true;
    shared.timeForLogout = 600;
    shared.manufacturer = u"Pixel"_s;
    // Unfinished and updated at the fixed time, so the phone's session counts as current and not
    // as a past one.
    auto live = std::make_shared<device_session_info::SessionInfo>();
    live->finished = false;
    live->updatedAt = kDeviceGalleryNow;
    auto box = std::make_shared<DeviceLocationData>();
    box->ipAddressInternal = u"192.168.1.20"_s;
    const Device phone = deviceGalleryDevice({.lastSignedAccountId = u"acc"_s,
                                              .mobileData = shared,
                                              .name = u"Tim's phone"_s,
                                              .model = u"Pixel 8"_s,
                                              .screenSize = u"6.2\""_s,
                                              .platform = u"android"_s,
                                              .lastSessionInfo = live,
                                              .deviceUsageType = DeviceUsageType::MIXED});
    const Device computer = deviceGalleryDevice(
        {.lastSignedAccountId = u"acc"_s, .name = u"Family PC"_s, .platform = u"win32"_s, .unlockPin = u"4321"_s});
    // No signed account is given for the box, unlike the phone and the computer.
    const Device kestrovaBox = deviceGalleryDevice(
        {.locationData = box, .name = u"Living room box"_s, .platform = u"kestrova box"_s});
    // Both actions target "dev", the default device id, and must follow it if it changes. They
    // start from "here", the id the screen reports as this device. One signs out the device and
    // the other the avatar, so both kinds are pending on one screen.
    std::vector<Action> pending{
        Action(u"Device logout"_s, kDeviceGalleryNow, u"here"_s, std::nullopt, std::nullopt, u"u-ann"_s,
               {.id = u"a1"_s, .targetDeviceId = u"dev"_s}),
        Action(u"Avatar logout"_s, kDeviceGalleryNow, u"here"_s, std::nullopt, std::nullopt, u"u-ann"_s,
               {.id = u"a2"_s, .targetDeviceId = u"dev"_s})};
    // Tab numbers are positions in the screen's tab bar: 1 for users, 2 for modes and 3 for the
    // box tab, which is opened on the box device. Reordering the tabs means changing these
    // numbers.
    return gallery::page({
        gallery::section(u"Device screen, general tab"_s,
                         {{u"phone, shared"_s, deviceGalleryScreen(phone)},
                          {u"computer with a quit PIN"_s, deviceGalleryScreen(computer)},
                          {u"box, staff"_s, deviceGalleryScreen(kestrovaBox, {}, true)}}),
        gallery::section(u"Device screen, states"_s,
                         {{u"sign-outs pending"_s, deviceGalleryScreen(phone, pending)},
                          {u"not found"_s, deviceGalleryScreen(phone, {}, false, 0, u"gone"_s)},
                          {u"box tab"_s, deviceGalleryScreen(kestrovaBox, {}, false, 3)}}),
        gallery::section(u"Device screen, tabs"_s, {{u"users"_s, deviceGalleryScreen(phone, {}, false, 1)},
                                                    {u"modes"_s, deviceGalleryScreen(phone, {}, false, 2)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_screen, buildDeviceScreenGalleryPage)
