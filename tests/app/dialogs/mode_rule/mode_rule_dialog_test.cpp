/*
 * Drives a ModeRuleDialog on screen and checks what it hands back, what it asks of its
 * surroundings and how it edits the rule in between. The fixture feeds the dialog through lambdas:
 * three streams supply the family, storedRules answers the check at Save, and calendar edits,
 * deletions, toasts and log lines are recorded in fixture members. open() starts the dialog as a
 * coroutine and returns a shared slot that stays empty until the dialog closes, so a test can act
 * in between. calendarAnswer and deleteSucceeds must be set before the click that consults them.
 */
#include "app/constants/dialog_title.h"
#include "app/dialogs/mode_rule/mode_rule_dialog.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/tags/tags_suggest.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using ModeRuleDialogAnswer = std::shared_ptr<std::optional<std::optional<ModeRule>>>;

// Two calendars built here for the same day share start, time slot and weekday whatever their ids
// and titles, and the overlap test relies on that.
Calendar ruleDialogWeekly(const QString& id, const QString& title, const QString& day) {
    return Calendar(id, title, platform::Timestamp{1'767'225'600, 0}, std::nullopt, {CalendarTimeSlot::instance()},
                    RecurrenceType::WEEKLY, {day});
}

// Filled in far enough to pass the checks at Save: it has a name and one mode, avatar and device
// that the fixture's streams know. Priority 5 is neither the 0 nor the 1 that a rule type brings,
// so a kept priority can be told from a recomputed one.
ModeRule ruleDialogStored(std::vector<Calendar> calendars) {
    ModeRule rule = ModeRule::instance();
    rule.id = u"rule1"_s;
    rule.name = u"School days"_s;
    rule.priority = 5;
    rule.modes = {u"m1"_s};
    rule.avatars = {u"a1"_s};
    rule.devices = {u"d1"_s};
    rule.calendars = std::move(calendars);
    return rule;
}

// The dialog's callbacks capture this fixture, so its members have to outlive each dialog that a
// test opens.
class ModeRuleDialogTest : public testing_support::ScreenTest {
protected:
    // Runs before a dialog opens, so the pickers have their names from the start. Bo (a2) is not
    // in the stored rule, which leaves the picker test someone to add.
    ModeRuleDialogTest() {
        avatars.add(std::vector<Avatar>{Avatar({.id = u"a1"_s, .name = u"Ann"_s}), Avatar({.id = u"a2"_s, .name = u"Bo"_s})});
        modes.add(std::vector<Profile>{Profile({.id = u"m1"_s, .name = u"School"_s})});
        devices.add(std::vector<Device>{Device({.id = u"d1"_s, .name = u"Laptop"_s})});
    }

    // Drops the milliseconds of the test clock, so the dialog and the expectations compare whole
    // seconds.
    platform::Timestamp nowStamp() const { return platform::Timestamp{now().toSecsSinceEpoch(), 0}; }

    // The lambdas read the fixture when they are called, not when this struct is built. A test may
    // therefore change storedRules, calendarAnswer or deleteSucceeds while the dialog is open. The
    // counter is raised before use, so the first id is new-1.
    ModeRuleDialog::Dependencies dependencies() {
        return {
            .avatars = liveSourceOf(avatars),
            .modes = liveSourceOf(modes),
            .devices = liveSourceOf(devices),
            .currentRules = [this] { return storedRules; },
            .now = [this] { return nowStamp(); },
            .newId = [this] { return u"new-%1"_s.arg(++ids); },
            .editCalendar = [this](QWidget*, const Calendar& calendar) -> QCoro::Task<std::optional<Calendar>> {
                // Recorded before answering, so a test sees what the dialog passed even when the
                // editor gives no result.
                calendarsShown.push_back(calendar);
                // A copy, so calendarAnswer stays in force for later clicks until a test
                // overwrites it.
                std::optional<Calendar> answer = calendarAnswer;
                co_return answer;
            },
            .deleteRule = [this](std::optional<QString> id) -> QCoro::Task<bool> {
                // A refused deletion is recorded as well: one failed and one successful try leave
                // two entries.
                deleted.push_back(id);
                const bool ok = deleteSucceeds;
                co_return ok;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); },
            .logLine = [this](const QString& line) { logged.push_back(line); },
        };
    }

    // A page with the popup layer above it; the dialog opens over it as in the program.
    QWidget& page() {
        // Built on first use and kept, so a test that opens two dialogs in turn puts both over the
        // same page.
        if (page_) return *page_;
        page_ = new QWidget;
        showUnderPopupLayer(page_);
        return *page_;
    }

    // Returns while the dialog is still open. An empty outer optional means not closed yet, an
    // empty inner one means closed without a rule, and a filled inner one holds the saved rule.
    ModeRuleDialogAnswer open(const ModeRule& rule) {
        // Shared with the coroutine, which writes the answer long after this method has returned.
        auto answer = std::make_shared<std::optional<std::optional<ModeRule>>>();
        // Takes everything as parameters and captures nothing: a coroutine keeps copies of its
        // parameters in its frame, while captures would live in this lambda object, which is gone
        // once open() returns.
        auto keep = [](QWidget* from, ModeRuleDialog::Dependencies d, ModeRule r,
                       ModeRuleDialogAnswer out) -> QCoro::Task<void> {
            auto task = ModeRuleDialog::open(from, std::move(d), std::move(r));
            *out = co_await std::move(task);
        };
        // A QCoro task starts at once and goes on after its handle is dropped, so losing this
        // variable does not stop the dialog.
        auto running = keep(&page(), dependencies(), rule, answer);
        (void)running;
        // Lets pending events run, so that the dialog's widgets can be looked up as soon as open()
        // returns.
        testing_support::drainEvents();
        return answer;
    }

    // Dereferences without a check, so it may be called only while a dialog is open.
    ModeRuleDialog& dialog() { return *find<ModeRuleDialog>(QString()); }
    // Searches inside one layer only, because ids such as tid_dialog_submit occur both in the rule
    // dialog and in a confirmation above it. Throws when the layer or the widget is absent, which
    // fails the test instead of dereferencing null.
    QWidget& in(const QString& layer, const QString& tid) {
        // The confirmation open now, not one closed before it.
        QWidget* open = visible(layer);
        QWidget* w = open ? open->findChild<QWidget*>(tid) : nullptr;
        if (!w) throw std::logic_error("no widget named " + tid.toStdString());
        return *w;
    }
    QString errorLine() { return static_cast<QLabel&>(get(u"tid_error_test"_s)).text(); }
    // Sets the focus first, then drains the events, so that a close caused by the key has taken
    // effect before the next expectation.
    void press(QWidget& target, Qt::Key key) {
        target.setFocus();
        QTest::keyClick(&target, key);
        testing_support::drainEvents();
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    // What the dialog gets when it asks for the current rules; empty unless a test fills it.
    std::vector<ModeRule> storedRules;
    // Empty stands for a calendar editor closed without a result.
    std::optional<Calendar> calendarAnswer;
    std::vector<Calendar> calendarsShown;
    // An entry can itself be empty, because the callback takes an optional id.
    std::vector<std::optional<QString>> deleted;
    bool deleteSucceeds = true;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::vector<QString> logged;
    int ids = 0;

private:
    QWidget* page_ = nullptr;
};

// Presses Save twice without touching the dialog in between. Only storedRules changes, so the two
// outcomes show that the rules are fetched at each Save and not kept from the opening.
TEST_F(ModeRuleDialogTest, SaveChecksAgainstTheRulesStoredAtThatMomentAndHandsTheRuleBack) {
    const ModeRule rule = ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"Mondays"_s, u"Mon"_s)});
    auto answer = open(rule);
    EXPECT_EQ(static_cast<QLabel&>(get(u"dialog_title"_s)).text(), DialogTitle::MODE_RULE_EDIT());

    // A related rule stored after the dialog opened is met at Save.
    ModeRule other = ruleDialogStored({ruleDialogWeekly(u"o1"_s, u"Club"_s, u"Mon"_s)});
    // The two rules now differ in id and calendar but share mode, avatar, device and the Monday
    // slot, so they overlap. The rule's own stored copy is in the list too and must not count as a
    // conflict.
    other.id = u"rule2"_s;
    storedRules = {rule, other};
    click(get(u"tid_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(errorLine(), locText(u"mode_rule_dialog"_s, u"error_calendar_overlap"_s).replace(u"{name}"_s, u"Club"_s));

    // Gone again: Enter saves, and the rule comes back unstored and unchanged.
    storedRules = {rule};
    // Enter is pressed inside a number field, so this save goes by the keyboard and not by the
    // button.
    press(get(u"tid_mode_rule_dialog_multiplier"_s), Qt::Key_Return);
    ASSERT_TRUE(answer->has_value());
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(*answer->value(), rule);
    EXPECT_TRUE(deleted.empty());
}

// A blank rule fails two checks, and their order shows: the first Save stops at the missing name
// and leaves the error line empty, the second gets past it and reports the missing mode.
TEST_F(ModeRuleDialogTest, AnEmptyNameStopsSaveBeforeTheRuleCheckAndEscClosesWithNothing) {
    ModeRule rule = ModeRule::instance();
    auto answer = open(rule);
    EXPECT_EQ(static_cast<QLabel&>(get(u"dialog_title"_s)).text(), DialogTitle::MODE_RULE_ADD());
    click(get(u"tid_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(errorLine(), QString());  // the name is told at its field, the line is left as it was

    type(get(u"tid_mode_rule_dialog_name"_s), u"Evenings"_s);
    click(get(u"tid_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(errorLine(), locText(u"mode_rule_dialog"_s, u"error_no_mode_selected"_s));

    press(get(u"tid_mode_rule_dialog_name"_s), Qt::Key_Escape);
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

// The priority follows the type only while the rule has no id: Restricted sets 1, Allowed sets 0.
// The stored rule changes its type in the same way and still comes back with 5.
TEST_F(ModeRuleDialogTest, ANewRuleTakesItsTypesPriorityAStoredOneKeepsItsOwn) {
    ModeRule fresh = ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"Mondays"_s, u"Mon"_s)});
    // Without an id the rule counts as new.
    fresh.id.reset();
    fresh.priority = 0;
    auto answer = open(fresh);
    click(get(u"tid_radio_click_Restricted"_s));
    EXPECT_EQ(dialog().modeRule().ruleType, ModeRuleType::RESTRICTED);
    EXPECT_EQ(dialog().modeRule().priority, 1);
    click(get(u"tid_radio_click_Allowed"_s));
    EXPECT_EQ(dialog().modeRule().priority, 0);
    // Ends on Restricted, so that the saved priority 1 differs from the 0 the rule was opened
    // with.
    click(get(u"tid_radio_click_Restricted"_s));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    EXPECT_EQ(answer->value()->priority, 1);
    EXPECT_FALSE(answer->value()->id.has_value());

    auto stored = open(ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"Mondays"_s, u"Mon"_s)}));
    click(get(u"tid_radio_click_Restricted"_s));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(stored->has_value() && stored->value().has_value());
    EXPECT_EQ(stored->value()->ruleType, ModeRuleType::RESTRICTED);
    EXPECT_EQ(stored->value()->priority, 5);
}

// The list goes from c1, c2, c3 to c1, c2, c3, new-1 after the addition, to c1, c3, new-1, c2
// after the edit and to c3, new-1, c2 after the deletion.
TEST_F(ModeRuleDialogTest, CalendarsAreAddedDailyFromTodayEditedToTheEndAndDeletedAfterConfirming) {
    auto answer = open(ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"First"_s, u"Mon"_s),
                                         ruleDialogWeekly(u"c2"_s, u"Second"_s, u"Tue"_s),
                                         ruleDialogWeekly(u"c3"_s, u"Third"_s, u"Wed"_s)}));
    // Closed without a result: nothing changes.
    click(get(u"tid_btn_show_calendar_dialog_mode_rule"_s));
    ASSERT_EQ(calendarsShown.size(), 1u);
    EXPECT_EQ(calendarsShown[0].recurrenceType, RecurrenceType::DAILY);
    EXPECT_FALSE(calendarsShown[0].id.has_value());
    EXPECT_EQ(calendarsShown[0].startDate, TimestampExtensions::toDayStart(nowStamp()));
    EXPECT_EQ(dialog().modeRule().calendars.size(), 3u);

    // A new one gets an id and goes last.
    calendarAnswer = Calendar::instanceDaily(TimestampExtensions::toDayStart(nowStamp())).copyWith({.title = u"Daily"_s});
    click(get(u"tid_btn_show_calendar_dialog_mode_rule"_s));
    ASSERT_EQ(dialog().modeRule().calendars.size(), 4u);
    // The first id of the counter: the add that was closed without a result did not use one up.
    EXPECT_EQ(dialog().modeRule().calendars.back().id, u"new-1"_s);

    // The edited second one moves to the end.
    calendarAnswer = ruleDialogWeekly(u"c2"_s, u"Second"_s, u"Fri"_s);
    click(get(u"tid_rule_dialogSecond_edit_button"_s));
    EXPECT_EQ(calendarsShown.back().id, u"c2"_s);
    std::vector<QString> order;
    for (const Calendar& c : dialog().modeRule().calendars) order.push_back(c.id.value_or(QString()));
    EXPECT_EQ(order, (std::vector<QString>{u"c1"_s, u"c3"_s, u"new-1"_s, u"c2"_s}));
    EXPECT_EQ(dialog().modeRule().calendars.back().recurrenceList, QStringList{u"Fri"_s});

    // Deleting asks first; Cancel keeps the list, Delete removes only that id.
    click(get(u"tid_rule_dialogFirst_delete_button"_s));
    click(in(u"tid_delete_calendar_confirm"_s, u"tid_dialog_cancel"_s));
    EXPECT_EQ(dialog().modeRule().calendars.size(), 4u);
    click(get(u"tid_rule_dialogFirst_delete_button"_s));
    click(in(u"tid_delete_calendar_confirm"_s, u"tid_dialog_submit"_s));
    // The answer of the confirmation may reach the dialog only after further events, so the
    // shorter list is waited for.
    ASSERT_TRUE(waitUntil([this] { return dialog().modeRule().calendars.size() == 3u; }));
    EXPECT_EQ(dialog().modeRule().calendars.front().id, u"c3"_s);
    EXPECT_FALSE(answer->has_value());
}

// The same button is used twice with only deleteSucceeds changed, which shows that a failed
// deletion leaves the dialog usable.
TEST_F(ModeRuleDialogTest, AFailedDeleteIsToldAndTheDialogStaysASucceededOneClosesWithNothing) {
    auto answer = open(ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"First"_s, u"Mon"_s)}));
    deleteSucceeds = false;
    // The test id contains the translated label, so it is built from the same text key and holds
    // in any language.
    click(get(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)));
    click(in(u"tid_delete_mode_rule_confirm"_s, u"tid_confirm_dialog_ok"_s));
    ASSERT_TRUE(waitUntil([this] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_EQ(deleted, (std::vector<std::optional<QString>>{u"rule1"_s}));
    EXPECT_FALSE(answer->has_value());
    ASSERT_NE(find<ModeRuleDialog>(QString()), nullptr);

    deleteSucceeds = true;
    click(get(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)));
    click(in(u"tid_delete_mode_rule_confirm"_s, u"tid_confirm_dialog_ok"_s));
    ASSERT_TRUE(waitUntil([&answer] { return answer->has_value(); }));
    // Closed without a rule, the same answer that Escape gives.
    EXPECT_FALSE(answer->value().has_value());
    EXPECT_EQ(deleted.size(), 2u);
}

// A rule without an id has nothing to delete in the store. The confirmation is still asked, but
// deleteRule is not called.
TEST_F(ModeRuleDialogTest, DeletingANewRuleWritesNothingAndCloses) {
    auto answer = open(ModeRule::instance());
    click(get(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)));
    click(in(u"tid_delete_mode_rule_confirm"_s, u"tid_confirm_dialog_ok"_s));
    ASSERT_TRUE(waitUntil([&answer] { return answer->has_value(); }));
    EXPECT_FALSE(answer->value().has_value());
    EXPECT_TRUE(deleted.empty());
}

// Follows one field: emptied, it cannot be read as a number, so the rule keeps 1.0 and a line is
// logged. Typing 1a.-5 then lets only 1, the point and 5 through, which gives 1.5.
TEST_F(ModeRuleDialogTest, NumberFieldsShowADecimalFilterTheTextAndKeepTheValueWhenUnreadable) {
    open(ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"First"_s, u"Mon"_s)}));
    auto& multiplier = static_cast<QLineEdit&>(get(u"tid_mode_rule_dialog_multiplier"_s));
    EXPECT_EQ(multiplier.text(), u"1.0"_s);
    EXPECT_EQ(static_cast<QLineEdit&>(get(u"tid_mode_rule_dialog_minutes_per_token"_s)).text(), u"5.0"_s);
    multiplier.selectAll();
    QTest::keyClick(&multiplier, Qt::Key_Backspace);
    EXPECT_EQ(dialog().modeRule().multiplier, 1.0);
    EXPECT_NE(std::find(logged.begin(), logged.end(), u"multiplier is null"_s), logged.end());
    QTest::keyClicks(&multiplier, u"1a.-5"_s);
    EXPECT_EQ(multiplier.text(), u"1.5"_s);
    EXPECT_EQ(dialog().modeRule().multiplier, 1.5);
}

// ALL is appended beside a1 and does not replace it, and Bo is stored as the id a2, so the list
// keeps the order of the picks.
TEST_F(ModeRuleDialogTest, PickersOfferTheFamilyAndAllAndShowUnknownIdsUntilRemoved) {
    ModeRule rule = ruleDialogStored({ruleDialogWeekly(u"c1"_s, u"First"_s, u"Mon"_s)});
    // No mode in the stream has this id, so its chip reads Unknown while the id itself stays in
    // the rule.
    rule.modes = {u"gone"_s};
    open(rule);
    EXPECT_NE(find(u"tid_Unknown"_s), nullptr);
    auto* avatarsPicker = find<TagsSuggest>(u"filter::select_avatars_picker"_s);
    ASSERT_NE(avatarsPicker, nullptr);
    avatarsPicker->submitText(u"ALL"_s);
    avatarsPicker->submitText(u"Bo"_s);
    EXPECT_EQ(dialog().modeRule().avatars, (QStringList{u"a1"_s, u"ALL"_s, u"a2"_s}));
    // A name typed that is no suggestion adds nothing.
    avatarsPicker->submitText(u"Nobody"_s);
    EXPECT_EQ(dialog().modeRule().avatars.size(), 3);
    EXPECT_EQ(dialog().modeRule().modes, QStringList{u"gone"_s});

    // A mode that arrives later is named on its chip.
    modes.add(std::vector<Profile>{Profile({.id = u"gone"_s, .name = u"Back"_s})});
    testing_support::drainEvents();
    EXPECT_EQ(find(u"tid_Unknown"_s), nullptr);
}

}  // namespace
