/*
 * Checks that the staff tab's switch writes to the device's document and that a refusal reaches
 * the person as an error toast. The fixture signs in a manager and stores one computer of her
 * family and one of another. Each test opens the tab on one of them, flips the switch and waits
 * for the outcome, reading documents through the server's store and toasts from a list kept by the
 * fixture. The device list and the toast function are replaced, while the write itself uses the
 * route's own dependencies.
 */
#include "app/main/globals_provider.h"
#include "app/root/device_screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_text_field.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The staff tab's writes over the real store, judged by its access rules: Ann manages
// "fam"; "mac1" is the family's computer, "stranger" another family's.
class DeviceStaffRoute : public testing_support::ScreenTest {
protected:
    // Closes the tab while the members still exist: it listens to the device list, and its toast
    // function writes to the fixture's own list.
    ~DeviceStaffRoute() override { closeWindow(); }

    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        store(u"accounts/fam"_s, {{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}});
        // Both documents have the same shape and differ in accountIds alone, so ownership is what
        // separates the accepted write from the refused one.
        for (const auto& [id, account] : {std::pair{u"mac1"_s, u"fam"_s}, std::pair{u"stranger"_s, u"other"_s}})
            store(u"devices/"_s + id,
                  {{u"accountIds"_s, platform::Value(platform::ValueList{platform::Value(account)})},
                   {u"name"_s, id},
                   {u"platform"_s, u"darwin"_s}});
        container().globalDataHolder().accountId.add(u"fam"_s);
    }

    void store(const QString& path, const platform::ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // Gives nothing both for a missing document and for a missing field. The value is copied out,
    // since the pointer from find() leads into a snapshot that ends with this function.
    std::optional<platform::Value> storedField(const QString& path, const QString& field) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        const platform::Value* value = read->data().find(field);
        return value ? std::optional(*value) : std::nullopt;
    }

    // The tab over a device list that holds `id` (the hub would list only the family's).
    void openTab(const QString& id) {
        // Puts any device in the list, whoever owns it. That lets the stranger's tab open, so the
        // refusal has to come from the store and not from the device being hidden.
        Device device;
        device.id = id;
        device.platform = u"darwin"_s;
        devices.add(std::vector<Device>{device});
        auto dependencies = DeviceScreenRoutes::staffTab(container());
        dependencies.devices = liveSourceOf(devices);
        // Records toasts instead of showing them, which lets one test wait for a toast and the
        // other check that there was none.
        dependencies.showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); };
        show(new DeviceStaffTab(std::move(dependencies), id));
    }
    // The switch is found by its object name, which is the translated label; a change of that text
    // key breaks the lookup, and the assertion reports it before the click.
    void switchIgnore() {
        auto* ignore =
            window().findChild<SwitchTextField*>(locText(u"page_device_view"_s, u"switch_ignore_misconfiguration"_s));
        ASSERT_NE(ignore, nullptr);
        click(*ignore);
    }

    std::unique_ptr<server::Server> server_;
    ValueStreamController<std::vector<Device>> devices;
    std::vector<std::pair<QString, ToastType>> toasts;
};

TEST_F(DeviceStaffRoute, TheFamilysDeviceTakesTheWrite) {
    openTab(u"mac1"_s);
    switchIgnore();
    // The field isn't in the stored document at first, so its appearance alone means the write has
    // landed; the first flip stores true.
    ASSERT_TRUE(waitUntil([this] { return storedField(u"devices/mac1"_s, u"ignoreMisconfiguration"_s).has_value(); }));
    EXPECT_EQ(*storedField(u"devices/mac1"_s, u"ignoreMisconfiguration"_s), platform::Value(true));
    // Lets any toast that follows the write arrive before the list is checked; without this the
    // check could pass too early.
    testing_support::drainEvents();
    EXPECT_TRUE(toasts.empty());
}

TEST_F(DeviceStaffRoute, ARefusedWriteSaysSo) {
    openTab(u"stranger"_s);
    switchIgnore();
    // Waiting for the toast comes first because it marks the write as decided. Reading the field
    // right after the click would find it missing even if the write were still under way.
    ASSERT_TRUE(waitUntil([this] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_FALSE(storedField(u"devices/stranger"_s, u"ignoreMisconfiguration"_s).has_value());
}

}  // namespace
