/*
 * Opens the mode-rule editor through the slot that fillOpeners registers, and checks that its
 * calendar button depends on the calendarDialog slot. The helper starts the dialog as a coroutine
 * and returns at once, so the test can press keys while it is open and read the answer afterwards.
 */
#include "app/root/mode_rule_dialog_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ModeRuleRoutesAnswer = std::shared_ptr<std::optional<std::optional<ModeRule>>>;

class ModeRuleDialogRoutesTest : public DialogTestWindow {
protected:
    // The outer optional stays empty while the dialog is open; the inner one is empty when it
    // closed without a rule.
    ModeRuleRoutesAnswer openThroughTheRegistry(const ModeRule& rule) {
        auto answer = std::make_shared<std::optional<std::optional<ModeRule>>>();
        // The lambda captures nothing because the coroutine outlives it: the arguments are copied
        // into the coroutine's frame, and the shared answer stays alive there.
        auto keep = [](QWidget* from, ModeRule r, ModeRuleRoutesAnswer out) -> QCoro::Task<void> {
            auto task = Openers::current().modeRuleDialog(from, r);
            *out = co_await std::move(task);
        };
        auto running = keep(opener(), rule, answer);
        (void)running;
        testing_support::drainEvents();
        return answer;
    }
};

TEST_F(ModeRuleDialogRoutesTest, TheRegistryOpensTheEditorAndItsCalendarsThroughTheCalendarSlot) {
    fillOpeners(window());
    ASSERT_TRUE(Openers::current().modeRuleDialog);

    // Without a calendar editor there is nothing to add a calendar with.
    Openers::current().calendarDialog = {};
    auto first = openThroughTheRegistry(ModeRule::instance());
    ASSERT_NE(find(u"tid_mode_rule_dialog"_s), nullptr);
    EXPECT_EQ(find(u"tid_btn_show_calendar_dialog_mode_rule"_s), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(first->has_value());
    EXPECT_FALSE(first->value().has_value());

    std::vector<Calendar> shown;
    Openers::current().calendarDialog = [&shown](QWidget*,
                                                 const Calendar& calendar) -> QCoro::Task<std::optional<Calendar>> {
        shown.push_back(calendar);
        std::optional<Calendar> same = calendar;
        co_return same;
    };
    // The slot is filled before this second opening, and the calendar button is now there to
    // click.
    auto second = openThroughTheRegistry(ModeRule::instance());
    click(get(u"tid_btn_show_calendar_dialog_mode_rule"_s));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].recurrenceType, RecurrenceType::DAILY);
    EXPECT_NE(find(u"tid_rule_dialognull_calendar_time"_s), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(second->has_value());
}

}  // namespace
