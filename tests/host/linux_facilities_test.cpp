/*
 * Drives the Linux facilities the way the App does, by method name over a channel. A call goes
 * from the App side through the hub to NativeMethodsHandler, which uses the facilities, and the
 * reply comes back as a MethodReply. The tests then check the reply together with its effect: the
 * lock screen's state, a file in the shared folder, or an error code for a service that is not
 * there. All of them share one fixture, which is built afresh for each test.
 */
#include "host/linux_facilities.h"
#include "host/apps/device_identity.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/embedding/channel_names.h"
#include "platform/value/value_json.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// The program's own facilities behind the method table, on a private bus with no
// logind and no systemd, as the App's end of the channel sees them.
class LinuxFacilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
        // The window is shown and its events handled first, so that a geometry read at the start
        // of a test is the settled one.
        window.show();
        testing_support::drainEvents();
    }
    // Sends one request from the App's side and waits for its reply, so tests can treat the
    // channel as a plain function call.
    MethodReply call(const QString& method, Value arguments = {}) {
        return run(app.invokeMethod(method, std::move(arguments)));
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The facilities take the window, clock and bus, and the handler takes the hub,
    // window, gate and facilities, so each must be declared after what it uses.
    QTemporaryDir folder;
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    testing_support::BusConnection bus;
    MainWindow window;
    ChannelHub hub;
    QuitGate gate{[] {}};
    // Both bus parameters get the same private connection, so neither reaches the real system or
    // session bus.
    LinuxFacilities facilities{window, clock, bus.connection(), bus.connection(),
                               LinuxFacilities::Places{.sharedFolder = QDir(folder.path()).filePath(u"shared"_s),
                                                       .configFolder = QDir(folder.path()).filePath(u"config"_s),
                                                       .programPath = u"/usr/bin/kestrova"_s,
                                                       .applicationFolders = {}}};
    NativeMethodsHandler handler{hub, window, gate, facilities.facilities()};
    MethodChannel app{hub, channels::methodChannel(), ChannelSide::App};
};

TEST_F(LinuxFacilitiesTest, ForceLockLocksTheScreensOnceAndForceUnlockGivesThemBack) {
    const QRect before = window.geometry();
    EXPECT_TRUE(call(u"forceLock"_s).isSuccess());
    testing_support::drainEvents();
    EXPECT_TRUE(facilities.lockScreen().isLocked());
    EXPECT_TRUE(facilities.lockScreen().isFullScreen());
    // The main window covers one screen itself, so extra lock windows are needed only for the
    // others: none with one screen, one with two.
    EXPECT_EQ(facilities.lockScreen().lockWindowCount(), QGuiApplication::screens().size() - 1);

    EXPECT_TRUE(call(u"forceUnlock"_s).isSuccess());
    testing_support::drainEvents();
    EXPECT_FALSE(facilities.lockScreen().isLocked());
    EXPECT_FALSE(facilities.lockScreen().isFullScreen());
    // Unlocking must bring back the geometry from before the lock, not just leave full screen.
    EXPECT_EQ(window.geometry(), before);
}

TEST_F(LinuxFacilitiesTest, IdentityAndApplicationsComeFromThisComputer) {
    const std::optional<QString> machineId = DeviceIdentity::readPlatformUuid();
    const MethodReply id = call(u"getDeviceInfo"_s);
    // A computer without a readable machine id is a valid case: the reply then holds an empty
    // value.
    EXPECT_EQ(id.value, machineId ? Value(*machineId) : Value());
    const MethodReply running = call(u"getRunningApps"_s);
    ASSERT_TRUE(running.value.isText());
    // The list travels as JSON text inside a text value, so it is parsed before its type is
    // checked. What it holds depends on the machine and is left open.
    auto list = parseJson(*running.value.asText());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isList());
    EXPECT_EQ(call(u"getInstalledApps"_s).value, Value(u"[]"_s));  // no application folders here
}

TEST_F(LinuxFacilitiesTest, WebRulesAreWrittenToTheSharedFolder) {
    const MethodReply reply = call(u"setWebRules"_s, ValueMap{{u"manageMode"_s, u"blocked"_s}});
    EXPECT_TRUE(reply.isSuccess()) << reply.errorCode.toStdString() << " " << reply.errorMessage.toStdString();
    // The shared folder is not created by the test, so the call has to make it as well as the
    // file.
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(u"shared/web_rules.json"_s)));
}

// No logind and no systemd user instance on this bus: the App hears that, nothing is pretended.
struct MissingServiceCase {
    const char* method;
    Value argument;
    const char* code;
};

// The fixture is already a plain test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MissingServiceTest : public LinuxFacilitiesTest, public ::testing::WithParamInterface<MissingServiceCase> {};

TEST_P(MissingServiceTest, IsReportedWithTheFacilitysCode) {
    const MethodReply reply = call(QString::fromLatin1(GetParam().method), GetParam().argument);
    EXPECT_EQ(reply.errorCode, QString::fromLatin1(GetParam().code));
    EXPECT_FALSE(reply.errorMessage.isEmpty());
}

// The method name doubles as the test's name, so a second row for the same method would clash.
INSTANTIATE_TEST_SUITE_P(Services, MissingServiceTest,
                         ::testing::Values(MissingServiceCase{"shutdownDevice", {}, "NO_LOGIND"},
                                           MissingServiceCase{"sleepDevice", {}, "NO_LOGIND"},
                                           MissingServiceCase{"createMonitoringBackgroundProcess", u"com.tessaline"_s,
                                                              "NO_SERVICE_MANAGER"}),
                         [](const auto& info) { return std::string(info.param.method); });

}  // namespace
