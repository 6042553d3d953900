/*
 * Builds a gallery page of the staff tab for an Android phone, a computer that is uploading logs
 * and a box with logging entries. One helper picks the sample data by platform, wraps it in a
 * device stream and creates the tab on the staff background colour. The logging entries and the
 * tab's clock share one fixed time, so whether an entry has run out doesn't depend on when the
 * page is opened.
 */
#include "app/ui/mobile_device/device_staff_tab.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Logging end times are offsets from this moment, and the tab is given the same value as its
// clock.
const QDateTime kStaffGalleryNow(QDate(2026, 5, 20), QTime(18, 30), QTimeZone::utc());

// The end is an offset in minutes from the fixed time: 25 gives 18:55, still to come, and -5 gives
// 18:25, already past. Without an offset the key is left out altogether, which is not the same as
// storing a null.
platform::Value staffGalleryEntry(qint64 duration, std::optional<int> endInMinutes) {
    platform::ValueMap entry{{u"duration"_s, duration}};
    if (endInMinutes)
        entry.insert(u"endTime"_s, platform::Timestamp::fromDateTime(kStaffGalleryNow.addSecs(*endInMinutes * 60)));
    return entry;
}

// A platform other than the box or Android gets only the basic fields, as the computer does here.
// The upload flag is independent of the platform.
QWidget* staffGalleryTab(const QString& platform, bool uploading = false) {
    DeviceFields fields;
    fields.id = u"7d1f0c2a9b"_s;
    fields.name = u"Device"_s;
    fields.platform = platform;
    fields.uploadLog = uploading;
    if (platform == u"kestrova box"_s)
        fields.logging = {{u"sessionDebug"_s, staffGalleryEntry(60, 25)},
                          {u"appBlocking"_s, staffGalleryEntry(2880, -5)},
                          {u"networkingDebug"_s, staffGalleryEntry(60, std::nullopt)}};
    // Only Android carries mobile data, with notifications allowed and a topic subscribed.
    if (platform == u"android"_s) {
        MobileData data;
        data.androidNotificationPermission = true;
        data.subscribedTopic = u"family"_s;
        fields.mobileData = data;
    }
    // The fields are copied into the device and not moved, because their id is read again when the
    // tab is created.
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(std::vector<Device>{Device(fields)});
    Account account = Account::fromDocumentSnapshot(u"fam"_s, {{u"name"_s, u"Smiths"_s}});
    account.featuresEnabled = {AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING)};
    auto* tab = new DeviceStaffTab({.devices = liveSourceOf(*devices),
                                    .accountId = [] { return u"fam_01"_s; },
                                    .account = [account] { return std::optional<Account>(account); },
                                    .dateTimeNow = [] { return kStaffGalleryNow; },
                                    .updateDevice = {},
                                    .sendNotification = {},
                                    .showToast = {},
                                    .copyToClipboard = {},
                                    .openUrl = {},
                                    .webBaseUrl = u"https://web.test"_s,
                                    .consoleUrl = u"https://console.test"_s,
                                    .projectId = u"kestrova"_s,
                                    .logsBucket = u"kestrova-logs"_s},
                                   fields.id);
    // Keeps the device stream alive until the tab is gone; the local pointer alone would release
    // it on return.
    QObject::connect(tab, &QObject::destroyed, [devices] {});
    // As the device screen shows it: on the staff tint.
    tab->setAutoFillBackground(true);
    // Starts from the tab's current palette so that only the window colour changes. Qt doesn't
    // paint a child widget's window colour by default, so the tint relies on the auto-fill flag
    // set above.
    QPalette palette = tab->palette();
    palette.setColor(QPalette::Window, KitColors::kStaffTint);
    tab->setPalette(palette);
    tab->setFixedWidth(560);
    return tab;
}

// The box has the only logging rows, with one entry running, one expired and one without an end
// time.
QWidget* buildDeviceStaffGallery() {
    return gallery::page({
        gallery::section(u"Phone and computer"_s,
                         {{u"Android phone"_s, staffGalleryTab(u"android"_s)},
                          {u"computer, uploading logs"_s, staffGalleryTab(u"darwin"_s, true)}}),
        gallery::section(u"Box"_s, {{u"logging rows"_s, staffGalleryTab(u"kestrova box"_s)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_staff, buildDeviceStaffGallery)
