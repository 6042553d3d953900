/*
 * Drives the onboarding finish page through its injected dependencies and checks where it sends
 * the parent. OnboardingFinishWorld supplies the inputs as plain fields and streams, and the
 * callbacks it hands out write the page's effects back into the same object, so a test pushes
 * values, drains the event queue and then reads the world. The clock stands still at kFinishToday,
 * which leaves the account's creation time to decide whether this is the first day. Values added
 * before the page opens count as well: the case table relies on that.
 */
#include "app/ui/web_get_started/onboarding_finish_web.h"

#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/screen_test.h"

#include <QPushButton>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// Mid-afternoon in a named zone, so that going back a few hours stays on 6 May and going back a
// day lands on 5 May.
const QDateTime kFinishToday(QDate(2031, 5, 6), QTime(15, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));

// The family as the page sees it, and what the page did.
struct OnboardingFinishWorld {
    // The defaults describe a signed-in parent who has not pressed the button yet, so each case
    // changes only what it is about.
    bool signedIn = true;
    // Backs both the getter and the setter given to the page. It lives here and not in the page,
    // so the press survives closing and reopening the page within one test.
    bool manually = false;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<Account> account;
    std::vector<QString> routes;
    std::vector<QUrl> opened;
    int dashboards = 0;
    int stepsCleared = 0;

    // The closures capture this, so the page reads and writes this very object. Changing signedIn
    // or manually later is seen at the page's next call, whereas a copy of the world would not see
    // the page's writes.
    OnboardingFinishWeb::Dependencies dependencies() {
        return {
            .signedIn = [this] { return signedIn; },
            .devices = liveSourceOf(devices),
            .account = liveSourceOf(account),
            .now = [] { return kFinishToday; },
            .hasManuallyNavigatedToDashboard = [this] { return manually; },
            .setHasManuallyNavigatedToDashboard = [this](bool value) { manually = value; },
            .clearOnboardingFinishStep = [this] { ++stepsCleared; },
            .navigateToDashboard = [this] { ++dashboards; },
            .replaceTo = [this](const QString& route) { routes.push_back(route); },
            .openUrl =
                [this](const QUrl& url) {
                    // Records the address instead of starting a browser, and answers true as a
                    // successful opening would.
                    opened.push_back(url);
                    return true;
                },
            .makeLanguageSelector = {},
        };
    }
    // An account made at that time.
    void accountMadeAt(const QDateTime& at) {
        // Sets just the id and the creation time; the other fields keep their defaults.
        Account made;
        made.accountId = u"fam"_s;
        made.createdAt = platform::Timestamp::fromDateTime(at);
        account.add(made);
    }
    static std::vector<Device> oneDevice() {
        return {Device::fromDocumentSnapshot(u"mac-1"_s, {{u"name"_s, u"Study"_s}},
                                             platform::Timestamp::fromDateTime(kFinishToday))};
    }
};

class OnboardingFinishWebTest : public ScreenTest {
protected:
    // Shows the page and drains the event queue before returning, so the values already in the
    // streams have been handled by the time the caller checks the state or the counters.
    OnboardingFinishWeb* open(OnboardingFinishWorld& world) {
        auto* page = show(new OnboardingFinishWeb(world.dependencies()));
        testing_support::drainEvents();
        return page;
    }
};

// Signed up and paired on the same day: the congratulation, then the dashboard by hand;
// back the same day, the page goes straight on.
TEST_F(OnboardingFinishWebTest, TheFirstDayCongratulatesOnceTheParentHasGoneOnByHand) {
    OnboardingFinishWorld world;
    // 3 * 3600 seconds before 15:00 is 12:00 on the same date, so the account counts as made
    // today.
    world.accountMadeAt(kFinishToday.addSecs(-3 * 3600));
    auto* page = open(world);
    EXPECT_EQ(page->state(), OnboardingFinishWeb::State::WAITING_DEVICES);
    grab(*page, u"onboarding_finish_waiting"_s);
    click(get(u"page_login::download_app_button"_s));
    // An assertion and not an expectation, because the check below reads element 0 and must not
    // run on an empty list.
    ASSERT_EQ(world.opened.size(), 1u);
    // The link is the text of "download_apps_link", as a button and as a QR code.
    const QString link = locText(u"page_login"_s, u"download_apps_link"_s);
    EXPECT_EQ(world.opened[0], QUrl(link));
    EXPECT_EQ(get(u"tid_download_apps_qr"_s).accessibleName(), link);

    world.devices.add(OnboardingFinishWorld::oneDevice());
    testing_support::drainEvents();
    EXPECT_EQ(page->state(), OnboardingFinishWeb::State::DEVICE_ADDED);
    // The saved onboarding step is cleared as soon as the device arrives, without waiting for the
    // press. The dashboard count is still 0, as the first day leaves going on to the parent.
    EXPECT_EQ(world.stepsCleared, 1);
    EXPECT_EQ(world.dashboards, 0);
    grab(*page, u"onboarding_finish_device_added"_s);
    click(get(u"page_login::go_to_dashboard_button"_s));
    // The press stores the flag through the setter as well as navigating; the stored flag is what
    // lets the second opening below skip the congratulation.
    EXPECT_TRUE(world.manually);
    EXPECT_EQ(world.dashboards, 1);

    closeWindow();
    // The same world is used again, so the account, the device and the flag are still there. The
    // count goes from 1 to 2 with no click.
    open(world);
    EXPECT_EQ(world.dashboards, 2);
}

// One row of the table: given prepares the world before the page opens, and the other fields are
// what must hold after the events have drained.
struct OnboardingFinishCase {
    // Becomes part of the test's name in GoogleTest, so it must be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    std::function<void(OnboardingFinishWorld&)> given;
    OnboardingFinishWeb::State state;
    int dashboards;
    std::vector<QString> routes;
};

// GoogleTest finds this by argument lookup and prints the name on a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const OnboardingFinishCase& c, std::ostream* os) { *os << c.name; }

class OnboardingFinishWebCaseTest : public OnboardingFinishWebTest,
                                    public ::testing::WithParamInterface<OnboardingFinishCase> {};

TEST_P(OnboardingFinishWebCaseTest, FollowsTheDevicesAndTheAccountsAge) {
    OnboardingFinishWorld world;
    GetParam().given(world);
    auto* page = open(world);
    EXPECT_EQ(page->state(), GetParam().state);
    EXPECT_EQ(world.dashboards, GetParam().dashboards);
    EXPECT_EQ(world.routes, GetParam().routes);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnboardingFinishWebCaseTest,
                         ::testing::Values(OnboardingFinishCase{"OlderAccountGoesToTheDashboard",
                                                                [](OnboardingFinishWorld& w) {
                                                                    // Made at 15:00 on 5 May. The page goes on by
                                                                    // itself, and the state stays WAITING_DEVICES
                                                                    // because the congratulation is not shown.
                                                                    w.accountMadeAt(kFinishToday.addDays(-1));
                                                                    w.devices.add(OnboardingFinishWorld::oneDevice());
                                                                },
                                                                OnboardingFinishWeb::State::WAITING_DEVICES,
                                                                1,
                                                                {}},
                                           OnboardingFinishCase{"NobodySignedInGoesToTheSplash",
                                                                [](OnboardingFinishWorld& w) { w.signedIn = false; },
                                                                OnboardingFinishWeb::State::WAITING_DEVICES,
                                                                0,
                                                                {u"/splash"_s}},
                                           OnboardingFinishCase{"DevicesBeforeTheAccountKeepWaiting",
                                                                [](OnboardingFinishWorld& w) {
                                                                    // With no account the age is unknown, so a device
                                                                    // alone leads neither to the congratulation nor to
                                                                    // the dashboard.
                                                                    w.devices.add(OnboardingFinishWorld::oneDevice());
                                                                },
                                                                OnboardingFinishWeb::State::WAITING_DEVICES,
                                                                0,
                                                                {}},
                                           OnboardingFinishCase{"NoDeviceKeepsWaiting",
                                                                [](OnboardingFinishWorld& w) {
                                                                    w.accountMadeAt(kFinishToday);
                                                                    // An empty list is a delivered value, unlike a
                                                                    // stream that has said nothing yet, and it must
                                                                    // still count as having no device.
                                                                    w.devices.add(std::vector<Device>{});
                                                                },
                                                                OnboardingFinishWeb::State::WAITING_DEVICES,
                                                                0,
                                                                {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// When every device is removed, the press is forgotten: on the first day the
// congratulation shows again.
TEST_F(OnboardingFinishWebTest, RemovedDevicesForgetThePress) {
    OnboardingFinishWorld world;
    // Starts as if the button had been pressed on an earlier visit.
    world.manually = true;
    world.accountMadeAt(kFinishToday);
    auto* page = open(world);
    world.devices.add(std::vector<Device>{});
    testing_support::drainEvents();
    // The empty list alone resets the flag, through the page's setter.
    EXPECT_FALSE(world.manually);
    world.devices.add(OnboardingFinishWorld::oneDevice());
    testing_support::drainEvents();
    // Had the flag stayed true, today's account with a device would have gone straight to the
    // dashboard, as on the second opening in the first test.
    EXPECT_EQ(page->state(), OnboardingFinishWeb::State::DEVICE_ADDED);
}

}  // namespace
