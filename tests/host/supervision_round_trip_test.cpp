#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/selected_dependencies_service.h"
#include "host/linux_facilities.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "tests/host/apps/probe_process.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/http_fetch.h"
#include "tests/support/app_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The App's application supervisor as the program makes it, over the program's own host
// and its real applications facility: a pass ends the child process the mode blocks,
// leaves the allowed one running, and the host refuses to end itself.
class SupervisionRoundTrip : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
        writeEntry(u"blocked.desktop"_s, u"Sleepy Time"_s, blocked.path());
        writeEntry(u"allowed.desktop"_s, u"Quiet Time"_s, allowed.path());
    }

    void writeEntry(const QString& file, const QString& name, const QString& program) {
        QFile entry(QDir(applications.path()).filePath(file));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(u"[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" 1000\n"_s.arg(name, program).toUtf8());
    }

    host_testing::ProbeProgram blocked;
    host_testing::ProbeProgram allowed;
    QTemporaryDir applications;
    QTemporaryDir folder;
    testing_support::BusConnection bus;
};

TEST_F(SupervisionRoundTrip, APassEndsTheBlockedChildAndNeverTheAllowedOneOrTheHost) {
    MainWindow window;
    platform::ChannelHub hub;
    QuitGate gate([] {});
    LinuxFacilities facilities(window, clock(), bus.connection(), bus.connection(),
                               LinuxFacilities::Places{.sharedFolder = folder.path(),
                                                       .configFolder = folder.path(),
                                                       .programPath = u"/usr/bin/kestrova"_s,
                                                       .applicationFolders = {applications.path()}});
    NativeMethodsHandler handler(hub, window, gate, facilities.facilities());
    container().useHostChannels(hub);
    container().selectedDependenciesService();
    MacOsAppsBlockerService& supervisor = container().macOsAppsBlockerService();

    QProcess& blockedChild = blocked.start();
    QProcess& allowedChild = allowed.start();
    // This test program is the host: the host refuses to end itself.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    supervisor.restrictedApps({}, {u"Sleepy Time"_s, self});
    testing_support::run(supervisor.superviseApps());

    // The child's end is the kernel's, not the event loop's: wait for it in real time.
    EXPECT_TRUE(testing_support::waitUntil([&] { return blockedChild.state() == QProcess::NotRunning; }, 10000));
    testing_support::drainEvents();
    EXPECT_EQ(allowedChild.state(), QProcess::Running);
}

}  // namespace
