#include "app/widget/device_status_icon.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

namespace {

struct DeviceStatusIconCase {
    SessionStatusEnum status;
    bool shown;
    bool live;
};

void PrintTo(const DeviceStatusIconCase& c, std::ostream* os) { *os << toString(c.status).toStdString(); }

class DeviceStatusIconTest : public testing_support::ScreenTest,
                             public ::testing::WithParamInterface<DeviceStatusIconCase> {};

TEST_P(DeviceStatusIconTest, ShowsNothingAMarkOrAPulsingDot) {
    const DeviceStatusIconCase& c = GetParam();
    auto* icon = show(new DeviceStatusIcon(c.status));
    EXPECT_EQ(icon->isVisible(), c.shown);
    EXPECT_EQ(icon->isLive(), c.live);
    const qreal before = icon->phase();
    icon->pulse();
    EXPECT_NE(icon->phase(), before) << "the pulse is a method the timer only schedules";
    if (c.shown) EXPECT_FALSE(grab(*icon, QStringLiteral("device_status_icon_") + toString(c.status)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, DeviceStatusIconTest,
                         ::testing::Values(DeviceStatusIconCase{SessionStatusEnum::FINISHED_NORMAL, false, false},
                                           DeviceStatusIconCase{SessionStatusEnum::FINISHED_ILLEGAL, true, false},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE, true, true},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE_ILLEGAL, true, true},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE_OFFLINE, true, true}),
                         [](const auto& info) { return enumName(info.param.status).toStdString(); });

}  // namespace
