/*
 * Checks the devices page by feeding it hand-driven streams of devices, avatars and one account,
 * and by recording what it asks to open. The fixture's open() wires those streams, a fixed current
 * time and recording callbacks into a screen; tests then push data, wait for the table to settle
 * and read the rows from the table's own model. The table works in passes, so row checks go
 * through settled() first. The tests at the end need no screen: they check how page arguments are
 * read from a web query, survive a round trip through a value and print as text.
 */
#include "app/ui/devices/devices_screen_mobile_web.h"
#include "app/main/globals_provider.h"
#include "app/root/devices_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

QString devicesTestText(const QString& key) { return locText(u"page_device_view"_s, key); }

// This moment lies 40 seconds into a minute (1'780'000'000 s leaves 40 when divided by 60), which
// matters to tests that add small offsets and expect rows to be compared by the minute.
const platform::Timestamp kDevicesTestNoon = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

// Without lastSessionMs the session info stays unset, which makes a device that was never used.
// Passing false for healthy on such a device gives one that the health filter counts as OFFLINE.
Device devicesTestDevice(const QString& id, const QString& name, std::optional<qint64> lastSessionMs,
                         bool healthy = true) {
    Device::Changes changes{.id = id,
                            .accountIds = QStringList{u"acc"_s},
                            .name = name,
                            .platform = u"web"_s,
                            .ignoreMisconfiguration = healthy};
    if (lastSessionMs) {
        auto info = std::make_shared<device_session_info::SessionInfo>();
        info->finished = true;
        info->updatedAt = platform::Timestamp::fromMillisecondsSinceEpoch(*lastSessionMs);
        changes.lastSessionInfo = info;
    }
    return Device().copyWith(changes);
}

Avatar devicesTestAvatar(const QString& id, const QString& name) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

struct OpenedDevice {
    QString id;
    bool scrollToBottom = false;
    friend bool operator==(const OpenedDevice&, const OpenedDevice&) = default;
};

class DevicesScreenTest : public ScreenTest {
protected:
    // Data may be pushed before or after this call, and tests use both orders. The lambdas hold
    // this, so the fixture must outlive the screen's use of them.
    DevicesScreenMobileWeb* open(DevicesScreenArguments arguments = {}) {
        DevicesScreenMobileWeb::Dependencies d;
        d.devices = liveSourceOf(devices);
        d.avatars = liveSourceOf(avatars);
        d.account = liveSourceOf(account);
        // The device with the id "here" is the one whose row gets the this-device label in front
        // of its name.
        d.thisDeviceId = [] { return std::optional<QString>(u"here"_s); };
        d.now = [] { return kDevicesTestNoon; };
        d.language = [] { return u"en"_s; };
        // The table's throttle runs on the fake clock.
        d.table.dateTimeNow = [this] {
            return QDateTime::fromMSecsSinceEpoch(clock().micros() / 1000, QTimeZone::utc());
        };
        d.openDevice = [this](QWidget*, const QString& id, bool bottom) { opened.push_back({id, bottom}); };
        d.linkDevice = [this](QWidget*) { ++links; };
        screen = show(new DevicesScreenMobileWeb(std::move(d), std::move(arguments)));
        return screen;
    }
    void deliverAccount() { account.add(Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, u"Family"_s}})); }
    // The null check has to come first, because the table does not exist until the avatars and the
    // account have arrived. The other three conditions rule out reading rows from a half-done pass
    // or a partly filled model.
    bool settled() {
        return screen->table() && !screen->table()->engine().isPassRunning() && !screen->table()->model().isFilling() &&
               screen->table()->engine().shownItems().has_value();
    }
    // The first column of every shown row, as the view's model gives it.
    QStringList shownNames() {
        // Uses the table without a null check, so callers wait for settled() first.
        QStringList names;
        const QAbstractItemModel& model = screen->table()->model();
        for (int row = 0; row < model.rowCount(); ++row) names.append(model.index(row, 0).data().toString());
        return names;
    }

    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Account> account;
    DevicesScreenMobileWeb* screen = nullptr;
    std::vector<OpenedDevice> opened;
    int links = 0;
};

// No devices are delivered here: the table must appear without them, while avatars alone are not
// enough.
TEST_F(DevicesScreenTest, NothingShowsUntilTheAvatarsAndTheAccountHaveArrived) {
    open();
    avatars.add(std::vector<Avatar>{});
    EXPECT_EQ(screen->table(), nullptr);
    deliverAccount();
    ASSERT_NE(screen->table(), nullptr);
}

TEST_F(DevicesScreenTest, NewestMinuteFirstThenNamesFromZToANeverUsedLast) {
    // Two hours before the page's time, so also 40 seconds into a minute. Adding 5 s (Alpha) stays
    // in that minute, while 20 s (beta) and 40 s (Zed) both land in the next, at its seconds 0 and
    // 20. Those two tie, and the name puts beta first although Zed is 20 s newer.
    const qint64 ten = kDevicesTestNoon.millisecondsSinceEpoch() - 2 * 3'600'000;
    devices.add(std::vector<Device>{
        devicesTestDevice(u"1"_s, u"Alpha"_s, ten + 5'000),
        devicesTestDevice(u"2"_s, u"Never"_s, std::nullopt),
        devicesTestDevice(u"3"_s, u"Zed"_s, ten + 40'000),
        devicesTestDevice(u"4"_s, u"beta"_s, ten + 20'000),
        devicesTestDevice(u"5"_s, u"Newer"_s, ten + 5 * 60'000),
        devicesTestDevice(u"here"_s, u"Mac"_s, ten - 60'000),
    });
    open();
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    checkModel(screen->table()->rowsView());
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 6; }));
    // Within 10:00 the seconds do not count; character codes put "b" before "Z" before "A".
    EXPECT_EQ(shownNames(), (QStringList{u"Newer"_s, u"beta"_s, u"Zed"_s, u"Alpha"_s,
                                         devicesTestText(u"this_device_label"_s) + u"Mac"_s, u"Never"_s}));
    grab(*screen, u"devices_page_order"_s);
}

TEST_F(DevicesScreenTest, AnAccountWithoutAvatarsHasSixColumnsAndNoChips) {
    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Alpha"_s, std::nullopt)});
    open();
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    EXPECT_EQ(screen->columnNames().size(), 6);
    EXPECT_FALSE(screen->columnNames().contains(devicesTestText(u"last_user"_s)));
    EXPECT_EQ(find(u"tid_avatar_filter_Ann"_s), nullptr);

    // The checks follow without a wait, so the open page must rebuild its columns and chips during
    // the delivery itself. The new column goes in at index 1, which moves the later columns by
    // one.
    avatars.add(std::vector<Avatar>{devicesTestAvatar(u"a"_s, u"Ann"_s)});
    EXPECT_EQ(screen->columnNames().size(), 7);
    EXPECT_EQ(screen->columnNames().at(1), devicesTestText(u"last_user"_s));
    EXPECT_NE(find(u"tid_avatar_filter_Ann"_s), nullptr);
}

TEST_F(DevicesScreenTest, AnAvatarChipTogglesTheLastUserFilter) {
    Device annsPhone = devicesTestDevice(u"1"_s, u"Phone"_s, std::nullopt);
    annsPhone = annsPhone.copyWith({.lastSignedAvatarId = u"a"_s});
    // A device whose last member was removed names nobody and matches no chip.
    Device orphan = devicesTestDevice(u"2"_s, u"Tablet"_s, std::nullopt).copyWith({.lastSignedAvatarId = u"gone"_s});
    devices.add(std::vector<Device>{annsPhone, orphan});
    open();
    avatars.add(std::vector<Avatar>{devicesTestAvatar(u"a"_s, u"Ann"_s), devicesTestAvatar(u"b"_s, u"Ben"_s)});
    deliverAccount();
    checkModel(screen->table()->rowsView());
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 2; }));
    // Names from Z to A: the tablet comes first.
    EXPECT_EQ(screen->table()->model().index(0, 1).data().toString(), u"\u2014"_s);
    EXPECT_EQ(screen->table()->model().index(1, 1).data().toString(), u"Ann"_s);

    click(get(u"tid_avatar_filter_Ann"_s));
    // The wait names the expected rows as well as settled(), since right after a click the engine
    // may still hold the finished result from before it.
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames() == QStringList{u"Phone"_s}; }));
    EXPECT_TRUE(find<NumberedOutlinedButtonNew>(u"tid_avatar_filter_Ann"_s)->isSelected());
    EXPECT_FALSE(find<NumberedOutlinedButtonNew>(u"tid_avatar_filter_Ben"_s)->isSelected());

    click(get(u"tid_avatar_filter_Ann"_s));
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 2; }));
    EXPECT_FALSE(find<NumberedOutlinedButtonNew>(u"tid_avatar_filter_Ann"_s)->isSelected());
}

TEST_F(DevicesScreenTest, AHealthFilterArgumentIsPreselectedAndCanBeCleared) {
    // Apart from id and name the two devices differ in ignoreMisconfiguration alone, so that flag
    // decides which of them counts as OFFLINE.
    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Fine"_s, std::nullopt, true),
                                    devicesTestDevice(u"2"_s, u"Away"_s, std::nullopt, false)});
    open({.healthFilter = {DeviceHealth::OFFLINE}});
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames() == QStringList{u"Away"_s}; }));
    // A table filter pairs a column title with a cell value, so the health argument has to become
    // the localized title of OFFLINE before it can match rows.
    const std::vector<TableFilterEntry> expected{
        {devicesTestText(u"label_device_health_new"_s), TableValue(DeviceHealthExt::title(DeviceHealth::OFFLINE))}};
    EXPECT_EQ(screen->table()->engine().activeFilters(), expected);
    screen->table()->engine().setActiveFilters({});
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 2; }));
}

TEST_F(DevicesScreenTest, ARedirectOpensAfterTheFirstPaintAndLaterTapsOpenAtTheTop) {
    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Phone"_s, std::nullopt)});
    // The id is passed on without a lookup: no device is called "unknown", and the table does not
    // exist yet.
    open({.redirectDeviceId = u"unknown"_s, .scrollToBottom = true});
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // Before the page's own data arrived, and for an id no device has.
    EXPECT_EQ(opened, (std::vector<OpenedDevice>{{u"unknown"_s, true}}));

    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 1; }));
    QAbstractItemView& view = screen->table()->rowsView();
    click(*view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    // This is false although the arguments asked for the bottom: scrollToBottom belongs to the
    // redirect, not to later taps on a row.
    EXPECT_EQ(opened.back(), (OpenedDevice{u"1"_s, false}));
}

TEST_F(DevicesScreenTest, TheTimeZoneListHoldsOnlyDevicesThatNeedAttentionAndOpensThemAtTheBottom) {
    const Device base = devicesTestDevice(u"x"_s, u"x"_s, std::nullopt);
    // Puts the same two differing zones on every case, so the outcome depends on what extra
    // brings. The id doubles as the name because shownNames() reads names.
    const auto zoned = [&](const QString& id, Device::Changes extra) {
        extra.id = id;
        extra.name = id;
        extra.timezone = u"Europe/Prague"_s;
        extra.systemTimezone = u"America/New_York"_s;
        return base.copyWith(extra);
    };
    // The last three drop out for different reasons: the reported system zone was accepted, the
    // customTimeZone flag is set, or no zones are given at all.
    devices.add(std::vector<Device>{
        zoned(u"mismatch"_s, {}),
        zoned(u"accepted"_s, {.acceptedSystemTimezone = u"America/New_York"_s}),
        zoned(u"custom"_s, {.customTimeZone = true}),
        devicesTestDevice(u"plain"_s, u"plain"_s, std::nullopt),
    });
    open({.timezoneMismatch = true});
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    ASSERT_TRUE(waitUntil([&] { return settled() && !shownNames().isEmpty(); }));
    EXPECT_EQ(shownNames(), QStringList{u"mismatch"_s});
    QAbstractItemView& view = screen->table()->rowsView();
    click(*view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // The tap opens at the bottom even though scrollToBottom was not given, because the time zone
    // list asks for it by itself.
    EXPECT_EQ(opened.back(), (OpenedDevice{u"mismatch"_s, true}));
}

TEST_F(DevicesScreenTest, SameLengthDeliveriesWaitFiveSecondsAChangedLengthShowsAtOnce) {
    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Phone"_s, std::nullopt)});
    open();
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    TableEngine& engine = screen->table()->engine();
    EXPECT_EQ(engine.throttleMs(), DevicesScreenMobileWeb::kRefreshIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames() == QStringList{u"Phone"_s}; }));

    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Renamed"_s, std::nullopt)});
    EXPECT_TRUE(engine.isDataHeld());
    advanceClock(std::chrono::seconds(4));
    // The rename kept the length at 1, so it is held. At 4 s a timer call must leave it held; one
    // more second makes 5 s and the next call lets it through. Moving the clock and calling the
    // timer by hand spares a real five-second wait.
    engine.onDataTimer();
    EXPECT_TRUE(engine.isDataHeld());
    advanceClock(std::chrono::seconds(1));
    engine.onDataTimer();
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames() == QStringList{u"Renamed"_s}; }));

    // The length goes from 1 to 2, which skips the hold although the clock has not moved since the
    // last refresh.
    devices.add(std::vector<Device>{devicesTestDevice(u"1"_s, u"Renamed"_s, std::nullopt),
                                    devicesTestDevice(u"2"_s, u"Tablet"_s, std::nullopt)});
    EXPECT_FALSE(engine.isDataHeld());
    ASSERT_TRUE(waitUntil([&] { return settled() && shownNames().size() == 2; }));
}

TEST_F(DevicesScreenTest, TheLinkButtonStartsLinking) {
    open();
    avatars.add(std::vector<Avatar>{});
    deliverAccount();
    click(get(u"page_device_view::link_mobile_device"_s));
    EXPECT_EQ(links, 1);
}

TEST_F(DevicesScreenTest, ThePageRouteReadsTheRequestsArgumentsAndLeavesLinkingOutWithoutAnOpener) {
    container().globalDataHolder().accountId.add(u"acc"_s);
    const DevicesScreenArguments arguments{.redirectDeviceId = u"d1"_s, .healthFilter = {DeviceHealth::OFFLINE}};
    // The arguments travel as a value and must come back equal from the built page. With null as
    // the last argument the link button is expected to be absent.
    auto* page = show(DevicesRoutes::makeDevicesPage(container(), arguments.toValue(), nullptr));
    auto* devicesPage = qobject_cast<DevicesScreenMobileWeb*>(page);
    ASSERT_NE(devicesPage, nullptr);
    EXPECT_EQ(devicesPage->arguments(), arguments);
    EXPECT_EQ(find(u"page_device_view::link_mobile_device"_s), nullptr);
}

struct DevicesRoutingCase {
    QString query;
    DevicesScreenArguments expected;
};

class DevicesRoutingDataTest : public ::testing::TestWithParam<DevicesRoutingCase> {};

TEST_P(DevicesRoutingDataTest, ReadsTheWebRoutesQuery) {
    const DevicesRoutingCase& c = GetParam();
    const DevicesScreenArguments read = DevicesScreenArguments::fromRoutingData(QUrlQuery(c.query));
    EXPECT_EQ(read, c.expected) << read.toString().toStdString();
    // Whatever the query gave must survive toValue() and fromValue() unchanged, so a new field has
    // to be handled in both as well as in the query reader.
    EXPECT_EQ(DevicesScreenArguments::fromValue(read.toValue()), read);
}

// Bad input is never an error here: a flag with another text reads as false, and a health list
// with no known name, such as bogus alone, equals no filter.
INSTANTIATE_TEST_SUITE_P(Queries, DevicesRoutingDataTest,
                         ::testing::Values(DevicesRoutingCase{u""_s, {}},
                                           DevicesRoutingCase{u"redirectDeviceId=d1&scrollToBottom=true"_s,
                                                              {.redirectDeviceId = u"d1"_s, .scrollToBottom = true}},
                                           // Only the exact text "true" sets a flag.
                                           DevicesRoutingCase{u"scrollToBottom=TRUE&timezoneMismatch=1"_s, {}},
                                           DevicesRoutingCase{u"timezoneMismatch=true"_s, {.timezoneMismatch = true}},
                                           // Unknown names are dropped; what is left keeps its order.
                                           DevicesRoutingCase{
                                               u"healthFilter=OFFLINE,bogus,NEED_FIXING"_s,
                                               {.healthFilter = {DeviceHealth::OFFLINE, DeviceHealth::NEED_FIXING}}},
                                           DevicesRoutingCase{u"healthFilter=bogus"_s, {}}));

// Fields left at their default are printed too, and the whole string is compared, so adding or
// reordering fields changes the expected text.
TEST(DevicesScreenArgumentsText, NamesEveryField) {
    const DevicesScreenArguments arguments{.redirectDeviceId = u"d1"_s, .healthFilter = {DeviceHealth::OFFLINE}};
    EXPECT_EQ(arguments.toString(),
              u"DevicesScreenArguments{redirectDeviceId: d1, healthFilter: [OFFLINE], "
              u"scrollToBottom: false, timezoneMismatch: false}"_s);
}

}  // namespace
