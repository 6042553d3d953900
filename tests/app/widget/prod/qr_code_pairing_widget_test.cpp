/*
 * Tests a QR code with a countdown frame around it, first as plain geometry and colour, then
 * connected to the pairing service. The table turns seconds into a progress share, asks the
 * painter for its line segments and compares the free ends with computed positions. The service
 * tests need a server running behind the container's backend, since the code is fetched and shared
 * by the widgets subscribed to it. The retry test skips the service and feeds a failed code
 * through a stream controller.
 */
#include "app/widget/prod/qr_code_pairing_widget.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/pairing_code_service.h"
#include "app/widget/theme/kit_colors.h"
#include "server/server.h"
#include "tests/support/screen_test.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// ---- The countdown frame ----

struct QrFrameCase {
    const char* name;
    // Out of a full 60 seconds: 46 left gives a progress of 46 / 60 = 0.767, so 0.233 has elapsed.
    int secondsLeft;
    QColor color;
    // The sides still drawn in a 144 box: right, top, left, bottom (-1: gone).
    qreal rightEnd, topEnd, leftEnd, bottomEnd;
};

// Found by GoogleTest through argument lookup, so a failing case is printed by its name and not as
// raw bytes.
void PrintTo(const QrFrameCase& c, std::ostream* os) { *os << c.name; }

class QrFrame : public testing::TestWithParam<QrFrameCase> {};

TEST_P(QrFrame, ErasesTheSidesInTurnAndChangesColour) {
    const QrFrameCase& row = GetParam();
    QrCodePairingWidget widget({});
    RectangularProgressPainter painter{.progress = double(row.secondsLeft) / 60, .color = Qt::white, .strokeWidth = 4};
    QColor expected = row.color;
    // The colour steps are checked on both sides of the first limit: 31 seconds is still white, 30
    // is already orange. By 15 seconds it is red.
    EXPECT_EQ(QrCodePairingWidget::progressColor(painter.progress), expected);

    // With a stroke of 4 the lines sit 2 inside the box, so each full side runs from 2 to 142, a
    // length of 140. A side stands for a quarter of the time. At 46 seconds 0.2333 / 0.25 = 0.933
    // of the right side is gone, which leaves its end at 2 + 140 * 0.067 = 11.33.
    const std::vector<QLineF> lines = painter.segments(144, 144);
    std::vector<qreal> ends;
    // Each side's free end, where it is drawn; which sides are there follows from the list.
    for (const QLineF& line : lines) {
        // A side is recognised by its starting corner, which stays put while the other end moves
        // towards it. A line starting elsewhere matches no branch and shows up as a wrong count
        // below.
        if (line.x1() == 142 && line.y1() == 2)
            ends.push_back(line.y2());  // right
        else if (line.x1() == 2 && line.y1() == 2)
            ends.push_back(line.x2());  // top
        else if (line.x1() == 2 && line.y1() == 142)
            ends.push_back(line.y2());  // left
        else if (line.x1() == 142 && line.y1() == 142)
            ends.push_back(line.x2());  // bottom
    }
    std::vector<qreal> wanted;
    // Leaving out the -1 entries keeps the order right, top, left, bottom, so the painter must
    // return the remaining sides in that order and drop a used-up side altogether.
    for (qreal end : {row.rightEnd, row.topEnd, row.leftEnd, row.bottomEnd})
        if (end >= 0) wanted.push_back(end);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(ends.size(), wanted.size());
    for (size_t i = 0; i < ends.size(); ++i) EXPECT_NEAR(ends[i], wanted[i], 0.01) << i;
}

const QColor kQrTestOrange = KitColors::kOrange;
const QColor kQrTestRed = KitColors::kRed;

// 46 s left: elapsed 0.2333, the right side partly eaten (L = 140).
INSTANTIATE_TEST_SUITE_P(
    QrCodePairingWidget, QrFrame,
    testing::Values(QrFrameCase{"Full", 60, Qt::white, 142, 142, 2, 2},
                    QrFrameCase{"FortySix", 46, Qt::white, 2 + 140 * (1 - (14.0 / 60) / 0.25), 142, 2, 2},
                    QrFrameCase{"FortyFive", 45, Qt::white, -1, 142, 2, 2},
                    QrFrameCase{"ThirtyOne", 31, Qt::white, -1, 2 + 140 * (1 - (29.0 / 60 - 0.25) / 0.25), 2, 2},
                    QrFrameCase{"Thirty", 30, kQrTestOrange, -1, -1, 2, 2},
                    QrFrameCase{"Fifteen", 15, kQrTestRed, -1, -1, -1, 2},
                    QrFrameCase{"Five", 5, kQrTestRed, -1, -1, -1, 142 - 140 * (1 - (55.0 / 60 - 0.75) / 0.25)},
                    QrFrameCase{"None", 0, kQrTestRed, -1, -1, -1, -1}));

TEST(QrCodePairingWidget, TheFrameIsDrawnAtAThirdOfItsColour) {
    ValueStreamController<int> seconds(31);
    QrCodePairingWidget widget({.secondsLeft = liveSourceOf(seconds)});
    EXPECT_EQ(widget.framePainter().color.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(widget.framePainter().color.alphaF(), 0.3, 0.01);
    // One second less crosses the limit from white to orange, and the widget must pick it up from
    // the stream without being rebuilt.
    seconds.add(30);
    EXPECT_EQ(widget.framePainter().color.rgb(), kQrTestOrange.rgb());
    EXPECT_TRUE(widget.framePainter().shouldRepaint(RectangularProgressPainter{.progress = 31.0 / 60}));
}

TEST(QrCodePairingWidget, EncodesTheTextAsASquareOfModules) {
    const auto modules = QrCodePairingWidget::encode(u"https://example.org/pair?code=ABC123"_s);
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules.size(), modules[0].size());
    // The smallest QR symbol has 21 modules on a side.
    EXPECT_GE(modules.size(), 21u);
    // The finder pattern's dark corner.
    EXPECT_TRUE(modules[0][0]);
    // Empty text yields no modules at all, so a caller has to check for that before reading the
    // first row.
    EXPECT_TRUE(QrCodePairingWidget::encode(QString()).empty());
}

// ---- Following the service ----

class QrCodePairingWidgetTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        server = std::make_unique<server::Server>(backend());
    }
    // The base tears down first, while the server object still exists, and the server is released
    // after it.
    void TearDown() override {
        ScreenTest::TearDown();
        server.reset();
    }
    std::unique_ptr<server::Server> server;
    // The widget comes without a parent; the layout it is added to gives it one.
    QrCodePairingWidget* showQr() { return new QrCodePairingWidget(ScreenRoutes::qrCodePairingWidget(container())); }
    PairingCodeService& service() { return container().pairingCodeService(); }
};

TEST_F(QrCodePairingWidgetTest, TwoWidgetsShareOneCodeAndFollowItsCountdown) {
    auto* box = show(new QWidget);
    auto* layout = new QHBoxLayout(box);
    auto* first = showQr();
    auto* second = showQr();
    layout->addWidget(first);
    layout->addWidget(second);
    EXPECT_TRUE(first->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !first->isLoading(); }));
    EXPECT_FALSE(first->hasFailed());
    // Checked without a second wait: both widgets follow the same code, so once the first has it
    // the second must have it too.
    EXPECT_FALSE(second->isLoading());
    EXPECT_EQ(service().subscriberCount(), 2);
    EXPECT_EQ(first->accessibleDescription(), service().getQrImageData());
    EXPECT_EQ(first->accessibleName(), u"page_login::scan_with_camera"_s);
    EXPECT_TRUE(first->accessibleDescription().contains(u"?code="_s));
    grab(*box, u"qr_code_pairing_two"_s);

    // Ticks by hand instead of waiting: a code starting at 60 seconds and ticked 55 times leaves 5
    // for both widgets.
    for (int i = 0; i < 55; ++i) service().countdownTick();
    EXPECT_EQ(first->secondsLeft(), 5);
    EXPECT_EQ(second->secondsLeft(), 5);
    auto* badge = first->findChild<QLabel*>(u"tid_qr_countdown"_s);
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), u"5"_s);

    delete first;
    EXPECT_EQ(service().subscriberCount(), 1);
    delete second;
    EXPECT_EQ(service().subscriberCount(), 0);
    // With the last subscriber gone the service must drop its code and stop refreshing; the wait
    // allows this to happen a little after the deletion.
    EXPECT_TRUE(waitUntil([&] { return !service().isRefreshing() && !service().code(); }));
}

TEST(QrCodePairingWidget, AFailedRequestOffersRetry) {
    // Declared before the widget, so the stream and the counter outlive the widget that refers to
    // them.
    ValueStreamController<QrPairingCode> code(QrPairingCode{.failed = true, .qrData = {}});
    int retried = 0;
    QrCodePairingWidget widget({.code = liveSourceOf(code), .retry = [&] { ++retried; }});
    widget.show();
    EXPECT_TRUE(widget.hasFailed());
    auto* retry = widget.findChild<QWidget*>(u"page_qr_code::retry_btn"_s);
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retried, 1);
    code.add(QrPairingCode{.failed = false, .qrData = u"BARE"_s});
    EXPECT_FALSE(widget.hasFailed());
    // Reads the pointer found earlier, so on recovery the button has to be hidden and not
    // destroyed.
    EXPECT_FALSE(retry->isVisible());
    EXPECT_EQ(widget.accessibleDescription(), u"BARE"_s);
}

}  // namespace
