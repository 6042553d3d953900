/*
 * Exercises the access pass dialog and the block dialog, and the form they share, against services
 * that only write down what was asked. dependencies() supplies fixed modes and sessions and a set
 * of write callbacks; each appends its step to a shared record and succeeds unless failAt names
 * that step. Tests change the form directly or by keys, save through saved() and read the record.
 * The order of steps is part of the contract: an edited rule is logged as revoked, deleted, added
 * anew and logged as granted.
 */
#include "app/dialogs/mode_rule/temporary_rule_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The linked ids decide whose mode it is: avat_kid ties it to the child, acc_fam to the whole
// account, and an empty list to nobody.
Profile temporaryRuleMode(const QString& id, const QString& name, QStringList linked = {}) {
    Profile mode;
    mode.id = id;
    mode.name = name;
    mode.linkedSmartIds = std::move(linked);
    return mode;
}

Session temporaryRuleSession(const QString& avatarId, const QString& modeId) {
    Session session;
    session.avatarId = avatarId;
    session.profileId = modeId;
    return session;
}

// A mode without an id becomes an empty string, so the result keeps the length and order of the
// input.
QStringList temporaryRuleIds(const std::vector<Profile>& modes) {
    QStringList ids;
    for (const Profile& mode : modes) ids.append(mode.id.value_or(QString()));
    return ids;
}

// What the dialogs wrote, in order, through stand-ins of the services.
struct TemporaryRuleWrites {
    // Entries read "delete old", "add" or "log " followed by the reason. A refused step is listed
    // too, because it is recorded before it fails.
    QStringList steps;
    // Stays empty until a pass or block is added, which differs from one added with an empty list.
    std::optional<QStringList> modes;
    std::optional<platform::Timestamp> end;
    // Set by addPass only, since addBlock receives no access type.
    std::optional<AccessType> type;
    QStringList toasts;
    QString failAt;  // the step that the store refuses
};

class TemporaryRuleDialogTest : public ScreenTest {
protected:
    // The id matches the avat_kid link and the sessions below, and the name turns up in the log
    // texts and toasts.
    TemporaryRuleDialogTest() {
        child_.id = u"kid"_s;
        child_.name = u"Mia"_s;
        child_.userId = u"kid-user"_s;
    }

    TemporaryRuleForm::Dependencies dependencies() {
        // The callbacks share ownership of the record, so they write to the same object that the
        // tests read through writes_.
        auto writes = writes_;
        // A coroutine lambda keeps its captures in the lambda object and not in the frame. That
        // holds here because the body never suspends: QCoro starts it at once, and it has finished
        // when the call returns. A co_await added here would need the captures copied first.
        const auto step = [writes](const QString& name) -> QCoro::Task<bool> {
            writes->steps.append(name);
            co_return writes->failAt != name;
        };
        // The two sources call the listener at once and return an empty subscription, so the form
        // has its modes and sessions from the start and gets no later updates.
        return {
            .modes = [this](auto listener) { listener(modes_); return platform::Subscription(); },
            .sessions = [this](auto listener) { listener(sessions_); return platform::Subscription(); },
            .now = [this] { return now(); },
            .accountId = u"fam"_s,
            .deleteRule = [step](QString id) { return step(u"delete "_s + id); },
            .addPass =
                [writes, step](Avatar, QStringList modes, platform::Timestamp end, AccessType type) {
                    writes->modes = modes;
                    writes->end = end;
                    writes->type = type;
                    return step(u"add"_s);
                },
            .addBlock =
                [writes, step](Avatar, platform::Timestamp end, QStringList modes) {
                    writes->modes = modes;
                    writes->end = end;
                    return step(u"add"_s);
                },
            .logRuleAction = [step](QString reason, QString) { return step(u"log "_s + reason); },
            .markLearningCard = {},
            .learningCardTitle = {},
            .openLearningCard = {},
            .showToast = [writes](const QString& text, ToastType type) {
                // The kind of toast goes into the text, so one list comparison checks kind,
                // wording and number together.
                writes->toasts.append((type == ToastType::ERROR ? u"error: "_s : u"ok: "_s) + text);
            },
        };
    }

    // Without an argument this opens a new pass; with a rule it opens that rule for editing.
    TemporaryRuleDialog* openPass(std::optional<ModeRule> pass = std::nullopt) {
        return show(new AccessPassUserDialog(dependencies(), child_, std::move(pass)));
    }
    TemporaryRuleDialog* openBlock(std::optional<ModeRule> block = std::nullopt) {
        return show(new BlockUserDialog(dependencies(), child_, std::move(block)));
    }
    // The multiplier matters for a pass only: the default 0 opens as a free pass, 1 as an access
    // pass.
    static ModeRule rule(const QString& id, QStringList modes, double multiplier = 0) {
        ModeRule made;
        made.id = id;
        made.modes = std::move(modes);
        made.multiplier = multiplier;
        return made;
    }
    // Presses Save and tells whether the dialog closed. A refused or failed save ends the wait
    // because isSaving() is false again, and the result is then false; so it is when the wait runs
    // out.
    bool saved(TemporaryRuleDialog* dialog) {
        dialog->pressSave();
        // A save that went through keeps the button busy until the dialog is gone.
        return waitUntil([dialog] { return dialog->closed() || !dialog->isSaving(); }) && dialog->closed();
    }

    Avatar child_;
    // One mode of the child, one of nobody and one of the whole account: just enough to tell what
    // a pass offers from what a block offers.
    std::optional<std::vector<Profile>> modes_ =
        std::vector<Profile>{temporaryRuleMode(u"a"_s, u"A"_s, {u"avat_kid"_s}), temporaryRuleMode(u"b"_s, u"B"_s),
                             temporaryRuleMode(u"c"_s, u"C"_s, {u"acc_fam"_s})};
    // The child used C five times and A twice. The one session on B belongs to another avatar and
    // must not count.
    std::optional<std::vector<Session>> sessions_ = std::vector<Session>{
        temporaryRuleSession(u"kid"_s, u"a"_s), temporaryRuleSession(u"kid"_s, u"a"_s),
        temporaryRuleSession(u"other"_s, u"b"_s), temporaryRuleSession(u"kid"_s, u"c"_s),
        temporaryRuleSession(u"kid"_s, u"c"_s), temporaryRuleSession(u"kid"_s, u"c"_s),
        temporaryRuleSession(u"kid"_s, u"c"_s), temporaryRuleSession(u"kid"_s, u"c"_s)};
    std::shared_ptr<TemporaryRuleWrites> writes_ = std::make_shared<TemporaryRuleWrites>();
};

TEST_F(TemporaryRuleDialogTest, ANewPassStartsAtThirtyMinutesAllModesFreeAndOffersTheMostUsedModesFirst) {
    TemporaryRuleDialog* dialog = openPass();
    TemporaryRuleForm* form = dialog->form();
    EXPECT_EQ(form->duration(), 30);
    EXPECT_EQ(form->accessType(), AccessType::FREE_PASS);
    EXPECT_EQ(temporaryRuleIds(form->selectedModes()), QStringList{u"ALL"_s});
    // C (five sessions), A (two), B (none, and not the child's: a pass offers it).
    EXPECT_EQ(temporaryRuleIds(form->offeredModes()), (QStringList{u"c"_s, u"a"_s, u"b"_s}));

    // A new pass takes two steps, add and log, because there is no earlier rule to revoke and
    // delete.
    ASSERT_TRUE(saved(dialog));
    EXPECT_EQ(writes_->modes, QStringList{u"ALL"_s});
    // Thirty minutes are 1800 seconds from the test clock.
    EXPECT_EQ(writes_->end, platform::Timestamp::fromDateTime(now().addSecs(30 * 60)));
    ASSERT_EQ(writes_->steps.size(), 2);
    // Compares only the beginning, since the text goes on with the end time.
    EXPECT_TRUE(writes_->steps[1].startsWith(u"log Access pass ["_s +
                                             locText(u"access_pass_user_dialog"_s, u"access_type_free_pass"_s) +
                                             u"] for All modes for Mia have been granted until"_s));
}

// A block leaves out B, which is linked neither to the child nor to the account, although a pass
// offers it.
TEST_F(TemporaryRuleDialogTest, ABlockOffersOnlyTheChildsModesAndKeepsTheEditedBlocksOwn) {
    EXPECT_EQ(temporaryRuleIds(openBlock()->form()->offeredModes()), (QStringList{u"c"_s, u"a"_s}));
    // B is not the child's, but the edited block names it: offered and kept.
    TemporaryRuleForm* form = openBlock(rule(u"old"_s, {u"b"_s}))->form();
    // B comes last because the child has no session on it.
    EXPECT_EQ(temporaryRuleIds(form->offeredModes()), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(temporaryRuleIds(form->selectedModes()), QStringList{u"b"_s});
}

struct TemporaryRulePresetCase {
    double multiplier;
    AccessType expected;
};

// Combines the fixture with WithParamInterface, because TestWithParam would bring in testing::Test
// a second time.
class TemporaryRulePresets : public TemporaryRuleDialogTest, public ::testing::WithParamInterface<TemporaryRulePresetCase> {};

// 0.5 opens as the 50 percent discount and 1 as an access pass. 0 and 2 both open as a free pass,
// so a multiplier without a kind of its own falls back to that one.
TEST_P(TemporaryRulePresets, TheEditedPassChoosesItsKind) {
    TemporaryRuleForm* form = openPass(rule(u"old"_s, {u"ALL"_s}, GetParam().multiplier))->form();
    EXPECT_EQ(form->accessType(), GetParam().expected);
    // An edited pass starts at thirty minutes as a new one does.
    EXPECT_EQ(form->duration(), 30);
    EXPECT_EQ(temporaryRuleIds(form->selectedModes()), QStringList{u"ALL"_s});
}

INSTANTIATE_TEST_SUITE_P(Multipliers, TemporaryRulePresets,
                         ::testing::Values(TemporaryRulePresetCase{0.5, AccessType::DISCOUNT_50_PERCENT_PASS},
                                           TemporaryRulePresetCase{1, AccessType::ACCESS_PASS},
                                           TemporaryRulePresetCase{0, AccessType::FREE_PASS},
                                           TemporaryRulePresetCase{2, AccessType::FREE_PASS}));

// previous is the selection before a change, next is what the picker reports after it, and
// expected is what the form keeps.
struct TemporaryRuleSelectionCase {
    QStringList previous;
    QStringList next;
    QStringList expected;
};

// Needs no screen, because nextSelection() is static and works on plain lists.
class TemporaryRuleSelections : public ::testing::TestWithParam<TemporaryRuleSelectionCase> {};

TEST_P(TemporaryRuleSelections, FollowTheAllModesRules) {
    // The id ALL has to become the form's own entry for all modes; other ids become ordinary
    // modes.
    const auto modesOf = [](const QStringList& ids) {
        std::vector<Profile> modes;
        for (const QString& id : ids)
            modes.push_back(id == u"ALL"_s ? TemporaryRuleForm::allModes() : temporaryRuleMode(id, id.toUpper()));
        return modes;
    };
    // Both selections are needed: all modes next to A can mean that either was just ticked. From
    // {a, b} to {a, b, ALL} the new one is ALL and stands alone; from {ALL} to {ALL, a} it is A,
    // and ALL goes.
    EXPECT_EQ(temporaryRuleIds(TemporaryRuleForm::nextSelection(modesOf(GetParam().previous), modesOf(GetParam().next))),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TemporaryRuleSelections,
    ::testing::Values(TemporaryRuleSelectionCase{{u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"ALL"_s}, {u"ALL"_s}},  // All ticked: alone
                      TemporaryRuleSelectionCase{{u"ALL"_s}, {u"ALL"_s, u"a"_s}, {u"a"_s}},                 // a mode drops All
                      TemporaryRuleSelectionCase{{u"a"_s}, {u"a"_s, u"b"_s}, {u"a"_s, u"b"_s}},
                      TemporaryRuleSelectionCase{{u"a"_s}, {}, {}},                                         // may be empty
                      TemporaryRuleSelectionCase{{u"ALL"_s}, {}, {}}));

// The old rule names A and a mode that no longer exists. The unknown one is left out of the log
// texts, which speak of A alone.
TEST_F(TemporaryRuleDialogTest, AnEditIsRevokedDeletedAddedAndGrantedInThatOrder) {
    ASSERT_TRUE(saved(openPass(rule(u"old"_s, {u"a"_s, u"gone"_s}, 1))));
    EXPECT_EQ(writes_->steps.mid(0, 3), (QStringList{u"log Access pass for modes A for Mia have been revoken"_s,
                                                     u"delete old"_s, u"add"_s}));
    // value(3) gives an empty string when there are fewer steps, so a short list fails the check
    // instead of reading out of range.
    EXPECT_TRUE(writes_->steps.value(3).startsWith(
        u"log Access pass ["_s + locText(u"access_pass_user_dialog"_s, u"access_type_access_pass"_s) +
        u"] for modes A for Mia have been granted until"_s));
    EXPECT_EQ(writes_->type, AccessType::ACCESS_PASS);
    EXPECT_EQ(writes_->toasts, QStringList{u"ok: "_s + StringExtensions::inject(locText(u"access_pass_user_dialog"_s,
                                                                                      u"successfully_grant_msg_new"_s),
                                                                              u"Mia"_s)});
}

// Fails first the deletion and then the addition. The failing step must be the last one recorded,
// so a refused deletion prevents the addition and a refused addition prevents the closing log
// entry.
TEST_F(TemporaryRuleDialogTest, AFailedStepStopsThereWithTheDialogOpen) {
    // Each round resets the record in place, so writes_ and the callbacks go on sharing one
    // object.
    for (const QString& failing : {u"delete old"_s, u"add"_s}) {
        *writes_ = TemporaryRuleWrites{.failAt = failing};
        TemporaryRuleDialog* dialog = openBlock(rule(u"old"_s, {u"ALL"_s}));
        EXPECT_FALSE(saved(dialog)) << failing.toStdString();
        EXPECT_EQ(writes_->steps.last(), failing);
        // Exactly one toast, the error, with no message of success beside it.
        EXPECT_EQ(writes_->toasts,
                  QStringList{u"error: "_s + StringExtensions::inject(
                                                 locText(u"block_user_dialog"_s, u"save_failed_msg"_s), u"Mia"_s)});
        EXPECT_FALSE(dialog->isSaving());  // Save can be pressed again
    }
}

// The two dialogs share this rule. The error appears at Save and goes as soon as the selection is
// no longer empty, without another Save.
TEST_F(TemporaryRuleDialogTest, AnEmptySelectionIsRefusedForThePassAsForTheBlock) {
    for (TemporaryRuleDialog* dialog : {openPass(), openBlock()}) {
        dialog->form()->changeSelection({});
        EXPECT_FALSE(saved(dialog));
        EXPECT_EQ(dialog->form()->modeError(), locText(u"app_constants"_s, u"error_message_select_modes"_s));
        dialog->form()->changeSelection({temporaryRuleMode(u"a"_s, u"A"_s)});
        EXPECT_FALSE(dialog->form()->modeError());
    }
    EXPECT_TRUE(writes_->steps.isEmpty());
}

TEST_F(TemporaryRuleDialogTest, ACustomEndNotAfterNowIsRefusedUnderTheEndField) {
    TemporaryRuleDialog* dialog = openBlock();
    TemporaryRuleForm* form = dialog->form();
    form->setDuration(TemporaryRuleForm::kCustom);
    EXPECT_EQ(form->customEnd(), now());  // the block's custom end starts now
    // The end equals the present moment, and that is refused already: it has to be strictly later.
    EXPECT_FALSE(saved(dialog));
    EXPECT_EQ(form->endError(), locText(u"temporary_rule"_s, u"error_end_not_after_now"_s));
    EXPECT_TRUE(writes_->steps.isEmpty());

    form->setCustomEnd(now().addDays(2));
    EXPECT_FALSE(form->endError());
    ASSERT_TRUE(saved(dialog));
    // A block keeps the date of its custom end, here two days ahead.
    EXPECT_EQ(writes_->end, platform::Timestamp::fromDateTime(now().addDays(2)));
}

TEST_F(TemporaryRuleDialogTest, TheEndsFollowTheClock) {
    TemporaryRuleForm* form = openPass()->form();
    form->setDuration(60);
    EXPECT_EQ(form->end(), now().addSecs(3600));
    form->setDuration(TemporaryRuleForm::kRestOfDay);
    // The rest of the day ends at 23:59:59 of the clock's own date and in its own time zone.
    EXPECT_EQ(form->end(), QDateTime(now().date(), QTime(23, 59, 59), now().timeZone()));
    form->setDuration(TemporaryRuleForm::kCustom);
    // Three days ahead on purpose: only the 18:30 may survive, put on today's date.
    form->setCustomEnd(QDateTime(now().date().addDays(3), QTime(18, 30), now().timeZone()));
    // A pass's custom end is a time of today.
    EXPECT_EQ(form->end(), QDateTime(now().date(), QTime(18, 30), now().timeZone()));
}

// Right from thirty minutes gives the rest of the day and Left comes back; one more Left lands on
// the custom end.
TEST_F(TemporaryRuleDialogTest, ArrowsMoveTheDurationEnterGrantsAndEscapeWritesNothing) {
    TemporaryRuleDialog* dialog = openPass();
    QTest::keyClick(&get(u"block_dialog_30_min"_s), Qt::Key_Right);
    EXPECT_EQ(dialog->form()->duration(), TemporaryRuleForm::kRestOfDay);
    QTest::keyClick(&get(u"block_dialog_rest_of_day"_s), Qt::Key_Left);
    QTest::keyClick(&get(u"block_dialog_30_min"_s), Qt::Key_Left);
    EXPECT_EQ(dialog->form()->duration(), TemporaryRuleForm::kCustom);

    // The duration has been changed by now, so this shows that Escape drops the changes.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->closed());
    EXPECT_TRUE(writes_->steps.isEmpty());

    TemporaryRuleDialog* again = openPass();
    // Enter goes to the dialog itself and saves the unchanged defaults: one step adds the pass,
    // the other logs it.
    QTest::keyClick(again, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([again] { return again->closed(); }));
    EXPECT_EQ(writes_->steps.size(), 2);
}

}  // namespace
