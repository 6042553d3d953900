/*
 * Drives the supervisor of desktop applications through the App's container, with fake host
 * channels in place of the native side. A pass asks the host for the running applications, stops
 * those that are not permitted and shows a notice; the tests read the calls recorded on the two
 * channels. Other tests cover the names that must never be stopped, the extension state copied to
 * the device's document, and which edition has a supervisor at all.
 */
#include "app/services/desktop_apps_supervision_host.h"
#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/model/device.h"
#include "app/services/global_data_holder.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/secure_platform.h"
#include "platform/embedding/channel_names.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannel;
using platform::MethodReply;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// The supervisor as the program makes it, over the native bridge and the local
// notifications, against a host that answers from what the test set.
class DesktopSupervisionTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
        // The channels are handed over before the services are asked for, so that those talk to
        // the fakes.
        container().useHostChannels(hub);
        // Called only so that the service exists; the result is not used.
        container().selectedDependenciesService();
        testing_support::drainEvents();
    }
    MacOsAppsBlockerService& blocker() { return container().macOsAppsBlockerService(); }
    // Gives the arguments of the matching calls as JSON text, in the order they were made. A bare
    // name therefore comes back with its quotes.
    QStringList sent(const FakeHostChannel& channel, const QString& method) const {
        QStringList arguments;
        for (const auto& call : channel.calls)
            if (call.method == method) arguments.append(platform::toJsonText(call.arguments));
        return arguments;
    }

    // Declared before the two channels because members are built in this order and both channels
    // need the hub.
    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::methodChannel()};
    FakeHostChannel notices{hub, platform::channels::notifications()};
};

TEST_F(DesktopSupervisionTest, APassStopsTheForbiddenApplicationByNameWithOneNotice) {
    host.answer(u"getRunningApps"_s, MethodReply::success(uR"(["Finder","Kestrova","Safari","Mail"])"_s));
    // The list names what may run, whatever the method's name suggests. Of the four running
    // applications Finder and Mail are on it and Kestrova is the program itself, which leaves
    // Safari.
    blocker().restrictedApps({u"Finder"_s, u"Mail"_s});
    run(blocker().superviseApps());
    // The notice comes last and may arrive after the pass has returned, so it is what the test
    // waits for.
    testing_support::processEventsUntil([&] { return !sent(notices, u"showNotification"_s).isEmpty(); });

    EXPECT_EQ(sent(host, u"terminateApp"_s), QStringList{u"\"Safari\""_s});  // the bare name, no map
    const auto shown = sent(notices, u"showNotification"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(u"Safari is blocked"_s));
    EXPECT_TRUE(shown.front().contains(u"apps_blocked"_s));
}

TEST_F(DesktopSupervisionTest, TheProgramAndTheSessionAreNeverSentToBeStopped) {
    // Built directly over the container's services, which tests the filter on names without a
    // supervision pass.
    DesktopAppsSupervisionHost desktopHost(container().desktopService(), container().localNotificationService());
    for (const QString& name : {u"Kestrova"_s, u"Finder"_s, u"gnome-shell"_s, u"Safari"_s})
        desktopHost.terminateApp(name);
    // Other calls (the installed applications, the extension) may reach the host first.
    testing_support::processEventsUntil([&] { return !sent(host, u"terminateApp"_s).isEmpty(); });
    // Lets late calls arrive too, so that a name that should have been held back would show up in
    // the list.
    testing_support::drainEvents();
    EXPECT_EQ(sent(host, u"terminateApp"_s), QStringList{u"\"Safari\""_s});
}

TEST_F(DesktopSupervisionTest, TheExtensionStateComesFromTheHost) {
    ASSERT_TRUE(run(backend().firestore()->doc(u"devices/mac-1"_s).set({{u"name"_s, u"Study Mac"_s}})));
    DeviceFields fields;
    fields.id = u"mac-1"_s;
    fields.platform = u"darwin"_s;
    container().selectedDependenciesService().setListOfDevices({Device(fields)});
    // The device is known both in the list and by its id before the sync, which has to find the
    // document to write to.
    container().globalDataHolder().deviceId.add(u"mac-1"_s);
    host.answer(u"isVantorelInstalled"_s, MethodReply::success(true));
    run(blocker().syncVantorelState());
    // The write may land after the sync returns, so the document is read again until the flag is
    // there.
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        auto device = run(backend().firestore()->doc(u"devices/mac-1"_s).get());
        const Value& desktop = device && device->exists() ? device->data().value(u"desktopData"_s) : Value();
        return desktop.isMap() && desktop.asMap()->value(u"vantorelInstalled"_s) == Value(true);
    }));
}

TEST_F(DesktopSupervisionTest, OnlyTheDesktopEditionHasASupervisor) {
    // Comparing addresses shows that this gives the same supervisor and not a second one.
    EXPECT_EQ(container().macOsAppsBlockerServiceIfProvided(), &blocker());
}

// Has a fixture of its own because the edition must be set before the channels are handed over,
// which the other fixture does in SetUp.
class DesktopSupervisionWebTest : public testing_support::AppTest {
protected:
    platform::ChannelHub hub;
};

TEST_F(DesktopSupervisionWebTest, TheWebEditionHasNone) {
    SecurePlatform::setEdition(u"web"_s);
    container().useHostChannels(hub);
    // A null pointer is the normal answer here, so callers have to check for it.
    EXPECT_EQ(container().macOsAppsBlockerServiceIfProvided(), nullptr);
}

}  // namespace
