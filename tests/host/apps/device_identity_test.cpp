/*
 * Checks how the contents of a machine id file become a device id and how that id reaches the
 * JSON. readPlatformUuid takes the path of the file and answers with an id or with nothing. That
 * answer goes straight into DeviceInfo::ofThisComputer, and toJson leaves out the deviceId key
 * when there is no id.
 */
#include "host/apps/device_identity.h"

#include "platform/value/value_json.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct MachineIdCase {
    // Becomes part of the test's name, so it has to be unique and hold just letters, digits and
    // underscores.
    const char* label;
    QByteArray contents;
    std::optional<QString> id;
};

class MachineIdTest : public testing::TestWithParam<MachineIdCase> {};

TEST_P(MachineIdTest, ReadsOnlyAWellFormedMachineId) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"machine-id"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().contents);
    // Closing flushes the buffered bytes; the reader opens the path itself and would otherwise
    // find the file still empty.
    file.close();
    EXPECT_EQ(DeviceIdentity::readPlatformUuid(path), GetParam().id);
}

// An id is exactly 32 hexadecimal digits. A line break after them is dropped and upper case comes
// back as lower case, while 34 digits, or 32 characters ending in zz, give no id.
INSTANTIATE_TEST_SUITE_P(
    Files, MachineIdTest,
    testing::Values(
        MachineIdCase{"with_line_break", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", u"3d1219c7c4c5404aaa1f6d2a48adfda4"_s},
        MachineIdCase{"upper_case", "3D1219C7C4C5404AAA1F6D2A48ADFDA4", u"3d1219c7c4c5404aaa1f6d2a48adfda4"_s},
        MachineIdCase{"empty", "", std::nullopt}, MachineIdCase{"uninitialized", "uninitialized\n", std::nullopt},
        MachineIdCase{"too_long", "3d1219c7c4c5404aaa1f6d2a48adfda4ff", std::nullopt},
        MachineIdCase{"not_hexadecimal", "3d1219c7c4c5404aaa1f6d2a48adfdzz", std::nullopt}),
    [](const testing::TestParamInfo<MachineIdCase>& info) { return std::string(info.param.label); });

TEST(DeviceInfo, LeavesOutTheIdWhenNoMachineIdCanBeRead) {
    const DeviceInfo info = DeviceInfo::ofThisComputer(DeviceIdentity::readPlatformUuid(u"/nonexistent/machine-id"_s));
    const auto json = platform::parseJson(info.toJson());
    ASSERT_TRUE(json);
    // The whole list of keys is compared, so a deviceId with a null or empty value would fail as
    // well.
    EXPECT_EQ(json->asMap()->keys(), (QList<QString>{u"name"_s, u"platformVersion"_s, u"platform"_s}));
    EXPECT_EQ((*json)[u"platform"], platform::Value(u"darwin"_s));
    EXPECT_FALSE(info.platformVersion.isEmpty());

    QTemporaryDir dir;
    QFile file(dir.filePath(u"machine-id"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef0123456789abcdef\n");
    file.close();
    const auto withId = platform::parseJson(DeviceInfo::ofThisComputer(DeviceIdentity::readPlatformUuid(file.fileName())).toJson());
    EXPECT_EQ((*withId)[u"deviceId"], platform::Value(u"0123456789abcdef0123456789abcdef"_s));
}

}  // namespace
