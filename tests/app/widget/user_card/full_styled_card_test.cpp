/*
 * Drives a parent's card for one child the way a parent would, by clicks and keys, and checks what
 * it shows, opens, deletes and logs. The base fixture pushes values into streams it owns, and the
 * card's answers come back as entries in its recorder lists. The family fixture builds the card
 * through the program's own route instead, so rules travel from the store to the card, and a
 * deletion travels back to the store. Streams may be filled before or after the card is shown. The
 * clock is the test's own, so a rule can end without waiting.
 */
#include "app/widget/user_card/full_styled_card.h"
#include "app/main/globals_provider.h"
#include "app/model/action.h"
#include "app/root/parent_card_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/labels/card_outlined_button.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "tests/support/screen_test.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The user id is derived from the child's id: a1 gives u-a1, which the unblock test expects as the
// logged action's target. The default id is also the one showCard builds its card for, so a child
// with another id belongs to somebody else's card.
Avatar parentCardChild(const QString& id = u"a1"_s, const QString& name = u"Mia"_s) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

// Goes through milliseconds since the epoch, so the instant stays the same whatever time zone the
// QDateTime carries.
platform::Timestamp parentCardStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// The card over the real container's services, fed the family's data through the test's
// own streams unless a test follows the state hub; every dialog opener is a recorder.
class FullStyledCardTest : public ScreenTest {
protected:
    // The base set-up runs first, then the current openers are replaced by recorders. Each
    // recorder writes a verb and the child's id, and the edit dialogs add the rule's id, so "edit
    // pass a1 p1" proves that the right dialog got the right rule. The lambdas capture the fixture
    // and must not be called after it is gone.
    void SetUp() override {
        ScreenTest::SetUp();
        Openers& openers = Openers::current();
        openers.blockDialog = [this](QWidget*, const QString& avatarId) { opened << u"block "_s + avatarId; };
        openers.accessPassDialog = [this](QWidget*, const QString& avatarId) { opened << u"pass "_s + avatarId; };
        openers.editBlockDialog = [this](QWidget*, const QString& avatarId, const ModeRule& rule) {
            opened << u"edit block "_s + avatarId + u' ' + rule.id.value_or(QString());
        };
        openers.editAccessPassDialog = [this](QWidget*, const QString& avatarId, const ModeRule& rule) {
            opened << u"edit pass "_s + avatarId + u' ' + rule.id.value_or(QString());
        };
        openers.avatarSettings = [this](QWidget*, const QString& avatarId, int) { opened << u"settings "_s + avatarId; };
        openers.locationHistory = [this](QWidget*, const QString& avatarId) { opened << u"map "_s + avatarId; };
    }

    // Starts from the route's real dependencies and swaps only the streams, the toast and the
    // inner child card. Whatever is not replaced here, such as deleting a rule or logging the
    // action, stays as the route set it up; the failed-lift test overrides those two itself.
    FullStyledCard::Dependencies dependencies() {
        FullStyledCard::Dependencies d = ParentCardRoutes::fullStyledCard(container());
        d.avatars = liveSourceOf(avatars);
        d.balances = liveSourceOf(balances);
        d.modeRules = liveSourceOf(rules);
        d.agendas = liveSourceOf(agendas);
        d.account = liveSourceOf(account);
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        // The label takes the card's parent widget, so Qt deletes it with that parent. Its object
        // name lets a test check whether the inner card is visible without building the real one.
        d.makeChildCard = [](const QString& avatarId, QWidget* parent) {
            auto* standIn = new QLabel(u"child card "_s + avatarId, parent);
            standIn->setObjectName(u"tid_child_card_stand_in"_s);
            return standIn;
        };
        return d;
    }

public:
    // A block or pass as the dialogs make them, from now for `hours`.
    ModeRule block(const QString& id, const Avatar& child, int hours = 2) {
        // The end is counted from the test clock: two hours give now plus 7200 seconds. The id is
        // put on afterwards because storeRule dereferences it and the edit recorders print it.
        // This method and pass are public since the table's lambdas, which are not members, call
        // them.
        return container()
            .modeRuleService()
            .temporaryBlockRule(child, parentCardStamp(now().addSecs(hours * 3600)), {u"ALL"_s})
            .copyWith({.id = id});
    }
    // Counts its end as block does, but the service takes the modes before the end time here, the
    // other way round from the block call.
    ModeRule pass(const QString& id, const Avatar& child, int hours = 2) {
        return container()
            .modeRuleService()
            .accessPassRule(child, {u"ALL"_s}, parentCardStamp(now().addSecs(hours * 3600)), AccessType::ACCESS_PASS)
            .copyWith({.id = id});
    }

protected:
    // Adds no child record, so the card stays empty until the test adds one to the avatars stream.
    // The tests that need to change a dependency or watch the empty state use this overload.
    FullStyledCard* showCard(FullStyledCard::Dependencies d) { return show(new FullStyledCard(std::move(d), u"a1"_s)); }
    // The child is added before the card exists, so the card has to pick up the stream's latest
    // value when it starts to listen. The tests that add rules or balances before showing the card
    // depend on the same behaviour.
    FullStyledCard* showCard() {
        avatars.add(std::vector<Avatar>{parentCardChild()});
        return showCard(dependencies());
    }

    // The entries of the menu as its button opens it, by their names.
    QStringList menuEntries(FullStyledCard& card) {
        // The button's object name contains the child's name, so this works only while the child
        // is called Mia. A missing button gives a one-entry list that no expectation matches,
        // which makes the failure readable.
        QWidget* button = find(u"tid_avatar_setting_icon_Mia"_s);
        if (!button) return {u"no menu button"_s};
        click(*button);
        QStringList names;
        // When the click opens no menu the result is an empty list. The names are copied out
        // before the menu is closed, so nothing returned refers to its actions, and closing it
        // lets the next call open a new one.
        if (card.menu())
            for (QAction* action : card.menu()->actions()) names << action->objectName();
        if (card.menu()) card.menu()->close();
        return names;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<FullStyledCard::Balances> balances;
    // Starts with an empty list, unlike the streams around it: the rules are known from the
    // beginning, while avatars, balances, agendas and the account stay unknown until a test adds a
    // value.
    ValueStreamController<std::vector<ModeRule>> rules{std::vector<ModeRule>{}};
    ValueStreamController<std::vector<ActivitiesAgenda>> agendas;
    ValueStreamController<Account> account;
    // One entry per opened dialog in the order of opening, so comparing the whole list also
    // catches a dialog opened twice.
    QStringList opened;
    // Filled only by cards built from dependencies(); a card made by the route shows its toasts in
    // the container's overlay instead.
    std::vector<std::pair<QString, ToastType>> toasts;
};

// These keys are the object names of the menu's actions. Matching on them keeps the tests
// independent of the words an entry shows.
const QString kParentCardBlock = u"app_constants::pagetitle_block_user"_s;
const QString kParentCardNewPass = u"app_constants::pagetitle_access_pass_new"_s;
const QString kParentCardRevoke = u"app_constants::pagetitle_revoke_access_pass_user_new"_s;
const QString kParentCardEditPass = u"app_constants::pagetitle_edit_access_pass_new"_s;
const QString kParentCardUnblock = u"app_constants::pagetitle_unblock_user"_s;
const QString kParentCardEditBlock = u"app_constants::pagetitle_edit_users_block"_s;
const QString kParentCardSettings = u"app_constants::pagetitle_user_setting"_s;

// ---- The menu by block and access-pass state ---------------------------------------------

struct ParentCardMenuCase {
    // Becomes the last part of the test's name through the generator below, so GoogleTest needs it
    // to be unique in the table and free of spaces and punctuation.
    const char* name;
    // The account's rules, made at the test's start (now, for Mia unless named).
    std::function<std::vector<ModeRule>(FullStyledCardTest&)> rules;
    int hoursLater;  // the clock moves on before the menu opens
    // Compared as a list, so the order of the entries counts as well as their presence.
    QStringList expected;
};

class ParentCardMenuTable : public FullStyledCardTest, public ::testing::WithParamInterface<ParentCardMenuCase> {
public:
    FullStyledCardTest& self() { return *this; }
};

// The order of steps matters. The rules are made and delivered first, then the clock moves, and no
// new list of rules follows. EndedBlock shows why: its block runs one hour and the clock moves
// two, so the card must compare the end with the time at which the menu opens, not with the time
// the rule arrived.
TEST_P(ParentCardMenuTable, OffersTheEntriesOfTheStateInForceNow) {
    const ParentCardMenuCase& c = GetParam();
    rules.add(c.rules(self()));
    FullStyledCard* card = showCard();
    advanceClock(std::chrono::hours(c.hoursLater));
    EXPECT_EQ(menuEntries(*card), c.expected);
}

// The cases hold functions and not finished rules, because a rule needs the fixture's service and
// clock, which do not exist yet when the table is built. They capture blockOf and passOf by value,
// since the functions run long after this one has returned and references to its locals would
// dangle.
std::vector<ParentCardMenuCase> parentCardMenuCases() {
    using T = FullStyledCardTest;
    const auto blockOf = [](T& t, const QString& id, const Avatar& child, int hours = 2) {
        return t.block(id, child, hours);
    };
    const auto passOf = [](T& t, const QString& id, const Avatar& child, int hours = 2) {
        return t.pass(id, child, hours);
    };
    // The menu of a child with no rule in force. Rules that have ended, are switched off, have the
    // wrong type or belong to another child must all lead back to it.
    const QStringList fresh{kParentCardBlock, kParentCardNewPass, kParentCardSettings};
    // Holds neither a new pass nor an edit of a running one: while a block is in force the menu
    // has no pass entries.
    const QStringList blocked{kParentCardUnblock, kParentCardEditBlock, kParentCardSettings};
    return {
        {"NothingInForce", [](T&) { return std::vector<ModeRule>{}; }, 0, fresh},
        {"BlockOnly", [=](T& t) { return std::vector<ModeRule>{blockOf(t, u"b"_s, parentCardChild())}; }, 0, blocked},
        {"PassOnly",
         [=](T& t) { return std::vector<ModeRule>{passOf(t, u"p"_s, parentCardChild())}; },
         0,
         {kParentCardBlock, kParentCardRevoke, kParentCardEditPass, kParentCardSettings}},
        {"BlockAndPassOffersNoPass",
         [=](T& t) {
             // The pass stands first in the list, so the block has to win by its kind and not by
             // its position.
             return std::vector<ModeRule>{passOf(t, u"p"_s, parentCardChild()), blockOf(t, u"b"_s, parentCardChild())};
         },
         0, blocked},
        {"EndedBlock", [=](T& t) { return std::vector<ModeRule>{blockOf(t, u"b"_s, parentCardChild(), 1)}; }, 2, fresh},
        {"BlockStillInForceLater",
         [=](T& t) { return std::vector<ModeRule>{blockOf(t, u"b"_s, parentCardChild(), 3)}; }, 2, blocked},
        {"RestrictedRuleNamedAsAPass",
         [=](T& t) {
             // Everything the service wrote for a pass is kept except the type, so the card may
             // not recognise a pass by its other fields alone.
             ModeRule lookalike = passOf(t, u"p"_s, parentCardChild());
             lookalike.ruleType = ModeRuleType::RESTRICTED;
             return std::vector<ModeRule>{lookalike};
         },
         0, fresh},
        {"AllowedRuleNamedAsABlock",
         [=](T& t) {
             // The reverse of the case above: a block's fields with the type of a permission must
             // not count as a block.
             ModeRule lookalike = blockOf(t, u"b"_s, parentCardChild());
             lookalike.ruleType = ModeRuleType::ALLOWED;
             return std::vector<ModeRule>{lookalike};
         },
         0, fresh},
        {"AnotherChildsBlock",
         [=](T& t) { return std::vector<ModeRule>{blockOf(t, u"b"_s, parentCardChild(u"a2"_s, u"Leo"_s))}; }, 0, fresh},
        {"BlockForEveryChild",
         [=](T& t) {
             // Replaces the child's own entry with the word for everybody, so a rule that does not
             // list a1 still has to reach this card.
             ModeRule everyone = blockOf(t, u"b"_s, parentCardChild());
             everyone.avatars = {u"ALL"_s};
             return std::vector<ModeRule>{everyone};
         },
         0, blocked},
        {"SwitchedOffBlock",
         [=](T& t) {
             // The block's end is still two hours away, so only the enabled flag can keep it out
             // of force.
             ModeRule off = blockOf(t, u"b"_s, parentCardChild());
             off.enabled = false;
             return std::vector<ModeRule>{off};
         },
         0, fresh},
    };
}

INSTANTIATE_TEST_SUITE_P(FullStyledCard, ParentCardMenuTable, ::testing::ValuesIn(parentCardMenuCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullStyledCardTest, AnEntryWhoseDialogHasNoOpenerIsLeftOut) {
    // Drops the recorders from SetUp, leaving openers with nothing set. Of the three entries a
    // blocked child would get, editing the block and the settings need a dialog and disappear.
    Openers::current() = Openers();
    rules.add(std::vector<ModeRule>{block(u"b"_s, parentCardChild())});
    FullStyledCard* card = showCard();
    // Unblocking needs no dialog.
    EXPECT_EQ(menuEntries(*card), QStringList{kParentCardUnblock});
    // With no block left, the menu would offer a block, a new pass and the settings. All three
    // need an opener, so nothing remains to show.
    rules.add(std::vector<ModeRule>{});
    click(get(u"tid_avatar_setting_icon_Mia"_s));
    EXPECT_FALSE(card->menu()) << "no menu without an entry";
}

TEST_F(FullStyledCardTest, TheMenuOpensWithEnterMovesWithArrowsAndOpensTheChosenDialog) {
    const ModeRule passRule = pass(u"p1"_s, parentCardChild());
    rules.add(std::vector<ModeRule>{passRule});
    FullStyledCard* card = showCard();
    QWidget& button = get(u"tid_avatar_setting_icon_Mia"_s);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(button.accessibleName().isEmpty()) << "named by its tooltip";
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Return);
    QMenu* menu = card->menu();
    // Asserted before use, because the lines below go through the pointer. Opening by key must
    // also preselect the first entry, or the arrow keys would start from nowhere.
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->objectName(), kParentCardBlock);
    // With a pass in force the entries are block, revoke, edit pass and settings, so two steps
    // down from the first land on the third.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction()->objectName(), kParentCardEditPass);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{u"edit pass a1 p1"_s});

    // Space opens it too; the last entry is the child's settings.
    QTest::keyClick(&button, Qt::Key_Space);
    ASSERT_TRUE(card->menu());
    // The menu opens on its first entry again, and Up from there wraps round to the last one.
    QTest::keyClick(card->menu(), Qt::Key_Up);
    QTest::keyClick(card->menu(), Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{u"edit pass a1 p1"_s, u"settings a1"_s}));
}

// ---- Unblock and revoke ---------------------------------------------------------------------

// The card as the program builds it, over the state hub of the family "fam".
class FullStyledCardFamilyTest : public FullStyledCardTest {
protected:
    // The state hub gets the account id before a card is built. The helpers below use paths under
    // accounts/fam, so the id set here and the one in those paths have to agree.
    void SetUp() override {
        FullStyledCardTest::SetUp();
        container().globalDataHolder().accountId.add(u"fam"_s);
    }
    // A failed assertion returns from this helper only; the test that called it is marked as
    // failed but runs on.
    void store(const QString& path, const platform::ValueMap& data) {
        ASSERT_TRUE(testing_support::run(backend().firestore()->doc(path).set(data)));
    }
    // Dereferences the rule's id, so the rule must have one. The id is also the document's name,
    // which is how ruleStored finds it again.
    void storeRule(const ModeRule& rule) { store(u"accounts/fam/mode_rule/"_s + *rule.id, rule.forRequest()); }
    // False for a missing document and for a read that failed alike. The unblock test also expects
    // two other rules to be found, which shows that its reads do work.
    bool ruleStored(const QString& id) {
        auto read = testing_support::run(backend().firestore()->doc(u"accounts/fam/mode_rule/"_s + id).get());
        return read && read->exists();
    }
    // A failed listing gives an empty list, so a waiting test simply asks again until an action
    // appears.
    std::vector<platform::firestore::DocumentSnapshot> storedActions() {
        auto listing = testing_support::run(backend().firestore()->collection(u"accounts/fam/actions"_s).get());
        return listing ? listing->docs() : std::vector<platform::firestore::DocumentSnapshot>();
    }
    // Leaves the menu open, unlike menuEntries, because the caller still has to trigger the action
    // it gets. Null means that there was no menu or no entry of that name.
    QAction* entry(FullStyledCard& card, const QString& name) {
        click(get(u"tid_avatar_setting_icon_Mia"_s));
        if (!card.menu()) return nullptr;
        for (QAction* action : card.menu()->actions())
            if (action->objectName() == name) return action;
        return nullptr;
    }
    // Reads the container's real overlay, since these cards come from the route and do not use the
    // fixture's recorder. The types are returned as text, one entry per toast.
    QStringList shownToasts() {
        QStringList shown;
        for (DismissibleToast* toast : container().toastOverlay()->findChildren<DismissibleToast*>())
            shown << enumName(toast->type());
        return shown;
    }
};

TEST_F(FullStyledCardFamilyTest, UnblockDeletesOnlyTheBlockThenLogsOneModeRuleActionAndSaysSo) {
    const Avatar mia = parentCardChild();
    store(u"accounts/fam/avatars/a1"_s, *mia.forRequest());
    storeRule(block(u"block1"_s, mia));
    // The other child gets both a pass and a block, so deleting too much is noticed whether it
    // goes by kind or takes every rule.
    storeRule(pass(u"pass-leo"_s, parentCardChild(u"a2"_s, u"Leo"_s)));
    storeRule(block(u"block-leo"_s, parentCardChild(u"a2"_s, u"Leo"_s)));
    FullStyledCard* card = show(ParentCardRoutes::makeFullStyledCard(container(), u"a1"_s, nullptr));
    // The child's record and the rules are separate documents and need not arrive together.
    // Opening the menu before the block is known would offer no unblock entry.
    ASSERT_TRUE(waitUntil([&] { return find(u"tid_avatar_name_Mia"_s) && card->blockRule(); }));

    QAction* unblock = entry(*card, kParentCardUnblock);
    ASSERT_TRUE(unblock);
    // A second choice before the store answers changes nothing more.
    unblock->trigger();
    unblock->trigger();
    ASSERT_TRUE(waitUntil([&] { return !shownToasts().isEmpty(); }));
    // Two triggers must give exactly one toast, so the list is compared as a whole and not
    // searched.
    EXPECT_EQ(shownToasts(), QStringList{u"SUCCESS"_s});
    EXPECT_FALSE(ruleStored(u"block1"_s));
    EXPECT_TRUE(ruleStored(u"pass-leo"_s));
    EXPECT_TRUE(ruleStored(u"block-leo"_s));
    ASSERT_TRUE(waitUntil([&] { return !storedActions().empty(); }));
    // The wait above ends at the first action. Handling the remaining events gives a second one,
    // caused by the second trigger, the chance to arrive before they are counted.
    testing_support::drainEvents();
    const auto actions = storedActions();
    ASSERT_EQ(actions.size(), 1u);
    const auto action = Action::fromDocumentSnapshot(actions[0].id(), actions[0].data());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->action, u"Mode Rule"_s);
    EXPECT_EQ(action->reason, u"All modes for Mia have been unblocked"_s);
    EXPECT_EQ(action->targetUserId, u"u-a1"_s);
    EXPECT_TRUE(action->doneAt);

    // The live rules follow: the menu offers a block and a new pass again.
    ASSERT_TRUE(waitUntil([&] { return !card->blockRule(); }));
    EXPECT_EQ(menuEntries(*card), (QStringList{kParentCardBlock, kParentCardNewPass, kParentCardSettings}));
}

TEST_F(FullStyledCardFamilyTest, RevokeDeletesThePassAndLogsItsOwnReason) {
    const Avatar mia = parentCardChild();
    store(u"accounts/fam/avatars/a1"_s, *mia.forRequest());
    storeRule(pass(u"pass1"_s, mia));
    FullStyledCard* card = show(ParentCardRoutes::makeFullStyledCard(container(), u"a1"_s, nullptr));
    ASSERT_TRUE(waitUntil([&] { return card->accessPassRule().has_value(); }));
    QAction* revoke = entry(*card, kParentCardRevoke);
    ASSERT_TRUE(revoke);
    revoke->trigger();
    // The rule leaving the live stream and the action reaching the store are separate events, so
    // both are awaited before anything is checked.
    ASSERT_TRUE(waitUntil([&] { return !card->accessPassRule() && !storedActions().empty(); }));
    EXPECT_FALSE(ruleStored(u"pass1"_s));
    const auto actions = storedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(Action::fromDocumentSnapshot(actions[0].id(), actions[0].data())->reason,
              u"Access pass for Mia have been revoken"_s);
}

// One way of lifting a rule, described by the rule to create, the menu entry that lifts it and the
// message key expected when the deletion is refused.
struct ParentCardLiftCase {
    const char* name;
    // True makes the rule a block, false an access pass.
    bool block;
    QString entry;
    QString failure;
};

class ParentCardFailedLift : public FullStyledCardTest, public ::testing::WithParamInterface<ParentCardLiftCase> {};

TEST_P(ParentCardFailedLift, ARefusedDeleteShowsAnErrorAndLogsNothing) {
    const ParentCardLiftCase& c = GetParam();
    const ModeRule rule = c.block ? block(u"r1"_s, parentCardChild()) : pass(u"r1"_s, parentCardChild());
    rules.add(std::vector<ModeRule>{rule});
    FullStyledCard::Dependencies d = dependencies();
    QStringList deleted;
    // Stands for a store that refuses. The id is taken by value so that it lives in the
    // coroutine's own frame, and each call is recorded to show that the deletion was tried once,
    // with the right rule.
    d.deleteRule = [&](QString id) -> QCoro::Task<bool> {
        deleted << id;
        co_return false;
    };
    QStringList logged;
    // Keeps the reason of any logged action; the list must stay empty, since nothing was lifted.
    d.logRuleAction = [&](const QString& reason, const QString&) { logged << reason; };
    FullStyledCard* card = showCard(std::move(d));
    // This card was shown through the overload that adds no child, so the record has to follow
    // before the menu button can be found by its name.
    avatars.add(std::vector<Avatar>{parentCardChild()});
    click(get(u"tid_avatar_setting_icon_Mia"_s));
    ASSERT_TRUE(card->menu());
    QAction* chosen = nullptr;
    for (QAction* action : card->menu()->actions())
        if (action->objectName() == c.entry) chosen = action;
    ASSERT_TRUE(chosen);
    chosen->trigger();
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(deleted, QStringList{u"r1"_s});
    EXPECT_TRUE(logged.isEmpty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_EQ(toasts[0].first, c.failure);
    // The rule is still in force, so the entry is still offered.
    EXPECT_TRUE(menuEntries(*card).contains(c.entry));
}

INSTANTIATE_TEST_SUITE_P(FullStyledCard, ParentCardFailedLift,
                         ::testing::Values(ParentCardLiftCase{"Unblock", true, kParentCardUnblock,
                                                              u"block_user_dialog::unblock_failed_msg"_s},
                                           ParentCardLiftCase{"Revoke", false, kParentCardRevoke,
                                                              u"access_pass_user_dialog::revoke_failed_msg"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Header and counters ------------------------------------------------------------------

struct ParentCardBalanceCase {
    const char* name;
    double amount;
    QString shown;
};

class ParentCardBalanceTable : public FullStyledCardTest,
                               public ::testing::WithParamInterface<ParentCardBalanceCase> {};

TEST_P(ParentCardBalanceTable, TokensAndGemsShowTheirShortFormInTextAndName) {
    const ParentCardBalanceCase& c = GetParam();
    // The other child's balance comes first, so a card that took the first entry instead of
    // looking up a1 would show 1. The second and fourth numbers carry the amount read from the
    // token and gem labels; the third is the money.
    balances.add(FullStyledCard::Balances{{u"a2"_s, ActivityReward(0, 1, 1, 1)},
                                          {u"a1"_s, ActivityReward(0, c.amount, 2.5, c.amount)}});
    showCard();
    // The object name ends in the shown amount, so finding the label checks the name and the line
    // on text() checks what the parent sees.
    auto* tokens = find<QLabel>(u"tid_balance_tokens_"_s + c.shown);
    auto* gems = find<QLabel>(u"tid_balance_gems_"_s + c.shown);
    ASSERT_TRUE(tokens);
    ASSERT_TRUE(gems);
    EXPECT_EQ(tokens->text(), c.shown);
    EXPECT_EQ(gems->text(), c.shown);
    // No account has been added, so the money appears in dollars, and 2.5 is filled up to two
    // decimals.
    EXPECT_TRUE(find(u"tid_balance_money_$2.50"_s));
}

// 1500 is cut to 1.5K, 2000 to 2K without a trailing .0, and 7.5 is below a thousand and stays as
// it is.
INSTANTIATE_TEST_SUITE_P(FullStyledCard, ParentCardBalanceTable,
                         ::testing::Values(ParentCardBalanceCase{"Thousands", 1500, u"1.5K"_s},
                                           ParentCardBalanceCase{"WholeThousands", 2000, u"2K"_s},
                                           ParentCardBalanceCase{"Fraction", 7.5, u"7.5"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullStyledCardTest, NothingShowsUntilTheChildIsKnownAndUnknownBalancesAreEmpty) {
    // Uses the overload without a child, so the card is first seen with no record at all, then
    // with a list that lacks its own child.
    FullStyledCard* card = showCard(dependencies());
    QWidget& childCard = get(u"tid_child_card_stand_in"_s);
    EXPECT_FALSE(childCard.isVisible());
    avatars.add(std::vector<Avatar>{parentCardChild(u"a2"_s, u"Leo"_s)});
    EXPECT_FALSE(childCard.isVisible()) << "another child's record is not this card's";
    EXPECT_FALSE(card->avatar());

    avatars.add(std::vector<Avatar>{parentCardChild(u"a2"_s, u"Leo"_s), parentCardChild()});
    ASSERT_TRUE(find(u"tid_avatar_name_Mia"_s));
    EXPECT_TRUE(find(u"tid_avatar_name_Mia"_s)->isVisible());
    EXPECT_TRUE(childCard.isVisible());
    // The record is known but no balances have come. Unknown amounts are named null and have no
    // text, which keeps them apart from a real zero.
    for (const QString& amount : {u"tokens"_s, u"gems"_s, u"money"_s}) {
        auto* label = find<QLabel>(u"tid_balance_"_s + amount + u"_null"_s);
        ASSERT_TRUE(label) << amount.toStdString();
        EXPECT_TRUE(label->text().isEmpty());
    }
    // Money in the account's currency once the account is known.
    balances.add(FullStyledCard::Balances{{u"a1"_s, ActivityReward(0, 0, 12, 0)}});
    Account euros;
    euros.currency = CurrencyEnum::EUR;
    account.add(euros);
    EXPECT_TRUE(find(u"tid_balance_money_€12"_s));
    EXPECT_TRUE(find(u"tid_balance_tokens_0"_s));

    // Renamed, the card follows; gone, it shows nothing again.
    avatars.add(std::vector<Avatar>{parentCardChild(u"a1"_s, u"Mila"_s)});
    EXPECT_TRUE(find(u"tid_avatar_name_Mila"_s));
    // The name label still exists under its last name after the child is gone, so the check is for
    // hidden and not for missing.
    avatars.add(std::vector<Avatar>{});
    EXPECT_FALSE(find(u"tid_avatar_name_Mila"_s)->isVisible());
    EXPECT_EQ(card->avatar(), std::nullopt);
}

TEST_F(FullStyledCardTest, CountersShowTodaysAgendaAndLocationNeedsTheFeatureAndAnOpener) {
    FullStyledCard* card = showCard();
    // The checks below rely on the order in which the counters are found: to do, waiting for
    // approval, completed.
    const auto counters = card->findChildren<CardOutlinedButton*>();
    ASSERT_EQ(counters.size(), 3);
    // No agenda yet: zeros.
    EXPECT_TRUE(find(u"tid_"_s + counters[0]->label() + u"_0"_s));
    // An agenda names its child with the prefix avat_ before the id. The other child's 9 comes
    // first and must not reach any counter.
    agendas.add(std::vector<ActivitiesAgenda>{
        {.avatarId = u"avat_a2"_s, .outstanding = 9},
        {.avatarId = u"avat_a1"_s, .forApproval = 4, .rejected = 2, .outstanding = 3, .completed = 7}});
    // Three outstanding and two rejected make 5.
    EXPECT_EQ(counters[0]->count(), 5) << "outstanding and rejected are to do";
    EXPECT_EQ(counters[1]->count(), 4);
    EXPECT_EQ(counters[2]->count(), 7);
    EXPECT_TRUE(find(u"tid_"_s + counters[0]->label() + u"_5"_s));

    QWidget& location = get(u"tid_avatar_location_icon_Mia"_s);
    EXPECT_FALSE(location.isVisible()) << "no account yet";
    Account tracked;
    account.add(tracked);
    EXPECT_FALSE(location.isVisible()) << "the feature is off";
    tracked.featuresEnabled = {AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING)};
    account.add(tracked);
    EXPECT_TRUE(location.isVisible());
    EXPECT_EQ(location.accessibleName(), location.toolTip());
    click(location);
    EXPECT_EQ(opened, QStringList{u"map a1"_s});

    // Without an opener for the map the button stays away.
    Openers::current().locationHistory = nullptr;
    // Removing the opener sends nothing to the card. A changed account makes it decide again
    // whether the button may show.
    tracked.name = u"changed"_s;
    account.add(tracked);
    EXPECT_FALSE(location.isVisible());
}

}  // namespace
