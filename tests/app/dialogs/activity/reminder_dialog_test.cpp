/*
 * Drives the reminder dialog through its widgets and checks what its coroutine hands back. A test
 * calls open, which starts the coroutine and returns a shared slot; clicks and key presses then
 * end the dialog and fill the slot. The slot has two levels: the outer optional stays empty while
 * the dialog is open, and the inner one is empty when it closed without a reminder.
 */
#include "app/dialogs/activity/reminder_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using ReminderAnswer = std::shared_ptr<std::optional<std::optional<Reminder>>>;

// Puts n in place of the {} in the localised text, so expected titles follow the locale data
// instead of a fixed string.
QString reminderTestText(const QString& key, qint64 n) {
    return locText(u"data_time_extensions"_s, key).replace(u"{}"_s, QString::number(n));
}

class ReminderDialogTest : public testing_support::ScreenTest {
protected:
    // Created on first use and then reused, so a second open in one test gets the same page.
    QWidget& page() {
        if (page_) return *page_;
        page_ = new QWidget;
        showUnderPopupLayer(page_);
        return *page_;
    }

    ReminderAnswer open(std::vector<Reminder> selected) {
        auto answer = std::make_shared<std::optional<std::optional<Reminder>>>();
        // Captures nothing and takes its data as parameters: a coroutine keeps its parameters in
        // its own frame, while captures would die with this lambda when open returns.
        auto keep = [](QWidget* from, std::vector<Reminder> chosen, ReminderAnswer out) -> QCoro::Task<void> {
            auto task = ReminderDialog::open(from, std::move(chosen));
            *out = co_await std::move(task);
        };
        // QCoro tasks start at once and go on after their handle is destroyed, so the handle may
        // go out of scope while the dialog is still open.
        auto running = keep(&page(), std::move(selected), answer);
        (void)running;
        testing_support::drainEvents();
        return answer;
    }

    // Needs an open dialog, since the result of find is dereferenced directly.
    ReminderDialog& dialog() { return *find<ReminderDialog>(QString()); }
    QLineEdit& number() { return static_cast<QLineEdit&>(get(u"tid_custom_field_number"_s)); }
    std::vector<qint64> offered() {
        std::vector<qint64> values;
        for (const Reminder& r : dialog().availableReminders()) values.push_back(r.value);
        return values;
    }

private:
    QWidget* page_ = nullptr;
};

struct ReminderOfferCase {
    const char* name;
    std::vector<qint64> chosen;
    std::vector<qint64> offered;
    std::optional<qint64> selected;  // none: custom
};

class ReminderOfferTest : public ReminderDialogTest, public ::testing::WithParamInterface<ReminderOfferCase> {};

TEST_P(ReminderOfferTest, OffersTheUnusedBuiltInsInOrderAndSelectsTheFirst) {
    std::vector<Reminder> chosen;
    // The title is a filler, as built-ins drop out by value: 60 and 15 chosen leave 0, 30 and 180.
    for (qint64 value : GetParam().chosen) chosen.push_back({u"x"_s, value});
    auto answer = open(chosen);
    EXPECT_EQ(offered(), GetParam().offered);
    EXPECT_EQ(dialog().selectedValue(), GetParam().selected);
    // Checks both directions, so a built-in that was already chosen must have no item widget at
    // all.
    for (qint64 value : {0, 15, 30, 60, 180}) {
        const bool shown = std::find(GetParam().offered.begin(), GetParam().offered.end(), value) !=
                           GetParam().offered.end();
        EXPECT_EQ(find(u"tid_item_"_s + QString::number(value)) != nullptr, shown) << value;
    }
    EXPECT_EQ(static_cast<RadioWidgetField&>(get(u"tid_custom"_s)).value(), !GetParam().selected.has_value());
    EXPECT_EQ(get(u"tid_custom_field_number"_s).isVisibleTo(&window()), !GetParam().selected.has_value());

    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    // Custom starts at 10 minutes.
    EXPECT_EQ(answer->value()->value, GetParam().selected.value_or(10));
}

// With 45 and 120 chosen all five built-ins remain, as neither is one of them. With every built-in
// chosen nothing is left to select, so custom is preselected and submits its 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReminderOfferTest,
    ::testing::Values(ReminderOfferCase{"NoneChosen", {}, {0, 15, 30, 60, 180}, 0},
                      ReminderOfferCase{"SomeChosen", {60, 15}, {0, 30, 180}, 0},
                      ReminderOfferCase{"AtTheTimeChosen", {0}, {15, 30, 60, 180}, 15},
                      ReminderOfferCase{"CustomValuesChosen", {45, 120}, {0, 15, 30, 60, 180}, 0},
                      ReminderOfferCase{"EveryBuiltInChosen", {180, 0, 15, 30, 60}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReminderDialogTest, CustomMinutesAndHoursWithTheirTitles) {
    auto minutes = open({});
    click(get(u"tid_custom"_s));
    // Selecting first makes the typed digits replace the starting 10 instead of joining it.
    number().selectAll();
    QTest::keyClicks(&number(), u"45"_s);
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(minutes->has_value() && minutes->value().has_value());
    EXPECT_EQ(minutes->value()->value, 45);
    EXPECT_EQ(minutes->value()->title, reminderTestText(u"min_before"_s, 45));

    // A value already chosen is returned all the same; hours stay chosen across a switch.
    auto hours = open({{u"15 min"_s, 15}});
    click(get(u"tid_custom"_s));
    InputDropdownField<ReminderDialog::Dimension>* unit = nullptr;
    // The id may sit on a widget inside the field, so the walk goes up the parents until the cast
    // succeeds.
    for (QWidget* w = &get(u"tid_custom_field_dimension"_s); w && !unit; w = w->parentWidget())
        unit = dynamic_cast<InputDropdownField<ReminderDialog::Dimension>*>(w);
    ASSERT_NE(unit, nullptr);
    // Index 1 is hours, so the 2 typed below comes back as 120 minutes under an hours title.
    unit->choose(1);
    click(get(u"tid_item_0"_s));
    click(get(u"tid_custom"_s));
    number().selectAll();
    QTest::keyClicks(&number(), u"2"_s);
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(hours->has_value() && hours->value().has_value());
    EXPECT_EQ(hours->value()->value, 120);
    EXPECT_EQ(hours->value()->title, reminderTestText(u"hours_before"_s, 2));
}

TEST_F(ReminderDialogTest, ZeroOrEmptyIsRefusedUntilTypedAndAThirdDigitCannotBeTyped) {
    auto answer = open({});
    click(get(u"tid_custom"_s));
    number().selectAll();
    QTest::keyClicks(&number(), u"0"_s);
    click(get(u"tid_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    auto& error = static_cast<QLabel&>(get(u"tid_validation_error"_s));
    EXPECT_EQ(error.text(), locText(u"reminder_dialog"_s, u"validation_error"_s));
    number().selectAll();
    // Emptying the field is an edit too: it hides the error, yet the next submit is still refused.
    QTest::keyClick(&number(), Qt::Key_Backspace);
    EXPECT_TRUE(error.isHidden());
    click(get(u"tid_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());

    // The first two digits fill the emptied field and the third key is dropped, leaving 99.
    QTest::keyClicks(&number(), u"995"_s);
    EXPECT_EQ(number().text(), u"99"_s);
    // Enter saves while Save is enabled.
    QTest::keyClick(&number(), Qt::Key_Return);
    testing_support::drainEvents();
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    EXPECT_EQ(answer->value()->value, 99);
}

TEST_F(ReminderDialogTest, EscClosesWithNothing) {
    auto answer = open({});
    QTest::keyClick(&get(u"tid_dialog_cancel"_s), Qt::Key_Escape);
    testing_support::drainEvents();
    // The outer level is set and the inner is empty: closed with nothing, as opposed to still
    // open.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

}  // namespace
