/*
 * Tests the check that warns before a mode is deleted, disabled or unlinked while it is some
 * member's last allowed one. The rule tests fill the fixture's members, modes and rules and ask a
 * controller for the names affected. The dialog tests hand the same lists to the dialog as
 * callbacks, start the check as a coroutine and read its result from an optional kept in the
 * fixture. A parameterized suite covers the joined names and message texts, and the last test goes
 * through the registered opener with the route's own data instead.
 */
#include "app/ui/modes/last_available_mode_check_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/mode_editor_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Avatar lastModeMember(const QString& id, const QString& name) { return Avatar().copyWith({.id = id, .name = name}); }

// Links are prefixed ids: in these tests "avat_ann" links the mode to the member "ann", and
// "acc_fam" links it to the whole account "fam".
Profile lastModeMode(const QString& id, QStringList links, bool blocked = false) {
    return Profile(ProfileFields{.id = id, .name = u"Mode "_s + id, .blocked = blocked, .linkedSmartIds = links});
}

// An enabled rule that allows one member one mode. Its id comes from the mode alone, so two rules
// for the same mode would share it: "holidays" gives "rule-holidays".
ModeRule lastModeAllowingRule(const QString& avatarId, const QString& modeId) {
    ModeRule rule = ModeRule::instance();
    rule.id = u"rule-"_s + modeId;
    rule.ruleType = ModeRuleType::ALLOWED;
    rule.enabled = true;
    rule.avatars = {avatarId};
    rule.modes = {modeId};
    rule.devices = {u"ALL"_s};
    return rule;
}

// The check as the program runs it: the family's modes found by the mode service of a
// family account "fam".
class LastModeCheckTest : public testing_support::ScreenTest {
protected:
    // The account id "fam" is what the links are matched against: it makes "acc_fam" the family's
    // own link and leaves "acc_elsewhere" a foreign one.
    void SetUp() override {
        ScreenTest::SetUp();
        container().globalDataHolder().accountId.add(u"fam"_s);
        window().resize(900, 700);
        addPopupLayer();
        show(new QWidget);
    }

    // Takes the lookup of allowed modes from the route's own dependencies, so the rule tests
    // exercise the program's wiring and not a copy of it.
    LastModeCheckController controller() {
        return LastModeCheckController(ModeEditorRoutes::lastModeCheck(container()).allowedModeIds);
    }

    // Passes the fixture's lists as they are at the moment of the call, so a test may change modes
    // or rules between two calls. Without avatarId both members are looked at. The names keep the
    // controller's order, and the tests compare whole lists, so that order counts.
    QStringList affectedNames(const Profile& mode, const std::optional<QString>& avatarId = std::nullopt) {
        QStringList names;
        for (const Avatar& avatar :
             controller().getAffectedAvatars(mode, std::nullopt, members, rules, modes, avatarId))
            names.append(avatar.name);
        return names;
    }

    // Keeps the route's wiring and replaces only the sources of data. The callbacks read the
    // fixture's lists when they are called, so the fixture has to outlive a running check.
    LastAvailableModeCheckDialog::Dependencies dependencies() {
        auto d = ModeEditorRoutes::lastModeCheck(container());
        d.avatars = [this] { return members; };
        d.modes = [this] { return modes; };
        d.modeRules = [this] { return rules; };
        d.device = [] { return std::optional<Device>(); };
        return d;
    }

    // Starts the check; its answer lands in `answer` when it comes.
    void startCheck(const Profile& mode, const std::optional<QString>& avatarId, LastModeAction action) {
        // Drops the answer of an earlier check; otherwise a wait for has_value() would end at once
        // on the old one.
        answer.reset();
        // The lambda captures nothing and gets the fixture and the task as parameters. Parameters
        // are kept in the coroutine's frame, while captures would live in the lambda object, which
        // is gone after this statement although the coroutine may still be suspended.
        auto running = [](LastModeCheckTest* test, QCoro::Task<bool> task) -> QCoro::Task<void> {
            test->answer = co_await std::move(task);
        }(this, LastAvailableModeCheckDialog::check(&window(), dependencies(), mode, avatarId, action));
        (void)running;
        testing_support::drainEvents();
    }

    // The warning still open (one answered before may wait for its deletion).
    LastAvailableModeCheckDialog* dialog() {
        for (auto* shown : window().findChildren<LastAvailableModeCheckDialog*>(u"tid_last_mode_check_dialog"_s))
            if (!shown->closed()) return shown;
        return nullptr;
    }
    // Looks the dialog up anew on each call and is null while no warning is open, so a test
    // asserts that there is one before it uses the button.
    QAbstractButton* submit() { return dialog() ? dialog()->submitButton() : nullptr; }

    std::vector<Avatar> members{lastModeMember(u"ann"_s, u"Ann"_s), lastModeMember(u"ben"_s, u"Ben"_s)};
    std::vector<Profile> modes;
    std::vector<ModeRule> rules;
    // Empty while the check still waits for the user; true means go on, false means the user
    // backed out.
    std::optional<bool> answer;
};

TEST_F(LastModeCheckTest, AMemberIsAffectedOnlyWhenTheModeIsTheirOneAllowedMode) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s, u"avat_ben"_s});
    const Profile games = lastModeMode(u"games"_s, {u"avat_ben"_s});
    const Profile nobodys = lastModeMode(u"empty"_s, {});
    modes = {school, games, nobodys};
    // Ann has one mode, Ben two; nobody has only the mode linked to nobody.
    EXPECT_EQ(affectedNames(school), QStringList{u"Ann"_s});
    EXPECT_EQ(affectedNames(games), QStringList());
    EXPECT_EQ(affectedNames(nobodys), QStringList());

    // A member with no mode at all is not the mode's doing.
    modes = {games};
    // Ben still has exactly one mode here, but it is games and not the school that is asked about.
    // So a count of one is not enough: the one mode left must be the mode in question.
    EXPECT_EQ(affectedNames(school), QStringList());
}

TEST_F(LastModeCheckTest, AWholeAccountLinkCountsForEveryMember) {
    const Profile family = lastModeMode(u"family"_s, {u"acc_fam"_s});
    modes = {family};
    EXPECT_EQ(affectedNames(family), (QStringList{u"Ann"_s, u"Ben"_s}));
    // Another family's link is no link.
    const Profile other = lastModeMode(u"other"_s, {u"acc_elsewhere"_s});
    modes = {family, other};
    // If the foreign link counted, both members would have two modes and this list would be empty.
    EXPECT_EQ(affectedNames(family), (QStringList{u"Ann"_s, u"Ben"_s}));
}

// Ann is linked to both modes, but holidays is blocked. Without a rule she has one allowed mode,
// so school is her last. With the enabled rule she has two and nobody is affected.
TEST_F(LastModeCheckTest, ADisabledModeThatAnAllowingRuleNamesStillCounts) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s});
    const Profile holidays = lastModeMode(u"holidays"_s, {u"avat_ann"_s}, true);
    modes = {school, holidays};
    EXPECT_EQ(affectedNames(school), QStringList{u"Ann"_s});
    rules = {lastModeAllowingRule(u"ann"_s, u"holidays"_s)};
    EXPECT_EQ(affectedNames(school), QStringList());
    // A rule that is switched off grants nothing.
    rules.front().enabled = false;
    EXPECT_EQ(affectedNames(school), QStringList{u"Ann"_s});
}

TEST_F(LastModeCheckTest, UnlinkingLooksAtThatMemberAlone) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s, u"avat_ben"_s});
    modes = {school};
    EXPECT_EQ(affectedNames(school), (QStringList{u"Ann"_s, u"Ben"_s}));
    EXPECT_EQ(affectedNames(school, u"ben"_s), QStringList{u"Ben"_s});
    // An id that matches no member gives an empty list; it does not fall back to looking at
    // everyone.
    EXPECT_EQ(affectedNames(school, u"nobody"_s), QStringList());
}

struct JoinedNamesCase {
    QStringList names;
    QString joined;
};

class LastModeJoinedNames : public ::testing::TestWithParam<JoinedNamesCase> {};

TEST_P(LastModeJoinedNames, NamesAreJoinedWithCommasAndAnAmpersand) {
    // The named variable keeps the texts in place until the test ends; a bare temporary would be
    // destroyed at the end of this statement.
    const testing_support::ScopedTexts texts(u"last_mode_check"_s,
                                             {{u"warning_delete"_s, u"Delete {} from {}?"_s},
                                              {u"warning_disable"_s, u"Disable {} for {}?"_s},
                                              {u"warning_unlink"_s, u"Unlink {} from {}: {}."_s}});
    const JoinedNamesCase& c = GetParam();
    EXPECT_EQ(LastModeCheckController::joinNames(c.names), c.joined);
    std::vector<Avatar> affected;
    for (const QString& name : c.names) affected.push_back(lastModeMember(name.toLower(), name));
    // The texts' placeholders are filled in their order: mode then names, or names,
    // mode and names again.
    EXPECT_EQ(LastModeCheckController::buildMessage(LastModeAction::DELETE, u"School"_s, affected),
              u"Delete School from "_s + c.joined + u"?"_s);
    EXPECT_EQ(LastModeCheckController::buildMessage(LastModeAction::DISABLE, u"School"_s, affected),
              u"Disable School for "_s + c.joined + u"?"_s);
    // For Ann and Ben this is "Unlink Ann & Ben from School: Ann & Ben.", so the names go in
    // twice, around the mode.
    EXPECT_EQ(LastModeCheckController::buildMessage(LastModeAction::UNLINK, u"School"_s, affected),
              u"Unlink "_s + c.joined + u" from School: "_s + c.joined + u"."_s);
}

// The ampersand stands only before the last name: one name has no separator, two have just the
// ampersand, and a comma first appears with three.
INSTANTIATE_TEST_SUITE_P(OneTwoThree, LastModeJoinedNames,
                         ::testing::Values(JoinedNamesCase{{u"Ann"_s}, u"Ann"_s},
                                           JoinedNamesCase{{u"Ann"_s, u"Ben"_s}, u"Ann & Ben"_s},
                                           JoinedNamesCase{{u"Ann"_s, u"Ben"_s, u"Cy"_s}, u"Ann, Ben & Cy"_s}));

TEST_F(LastModeCheckTest, WithNobodyAffectedTheAnswerIsTrueAtOnceAndNothingIsShown) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s});
    modes = {school, lastModeMode(u"games"_s, {u"avat_ann"_s})};
    startCheck(school, std::nullopt, LastModeAction::DISABLE);
    // Comparing with an optional also fails when no answer came at all.
    EXPECT_EQ(answer, std::optional(true));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(LastModeCheckTest, TheWarningWaitsThreeSecondsBeforeItCanBeConfirmed) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s, u"avat_ben"_s});
    modes = {school};
    startCheck(school, std::nullopt, LastModeAction::DELETE);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(dialog()->affected().size(), 2u);
    EXPECT_TRUE(dialog()->findChild<QWidget*>(u"dialog_message"_s) != nullptr);
    grab(window(), u"last_mode_check_counting"_s);

    // Counting: the button is disabled and says (and reads out) the seconds left.
    const QString label = locText(u"global"_s, u"delete"_s);
    ASSERT_NE(submit(), nullptr);
    EXPECT_FALSE(submit()->isEnabled());
    EXPECT_EQ(submit()->accessibleName(), u"(3) "_s + label);
    // Return is a second way to confirm besides the button, so it has to be held back by the
    // countdown as well.
    QTest::keyClick(dialog(), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_FALSE(answer.has_value());

    advanceClock(std::chrono::seconds(2));
    // The clock is moved by hand and tick() called directly, so no real seconds pass: 3 - 2 leaves
    // "(1)", and one second more leaves the plain label and an enabled button.
    dialog()->tick();
    testing_support::drainEvents();
    EXPECT_EQ(submit()->accessibleName(), u"(1) "_s + label);
    EXPECT_FALSE(submit()->isEnabled());
    advanceClock(std::chrono::seconds(1));
    dialog()->tick();
    testing_support::drainEvents();
    ASSERT_TRUE(submit()->isEnabled());
    EXPECT_EQ(submit()->accessibleName(), label);

    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional(true));
}

TEST_F(LastModeCheckTest, EscapeOrCancelAnswersFalse) {
    const Profile school = lastModeMode(u"school"_s, {u"avat_ann"_s});
    modes = {school};
    startCheck(school, u"ann"_s, LastModeAction::UNLINK);
    ASSERT_NE(dialog(), nullptr);
    // Unlinking and switching off confirm with "Yes".
    EXPECT_EQ(submit()->accessibleName(), u"(3) "_s + locText(u"global"_s, u"button_yes"_s));
    // The countdown still stands at 3 here: it holds back confirming, not leaving.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional(false));

    // A second check in the same window, this time left through the cancel button. The first
    // dialog may still exist, which is why dialog() skips closed ones.
    startCheck(school, u"ann"_s, LastModeAction::DISABLE);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    click(*dialog()->findChild<QWidget*>(u"tid_dialog_cancel"_s));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional(false));
}

TEST_F(LastModeCheckTest, TheOpenerSlotRunsTheCheck) {
    ModeEditorRoutes::fillOpeners(Openers::current(), container());
    // Both slots are asserted first, so an empty one ends the test before it is called below.
    ASSERT_TRUE(Openers::current().lastModeCheck);
    ASSERT_TRUE(Openers::current().modeEditor);
    // The live lists are empty until delivered: nobody is affected.
    auto checking = Openers::current().lastModeCheck(&window(), lastModeMode(u"school"_s, {u"acc_fam"_s}), std::nullopt,
                                                     LastModeAction::DELETE);
    EXPECT_TRUE(testing_support::run(std::move(checking)));
}

}  // namespace
