#include "app/main/desktop_app_store.h"

#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "platform/embedding/channel_names.h"
#include "platform/value/value_json.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannel;
using platform::MethodReply;
using platform::Value;
using platform::ValueMap;

namespace {

// The desktop root's store over the container, with the host's two channels faked: a
// button pressed on a reminder reaches the state hub, and the screens hear the outcome.
class DesktopAppStoreTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
        container().useHostChannels(hub);
        notices.answer(u"scheduleNotification"_s, MethodReply::success(true));
        store = std::make_unique<DesktopAppStore>(
            container().desktopService(), container().localNotificationService(), container().logService(),
            container().globalDataHolder(), container().selectedDependenciesService(), container().trackingService());
        store->setScreens(
            {.showToast = [this](const QString& text, bool isError) { toasts << toastText(text, isError); },
             .openActivities = [this](const QString& avatarId) { opened << avatarId; }});
        testing_support::drainEvents();
    }
    void TearDown() override {
        store.reset();
        AppTest::TearDown();
    }
    static QString toastText(const QString& text, bool isError) { return (isError ? u"error: "_s : u"ok: "_s) + text; }

    // The host reports a button (or, without one, a click) on a notification.
    void press(const Value& button, ValueMap payload) {
        notices.callApp(u"notificationAction"_s,
                        ValueMap{{u"keyButtonPressed"_s, button}, {u"payload"_s, std::move(payload)}}, [](auto) {});
        testing_support::drainEvents();
    }
    QStringList scheduledKeys() const {
        QStringList keys;
        for (const auto& call : notices.calls)
            if (call.method == u"scheduleNotification") {
                const ValueMap* arguments = call.arguments.asMap();
                if (arguments && arguments->find(u"id")) keys << arguments->find(u"id")->toString();
            }
        return keys;
    }

    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::methodChannel()};
    FakeHostChannel notices{hub, platform::channels::notifications()};
    std::unique_ptr<DesktopAppStore> store;
    QStringList toasts;
    QStringList opened;
};

TEST_F(DesktopAppStoreTest, PostponingFromTheButtonPlansTheReminderAnHourLater) {
    const qint64 due = now().toMSecsSinceEpoch() + 10 * 60'000;
    press(u"act_postpone_1_hour"_s, {{u"parentScheduleId"_s, u"walk"_s}, {u"targetDate"_s, QString::number(due)}});
    const qint64 later = now().toMSecsSinceEpoch() + 60 * 60'000;
    EXPECT_EQ(scheduledKeys(), QStringList{u"postpone_walk_%1"_s.arg(later)});
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(DesktopAppStoreTest, CompletingFromTheButtonShowsTheHubsRefusalAsAnError) {
    press(u"act_complete"_s, {});
    EXPECT_EQ(toasts, QStringList{u"error: Parent schedule ID was not defined"_s});
}

TEST_F(DesktopAppStoreTest, AnUnknownButtonDoesNothingAndAClickNeedsAnAccount) {
    press(u"act_unknown"_s, {{u"avatarId"_s, u"kid"_s}});
    press(Value(), {{u"avatarId"_s, u"kid"_s}});
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    container().globalDataHolder().accountId.add(u"acc"_s);
    press(Value(), {{u"avatarId"_s, u"kid"_s}});
    EXPECT_EQ(opened, QStringList{u"kid"_s});
}

TEST_F(DesktopAppStoreTest, HostEventsWithoutASessionChangeNothingElse) {
    for (const QString& event : {u"screenIsLocked"_s, u"screenIsUnlocked"_s, u"willPowerOff"_s, u"other"_s})
        store->handleHostEvent(event);
    testing_support::drainEvents();
    EXPECT_TRUE(toasts.isEmpty());
    for (const auto& call : host.calls) EXPECT_NE(call.method, u"quit"_s);
}

}  // namespace
