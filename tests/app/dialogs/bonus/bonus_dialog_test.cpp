/*
 * Tests the bonus editor from opening to saving, with sources the test itself controls. The
 * fixture holds the live bonus list, the staff flag, the open dialog and the answer it finished
 * with; tests push new values with add, edit the fields, run the save and then read field errors,
 * the working copy or the answer. The percentage filter is also tried alone on a bare line edit,
 * where each key stroke can be judged without the dialog. Expected messages are looked up by key,
 * so their wording is not fixed here.
 */
#include "app/dialogs/bonus/bonus_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/input_formatters/percentage_input_filter.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The default percentages of 10 and 0 are both accepted by a save, so tests about other fields are
// not stopped by them.
Bonus bonusEditorBonus(const QString& id, const QString& name, qint64 tokens = 10, qint64 gems = 0) {
    Bonus bonus;
    bonus.id = id;
    bonus.name = name;
    bonus.multiplierTokens = tokens;
    bonus.multiplierGems = gems;
    return bonus;
}

// The editor over the test's own bonus list and staff flag, shown in the window.
class BonusEditorTest : public testing_support::ScreenTest {
protected:
    // Opens the editor and records how it ends. Without a store, a save that passes the checks
    // finishes the dialog; with one, the store's result decides whether it does.
    BonusDialog* open(const Bonus& bonus, BonusDialog::Store store = {}) {
        BonusDialog::Dependencies d;
        // Live sources and not copies, so a later add on either controller reaches the dialog
        // while it is open.
        d.bonuses = liveSourceOf(bonuses);
        d.isSuperAdmin = liveSourceOf(staff);
        d.showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); };
        window().resize(600, 900);
        dialog = show(new BonusDialog(bonus, std::move(d), std::move(store)));
        // The dialog is the context object, so the connection ends with it. The result is read
        // inside the signal, while the dialog still exists.
        QObject::connect(dialog, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result&) {
            finished = true;
            answer = dialog->result();
        });
        return dialog;
    }
    // Runs Save to its end.
    void save() { testing_support::run(dialog->save()); }
    // Types real keys, because QLineEdit emits textEdited for them and not for setText. Clearing
    // first removes the "%" of a percentage field as well; it comes back with the first character
    // typed.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    static void retype(InputField* field, const QString& text) { retype(field->lineEdit(), text); }

    ValueStreamController<std::vector<Bonus>> bonuses{std::vector<Bonus>{}};
    // Off at the start, so the boxes with the translation keys stay hidden until a test adds true.
    ValueStreamController<bool> staff{false};
    BonusDialog* dialog = nullptr;
    bool finished = false;
    // Empty until the dialog finishes, so tests assert that it holds a value before they read it.
    std::optional<Bonus> answer;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// The name check against the family's names: the bonus's own unchanged name passes once,
// anything else that matches, in any case or with blanks around it, does not.
struct BonusNameCase {
    const char* label;
    std::vector<QString> names;  // of the family's bonuses; the first is the one edited
    // False opens a default bonus that is not in the list, so there is no name of its own to
    // excuse.
    bool editing;
    QString typed;
    bool refused;
};

class BonusNameUniqueness : public BonusEditorTest, public ::testing::WithParamInterface<BonusNameCase> {};

TEST_P(BonusNameUniqueness, FollowsTheNamesOfTheFamily) {
    const BonusNameCase& c = GetParam();
    std::vector<Bonus> listed;
    // Ids follow the position, b0, b1 and so on, so two entries whose names differ only in case
    // remain two bonuses.
    for (std::size_t i = 0; i < c.names.size(); ++i) listed.push_back(bonusEditorBonus(u"b%1"_s.arg(i), c.names[i]));
    bonuses.add(listed);
    // A copy of the first entry, so its id and its name both match that entry of the list.
    Bonus edited = c.editing ? listed.front() : Bonus();
    edited.multiplierTokens = 10;
    open(edited);
    retype(dialog->nameField(), c.typed);
    if (!c.editing) {
        // A new bonus needs both percentages entered. Left empty they would refuse the save
        // themselves and hide the result of the name check.
        retype(dialog->tokensField(), u"10"_s);
        retype(dialog->gemsField(), u"0"_s);
    }
    save();
    const QString duplicate = locText(u"page_bonuses"_s, u"bonus_duplicate_name_error"_s);
    // The duplicate message itself is compared, and a name that passes must show no error at all,
    // which is nullopt.
    EXPECT_EQ(dialog->nameField()->shownError(), c.refused ? std::optional(duplicate) : std::nullopt);
    EXPECT_EQ(finished, !c.refused);
}

// With "Weekend" and "weekend" listed, keeping "Weekend" finds two matches and just one is
// excused, so it is refused. "Weekend " with a trailing blank is not the exact own name, so
// nothing is excused and the match without the blank counts.
INSTANTIATE_TEST_SUITE_P(
    Names, BonusNameUniqueness,
    ::testing::Values(BonusNameCase{"SameNameKept", {u"Weekend"_s, u"Early bird"_s}, true, u"Weekend"_s, false},
                      BonusNameCase{"OtherCase", {u"Weekend"_s, u"Early bird"_s}, true, u"weekend"_s, true},
                      BonusNameCase{"TrailingSpace", {u"Weekend"_s}, true, u"Weekend "_s, true},
                      BonusNameCase{"TwoNamesAlreadyAlike", {u"Weekend"_s, u"weekend"_s}, true, u"Weekend"_s, true},
                      BonusNameCase{"RenamedToAnother", {u"Weekend"_s, u"Early bird"_s}, true, u"EARLY BIRD"_s, true},
                      BonusNameCase{"RenamedToAFreeName", {u"Weekend"_s}, true, u"Holiday"_s, false},
                      BonusNameCase{"NewWithATakenName", {u"Weekend"_s}, false, u" weekend"_s, true},
                      BonusNameCase{"NewWithAFreeName", {u"Weekend"_s}, false, u"Holiday"_s, false}),
    [](const ::testing::TestParamInfo<BonusNameCase>& info) { return std::string(info.param.label); });

// "Holiday" is free while it is typed, and the clash arrives afterwards with b1. An editor that
// copied the names on opening would let this save through.
TEST_F(BonusEditorTest, TheNamesFollowTheLiveListWhileOpen) {
    open(Bonus());
    retype(dialog->nameField(), u"Holiday"_s);
    retype(dialog->tokensField(), u"5"_s);
    retype(dialog->gemsField(), u"5"_s);
    bonuses.add(std::vector<Bonus>{bonusEditorBonus(u"b1"_s, u"holiday"_s)});
    save();
    EXPECT_TRUE(dialog->nameField()->isInError());
    EXPECT_FALSE(finished);
}

// The percentage fields as typed: signed whole numbers from -100 to 900 with "%" behind;
// an edit that would leave anything else is refused.
struct PercentTypingCase {
    const char* label;
    // Set with setText before any typing; a line edit does not undo such a change when its
    // validator refuses it.
    QString start;
    QString typed;
    QString shown;
};

class PercentageFilterTyping : public ::testing::TestWithParam<PercentTypingCase> {};

TEST_P(PercentageFilterTyping, KeepsTheNumberWithinBoundsAndTheSuffixBehind) {
    const PercentTypingCase& c = GetParam();
    QLineEdit edit;
    // The line edit is given as parent because setValidator takes no ownership; this way the
    // filter is deleted with the edit.
    edit.setValidator(new PercentageInputFilter(u"%"_s, BonusDialog::kMinPercent, BonusDialog::kMaxPercent, &edit));
    edit.setText(c.start);
    // The cursor ends up behind the suffix, yet a digit must land in front of it: "90%" and a
    // typed 0 give "900%".
    edit.end(false);
    // Sent key by key, so a refused character is dropped and the next one is judged against the
    // text left standing.
    QTest::keyClicks(&edit, c.typed);
    EXPECT_EQ(edit.text(), c.shown);
}

// In "-1012" the keys "-", "1" and "0" pass; the next 1 would make -101 and the 2 would make -102,
// both below -100, so "-10%" stays. A lone "-" is let through because a number can still follow
// it.
INSTANTIATE_TEST_SUITE_P(Typing, PercentageFilterTyping,
                         ::testing::Values(PercentTypingCase{"DigitsGetTheSuffix", u""_s, u"25"_s, u"25%"_s},
                                           PercentTypingCase{"TypedBehindTheSuffix", u"90%"_s, u"0"_s, u"900%"_s},
                                           PercentTypingCase{"Over900IsRefused", u"900%"_s, u"0"_s, u"900%"_s},
                                           PercentTypingCase{"Below100IsRefused", u""_s, u"-1012"_s, u"-10%"_s},
                                           PercentTypingCase{"MinusAlone", u""_s, u"-"_s, u"-%"_s},
                                           PercentTypingCase{"LettersAreRefused", u"5%"_s, u"a."_s, u"5%"_s},
                                           PercentTypingCase{"MinusOnlyInFront", u"5%"_s, u"-"_s, u"5%"_s}),
                         [](const ::testing::TestParamInfo<PercentTypingCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(PercentageFilter, RefusesWhatWouldLeaveTheBoundsAndKeepsTheSuffixWhenEmptied) {
    QLineEdit edit;
    edit.setValidator(new PercentageInputFilter(u"%"_s, -100, 900, &edit));
    QTest::keyClicks(&edit, u"-10"_s);
    EXPECT_EQ(edit.text(), u"-10%"_s);
    // A digit that would make -101 is refused.
    edit.setCursorPosition(3);
    // Position 3 lies between the 0 and the "%", so the digit would join the number directly.
    QTest::keyClicks(&edit, u"1"_s);
    EXPECT_EQ(edit.text(), u"-10%"_s);
    // Backspacing every character leaves the suffix alone.
    edit.setCursorPosition(3);
    // Three presses take away the 0, the 1 and the "-", passing through "-1%" and "-%", which must
    // be accepted on the way or the field could not be emptied.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    // Backspacing stops at the suffix, whereas selecting all and deleting, as the editor tests do,
    // leaves no text.
    EXPECT_EQ(edit.text(), u"%"_s);
}

// One save has to mark both fields, so the user does not meet the second message only after
// mending the first.
TEST_F(BonusEditorTest, ANewBonusWithEmptyPercentagesIsRefusedWithBothMessages) {
    open(Bonus());
    retype(dialog->nameField(), u"Holiday"_s);
    save();
    EXPECT_EQ(dialog->tokensField()->shownError(), locText(u"global"_s, u"error_enter_tokens"_s));
    EXPECT_EQ(dialog->gemsField()->shownError(), locText(u"global"_s, u"error_enter_gems"_s));
    EXPECT_FALSE(finished);
    // "-" alone is not a number: the maximum's message.
    QTest::keyClicks(dialog->tokensField()->lineEdit(), u"-"_s);
    save();
    EXPECT_EQ(dialog->tokensField()->shownError(),
              StringExtensions::inject(locText(u"global"_s, u"error_message_max_limit"_s), qint64(900)));
    grab(*dialog, u"bonus_editor_errors"_s);
}

TEST_F(BonusEditorTest, AClearedPercentageKeepsTheNumberButCannotBeSaved) {
    open(bonusEditorBonus(u"b1"_s, u"Weekend"_s, 25, 10));
    EXPECT_EQ(dialog->tokensField()->text(), u"25%"_s);
    dialog->tokensField()->lineEdit()->selectAll();
    dialog->tokensField()->lineEdit()->del();
    EXPECT_EQ(dialog->tokensField()->text(), QString());
    // The empty text is not written through as 0; the copy keeps the last number. The save
    // therefore has to look at the field, since the copy alone would let 25 through.
    EXPECT_EQ(dialog->workingCopy().multiplierTokens, 25);
    save();
    EXPECT_TRUE(dialog->tokensField()->isInError());
    EXPECT_FALSE(finished);
    QTest::keyClicks(dialog->tokensField()->lineEdit(), u"-20"_s);
    save();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->multiplierTokens, -20);
    EXPECT_EQ(answer->multiplierGems, 10);
    // The id passes through unchanged, so the caller can tell which bonus the answer belongs to.
    EXPECT_EQ(answer->id, std::optional(u"b1"_s));
}

// An empty stored name stands for the translation behind the bonus's key, and the field shows that
// translation. The test follows this from opening, through a name of the user's own and back, to a
// changed key.
TEST_F(BonusEditorTest, ABuiltInBonusGetsItsTranslatedNameBackWhenTheNameIsCleared) {
    // Has to be in place before the dialog opens, because the stored name is compared with the
    // translation from the start.
    testing_support::ScopedTexts texts(u"bonus_names"_s, {{u"weekend"_s, u"Weekend bonus"_s},
                                                          {u"weekend_description"_s, u"On Saturdays"_s},
                                                          {u"holiday"_s, u"Holiday bonus"_s}});
    Bonus builtIn = bonusEditorBonus(u"b1"_s, u"Weekend bonus"_s);
    // The part before "::" is the section and the part after it the entry, matching the texts set
    // up above.
    builtIn.localizedName = u"bonus_names::weekend"_s;
    builtIn.localizedDescription = u"bonus_names::weekend_description"_s;
    bonuses.add(std::vector<Bonus>{builtIn});
    // The key fields used further down are visible to staff only.
    staff.add(true);
    open(builtIn);
    // A stored name equal to the translation is held as empty from the start.
    EXPECT_TRUE(dialog->workingCopy().name.isEmpty());
    EXPECT_EQ(dialog->nameField()->text(), u"Weekend bonus"_s);
    EXPECT_EQ(dialog->descriptionField()->text(), u"On Saturdays"_s);
    EXPECT_TRUE(get(u"tid_bonus_name_from_translation"_s).isVisible());

    // A name of the user's own goes into the copy, and the note that the name comes from the
    // translation disappears.
    retype(dialog->nameField(), u"Sunny"_s);
    EXPECT_EQ(dialog->workingCopy().name, u"Sunny"_s);
    EXPECT_FALSE(get(u"tid_bonus_name_from_translation"_s).isVisible());
    dialog->nameField()->lineEdit()->selectAll();
    dialog->nameField()->lineEdit()->del();
    // The translation may come back a little after the deletion, so the test waits for it instead
    // of reading the field at once.
    ASSERT_TRUE(waitUntil([&] { return dialog->nameField()->text() == u"Weekend bonus"_s; }));
    EXPECT_TRUE(dialog->workingCopy().name.isEmpty());

    // Staff change the key: the name follows it, and the value line shows its text.
    auto* key = find<QLineEdit>(u"super_admin::localisation_name"_s);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->isVisible());
    retype(key, u"bonus_names::holiday"_s);
    EXPECT_EQ(dialog->nameField()->text(), u"Holiday bonus"_s);
    EXPECT_EQ(find<QLabel>(u"tid_localisation_name_value"_s)->text(),
              locText(u"super_admin"_s, u"localisation_value"_s) + u"Holiday bonus"_s);
    save();
    ASSERT_TRUE(answer);
    // The answer carries the key and leaves both texts empty. Storing the shown translation would
    // tie the bonus to one wording.
    EXPECT_EQ(answer->localizedName, u"bonus_names::holiday"_s);
    EXPECT_TRUE(answer->name.isEmpty());
    EXPECT_TRUE(answer->description.isEmpty());
}

TEST_F(BonusEditorTest, TheKeysAreForStaffOnly) {
    Bonus builtIn = bonusEditorBonus(u"b1"_s, QString());
    builtIn.localizedName = u"bonus_names::weekend"_s;
    open(builtIn);
    EXPECT_FALSE(get(u"tid_localisation_name_box"_s).isVisible());
    EXPECT_FALSE(get(u"tid_localisation_description_box"_s).isVisible());
    // Hidden although the name does come from a translation, because the staff flag is still off.
    EXPECT_FALSE(get(u"tid_bonus_name_from_translation"_s).isVisible());
    // No picture picker: no edit action.
    EXPECT_FALSE(get(u"tid_bonus_image_edit"_s).isVisible());
    // The open dialog has to react to the flag; it is not built again.
    staff.add(true);
    EXPECT_TRUE(get(u"tid_localisation_name_box"_s).isVisible());
    EXPECT_TRUE(get(u"tid_localisation_description_box"_s).isVisible());
}

TEST_F(BonusEditorTest, APictureChosenInThePickerIsKeptAndAnEmptyChoiceClearsIt) {
    std::vector<std::optional<QString>> asked;
    // Two levels are needed to keep three outcomes apart: an empty outer optional is a picker
    // closed without a choice, a set outer with an empty inner is a picture removed on purpose,
    // and both set is a new path. With one level, closing the picker would clear the picture.
    std::optional<std::optional<QString>> choice = std::optional<QString>(u"avatars/_CAU_003.png"_s);
    BonusDialog::Dependencies d;
    // Captures by reference, so changing choice between clicks steers the next pick, and asked
    // records which picture the dialog passed in.
    d.pickImage = [&](QWidget*, std::optional<QString> current) -> QCoro::Task<std::optional<std::optional<QString>>> {
        asked.push_back(current);
        co_return choice;
    };
    Bonus bonus = bonusEditorBonus(u"b1"_s, u"Weekend"_s);
    bonus.img = u"avatars/_CAU_001.png"_s;
    // Built directly because open fills in the dependencies itself and has no way to take a
    // picker.
    dialog = show(new BonusDialog(bonus, std::move(d)));
    ASSERT_TRUE(get(u"tid_bonus_image_edit"_s).isVisible());
    click(get(u"tid_bonus_image_edit"_s));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::optional(u"avatars/_CAU_001.png"_s));
    EXPECT_EQ(dialog->workingCopy().img, std::optional(u"avatars/_CAU_003.png"_s));
    choice = std::nullopt;  // closed without a choice
    click(get(u"tid_bonus_image_edit"_s));
    EXPECT_EQ(dialog->workingCopy().img, std::optional(u"avatars/_CAU_003.png"_s));
    // Assigning an empty inner optional leaves the outer one set, unlike the nullopt assigned
    // before, which empties the outer one.
    choice = std::optional<QString>();  // no picture
    click(get(u"tid_bonus_image_edit"_s));
    EXPECT_EQ(dialog->workingCopy().img, std::nullopt);
}

TEST_F(BonusEditorTest, AFailedStoreLeavesTheEditorOpenWithWhatWasTyped) {
    bool succeeds = false;
    std::vector<Bonus> stored;
    // The lambda refers to the test's flag, so the same dialog can fail first and succeed later
    // without being opened again.
    open(bonusEditorBonus(u"b1"_s, u"Weekend"_s), [&](Bonus bonus) -> QCoro::Task<bool> {
        stored.push_back(bonus);
        co_return succeeds;
    });
    retype(dialog->nameField(), u"Sunday"_s);
    save();
    // The store was reached, so the field checks had passed and it is the false result that keeps
    // the editor open.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(finished);
    EXPECT_EQ(dialog->nameField()->text(), u"Sunday"_s);
    succeeds = true;
    save();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, u"Sunday"_s);
}

}  // namespace
