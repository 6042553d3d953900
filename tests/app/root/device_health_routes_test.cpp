/*
 * Checks the route code that gives the device health panel its dependencies and its heartbeat
 * dialog. The fixture signs a manager in to a family, stores that family and its computer, and
 * feeds the panel a device list of its own. Heartbeats are written to the server's store and read
 * back through the dialog's chart, both when it loads and while it is open. The tests also pin
 * down two timings: the button depends on the openers being filled first, and the charts library
 * is loaded by opening the dialog, not by showing the panel.
 */
#include "app/root/device_health_routes.h"
#include "app/dialogs/device/device_heartbeat_metrics_dialog.h"
#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/value_stream_controller.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whether the charts library of Qt is mapped into this process.
bool qtChartsMapped() {
    // Relies on Linux's procfs, which lists the files mapped into the process. Where it can't be
    // opened, the answer is false, the same as for a library that isn't loaded.
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6Charts");
}

class HeartbeatDialogRoute : public testing_support::ScreenTest {
protected:
    // The window has to close in the destructor's body: the members are destroyed right after it,
    // and the panel still listens to the device list held here.
    ~HeartbeatDialogRoute() override { closeWindow(); }

    void SetUp() override {
        // Set before the base SetUp and the sign-in below, so that the account is made with the
        // cheap options.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        window().resize(800, 700);
        addPopupLayer();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // The id from the sign-in goes into the family's managers, which ties the signed-in person
        // to the family document.
        store(u"accounts/fam"_s, {{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})},
                                  {u"name"_s, u"Smiths"_s}});
        store(u"devices/mac1"_s, {{u"accountIds"_s, platform::Value(platform::ValueList{platform::Value(u"fam"_s)})},
                                  {u"name"_s, u"Laptop"_s},
                                  {u"platform"_s, u"darwin"_s}});
        container().globalDataHolder().accountId.add(u"fam"_s);
        // The panel gets its device from this list, not from the stored document, so the id must
        // match the one in the store and in the heartbeats' deviceId.
        mac.id = u"mac1"_s;
        mac.name = u"Laptop"_s;
        mac.platform = u"darwin"_s;
        devices.add(std::vector<Device>{mac});
    }

    void store(const QString& path, const platform::ValueMap& fields) {
        // A failed assertion leaves just this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // A heartbeat of the family's computer `minutesAgo` minutes before now.
    void storeHeartbeat(const QString& id, int minutesAgo, bool locked) {
        store(u"device_healthcheck/"_s + id,
              {{u"deviceId"_s, u"mac1"_s},
               {u"accountId"_s, u"fam"_s},
               {u"avatarId"_s, u"kid"_s},
               {u"isDeviceLocked"_s, locked},
               {u"lastHeartBeatAt"_s, platform::Timestamp::fromDateTime(now().addSecs(-60 * minutesAgo))}});
    }

    // Takes the dependencies the app itself would use and replaces the device list alone, so the
    // rest of the route's wiring is under test.
    DeviceHealthWidget* showPanel() {
        auto dependencies = DeviceHealthRoutes::deviceHealth(container());
        dependencies.devices = liveSourceOf(devices);
        return show(new DeviceHealthWidget(std::move(dependencies), u"mac1"_s));
    }

    std::unique_ptr<server::Server> server_;
    Device mac;
    ValueStreamController<std::vector<Device>> devices;
};

// The first half counts on the opener slot being empty when the test starts. A second panel is
// then made after filling it, so the test doesn't claim that an open panel gains the button.
TEST_F(HeartbeatDialogRoute, TheButtonWaitsForItsSlot) {
    showPanel();
    EXPECT_EQ(find(u"tid_btn_show_device_heartbeat_metrics"_s), nullptr);
    closeWindow();
    DeviceHealthRoutes::fillOpeners(Openers::current(), container());
    showPanel();
    EXPECT_NE(find(u"tid_btn_show_device_heartbeat_metrics"_s), nullptr);
}

TEST_F(HeartbeatDialogRoute, ChartsLoadOnlyWhenTheDialogOpensAndShowTheStoredHeartbeats) {
    // Run alone (as ctest runs a suite), nothing has made a chart yet.
    if (qtChartsMapped()) GTEST_SKIP() << "a chart was made earlier in this process";
    storeHeartbeat(u"old"_s, 7 * 60, false);  // before the six hours
    storeHeartbeat(u"b1"_s, 3, true);
    storeHeartbeat(u"b2"_s, 2, false);
    DeviceHealthRoutes::fillOpeners(Openers::current(), container());
    showPanel();
    QWidget& button = get(u"tid_btn_show_device_heartbeat_metrics"_s);
    // Checked with the panel and its button already on screen: showing them must not pull the
    // library in.
    EXPECT_FALSE(qtChartsMapped());

    click(button);
    auto* dialog = window().findChild<DeviceHeartbeatMetricsDialog*>();
    // The dialog is looked up again on each turn, since it may not exist right after the click,
    // and its chart goes on loading after it appears.
    ASSERT_TRUE(waitUntil([&] {
        dialog = window().findChild<DeviceHeartbeatMetricsDialog*>();
        return dialog && !dialog->chart()->loading();
    }));
    EXPECT_TRUE(qtChartsMapped());
    const auto& slots = *dialog->chart()->slots();
    // Six hours at one slot a minute make 360, with the newest last. A heartbeat from n minutes
    // ago lands in slot 360 - n: 3 gives 357 and 2 gives 358, while 420 gives -60 and falls
    // outside.
    ASSERT_EQ(slots.size(), 360u);
    EXPECT_EQ(slots[357].state, AppHeartbeatMetric::kLocked);
    EXPECT_EQ(slots[358].state, AppHeartbeatMetric::kUnlocked);
    // State 0 marks an empty slot. A count of two shows that the seven-hour-old heartbeat was left
    // out and not squeezed into the first slot.
    int filled = 0;
    for (const auto& slot : slots) filled += slot.state != 0 ? 1 : 0;
    EXPECT_EQ(filled, 2);

    // A new heartbeat arrives live.
    storeHeartbeat(u"b3"_s, 1, false);
    // One minute ago is slot 359. The slots are fetched anew here because the reference taken
    // above may not survive an update.
    ASSERT_TRUE(waitUntil([&] { return dialog->chart()->slots()->at(359).state == AppHeartbeatMetric::kUnlocked; }));
    grab(*dialog, u"heartbeat_dialog_route"_s);
}

}  // namespace
