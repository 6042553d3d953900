/*
 * Runs the device service of the fixture's provider against documents under devices/ and checks
 * what a set-up, a live list, an update and a removal leave behind. The tests put the state in
 * place with selectAccount and write, call the service, then read the document back and look at
 * the selected device id in the global data holder. Whether an account is selected decides if a
 * set-up stores anything. The last part needs no store and checks two static functions of
 * DeviceIdService that work on region codes and locales.
 */
#include "app/services/device_id_service.h"
#include "app/services/device_service.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::processEventsUntil;

namespace {

// Name and platform are fixed, so devices differ only in id and accounts, the two things the tests
// vary.
Device computer(const QString& id, QStringList accountIds) {
    DeviceFields fields;
    fields.id = id;
    fields.name = u"Study Mac"_s;
    fields.platform = u"darwin"_s;
    fields.accountIds = std::move(accountIds);
    return Device(fields);
}

class DeviceServiceTest : public FamilyServicesTest {
protected:
    DeviceService& devices() { return provider->deviceService(); }
};

TEST_F(DeviceServiceTest, ANewDeviceBelongsToTheSelectedAccountAloneAndIsSelected) {
    selectAccount(u"acc"_s);
    // A field the device record does not write survives the merge.
    write(u"devices/d1"_s, {{u"heartbeatNote"_s, u"kept"_s}});
    // The record arrives with two foreign accounts. Comparing the whole list below, rather than
    // looking for acc in it, shows that set-up replaces them: {old-1, old-2} has to become {acc}.
    devices().setupNewDevice(computer(u"d1"_s, {u"old-1"_s, u"old-2"_s}));

    const auto stored = read(u"devices/d1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"accountIds"), Value(ValueList{u"acc"_s}));
    EXPECT_EQ(stored->value(u"lastAppVersion"), Value(AppSharedPreferences::appVersion()));
    EXPECT_EQ(stored->value(u"heartbeatNote"), Value(u"kept"_s));
    EXPECT_EQ(provider->globalDataHolder().deviceId.currentValue(), u"d1"_s);
}

TEST_F(DeviceServiceTest, WithoutAnAccountTheDeviceIsSelectedButNotWritten) {
    // No account has been selected. This variant selects d1 all the same, unlike the awaited one
    // in the next test, so a selected id is no proof of a stored document.
    devices().setupNewDevice(computer(u"d1"_s, {}));
    EXPECT_FALSE(read(u"devices/d1"_s));
    EXPECT_EQ(provider->globalDataHolder().deviceId.currentValue(), u"d1"_s);
}

TEST_F(DeviceServiceTest, TheAwaitedSetUpSelectsTheDeviceOnlyOnceItIsStored) {
    // No account: nothing written, nothing selected.
    EXPECT_FALSE(testing_support::run(devices().setupNewDeviceAwaited(computer(u"d1"_s, {}))));
    EXPECT_FALSE(read(u"devices/d1"_s));
    EXPECT_FALSE(provider->globalDataHolder().deviceId.currentValue());
    EXPECT_TRUE(loggedFrom(u"DeviceService"_s, u"set"_s));

    selectAccount(u"acc"_s);
    EXPECT_TRUE(testing_support::run(devices().setupNewDeviceAwaited(computer(u"d1"_s, {u"old"_s}))));
    const auto stored = read(u"devices/d1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"accountIds"), Value(ValueList{u"acc"_s}));
    EXPECT_EQ(provider->globalDataHolder().deviceId.currentValue(), u"d1"_s);

    // A placeholder would replace the stored record with defaults.
    const Device broken = Device::fromDocumentSnapshot(u"d2"_s, {{u"name"_s, Value(7)}}, platform::Timestamp());
    // A number where the name should be text makes the read end in a placeholder. The check
    // secures the premise, since the refusal below is about placeholders.
    ASSERT_TRUE(broken.isPlaceholder());
    EXPECT_FALSE(testing_support::run(devices().setupNewDeviceAwaited(broken)));
    EXPECT_FALSE(read(u"devices/d2"_s));
    // The refused d2 must not displace d1, which was selected by the successful set-up.
    EXPECT_EQ(provider->globalDataHolder().deviceId.currentValue(), u"d1"_s);
}

TEST_F(DeviceServiceTest, TheLiveListHoldsTheAccountsDevices) {
    // d1 belongs to two accounts and d2 to the other one alone, so the list has to match by
    // membership and still leave d2 out.
    write(u"devices/d1"_s, *computer(u"d1"_s, {u"acc"_s, u"other"_s}).forRequest());
    write(u"devices/d2"_s, *computer(u"d2"_s, {u"other"_s}).forRequest());
    // Declared before the subscription and so destroyed after it, as the callback writes here by
    // reference. Having no value yet is distinct from having heard an empty list.
    std::optional<std::vector<Device>> heard;
    auto subscription = devices().devicesByAccountIdStream(u"acc"_s, [&](const std::vector<Device>& list) { heard = list; });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    ASSERT_EQ(heard->size(), 1u);
    EXPECT_EQ(heard->front().id, u"d1"_s);
}

TEST_F(DeviceServiceTest, WritesApplyAndTheirFailuresAreLogged) {
    write(u"devices/d1"_s, *computer(u"d1"_s, {u"acc"_s}).forRequest());
    devices().update(u"d1"_s, {{u"desktopData.vantorelInstalled"_s, true}});
    // The dotted key in the update reaches one field inside the nested desktopData map.
    EXPECT_EQ(read(u"devices/d1"_s)->value(u"desktopData")[u"vantorelInstalled"], Value(true));

    devices().update(u"missing"_s, {{u"uploadLog"_s, true}});
    // The test learns of the failed write through the log, and that entry may come after the call
    // has returned, hence the wait.
    EXPECT_TRUE(processEventsUntil([&] { return loggedFrom(u"DeviceService"_s, u"update"_s); }));
    devices().remove(u"d1"_s);
    EXPECT_FALSE(read(u"devices/d1"_s));
}

struct RegionCase {
    const char* code;
    const char* current;
};

class RegionCodes : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionCodes, WithdrawnCodesBecomeTheirCurrentOnes) {
    EXPECT_EQ(DeviceIdService::correctedRegionCode(QString::fromLatin1(GetParam().code)),
              QString::fromLatin1(GetParam().current));
}

// US is the control row: a code still in use has to come back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, RegionCodes,
                         ::testing::Values(RegionCase{"BU", "MM"}, RegionCase{"DD", "DE"}, RegionCase{"FX", "FR"},
                                           RegionCase{"TP", "TL"}, RegionCase{"YD", "YE"}, RegionCase{"ZR", "CD"},
                                           RegionCase{"US", "US"}));

TEST(DeviceIdServiceTest, ALocaleWithoutRegionHasNoCode) {
    EXPECT_EQ(DeviceIdService::regionCodeOf(QLocale(QLocale::German, QLocale::Austria)), u"AT"_s);
    // The C locale names no territory, so the result must hold no value.
    EXPECT_FALSE(DeviceIdService::regionCodeOf(QLocale::c()));
}

}  // namespace
