/*
 * Checks that the connection status from a live source decides whether the offline bar is visible
 * and how much height it asks for. A table feeds single statuses to a widget built directly, a
 * second test drives the status service through the screen route, and a third counts a stream's
 * listeners while widgets come and go. The first and last use a hand-made stream controller, so
 * the status is set without any network.
 */
#include "app/widget/prod/offline_widget.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/online_status_service.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

class OfflineWidgetTest : public ScreenTest {
protected:
    bool barShown() {
        // A missing bar and a hidden one both give false; the null check comes first so
        // isVisible() is not called on nothing.
        QWidget* bar = find(u"tid_offline_bar"_s);
        return bar && bar->isVisible();
    }
};

struct OfflineStatusCase {
    const char* name;
    // An empty value means the stream has not reported yet, and the widget must hand the same
    // empty value back from status().
    std::optional<NetworkStatusEnum> status;
    bool shown;
};

class OfflineWidgetStatus : public OfflineWidgetTest, public testing::WithParamInterface<OfflineStatusCase> {};

TEST_P(OfflineWidgetStatus, ShowsTheBarUnlessTheConnectionWorksOrNothingIsKnown) {
    ValueStreamController<NetworkStatusEnum> status(GetParam().status);
    auto* widget = show(new OfflineWidget({.status = liveSourceOf(status)}));
    EXPECT_EQ(widget->status(), GetParam().status);
    EXPECT_EQ(barShown(), GetParam().shown);
    // The bar takes its height, and none while hidden.
    EXPECT_EQ(widget->sizeHint().height(), GetParam().shown ? OfflineWidget::kHeight : 0);
}

INSTANTIATE_TEST_SUITE_P(Statuses, OfflineWidgetStatus,
                         testing::Values(OfflineStatusCase{"NothingYet", std::nullopt, false},
                                         OfflineStatusCase{"Active", NetworkStatusEnum::active, false},
                                         OfflineStatusCase{"Inactive", NetworkStatusEnum::inactive, true},
                                         OfflineStatusCase{"UnknownCountsAsOffline", NetworkStatusEnum::unknown, true}),
                         [](const testing::TestParamInfo<OfflineStatusCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OfflineWidgetTest, FollowsTheConnectionThroughItsRoute) {
    OnlineStatusService& online = container().onlineStatusService();
    online.setNetworkStatus({ConnectivityResult::wifi});
    show(ScreenRoutes::makeOfflineWidget(container(), nullptr));
    EXPECT_FALSE(barShown());

    online.setNetworkStatus({ConnectivityResult::none});
    // Ends the test if the bar is missing, because the next lines dereference its title and take
    // its picture.
    ASSERT_TRUE(barShown());
    EXPECT_EQ(find<QLabel>(u"tid_offline_title"_s)->text(), u"offline_widget::title"_s);
    grab(get(u"tid_offline_widget"_s), u"offline_widget_inactive"_s);

    online.setNetworkStatus({ConnectivityResult::ethernet});
    EXPECT_FALSE(barShown());
}

TEST_F(OfflineWidgetTest, EndsItsListenerWhenGoneAndShowsTheCurrentStatusWhenMade) {
    ValueStreamController<NetworkStatusEnum> status(NetworkStatusEnum::active);
    auto* first = show(new OfflineWidget({.status = liveSourceOf(status)}));
    EXPECT_EQ(status.listenerCount(), 1);
    // The stream outlives the widget, so the listener has to go with the widget; otherwise a later
    // add() would still be delivered on its behalf.
    delete first;
    EXPECT_EQ(status.listenerCount(), 0);
    // A change while no bar is there reaches nobody; the next bar shows it at once.
    status.add(NetworkStatusEnum::inactive);
    show(new OfflineWidget({.status = liveSourceOf(status)}));
    EXPECT_TRUE(barShown());
}

}  // namespace
