/*
 * Tests the panel that shows a device's time zone and local time. Most tests build the widget over
 * streams they feed themselves and a clock they hold, so a pushed device or action list is the
 * input and recorded callbacks are the output. The last fixture takes its dependencies from a real
 * container, replaces only the device and action streams, and reads the results back from the
 * server's Firestore. Both setups use device id d1 and start at the same fixed January instant,
 * which is why the northern zones are on winter time in the expected values.
 */
#include "app/widget/user_card/device_time_widget.h"

#include "app/root/badge_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/time_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/value_picker/value_picker_field.h"
#include "platform/firestore/firestore.h"
#include "tests/support/container_page.h"
#include "tests/support/family_commands_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// 15 January 2024, 12:00 UTC: New York is 5 hours behind, London on UTC.
QDateTime deviceTimeNow() { return QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()); }

QString deviceTimeText(const QString& key) { return locText(u"device_time_widget"_s, key); }

// The first two zones are the one stored for the device and the one its system reports. An
// acceptance names the system zone it was given for: New York, London, false, Tokyo is a device
// whose user accepted a difference against Tokyo, so the one against London is still open.
Device timeDevice(std::optional<QString> zone, std::optional<QString> systemZone, bool custom = false,
                  std::optional<QString> accepted = std::nullopt) {
    Device device;
    device.id = u"d1"_s;
    device.name = u"Kid's laptop"_s;
    device.timezone = std::move(zone);
    device.systemTimezone = std::move(systemZone);
    device.customTimeZone = custom;
    device.acceptedSystemTimezone = std::move(accepted);
    return device;
}

// The panel over its own streams and a clock fixed at `deviceTimeNow`, its writes recorded.
class DeviceTimePanel {
public:
    DeviceTimePanel() : now(deviceTimeNow()) {}

    // The callbacks capture this, so the panel must stay in place and outlive the widget. Both
    // clock callbacks derive from the one `now`, so they cannot drift apart.
    DeviceTimeWidget::Dependencies dependencies() {
        return {.devices = liveSourceOf(devices),
                .unhandledActions = liveSourceOf(actions),
                .now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()); },
                .dateTimeNow = [this] { return now; },
                .familyLocalTime =
                    [](const QDateTime& at, const std::optional<QString>& zone) {
                        // The real conversion, not a stub, so tests can compute the expected local
                        // time with the same call.
                        return TimeService::getFamilyLocalTime(at, zone);
                    },
                .updateDevice =
                    [this](const QString& id, const ValueMap& fields) {
                        updates.push_back({id, fields});
                    },
                .requestTimeCorrection = [this](const QString& id) { corrections << id; },
                .cancelAction = [this](const Action& action) { cancelled.push_back(action); }};
    }
    // The panel keeps ownership of the returned widget. A second call destroys the earlier one,
    // and pointers to it or its children must not be used afterwards.
    DeviceTimeWidget* make(DeviceTimeWidget::ViewType type = DeviceTimeWidget::ViewType::ADVANCED) {
        widget = std::make_unique<DeviceTimeWidget>(dependencies(), type, u"d1"_s);
        widget->resize(420, 600);
        widget->show();
        return widget.get();
    }

    // The callbacks read this on each call, so a test moves the clock by assigning it.
    QDateTime now;
    // Starts without any value, unlike the action list below, which starts as an empty list. A
    // widget made before the first add has therefore seen no device at all.
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Action>> actions{std::vector<Action>{}};
    std::vector<std::pair<QString, ValueMap>> updates;
    QStringList corrections;
    std::vector<Action> cancelled;
    // Declared last so that it is destroyed first, while the streams and records that its
    // callbacks use still exist.
    std::unique_ptr<DeviceTimeWidget> widget;
};

// The command is issued by this-mac for another device. The panel matches on the target, not on
// the issuer, so the target is the only thing that varies here.
Action openCorrection(const QString& target) {
    return Action(u"Time correction"_s, platform::Timestamp{1705320000, 0}, u"this-mac"_s,
                  u"Auto time correction requested"_s, u"SYSTEM_USER"_s, u"SYSTEM_USER"_s,
                  {.id = u"c1"_s, .targetDeviceId = target});
}

// `card` and `picker` are the expected results of showsMismatch() and showsZonePicker(). No case
// below expects both.
struct MismatchCase {
    const char* name;
    Device device;
    bool card;
    bool picker;
};

class DeviceTimeMismatch : public ::testing::TestWithParam<MismatchCase> {};

// The device is added before the widget exists, so the widget has to pick up the value the stream
// already holds.
TEST_P(DeviceTimeMismatch, TheCardShowsOnlyForAnUnacceptedDifferentOffset) {
    DeviceTimePanel panel;
    panel.devices.add(std::vector<Device>{GetParam().device});
    DeviceTimeWidget* widget = panel.make();
    EXPECT_EQ(widget->showsMismatch(), GetParam().card);
    EXPECT_EQ(widget->showsZonePicker(), GetParam().picker);
}

// Offsets decide, not names: Berlin and Paris are both at +1:00 in January, so no card, while New
// York at -5:00 against London at 0:00 shows it. An acceptance silences the card only for the zone
// it names, so London does and Tokyo does not. The manual override swaps the card for the picker,
// and an unknown system zone has no offset to compare.
INSTANTIATE_TEST_SUITE_P(
    DeviceTimeWidget, DeviceTimeMismatch,
    ::testing::Values(
        MismatchCase{"SameOffsetOtherName", timeDevice(u"Europe/Berlin"_s, u"Europe/Paris"_s), false, false},
        MismatchCase{"OtherOffset", timeDevice(u"America/New_York"_s, u"Europe/London"_s), true, false},
        MismatchCase{"AcceptedForThisSystemZone",
                     timeDevice(u"America/New_York"_s, u"Europe/London"_s, false, u"Europe/London"_s), false, false},
        MismatchCase{"AcceptedForAnOlderSystemZone",
                     timeDevice(u"America/New_York"_s, u"Europe/London"_s, false, u"Asia/Tokyo"_s), true, false},
        MismatchCase{"OverriddenByHand", timeDevice(u"America/New_York"_s, u"Europe/London"_s, true), false, true},
        MismatchCase{"UnknownSystemZone", timeDevice(u"America/New_York"_s, u"Mars/Olympus"_s), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the order in which the description's placeholders are filled: system zone, local time
// there, then the device's stored zone. Different words around each placeholder make a swapped
// value show up in the comparison.
TEST(DeviceTimeWidget, TheMismatchCardNamesBothZonesAndItsButtonsWriteTheirFields) {
    DeviceTimePanel panel;
    panel.devices.add(
        std::vector<Device>{timeDevice(u"America/New_York"_s, u"Europe/London"_s, false, u"Asia/Tokyo"_s)});
    LocalisationNew english{u"device_time_widget"_s, u"timezone_mismatch_description"_s, u"System {} ({}), ours {}."_s,
                            LangEnum::EN, std::nullopt};
    // Inserted before make(), so the template is in place when the label's text is first built.
    LocalisationTables::defaultLocalisations().insert(english.mapKey(), english);
    DeviceTimeWidget* widget = panel.make();
    const QString london = *TimeService::getFamilyLocalTime(deviceTimeNow(), u"Europe/London"_s);
    EXPECT_EQ(widget->findChild<QLabel*>(u"tid_device_time_mismatch_description"_s)->text(),
              u"System Europe/London ("_s + london + u"), ours America/New_York."_s);

    // The recorded writes are not fed back into `devices`, so the mismatch is still there after
    // the first click and the second button can be clicked in the same run.
    QTest::mouseClick(widget->findChild<QAbstractButton*>(u"tid_device_time_use_device_timezone"_s), Qt::LeftButton);
    QTest::mouseClick(widget->findChild<QAbstractButton*>(u"tid_device_time_keep_timezone"_s), Qt::LeftButton);
    ASSERT_EQ(panel.updates.size(), 2u);
    EXPECT_EQ(panel.updates[0].first, u"d1"_s);
    // Taking over the system zone is stored as an override with that zone. The empty Value for the
    // acceptance goes in the same write, so the old one for Tokyo does not linger.
    EXPECT_EQ(panel.updates[0].second, (ValueMap{{u"customTimeZone"_s, true},
                                                 {u"timezone"_s, u"Europe/London"_s},
                                                 {u"acceptedSystemTimezone"_s, Value()}}));
    // Keeping the zone writes only the acceptance and leaves `timezone` alone. It is the state of
    // the AcceptedForThisSystemZone case, where the card stays hidden.
    EXPECT_EQ(panel.updates[1].second, (ValueMap{{u"acceptedSystemTimezone"_s, u"Europe/London"_s}}));
}

TEST(DeviceTimeWidget, ShowsTheZoneAndLocalTimeOrNotAvailable) {
    DeviceTimePanel panel;
    DeviceTimeWidget* simple = panel.make(DeviceTimeWidget::ViewType::SIMPLE);
    const QString na = deviceTimeText(u"not_available"_s);
    // No device yet.
    EXPECT_EQ(simple->findChild<QLabel*>(u"tid_device_time_local"_s)->text(), na);
    // Destroys the first widget, so `simple` dangles from here on.
    panel.widget.reset();
    DeviceTimeWidget* advanced = panel.make();
    // isHidden() is true only for a label that was hidden itself, while isVisible() is also false
    // when a parent is hidden. Either way of hiding it passes.
    EXPECT_TRUE(advanced->findChild<QWidget*>(u"tid_device_time_zone_and_time"_s)->isHidden() ||
                !advanced->findChild<QWidget*>(u"tid_device_time_zone_and_time"_s)->isVisible());

    // Finds the label again on each call, so the check does not depend on the same label object
    // surviving an update.
    const auto zoneAndTime = [&] { return advanced->findChild<QLabel*>(u"tid_device_time_zone_and_time"_s)->text(); };
    panel.devices.add(std::vector<Device>{timeDevice(std::nullopt, std::nullopt)});
    // Zone and time fall back separately, so the text appears twice with a space between.
    EXPECT_EQ(zoneAndTime(), na + u' ' + na);
    // A zone the database does not know is shown as stored, without a time.
    panel.devices.add(std::vector<Device>{timeDevice(u"Mars/Olympus"_s, std::nullopt)});
    EXPECT_EQ(zoneAndTime(), u"Mars/Olympus "_s + na);
    panel.devices.add(std::vector<Device>{timeDevice(u"America/New_York"_s, std::nullopt)});
    // 12:00 UTC less five hours is seven in the morning in New York.
    const QString seven = *TimeService::getFamilyLocalTime(deviceTimeNow(), u"America/New_York"_s);
    EXPECT_EQ(zoneAndTime(), u"America/New_York "_s + seven);

    // The clock moves on: the next refresh shows it.
    panel.now = panel.now.addSecs(3600);
    // Changing `now` notifies nobody, so the label needs this call to move from seven to eight
    // o'clock.
    advanced->refresh();
    EXPECT_EQ(zoneAndTime(),
              u"America/New_York "_s + *TimeService::getFamilyLocalTime(panel.now, u"America/New_York"_s));
    // Shows that the text really changed, and that the comparison above did not match an unchanged
    // label.
    EXPECT_NE(zoneAndTime(), u"America/New_York "_s + seven);
}

// The syncing state comes from the action list, not from the button. A tap only asks, and the
// panel changes its look when a matching open correction arrives in the list.
TEST(DeviceTimeWidget, TheSyncButtonRequestsAndWhileOpenOnlyCancels) {
    DeviceTimePanel panel;
    panel.devices.add(std::vector<Device>{timeDevice(u"Europe/London"_s, u"Europe/London"_s)});
    DeviceTimeWidget* widget = panel.make();
    auto* sync = widget->findChild<QAbstractButton*>(u"tid_device_time_sync"_s);
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->accessibleName(), deviceTimeText(u"sync_time"_s));
    sync->setFocus();
    // Return on the focused button must do what a tap does.
    QTest::keyClick(sync, Qt::Key_Return);
    EXPECT_EQ(panel.corrections, QStringList{u"d1"_s});
    // The request was only recorded and the action list is still empty, so nothing spins yet.
    EXPECT_FALSE(widget->isSyncing());

    // Another device's open correction is not this panel's.
    panel.actions.add(std::vector<Action>{openCorrection(u"d2"_s)});
    EXPECT_FALSE(widget->isSyncing());
    // Each add replaces the whole list. The correction for d1 stands second on purpose, so that
    // taking the first entry would not be enough.
    panel.actions.add(std::vector<Action>{openCorrection(u"d2"_s), openCorrection(u"d1"_s)});
    EXPECT_TRUE(widget->isSyncing());
    // While syncing, the progress text takes the place of zone and time in the same label, and the
    // button's accessible name turns to cancelling.
    EXPECT_EQ(widget->findChild<QLabel*>(u"tid_device_time_zone_and_time"_s)->text(),
              deviceTimeText(u"time_sync_in_progress"_s));
    EXPECT_EQ(sync->accessibleName(), deviceTimeText(u"cancel_time_sync"_s));
    QTest::mouseClick(sync, Qt::LeftButton);
    ASSERT_EQ(panel.cancelled.size(), 1u);
    // The callback gets the action aimed at this device, not the one for d2. The unchanged count
    // of corrections shows that the tap did not request another.
    EXPECT_EQ(panel.cancelled[0].targetDeviceId, u"d1"_s);
    EXPECT_EQ(panel.corrections.size(), 1);

    // The cancel callback merely recorded the action. The spin ends when the list no longer holds
    // it.
    panel.actions.add(std::vector<Action>{});
    EXPECT_FALSE(widget->isSyncing());
}

// A tap shows the new value before the device's record says so; the record's next
// arrival decides what the switch shows.
TEST(DeviceTimeWidget, TheOverrideSwitchFollowsTheRecordAfterATap) {
    DeviceTimePanel panel;
    panel.devices.add(std::vector<Device>{timeDevice(u"Europe/London"_s, u"Europe/London"_s)});
    DeviceTimeWidget* widget = panel.make();
    auto* overrideField = widget->findChild<SwitchTextField*>(u"device_time_widget::override_timezone"_s);
    ASSERT_TRUE(overrideField);
    overrideField->switchField()->click();
    EXPECT_TRUE(overrideField->value());
    ASSERT_EQ(panel.updates.size(), 1u);
    // Turning the override on writes the flag alone, without a zone, and asks for no time
    // correction.
    EXPECT_EQ(panel.updates[0].second, (ValueMap{{u"customTimeZone"_s, true}}));
    EXPECT_TRUE(panel.corrections.isEmpty());
    // The write did not land: the record still says no override.
    panel.devices.add(
        std::vector<Device>{timeDevice(u"Europe/London"_s, u"Europe/London"_s).copyWith({.name = u"Renamed"_s})});
    // The pushed record differs from the first only in its name, and customTimeZone is still
    // false. Its arrival alone must turn the switch back.
    EXPECT_FALSE(overrideField->value());
    EXPECT_FALSE(widget->showsZonePicker());
}

// The device is built with the override on, since the picker is shown only then.
TEST(DeviceTimeWidget, ThePickerOffersEveryZoneAndStartsAtTheDevicesZone) {
    DeviceTimePanel panel;
    panel.devices.add(std::vector<Device>{timeDevice(u"America/New_York"_s, u"Europe/London"_s, true)});
    DeviceTimeWidget* widget = panel.make();
    ASSERT_TRUE(widget->showsZonePicker());
    // Compared with Qt's own list, because the number of zones depends on the machine's database.
    EXPECT_EQ(widget->offeredZones().size(), std::size_t(QTimeZone::availableTimeZoneIds().size()));
    auto* picker = widget->findChild<ValuePickerField*>();
    ASSERT_TRUE(picker);
    // The starting value is the stored zone, New York, and not London, which the system reports.
    EXPECT_EQ(picker->selectedValue(), std::optional<QVariant>(u"America/New_York"_s));
    EXPECT_EQ(picker->shownText(), u"America/New_York"_s);
    // `picker` was found before this record arrives, so the widget has to update the existing
    // field and not build a new one.
    panel.devices.add(std::vector<Device>{timeDevice(u"Asia/Tokyo"_s, u"Europe/London"_s, true)});
    EXPECT_EQ(picker->shownText(), u"Asia/Tokyo"_s);
}

TEST(DeviceTimeWidget, ZonesGoByOffsetThenByTheLastPartOfTheirName) {
    const auto zones = DeviceTimeWidget::zoneChoices(deviceTimeNow());
    ASSERT_FALSE(zones.empty());
    // A name that is not in the list gives zones.size(), so the indexing further down needs New
    // York and Kolkata to be in the zone database.
    const auto position = [&](const QString& name) {
        return std::find_if(zones.begin(), zones.end(), [&](const auto& zone) { return zone.name == name; }) -
               zones.begin();
    };
    // Comparing neighbours is enough to prove the whole list sorted. section with -1 takes the
    // part after the last slash, Sao_Paulo from America/Sao_Paulo, and the whole name when there
    // is no slash.
    for (std::size_t i = 1; i < zones.size(); ++i) {
        ASSERT_LE(zones[i - 1].offsetMillis, zones[i].offsetMillis) << zones[i].name.toStdString();
        if (zones[i - 1].offsetMillis == zones[i].offsetMillis)
            ASSERT_LE(zones[i - 1].name.section(u'/', -1), zones[i].name.section(u'/', -1));
    }
    // Same offset in January: Berlin before Paris, though "Europe/B…" and "Europe/P…" would
    // say so too; Kolkata and Colombo share +5:30 and go by their last part.
    EXPECT_LT(position(u"Europe/Berlin"_s), position(u"Europe/Paris"_s));
    EXPECT_LT(position(u"Asia/Colombo"_s), position(u"Asia/Kolkata"_s));
    // The offset outranks the name: Sao_Paulo comes after London by its last part, but -3:00 is
    // before 0:00.
    EXPECT_LT(position(u"America/Sao_Paulo"_s), position(u"Europe/London"_s));
    const auto newYork = zones[std::size_t(position(u"America/New_York"_s))];
    // The label has the last part of the name with its underscore, then the signed offset with
    // unpadded hours and two-digit minutes. The offset is the one at the instant given to
    // zoneChoices, here New York's winter -5:00.
    EXPECT_EQ(DeviceTimeWidget::zoneListLabel(newYork), u"New_York (-5:00)"_s);
    const auto kolkata = zones[std::size_t(position(u"Asia/Kolkata"_s))];
    EXPECT_EQ(DeviceTimeWidget::zoneListLabel(kolkata), u"Kolkata (+5:30)"_s);
}

// Over the real services: the override switch and the sync button write the family's
// device and commands, and the spin follows the command once the live list has it.
class DeviceTimeWritesTest : public testing_support::FamilyCommandsTest {
protected:
    // The base gets the fixed instant, so the failure time checked at the end can be compared
    // exactly.
    DeviceTimeWritesTest() : FamilyCommandsTest(deviceTimeNow()) {}
    // Deletes the page, and the widget in it, before the streams of this class and the container
    // of the base go away.
    ~DeviceTimeWritesTest() override { delete page_; }

    void SetUp() override {
        FamilyCommandsTest::SetUp();
        signInFamily();
        // This id ends up as the issuer in the stored command.
        container().globalDataHolder().deviceId.add(u"this-mac"_s);
        // The stored record starts with the same zones and override as the `devices` stream, so
        // the panel and the server agree before the first tap.
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"devices/d1"_s)
                                             .set({
                                                 {u"name"_s, u"Kid's laptop"_s},
                                                 {u"accountIds"_s, platform::ValueList{u"fam"_s}},
                                                 {u"timezone"_s, u"Europe/London"_s},
                                                 {u"systemTimezone"_s, u"Europe/London"_s},
                                                 {u"customTimeZone"_s, true},
                                             })));
    }

    // Replacing the two streams before the widget is built lets the test decide when the panel
    // learns of a change, while writes still go through the real services. The layout gives the
    // widget to the page, and `page_` holds one page, so call this once per test.
    DeviceTimeWidget* make() {
        DeviceTimeWidget::Dependencies d = BadgeRoutes::deviceTimeWidget(container());
        d.devices = liveSourceOf(devices);
        d.unhandledActions = liveSourceOf(actions);
        page_ = testing_support::containerPage(container(), QSize(500, 700));
        auto* widget = new DeviceTimeWidget(d, DeviceTimeWidget::ViewType::ADVANCED, u"d1"_s);
        page_->layout()->addWidget(widget);
        return widget;
    }
    // A failed read and a missing document both give nullopt, so a caller that polls simply tries
    // again.
    std::optional<ValueMap> storedDevice() {
        auto snapshot = testing_support::run(backend().serverFirestore()->doc(u"devices/d1"_s).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }
    // Skips documents that do not parse as an action as well as actions of other kinds, so a count
    // here is a count of time corrections.
    std::vector<Action> storedCorrections() {
        std::vector<Action> found;
        for (const auto& document : storedActions()) {
            auto action = Action::fromDocumentSnapshot(document.id(), document.data());
            if (action && action->action == u"Time correction"_s) found.push_back(*action);
        }
        return found;
    }

    ValueStreamController<std::vector<Device>> devices{
        std::vector<Device>{timeDevice(u"Europe/London"_s, u"Europe/London"_s, true)}};
    ValueStreamController<std::vector<Action>> actions{std::vector<Action>{}};
    QWidget* page_ = nullptr;
};

// Turning the override off does two things, clearing the flag and sending a correction, whereas
// turning it on sends none.
TEST_F(DeviceTimeWritesTest, TurningTheOverrideOffSendsOneCorrectionWhichSpinsAndCancels) {
    DeviceTimeWidget* widget = make();
    auto* overrideField = widget->findChild<SwitchTextField*>(u"device_time_widget::override_timezone"_s);
    ASSERT_TRUE(overrideField->value());
    overrideField->switchField()->click();
    // The writes finish through the event loop. Each is awaited on its own, so the test does not
    // depend on which lands first.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return storedCorrections().size() == 1u; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto device = storedDevice();
        return device && device->value(u"customTimeZone") == Value(false);
    }));
    std::vector<Action> corrections = storedCorrections();
    // The target is the device to be corrected, and `deviceId` is the one that asked.
    EXPECT_EQ(corrections[0].targetDeviceId, u"d1"_s);
    EXPECT_EQ(corrections[0].deviceId, u"this-mac"_s);
    EXPECT_EQ(corrections[0].reason, u"Auto time correction requested"_s);
    EXPECT_FALSE(corrections[0].doneAt);
    // The command is already stored, but the panel's own action list has not been told of it.
    EXPECT_FALSE(widget->isSyncing());

    // The live list reports it: the panel spins, and a tap cancels it.
    actions.add(corrections);
    EXPECT_TRUE(widget->isSyncing());
    QTest::mouseClick(widget->findChild<QAbstractButton*>(u"tid_device_time_sync"_s), Qt::LeftButton);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto stored = storedCorrections();
        // Cancelling marks the same document as failed and does not delete it, so the count stays
        // at one.
        return stored.size() == 1u && stored[0].failedAt.has_value();
    }));
    corrections = storedCorrections();
    EXPECT_EQ(corrections[0].failureReason, u"The action was canceled"_s);
    EXPECT_EQ(corrections[0].failedAt->toDateTime(), deviceTimeNow());
}

}  // namespace
