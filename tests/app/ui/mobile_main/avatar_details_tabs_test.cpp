/*
 * Drives the member page and its summary tab through streams and callbacks that the test fixtures
 * own. Each fixture takes the dependencies built by ChildPageRoutes for the container and
 * overwrites the parts it wants to control. A test sets streams and flags, shows the page, drains
 * the event loop, then clicks or pushes new values. In the page tests the recorders append short
 * strings to one shared list, which is compared whole, so the order of effects and the absence of
 * extra ones count too. The summary tests instead read counts and look up widgets by id.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/child_page_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/card_outlined_button.h"
#include "tests/support/screen_test.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::drainEvents;
using testing_support::ScreenTest;

namespace {

// The user id is derived from the avatar id, "a1" giving "u-a1", so a record shows which of the
// two ids the page passed on.
Avatar childPageMember(const QString& id = u"a1"_s, const QString& name = u"Mia"_s) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

// Goes through milliseconds since the epoch, so the instant stays the same whatever time zone `at`
// carries.
platform::Timestamp childPageStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// The page over the real container's routes, fed the family through the test's own
// streams; navigation, the session, the rule deletes and every opener are recorders.
class AvatarDetailsTabsTest : public ScreenTest {
protected:
    // The base set-up comes first, then the openers are replaced by lambdas that write to
    // `opened`. They capture the fixture, so none may be called once the test object is gone.
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1280, 800);
        Openers& openers = Openers::current();
        openers.blockDialog = [this](QWidget*, const QString& id) { opened << u"block "_s + id; };
        openers.accessPassDialog = [this](QWidget*, const QString& id) { opened << u"pass "_s + id; };
        openers.editBlockDialog = [this](QWidget*, const QString& id, const ModeRule&) {
            opened << u"edit block "_s + id;
        };
        openers.editAccessPassDialog = [this](QWidget*, const QString& id, const ModeRule&) {
            opened << u"edit pass "_s + id;
        };
        openers.createActivity = [this](QWidget*, const std::optional<QString>& id) {
            opened << u"activity "_s + id.value_or(QString());
        };
        openers.addManualSession = [this](QWidget*, const std::optional<QString>& id) {
            opened << u"session "_s + id.value_or(QString());
        };
        // Records avatar, viewer and device in that order, as in "switch mom mom mac1". A missing
        // device leaves a trailing space.
        openers.switchMode = [this](QWidget*, const Openers::SwitchMode& args) {
            opened << u"switch "_s + args.avatarId + u' ' + args.viewerAvatarId + u' ' +
                          args.deviceId.value_or(QString());
        };
    }

    // Starts from the real routes, so whatever is not overwritten here keeps its production
    // wiring. `desktop` is only handed to the routes; nothing below depends on it. The sources and
    // lambdas refer to members of the fixture, which therefore has to outlive the page.
    AvatarDetailsTabs::Dependencies dependencies(bool desktop = true) {
        AvatarDetailsTabs::Dependencies d = ChildPageRoutes::avatarDetailsTabs(container(), desktop);
        d.avatars = liveSourceOf(avatars);
        d.modeRules = liveSourceOf(rules);
        d.sessionStopped = liveSourceOf(stopped);
        // Publishes the new state before returning the result. An accepted start adds false and
        // returns true; a refused start adds true again and returns false; a stop adds true and
        // returns true whatever `startAccepted` says.
        d.toggleSession = [this](bool stop, std::optional<QString>) -> QCoro::Task<bool> {
            opened << (stop ? u"stop"_s : u"start"_s);
            stopped.add(stop || !startAccepted);
            co_return stop || startAccepted;
        };
        // Deliberately different from the page's member "a1", so a mix-up of the two avatars shows
        // in the record.
        d.signedInAvatarId = [] { return std::optional<QString>(u"mom"_s); };
        d.thisDeviceId = [] { return std::optional<QString>(u"mac1"_s); };
        d.navigateToDashboard = [this] { opened << u"dashboard"_s; };
        // The return value tells the page whether there was a route to go back to; on false it
        // goes on to the dashboard. A test that opens the page for another member must set
        // `pageAvatarId` first, or the expectation here fails.
        d.popPage = [this](const QString& avatarId) {
            opened << u"pop"_s;
            EXPECT_EQ(avatarId, pageAvatarId);
            return routeBelow;
        };
        // Only records the id and reports the chosen outcome. The rule stays in the `rules`
        // stream, so a successful delete does not change the offered actions by itself.
        d.deleteRule = [this](QString ruleId) -> QCoro::Task<bool> {
            opened << u"delete "_s + ruleId;
            co_return deleteSucceeds;
        };
        d.logRuleAction = [this](const QString& reason, const QString& user) {
            opened << u"log "_s + reason + u' ' + user;
        };
        // Only ERROR gets its own prefix; every other toast type is recorded as "toast".
        d.showToast = [this](const QString& text, ToastType type) {
            opened << (type == ToastType::ERROR ? u"error "_s : u"toast "_s) + text;
        };
        d.makeSummary = [](const QString& avatarId, std::function<void(int)>, QWidget* parent) -> QWidget* {
            auto* page = new QLabel(u"summary "_s + avatarId, parent);
            page->setObjectName(u"tid_test_summary"_s);
            return page;
        };
        // The tab number is part of the object name, so a test can tell exactly which page was
        // built and shown.
        d.makeTabPage = [](int tab, const QString& avatarId, QWidget* parent) -> QWidget* {
            auto* page = new QLabel(u"tab %1 "_s.arg(tab) + avatarId, parent);
            page->setObjectName(u"tid_test_tab_%1"_s.arg(tab));
            return page;
        };
        d.makeHelpButton = [](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
            auto* help = new QLabel(u"help"_s, parent);
            help->setObjectName(u"tid_test_help_"_s + enumName(screen));
            return help;
        };
        // The fixed height of 32 is the amount the staff test expects to be taken off the content
        // height.
        d.makeStaffBar = [](QWidget* parent) -> QWidget* {
            auto* bar = new QLabel(u"staff"_s, parent);
            bar->setObjectName(u"tid_test_staff_bar"_s);
            bar->setFixedHeight(32);
            return bar;
        };
        return d;
    }

    // Draining lets the first stream values reach the page, so it is past its spinner when the
    // member is known. Anything the first view should depend on, such as rules or flags, has to be
    // set before this call.
    AvatarDetailsTabs* showPage(const QString& avatarId = u"a1"_s, bool desktop = true) {
        auto* page = show(new AvatarDetailsTabs(dependencies(desktop), avatarId));
        drainEvents();
        return page;
    }

    // A block or pass as the dialogs make them, from now for `hours`.
    ModeRule block(const QString& id, int hours = 2) {
        // Built by the real rule service, so its type and times are those the app would produce;
        // only the id is replaced, to give records a known value. The end is counted in seconds
        // from now: 2 hours is 7200 ahead, and -1 puts it 3600 seconds in the past.
        return container()
            .modeRuleService()
            .temporaryBlockRule(childPageMember(), childPageStamp(now().addSecs(hours * 3600)), {u"ALL"_s})
            .copyWith({.id = id});
    }
    ModeRule pass(const QString& id, int hours = 2) {
        // Unlike the block, the service takes the "ALL" list before the end time here.
        return container()
            .modeRuleService()
            .accessPassRule(childPageMember(), {u"ALL"_s}, childPageStamp(now().addSecs(hours * 3600)),
                            AccessType::ACCESS_PASS)
            .copyWith({.id = id});
    }

    // Gives an empty list both when the page has no floating actions at all and when it has an
    // empty set of them.
    QStringList actionIds(AvatarDetailsTabs& page) {
        QStringList ids;
        if (page.floatingActions())
            for (const ActionData& action : page.floatingActions()->actions()) ids << action.id;
        return ids;
    }

    // Starts with one known member, so a test that changes nothing gets a loaded page.
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{childPageMember()}};
    ValueStreamController<std::vector<ModeRule>> rules{std::vector<ModeRule>{}};
    // True means no session is running, so the start button is the one shown at first.
    ValueStreamController<bool> stopped{true};
    // Read when the toggle runs, so it can be set at any point before the click.
    bool startAccepted = true;
    bool routeBelow = true;
    QString pageAvatarId = u"a1"_s;
    bool deleteSucceeds = true;
    // One record for all recorders, in the order they were called. Tests that loop must clear it
    // at the start of each round.
    QStringList opened;
};

TEST_F(AvatarDetailsTabsTest, ShowsTheMemberWithTheSummaryTabAndItsHelp) {
    AvatarDetailsTabs* page = showPage();
    ASSERT_FALSE(page->isWaiting());
    EXPECT_EQ(get(u"tid_avatar_name"_s).accessibleName(), u"Mia"_s);
    EXPECT_TRUE(get(u"tid_test_summary"_s).isVisible());
    EXPECT_NE(find(u"tid_test_help_ChildDashboard"_s), nullptr);
    // Merely showing the page must not open a dialog, navigate or toggle the session.
    EXPECT_TRUE(opened.isEmpty());
    grab(*page, u"avatar_details_tabs_summary"_s);
}

// An unknown member: the spinner, then one way out, a pop when a route lies below, else
// the dashboard; a later delivery does not leave again.
TEST_F(AvatarDetailsTabsTest, LeavesOnceWhenTheMemberIsUnknown) {
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below);
        opened.clear();
        routeBelow = below;
        pageAvatarId = u"nobody"_s;
        // Shown directly and not through showPage, which would drain the events before the waiting
        // state could be checked ahead of the first delivery.
        AvatarDetailsTabs* page = show(new AvatarDetailsTabs(dependencies(), u"nobody"_s));
        EXPECT_TRUE(page->isWaiting());
        drainEvents();
        EXPECT_TRUE(page->isWaiting());
        // A second delivery that still lacks "nobody": if the page reacted to each one, a second
        // "pop" would appear in the record.
        avatars.add(std::vector<Avatar>{childPageMember()});
        drainEvents();
        // The pop is tried in both rounds. With no route below it returns false, and only then
        // does "dashboard" follow.
        EXPECT_EQ(opened, (below ? QStringList{u"pop"_s} : QStringList{u"pop"_s, u"dashboard"_s}));
        // Closes this round's page before the next one starts, since both would listen to the same
        // streams and write to the same record.
        closeWindow();
    }
}

TEST_F(AvatarDetailsTabsTest, LeavesWhenTheMemberIsRemoved) {
    AvatarDetailsTabs* page = showPage();
    // The member was there and now is not: the page goes back to waiting and leaves by the same
    // path as for an unknown id.
    avatars.add(std::vector<Avatar>{});
    drainEvents();
    EXPECT_TRUE(page->isWaiting());
    EXPECT_EQ(opened, QStringList{u"pop"_s});
}

// One row of the action table: which rules are in force and the exact action ids expected, in
// order. `blockHours` and `blockAllowedType` matter only when `block` is true. `name` becomes part
// of the test name, so it must be unique and made of letters and digits.
struct ChildPageActionsCase {
    const char* name;
    bool block;
    bool pass;
    bool blockAllowedType;  // a rule named as the block but of the allowing type
    int blockHours;         // negative: over before now
    QStringList ids;
};

// A class of its own, because googletest needs the parameter interface for TEST_P while the plain
// tests keep using the base fixture. It adds GetParam and nothing else.
class AvatarDetailsTabsActions : public AvatarDetailsTabsTest,
                                 public testing::WithParamInterface<ChildPageActionsCase> {};

TEST_P(AvatarDetailsTabsActions, OfferTheActionsOfTheRulesInForce) {
    const ChildPageActionsCase& c = GetParam();
    std::vector<ModeRule> list;
    if (c.block) {
        ModeRule rule = block(u"b1"_s, c.blockHours);
        // Changes the type alone; id and times stay those of a block, so the type is the only
        // difference from the "block" case.
        if (c.blockAllowedType) rule = rule.copyWith({.ruleType = ModeRuleType::ALLOWED});
        list.push_back(rule);
    }
    if (c.pass) list.push_back(pass(u"p1"_s));
    // Pushed before the page exists, so the first view already reflects these rules.
    rules.add(list);
    AvatarDetailsTabs* page = showPage();
    EXPECT_EQ(actionIds(*page), c.ids);
}

// The ids of the page's actions. The first two are expected in every row of the table; the others
// depend on the rules.
const QString kChildPageAdd = u"global::add_activity"_s;
const QString kChildPageSession = u"global::add_session"_s;
const QString kChildPageNewPass = u"app_constants::pagetitle_access_pass_new"_s;
const QString kChildPageEditPass = u"app_constants::pagetitle_edit_access_pass_new"_s;
const QString kChildPageRevoke = u"app_constants::pagetitle_revoke_access_pass_user_new"_s;
const QString kChildPageBlock = u"app_constants::pagetitle_block_user"_s;
const QString kChildPageEditBlock = u"app_constants::pagetitle_edit_users_block"_s;
const QString kChildPageUnblock = u"app_constants::pagetitle_unblock_user"_s;

// With a block in force the page offers edit and unblock, and no pass actions even if a pass
// exists too ("both"). A pass alone gives edit and revoke and still offers a new block, five
// actions in all. A block of the allowing type, or one that ended an hour ago, counts as no rule,
// so those rows expect the same four ids as "none". The final lambda names each test after its
// row.
INSTANTIATE_TEST_SUITE_P(
    Rules, AvatarDetailsTabsActions,
    testing::Values(
        ChildPageActionsCase{
            "none", false, false, false, 2, {kChildPageAdd, kChildPageSession, kChildPageNewPass, kChildPageBlock}},
        ChildPageActionsCase{
            "block", true, false, false, 2, {kChildPageAdd, kChildPageSession, kChildPageEditBlock, kChildPageUnblock}},
        ChildPageActionsCase{
            "both", true, true, false, 2, {kChildPageAdd, kChildPageSession, kChildPageEditBlock, kChildPageUnblock}},
        ChildPageActionsCase{"pass",
                             false,
                             true,
                             false,
                             2,
                             {kChildPageAdd, kChildPageSession, kChildPageEditPass, kChildPageRevoke, kChildPageBlock}},
        ChildPageActionsCase{"allowedTypeBlock",
                             true,
                             false,
                             true,
                             2,
                             {kChildPageAdd, kChildPageSession, kChildPageNewPass, kChildPageBlock}},
        ChildPageActionsCase{"blockOver",
                             true,
                             false,
                             false,
                             -1,
                             {kChildPageAdd, kChildPageSession, kChildPageNewPass, kChildPageBlock}}),
    [](const testing::TestParamInfo<ChildPageActionsCase>& info) { return std::string(info.param.name); });

TEST_F(AvatarDetailsTabsTest, TabsOneToFourShowTheirPageAndOnlyTheirHelp) {
    AvatarDetailsTabs* page = showPage();
    const QStringList help = {u"ChildActivities"_s, u"ChildTransactions"_s, u"ChildModes"_s, u"ChildSessions"_s};
    const QStringList keys = {u"activities"_s, u"transactions"_s, u"modes"_s, u"sessions"_s};
    // Tabs count from 1 here because 0 is the summary, while the lists count from 0: tab 3 reads
    // index 2, "modes" and "ChildModes".
    for (int tab = 1; tab <= 4; ++tab) {
        click(get(u"global::"_s + keys[tab - 1]));
        EXPECT_EQ(page->selectedTab(), tab);
        // The quick actions belong to the summary tab; on the other four there are none.
        EXPECT_TRUE(actionIds(*page).isEmpty());
        EXPECT_NE(find(u"tid_test_help_"_s + help[tab - 1]), nullptr);
        EXPECT_TRUE(get(u"tid_test_tab_%1"_s.arg(tab)).isVisible());
    }
    // A page is built once and kept.
    QWidget* first = page->tabPage(1);
    click(get(u"global::activities"_s));
    EXPECT_EQ(page->tabPage(1), first);
}

TEST_F(AvatarDetailsTabsTest, KeysWalkTheTabs) {
    AvatarDetailsTabs* page = showPage();
    QWidget& summary = get(u"global::summary"_s);
    // Key events go to the focused tab, so the walk has to start with the focus on the summary.
    summary.setFocus();
    QTest::keyClick(&summary, Qt::Key_Right);
    EXPECT_EQ(page->selectedTab(), 1);
    // The focused widget is asked for anew before each key, since the focus is expected to move
    // along with the selection.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(page->selectedTab(), 0);
    // Steps wrap at both ends: left from 0 goes to 4, and Ctrl+Tab from 4 returns to 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(page->selectedTab(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(page->selectedTab(), 0);
    // Qt reports Tab with Shift held as Key_Backtab, so the reverse step has to be sent as that
    // key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(page->selectedTab(), 4);
}

TEST_F(AvatarDetailsTabsTest, QuickActionsOpenTheirDialogsForTheMember) {
    AvatarDetailsTabs* page = showPage();
    // With no rules the page offers the four ids of the "none" row. Running them in turn yields
    // the records in that same order, each with the member's id.
    for (const ActionData& action : page->floatingActions()->actions()) action.onTap();
    EXPECT_EQ(opened, (QStringList{u"activity a1"_s, u"session a1"_s, u"pass a1"_s, u"block a1"_s}));
}

// Lifting a block or a pass waits for the delete: logged and told only once it is gone;
// a failed delete is told as such and leaves the log alone.
TEST_F(AvatarDetailsTabsTest, UnblockAndRevokeAwaitTheDelete) {
    for (const bool succeeds : {true, false}) {
        for (const bool isBlock : {true, false}) {
            SCOPED_TRACE(succeeds);
            SCOPED_TRACE(isBlock);
            opened.clear();
            deleteSucceeds = succeeds;
            // Block and pass share the id "r1", so the first expected record is the same in all
            // four rounds.
            rules.add(std::vector<ModeRule>{isBlock ? block(u"r1"_s) : pass(u"r1"_s)});
            AvatarDetailsTabs* page = showPage();
            const QString id = isBlock ? kChildPageUnblock : kChildPageRevoke;
            // If the wanted action were missing nothing would be tapped, and the comparison below
            // would fail on an empty record.
            for (const ActionData& action : page->floatingActions()->actions())
                if (action.id == id) action.onTap();
            // Lets the steps that follow the awaited delete run before the record is read.
            drainEvents();
            // The delete always comes first. Success adds the log and then the toast, three
            // entries; failure adds one error toast and no log, two entries.
            QStringList expected{u"delete r1"_s};
            if (succeeds) {
                // The log texts are fixed strings that carry the member's name and end with the
                // user id "u-a1", not the avatar id. The toasts go through the localized texts
                // instead.
                expected << (isBlock ? u"log All modes for Mia have been unblocked u-a1"_s
                                     : u"log Access pass for Mia have been revoken u-a1"_s);
                expected << (isBlock
                                 ? u"toast "_s +
                                       StringExtensions::inject(
                                           locText(u"block_user_dialog"_s, u"successfully_unblocked_msg"_s), u"Mia"_s)
                                 : u"toast "_s + StringExtensions::inject(locText(u"access_pass_user_dialog"_s,
                                                                                  u"successfully_revoked_msg_new"_s),
                                                                          u"Mia"_s));
            } else {
                expected << (isBlock
                                 ? u"error "_s + StringExtensions::inject(
                                                     locText(u"block_user_dialog"_s, u"unblock_failed_msg"_s), u"Mia"_s)
                                 : u"error "_s +
                                       StringExtensions::inject(
                                           locText(u"access_pass_user_dialog"_s, u"revoke_failed_msg"_s), u"Mia"_s));
            }
            EXPECT_EQ(opened, expected);
            closeWindow();
        }
    }
}

// A refused start of this computer's session offers the mode switch to whoever is signed
// in here, never the member the page is about.
TEST_F(AvatarDetailsTabsTest, ARefusedStartOffersTheSignedInAvatarTheModeSwitch) {
    // Set before the click, since the toggle reads it only when it runs.
    startAccepted = false;
    showPage();
    auto& start = get(u"global::start_session"_s);
    EXPECT_EQ(start.accessibleName(), locText(u"global"_s, u"start_session"_s));
    EXPECT_EQ(start.toolTip(), start.accessibleName());
    click(start);
    drainEvents();
    // "mom" stands both as the avatar to switch and as the viewer; "a1" would appear here if the
    // page passed on its own member.
    EXPECT_EQ(opened, (QStringList{u"start"_s, u"switch mom mom mac1"_s}));
}

TEST_F(AvatarDetailsTabsTest, TheSessionButtonFollowsTheStoppedFlag) {
    showPage();
    EXPECT_TRUE(get(u"global::start_session"_s).isVisible());
    // Both buttons exist all the time and only their visibility changes, so the hidden one can
    // still be fetched.
    EXPECT_FALSE(get(u"global::stop_session"_s).isVisible());
    click(get(u"global::start_session"_s));
    // The toggle has put false into the stopped stream; draining makes sure the page has switched
    // buttons before the next checks.
    drainEvents();
    EXPECT_FALSE(get(u"global::start_session"_s).isVisible());
    click(get(u"global::stop_session"_s));
    drainEvents();
    EXPECT_EQ(opened, (QStringList{u"start"_s, u"stop"_s}));
    EXPECT_TRUE(get(u"global::start_session"_s).isVisible());
}

// The web's header has no controls of this computer; staff see their bar above it and
// the content is 32 shorter.
TEST_F(AvatarDetailsTabsTest, TheWebViewPutsTheStaffBarAbove) {
    // Set before the page is built, so the staff bar is there from the first view.
    container().globalDataHolder().isSuperAdmin.add(true);
    AvatarDetailsTabs* page = showPage(u"a1"_s, false);
    // Here the controls are not found at all, unlike the desktop header, which hides one of its
    // two session buttons.
    EXPECT_EQ(find(u"global::start_session"_s), nullptr);
    EXPECT_EQ(find(u"tid_power_menu"_s), nullptr);
    ASSERT_NE(find(u"tid_test_staff_bar"_s), nullptr);
    // 800 less 128 and less the bar's 32 leaves 640; without the bar, further down, the result is
    // 672.
    EXPECT_EQ(page->contentHeightFor(800), 800 - 128 - 32);
    grab(*page, u"avatar_details_tabs_web_staff"_s);
    // The first page is closed before the flag is lowered, so the second part checks a freshly
    // built page and not one that changes while open.
    closeWindow();
    container().globalDataHolder().isSuperAdmin.add(false);
    AvatarDetailsTabs* plain = showPage(u"a1"_s, false);
    EXPECT_EQ(find(u"tid_test_staff_bar"_s), nullptr);
    EXPECT_EQ(plain->contentHeightFor(800), 800 - 128);
}

}  // namespace

namespace {

// The summary tab over the test's own agendas and account.
class MobileParentSelectedUserDashboardTest : public ScreenTest {
protected:
    // Shows the summary for "a1". The map factory is set either way: a label when `withMap` is
    // true, an empty function otherwise, so the one from the routes is never used.
    MobileParentSelectedUserDashboard* showSummary(bool withMap = false) {
        MobileParentSelectedUserDashboard::Dependencies d = ChildPageRoutes::summary(container());
        d.agendas = liveSourceOf(agendas);
        d.account = liveSourceOf(account);
        d.makeChildCard = [](const QString& avatarId, bool onChildDashboard, QWidget* parent) -> QWidget* {
            auto* card = new QLabel(u"card "_s + avatarId, parent);
            // The name depends on the flag, so finding "tid_test_child_card" also proves that the
            // summary passed false for it.
            card->setObjectName(onChildDashboard ? u"tid_test_wrong_card"_s : u"tid_test_child_card"_s);
            return card;
        };
        if (withMap)
            d.makeMap = [](const QString& avatarId, QWidget* parent) -> QWidget* {
                auto* map = new QLabel(u"map "_s + avatarId, parent);
                map->setObjectName(u"tid_test_map"_s);
                return map;
            };
        else
            d.makeMap = {};
        auto* summary = show(new MobileParentSelectedUserDashboard(std::move(d), u"a1"_s, [](int) {}));
        drainEvents();
        return summary;
    }

    // The tile must already be on screen, as the result of the lookup is used directly.
    int count(const QString& tid) { return static_cast<int>(find<CardOutlinedButton>(tid)->count()); }

    ValueStreamController<std::vector<ActivitiesAgenda>> agendas{std::vector<ActivitiesAgenda>{}};
    // Created without a first value, so a test that needs account features has to add an account
    // itself.
    ValueStreamController<Account> account;
};

TEST_F(MobileParentSelectedUserDashboardTest, CountsTheMembersActivitiesOfToday) {
    showSummary();
    ASSERT_NE(find(u"tid_test_child_card"_s), nullptr);
    EXPECT_EQ(count(u"tid_summary_todo"_s), 0);
    EXPECT_EQ(count(u"tid_summary_for_approval"_s), 0);
    EXPECT_EQ(count(u"tid_summary_completed"_s), 0);
    // Agendas are matched by "avat_" plus the member's id. For "a1", to do is outstanding plus
    // rejected, 3 + 1 = 4, with 2 for approval and 4 completed. The 9 belonging to "avat_a2" must
    // not be counted.
    agendas.add(std::vector<ActivitiesAgenda>{
        ActivitiesAgenda{.avatarId = u"avat_a2"_s, .outstanding = 9},
        ActivitiesAgenda{.avatarId = u"avat_a1"_s, .forApproval = 2, .rejected = 1, .outstanding = 3, .completed = 4}});
    drainEvents();
    EXPECT_EQ(count(u"tid_summary_todo"_s), 4);
    EXPECT_EQ(count(u"tid_summary_for_approval"_s), 2);
    EXPECT_EQ(count(u"tid_summary_completed"_s), 4);
}

TEST_F(MobileParentSelectedUserDashboardTest, TheTileCreatesAnActivityForTheMember) {
    QStringList opened;
    // Captures a local list by reference, so this opener must not be called after the test body
    // ends.
    Openers::current().createActivity = [&opened](QWidget*, const std::optional<QString>& id) {
        opened << id.value_or(QString());
    };
    MobileParentSelectedUserDashboard* summary = showSummary(true);
    // Having a map factory is not enough: no account with location tracking has arrived, so the
    // tile is shown.
    EXPECT_FALSE(summary->showsMap());
    click(get(u"tid_summary_create_activity"_s));
    // The subtitle is a second place to click; both clicks must create an activity for the same
    // member, hence two equal records.
    click(get(u"activity_mobile_widget::more_tokens_subtitle"_s));
    EXPECT_EQ(opened, (QStringList{u"a1"_s, u"a1"_s}));
    grab(*summary, u"child_summary_tile"_s);
}

// With location tracking on, the member's map takes the tile's place; without a map
// factory the tile stays.
TEST_F(MobileParentSelectedUserDashboardTest, TheMapReplacesTheTileWithLocationTracking) {
    MobileParentSelectedUserDashboard* summary = showSummary(true);
    Account tracked;
    // An account without the feature comes first, to show that the arrival of an account alone
    // does not bring up the map.
    account.add(tracked);
    drainEvents();
    EXPECT_FALSE(summary->showsMap());
    // Changes the local account only; the page learns of it through the add that follows, which
    // swaps tile for map while the page is open.
    tracked.featuresEnabled = {AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING)};
    account.add(tracked);
    drainEvents();
    EXPECT_TRUE(summary->showsMap());
    EXPECT_NE(find(u"tid_test_map"_s), nullptr);
    EXPECT_EQ(find(u"tid_summary_create_activity"_s), nullptr);
    closeWindow();
    // The same tracked account, but with an empty map factory: the page has to check both
    // conditions and keep the tile.
    MobileParentSelectedUserDashboard* plain = showSummary(false);
    account.add(tracked);
    drainEvents();
    EXPECT_FALSE(plain->showsMap());
    EXPECT_NE(find(u"tid_summary_create_activity"_s), nullptr);
}

}  // namespace
