#include "app/ui/mobile_main/dashboard_screen/dashboard_top_bar.h"
#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_card_overlay.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/screen_test.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Avatar topBarParent() {
    AvatarFields fields;
    fields.id = u"mom"_s;
    fields.name = u"Anna"_s;
    fields.userId = u"u1"_s;
    fields.userType = UserType::ACCOUNT_MANAGER;
    return Avatar(fields);
}

struct TopBarSwitchMode {
    QString avatarId;
    QString viewerAvatarId;
    std::optional<QString> deviceId;
    bool closable;
};

// The bar over its own streams, in a window wide enough for it, with every opener it
// links to recorded.
class DashboardTopBarTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1240, 600);
        addPopupLayer();
        Openers& openers = Openers::current();
        openers.switchMode = [this](QWidget*, const Openers::SwitchMode& args) {
            switchModes.push_back({args.avatarId, args.viewerAvatarId, args.deviceId, args.closable});
        };
        openers.switchUser = [this](QWidget*) { opened.append(u"switchUser"_s); };
        openers.avatarSettings = [this](QWidget*, const QString& id, int) { opened.append(u"avatarSettings:"_s + id); };
        openers.deviceDetail = [this](QWidget*, const QString& id) { opened.append(u"deviceDetail:"_s + id); };
        openers.exchange = [this](QWidget*, const std::optional<QString>&) { opened.append(u"exchange"_s); };
        openers.changeBalance = [this](QWidget*, const Openers::ChangeBalance& args) {
            opened.append(args.withdraw ? u"withdraw"_s : u"deposit"_s);
        };
        avatars.add(std::vector<Avatar>{topBarParent()});
    }

    DashboardTopBar::Dependencies dependencies() {
        return {
            .avatars = liveSourceOf(avatars),
            .sessionStopped = liveSourceOf(stopped),
            .toggleSession = [this](bool stop, std::optional<QString> reason) -> QCoro::Task<bool> {
                toggles.push_back({stop, reason});
                // The engine's own flag: a stop, or a refused start, leaves it stopped.
                stopped.add(stop || !startAccepted);
                co_return stop || startAccepted;
            },
            .thisDeviceId = [this] { return deviceId; },
            .navigateHome = [this] { opened.append(u"home"_s); },
            .signOutAvatar = [this] { opened.append(u"signOut"_s); },
            .hideWindow =
                withHost ? std::function<void()>([this] { opened.append(u"hideWindow"_s); }) : std::function<void()>(),
            .shutdownDevice =
                withHost ? std::function<void()>([this] { opened.append(u"shutdown"_s); }) : std::function<void()>(),
            .restartDevice =
                withHost ? std::function<void()>([this] { opened.append(u"restart"_s); }) : std::function<void()>(),
            .balance = {},
            .makeAvatarCard = [](const QString& avatarId, QWidget* parent) -> QWidget* {
                auto* card = new QLabel(u"Card of "_s + avatarId, parent);
                card->setObjectName(u"tid_test_member_card"_s);
                card->setMinimumHeight(200);
                return card;
            },
        };
    }

    DashboardTopBar* showBar() {
        auto* bar = show(new DashboardTopBar(dependencies(), u"mom"_s));
        window().layout()->setAlignment(bar, Qt::AlignTop);
        testing_support::drainEvents();
        return bar;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<bool> stopped{false};
    bool startAccepted = true;
    bool withHost = true;
    std::optional<QString> deviceId = u"mac1"_s;
    std::vector<std::pair<bool, std::optional<QString>>> toggles;
    std::vector<TopBarSwitchMode> switchModes;
    QStringList opened;
};

TEST_F(DashboardTopBarTest, ShowsTheLoggedMemberAndOpensWhatItsControlsName) {
    DashboardTopBar* bar = showBar();
    EXPECT_EQ(get(u"tid_avatar_name"_s).accessibleName(), u"Anna"_s);
    click(get(u"tid_avatar_settings"_s));
    click(get(u"global::change_user"_s));
    click(get(u"tid_top_bar_home"_s));
    click(get(u"tid_top_bar_logo"_s));
    click(get(u"tid_top_bar_device_settings"_s));
    click(get(u"tid_top_bar_log_out"_s));
    EXPECT_EQ(opened, (QStringList{u"avatarSettings:mom"_s, u"switchUser"_s, u"home"_s, u"home"_s,
                                   u"deviceDetail:mac1"_s, u"signOut"_s}));
    // Without this computer's record the settings button does nothing.
    deviceId.reset();
    opened.clear();
    click(get(u"tid_top_bar_device_settings"_s));
    EXPECT_TRUE(opened.isEmpty());
    // A renamed member is followed.
    AvatarFields renamed;
    renamed.id = u"mom"_s;
    renamed.name = u"Anna Maria"_s;
    avatars.add(std::vector<Avatar>{Avatar(renamed)});
    EXPECT_EQ(get(u"tid_avatar_name"_s).accessibleName(), u"Anna Maria"_s);
    grab(*bar, u"dashboard_top_bar_running"_s);
}

struct TopBarSessionCase {
    const char* name;
    bool stoppedBefore;
    bool startAccepted;
    QString pressed;
    bool stopAsked;
    std::optional<QString> reason;
    bool stoppedAfter;
    bool modeChoiceOpened;
};

void PrintTo(const TopBarSessionCase& c, std::ostream* os) { *os << c.name; }

class DashboardTopBarSession : public DashboardTopBarTest, public ::testing::WithParamInterface<TopBarSessionCase> {};

TEST_P(DashboardTopBarSession, FollowsTheStoppedFlagAndOffersTheModeChoiceAfterARefusedStart) {
    const TopBarSessionCase& c = GetParam();
    stopped.add(c.stoppedBefore);
    startAccepted = c.startAccepted;
    showBar();
    click(get(c.pressed));
    ASSERT_TRUE(waitUntil([&] { return !toggles.empty(); }));
    testing_support::drainEvents();
    EXPECT_EQ(toggles.front().first, c.stopAsked);
    EXPECT_EQ(toggles.front().second, c.reason);
    EXPECT_EQ(find(u"global::start_session"_s)->isVisible(), c.stoppedAfter);
    EXPECT_EQ(find(u"global::stop_session"_s)->isVisible(), !c.stoppedAfter);
    // Hide window shows only while the session runs.
    EXPECT_EQ(find(u"tid_top_bar_hide_window"_s)->isVisible(), !c.stoppedAfter);
    ASSERT_EQ(switchModes.size(), c.modeChoiceOpened ? 1u : 0u);
    if (c.modeChoiceOpened) {
        EXPECT_EQ(switchModes[0].avatarId, u"mom"_s);
        EXPECT_EQ(switchModes[0].viewerAvatarId, u"mom"_s);
        EXPECT_EQ(switchModes[0].deviceId, u"mac1"_s);
        EXPECT_TRUE(switchModes[0].closable) << "the parent may close it and keep the session stopped";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DashboardTopBarSession,
                         ::testing::Values(TopBarSessionCase{"Start", true, true, u"global::start_session"_s, false,
                                                             std::nullopt, false, false},
                                           TopBarSessionCase{"RefusedStart", true, false, u"global::start_session"_s,
                                                             false, std::nullopt, true, true},
                                           TopBarSessionCase{"Stop", false, true, u"global::stop_session"_s, true,
                                                             u"User stops session"_s, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTopBarTest, WithoutAHostTheHideAndPowerControlsAreLeftOut) {
    withHost = false;
    showBar();
    EXPECT_FALSE(find(u"tid_top_bar_hide_window"_s));
    EXPECT_FALSE(find(u"tid_power_menu"_s));
    EXPECT_TRUE(find(u"global::stop_session"_s)->isVisible());
}

struct TopBarCardCloseCase {
    const char* name;
    std::function<void(DashboardTopBar&)> close;
};

void PrintTo(const TopBarCardCloseCase& c, std::ostream* os) { *os << c.name; }

class DashboardTopBarCard : public DashboardTopBarTest, public ::testing::WithParamInterface<TopBarCardCloseCase> {};

TEST_P(DashboardTopBarCard, OpensUnderItsToggleRightAlignedAndClosesFromOutside) {
    DashboardTopBar* bar = showBar();
    QWidget* toggle = bar->cardToggle();
    ASSERT_TRUE(toggle);
    click(*toggle);
    AvatarCardOverlay* card = bar->avatarCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->isVisible());
    EXPECT_TRUE(card->findChild<QWidget*>(u"tid_test_member_card"_s));
    // The card's top edge 8 below the toggle, its right edge on the toggle's right edge.
    const QRect shownToggle(bar->cardToggle()->mapTo(card->parentWidget(), QPoint(0, 0)), bar->cardToggle()->size());
    const QRect box = card->card()->geometry();
    EXPECT_EQ(box.top(), shownToggle.bottom() + 1 + AvatarCardOverlay::kGapBelowToggle);
    EXPECT_EQ(box.right(), shownToggle.right());
    EXPECT_EQ(box.width(), AvatarCardOverlay::kCardWidth);
    EXPECT_EQ(card->geometry(), card->parentWidget()->rect()) << "the layer covers the whole window";
    // Beneath the popups.
    QWidget* host = PopupStack::hostFor(bar);
    ASSERT_TRUE(host);
    const QObjectList order = window().children();
    EXPECT_LT(order.indexOf(card), order.indexOf(host));
    EXPECT_NE(bar->cardToggle(), toggle) << "the toggle shows its collapse face while open";

    GetParam().close(*bar);
    testing_support::drainEvents();
    EXPECT_FALSE(bar->avatarCard());
    EXPECT_EQ(bar->cardToggle(), toggle);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(opened.isEmpty()) << "the press that closed the card reached nothing beneath";
}

INSTANTIATE_TEST_SUITE_P(
    Closing, DashboardTopBarCard,
    ::testing::Values(TopBarCardCloseCase{"PressOutside",
                                          [](DashboardTopBar& bar) {
                                              // Over the home button, which stays untouched.
                                              QWidget* home = bar.findChild<QWidget*>(u"tid_top_bar_home"_s);
                                              QWidget* layer = bar.avatarCard();
                                              QTest::mouseClick(
                                                  layer, Qt::LeftButton, {},
                                                  home->mapTo(layer->parentWidget(), home->rect().center()));
                                          }},
                      TopBarCardCloseCase{"PressOnTheToggle",
                                          [](DashboardTopBar& bar) {
                                              QWidget* toggle = bar.cardToggle();
                                              QWidget* layer = bar.avatarCard();
                                              QTest::mouseClick(
                                                  layer, Qt::LeftButton, {},
                                                  toggle->mapTo(layer->parentWidget(), toggle->rect().center()));
                                          }},
                      TopBarCardCloseCase{"Escape",
                                          [](DashboardTopBar&) {
                                              QWidget* focused = QApplication::focusWidget();
                                              ASSERT_TRUE(focused);
                                              QTest::keyClick(focused, Qt::Key_Escape);
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTopBarTest, APressOnTheCardKeepsItOpenAndTheBarTakesItAwayWhenItGoes) {
    DashboardTopBar* bar = showBar();
    click(*bar->cardToggle());
    QPointer<AvatarCardOverlay> card = bar->avatarCard();
    ASSERT_TRUE(card);
    click(*card, card->card()->geometry().topLeft() + QPoint(3, 3));
    EXPECT_TRUE(bar->avatarCard());
    grab(window(), u"dashboard_top_bar_avatar_card"_s);
    delete bar;
    EXPECT_FALSE(card);
}

// Left to right, each control once, the icon buttons named by their tool tips.
TEST_F(DashboardTopBarTest, TabWalksTheControlsFromLeftToRight) {
    showBar();
    const QStringList expected = {
        u"tid_top_bar_home"_s,     u"tid_top_bar_logo"_s,        u"tid_avatar_settings"_s,
        u"global::change_user"_s,  u"tid_balance_menu"_s,        u"tid_avatar_card_toggle"_s,
        u"global::stop_session"_s, u"tid_top_bar_hide_window"_s, u"tid_top_bar_device_settings"_s,
        u"tid_top_bar_log_out"_s,  u"tid_power_menu"_s};
    get(expected.front()).setFocus();
    QStringList walked;
    int lastX = -1;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        walked.append(focused->objectName());
        const int x = focused->mapTo(&window(), QPoint(0, 0)).x();
        EXPECT_GT(x, lastX) << focused->objectName().toStdString();
        lastX = x;
        if (auto* icon = qobject_cast<KsIconButton*>(focused)) {
            EXPECT_FALSE(icon->toolTip().isEmpty());
            EXPECT_EQ(icon->accessibleName(), icon->toolTip());
        }
        EXPECT_FALSE(focused->accessibleName().isEmpty()) << focused->objectName().toStdString();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected);
}

TEST_F(DashboardTopBarTest, TheMenusOpenAndChooseByKeyboard) {
    showBar();
    auto& power = static_cast<IconButtonDropdown&>(get(u"tid_power_menu"_s));
    EXPECT_EQ(power.accessibleName(), power.toolTip());
    power.setFocus();
    QTest::keyClick(&power, Qt::Key_Return);
    ASSERT_TRUE(power.menu());
    ASSERT_TRUE(waitUntil([&] { return power.menu() && power.menu()->isVisible(); }));
    QTest::keyClick(power.menu(), Qt::Key_Down);
    QTest::keyClick(power.menu(), Qt::Key_Return);
    testing_support::drainEvents();
    auto& balance = static_cast<IconButtonDropdown&>(get(u"tid_balance_menu"_s));
    balance.setFocus();
    QTest::keyClick(&balance, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return balance.menu() && balance.menu()->isVisible(); }));
    QStringList entries;
    for (QAction* action : balance.menu()->actions())
        if (!action->isSeparator()) entries.append(action->objectName());
    EXPECT_EQ(entries, (QStringList{u"global::exchange"_s, u"global::withdraw"_s, u"global::deposit"_s}));
    QTest::keyClick(balance.menu(), Qt::Key_Up);
    QTest::keyClick(balance.menu(), Qt::Key_Return);
    testing_support::drainEvents();
    // The first entry is the highlighted one after Down; Up from nothing reaches the last.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.contains(u"shutdown"_s) || opened.contains(u"restart"_s)) << opened.join(u',').toStdString();
    EXPECT_EQ(opened.last(), u"deposit"_s);
}

TEST_F(DashboardTopBarTest, WithoutTheirOpenersTheLinksAreNotTappable) {
    Openers::current() = Openers{};
    showBar();
    EXPECT_EQ(get(u"tid_avatar_settings"_s).focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(get(u"global::change_user"_s).focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(get(u"tid_balance_menu"_s).isEnabled());
    EXPECT_FALSE(get(u"tid_top_bar_device_settings"_s).isEnabled());
}

}  // namespace
