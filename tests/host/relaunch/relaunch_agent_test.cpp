/*
 * Drives RelaunchAgent against a temporary config folder and a fake systemd on a private bus, then
 * compares two things: the unit file on disk and the calls the fake recorded. Installing writes
 * the file and makes three calls, removing deletes it and makes two more. The other tests cover
 * labels that must be refused and a bus where no service manager answers.
 */
#include "host/relaunch/relaunch_agent.h"
#include "tests/host/fake_bus_service.h"
#include "tests/host/private_session_bus.h"

#include "platform/core/error_codes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RelaunchAgentTest : public testing::Test {
protected:
    QString config() const { return dir.filePath(u"config"_s); }
    QString unitFile() const { return config() + u"/systemd/user/com.tessaline.monitor.service"_s; }
    // A missing file reads as empty, so a test that needs to tell the two apart checks for
    // existence itself.
    QByteArray unitOnDisk() const {
        QFile file(unitFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Names are in call order and pile up over the whole test, so the sizes compared below are
    // running totals.
    QStringList methods() const {
        QStringList names;
        for (const auto& call : systemd->calls()) names.append(call.method);
        return names;
    }

    // The order matters: the agent's initialiser uses both the folder and the bus, so they come
    // before it.
    QTemporaryDir dir;
    host_testing::PrivateSessionBus bus;
    // Held by pointer so that a test can end the service with reset() while the bus and the agent
    // live on.
    std::unique_ptr<host_testing::FakeBusService> systemd = std::make_unique<host_testing::FakeBusService>(
        bus.connect(u"systemd"_s), u"org.freedesktop.systemd1"_s, u"/org/freedesktop/systemd1"_s);
    // A path with the characters systemd would otherwise read as quoting or expansions.
    RelaunchAgent agent{bus.connection(), config(), u"/opt/Kes trova/$HOME/100%/kestrova"_s};
};

TEST_F(RelaunchAgentTest, InstallsAUnitThatRunsTheProgramItselfAndRestartsIt) {
    ASSERT_TRUE(agent.install(u"com.tessaline"_s));

    const QByteArray unit = unitOnDisk();
    // Quotes keep the space inside one argument, and doubling makes the special characters
    // literal: $HOME becomes $$HOME and 100% becomes 100%%.
    EXPECT_TRUE(unit.contains("\nExecStart=\"/opt/Kes trova/$$HOME/100%%/kestrova\" --automatic-start\n"))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains("\nRestart=always\n"));
    EXPECT_TRUE(unit.contains("\nRestartSec=30\n"));
    EXPECT_FALSE(unit.contains("/tmp"));
    // Read, enabled for the next log-ins, and started now so the program is watched at once.
    ASSERT_EQ(methods(), (QStringList{u"Reload"_s, u"EnableUnitFiles"_s, u"StartUnit"_s}));
    const auto enable = systemd->calls()[1];
    EXPECT_EQ(enable.interface, u"org.freedesktop.systemd1.Manager");
    EXPECT_EQ(enable.arguments.value(0).toStringList(), QStringList{u"com.tessaline.monitor.service"_s});
    const auto start = systemd->calls()[2];
    EXPECT_EQ(start.interface, u"org.freedesktop.systemd1.Manager");
    EXPECT_EQ(start.arguments, (QList<QVariant>{u"com.tessaline.monitor.service"_s, u"replace"_s}));

    // Installing again changes nothing on disk and enables and starts it again.
    ASSERT_TRUE(agent.install(u"com.tessaline"_s));
    EXPECT_EQ(unitOnDisk(), unit);
    EXPECT_EQ(methods().size(), 6);
}

TEST_F(RelaunchAgentTest, ReplacesAUnitThatRunsAnotherCommand) {
    QDir().mkpath(QFileInfo(unitFile()).path());
    QFile planted(unitFile());
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("[Service]\nExecStart=/tmp/anything.sh\n");
    // Closing flushes the buffer, so install() meets the complete planted unit.
    planted.close();

    ASSERT_TRUE(agent.install(u"com.tessaline"_s));
    // Compares the whole file, so nothing of the planted command may remain, not even as an extra
    // line.
    EXPECT_EQ(unitOnDisk(), agent.unitText().toUtf8());
}

TEST_F(RelaunchAgentTest, RefusesALabelThatIsNoPlainName) {
    // Among these are an empty label, path separators, spaces, a leading dot, a newline that would
    // add its own ExecStart line, and a name of 101 letters.
    for (const QString& label : {u""_s, u"../../evil"_s, u"a/b"_s, u"a b"_s, u".hidden"_s, u"x;rm -rf ~"_s,
                                 u"a\nExecStart=/bin/sh"_s, QString(101, u'a')}) {
        const auto result = agent.install(label);
        ASSERT_FALSE(result) << label.toStdString();
        EXPECT_EQ(result.error().code, platform::errc::kInvalidArgument);
        EXPECT_FALSE(agent.remove(label));
    }
    // The label has to be checked before anything else happens: not even the config folder was
    // made.
    EXPECT_FALSE(QDir(config()).exists());
    EXPECT_TRUE(systemd->calls().empty());
}

TEST_F(RelaunchAgentTest, SaysSoWhenNoServiceManagerRuns) {
    // The bus itself stays connected here; the agent further down covers having no bus at all.
    systemd.reset();
    const auto result = agent.install(u"com.tessaline"_s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"NO_SERVICE_MANAGER") << result.error().message.toStdString();
    EXPECT_TRUE(result.error().message.contains(u"not written")) << result.error().message.toStdString();
    // Nobody would read a unit: none is written.
    EXPECT_FALSE(QFile::exists(unitFile()));

    RelaunchAgent noBus(QDBusConnection(u"never-connected"_s), config(), u"/usr/bin/kestrova"_s);
    EXPECT_EQ(noBus.install(u"com.tessaline"_s).error().code, u"NO_SERVICE_MANAGER");
}

TEST_F(RelaunchAgentTest, RemovesTheUnitWithoutStoppingTheProgram) {
    ASSERT_TRUE(agent.install(u"com.tessaline"_s));
    ASSERT_TRUE(agent.remove(u"com.tessaline"_s));
    EXPECT_FALSE(QFile::exists(unitFile()));
    // There is no StopUnit among the calls, so whatever the unit runs carries on. The second
    // Reload follows the removal.
    EXPECT_EQ(methods(),
              (QStringList{u"Reload"_s, u"EnableUnitFiles"_s, u"StartUnit"_s, u"DisableUnitFiles"_s, u"Reload"_s}));

    // Nothing installed: nothing to do.
    ASSERT_TRUE(agent.remove(u"com.tessaline"_s));
    // Still the three calls of the install and the two of the first removal.
    EXPECT_EQ(methods().size(), 5);
}

TEST_F(RelaunchAgentTest, RemovesTheFileEvenWithoutAServiceManager) {
    ASSERT_TRUE(agent.install(u"com.tessaline"_s));
    systemd.reset();
    const auto result = agent.remove(u"com.tessaline"_s);
    // An error from remove() does not mean that the unit is still on disk: the file goes even when
    // systemd cannot be told.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"NO_SERVICE_MANAGER");
    EXPECT_FALSE(QFile::exists(unitFile()));
}

}  // namespace
