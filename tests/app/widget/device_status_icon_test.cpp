/*
 * Checks the small status icon of a device session, first freshly built for each status in a table
 * and then as one icon changes status. The table run compares visibility, size, pulse, colour and
 * accessible name, and keeps a picture of the icons that are drawn. The change run follows a
 * single icon through live, ended and offline, where leftovers of the earlier status could show.
 */
#include "app/widget/device_status_icon.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/screen_test.h"

#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct DeviceStatusIconCase {
    SessionStatusEnum status;
    bool shown;
    bool pulsing;
    // Compared for hidden icons too, since colorOf() answers without an icon; a normal end gives
    // the plain text colour.
    QColor colour;
    QString name;  // the accessible name
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Failures then name the status instead of dumping raw bytes.
void PrintTo(const DeviceStatusIconCase& c, std::ostream* os) { *os << toString(c.status).toStdString(); }

class DeviceStatusIconTest : public testing_support::ScreenTest,
                             public ::testing::WithParamInterface<DeviceStatusIconCase> {};

// Nothing and no space for a normal end; a red mark for an illegal one; live ones pulse
// in their colour, scaled between 0.6 and 1.
TEST_P(DeviceStatusIconTest, EachStatusHasItsIconColourTextAndPulse) {
    const DeviceStatusIconCase& c = GetParam();
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    auto* icon = new DeviceStatusIcon(c.status, host);
    row->addWidget(icon);
    // The stretch takes the spare width of the row, so the icon is not spread over it.
    row->addStretch();
    show(host);
    EXPECT_EQ(icon->isVisible(), c.shown);
    EXPECT_EQ(icon->sizeHint(), c.shown ? QSize(20, 20) : QSize(0, 0));
    EXPECT_EQ(icon->isPulsing(), c.pulsing);
    EXPECT_EQ(DeviceStatusIcon::colorOf(c.status), c.colour);
    EXPECT_EQ(icon->accessibleName(), c.name);
    // The pulse may be at any point when this runs, so only its range can be checked, not an exact
    // value.
    EXPECT_GE(icon->scale(), DeviceStatusIcon::kSmallest);
    EXPECT_LE(icon->scale(), 1.0);
    if (c.shown) {
        const QImage picture = icon->grab().toImage();
        // The middle of the 20 × 20 icon must differ from the surface colour, which proves that
        // something was painted there.
        EXPECT_EQ(picture.pixelColor(10, 10).rgb() == KitColors::kSurface.rgb(), false);
        grab(*icon, u"device_status_icon_"_s + toString(c.status));
    }
}

// The name alone does not tell all statuses apart: LIVE and LIVE_ILLEGAL share it and differ in
// colour, while LIVE_ILLEGAL and FINISHED_ILLEGAL share the colour and differ in pulse and name.
INSTANTIATE_TEST_SUITE_P(Statuses, DeviceStatusIconTest,
                         ::testing::Values(DeviceStatusIconCase{SessionStatusEnum::FINISHED_NORMAL, false, false,
                                                                KitColors::kText, QString()},
                                           DeviceStatusIconCase{SessionStatusEnum::FINISHED_ILLEGAL, true, false,
                                                                KitColors::kSessionIllegal,
                                                                locText(u"global"_s, u"limited"_s)},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE, true, true,
                                                                KitColors::kSessionLive, SessionStatus::LIVE()},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE_ILLEGAL, true, true,
                                                                KitColors::kSessionIllegal, SessionStatus::LIVE()},
                                           DeviceStatusIconCase{SessionStatusEnum::LIVE_OFFLINE, true, true,
                                                                KitColors::kSessionOffline, SessionStatus::OFFLINE()}));

class DeviceStatusIconChange : public testing_support::ScreenTest {};

// Leaving live stops the pulse and, for a normal end, takes the space away; going live
// starts it; between two live statuses it runs on.
TEST_F(DeviceStatusIconChange, ANewStatusStartsStopsOrKeepsThePulse) {
    auto* host = show(new QWidget);
    auto* icon = new DeviceStatusIcon(SessionStatusEnum::LIVE, host);
    // The host is already visible, and Qt keeps a child added to a visible parent hidden until it
    // is shown itself.
    icon->show();
    ASSERT_TRUE(icon->isPulsing());
    icon->setStatus(SessionStatusEnum::LIVE_ILLEGAL);
    EXPECT_TRUE(icon->isPulsing());
    EXPECT_EQ(icon->accessibleName(), SessionStatus::LIVE());
    icon->setStatus(SessionStatusEnum::FINISHED_NORMAL);
    EXPECT_FALSE(icon->isPulsing());
    EXPECT_FALSE(icon->isVisible());
    // No layout holds the icon here, so it has to give up its space and take it back by itself.
    EXPECT_EQ(icon->size(), QSize(0, 0));
    // Stopping must return the scale to full size, or the icon would stay frozen wherever the
    // pulse happened to be.
    EXPECT_EQ(icon->scale(), 1.0);
    icon->setStatus(SessionStatusEnum::LIVE_OFFLINE);
    EXPECT_TRUE(icon->isPulsing());
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->size(), QSize(20, 20));
    EXPECT_EQ(icon->accessibleName(), SessionStatus::OFFLINE());
    // An illegal end differs from a normal one in that the icon stays, but without a pulse.
    icon->setStatus(SessionStatusEnum::FINISHED_ILLEGAL);
    EXPECT_FALSE(icon->isPulsing());
    EXPECT_TRUE(icon->isVisible());
}

}  // namespace
