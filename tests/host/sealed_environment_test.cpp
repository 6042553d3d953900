/*
 * Checks that the test process is cut off from the desktop it was started from: no bus connects,
 * the standard folders lie under a temporary one and the display variables are empty. Nothing is
 * set up here, so the sealing must come before this test.
 */
#include <QDBusConnection>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whatever session the tests are started from, they see none of it.
TEST(SealedHostTests, ReachNeitherTheUsersBusesNorTheUsersFolders) {
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    EXPECT_FALSE(QDBusConnection::systemBus().isConnected());
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                                QStandardPaths::RuntimeLocation, QStandardPaths::AppDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(folder.startsWith(temp + u"/kestrova-host-tests-"_s)) << folder.toStdString();
    }
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP"));
}

}  // namespace
