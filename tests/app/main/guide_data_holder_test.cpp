/*
 * Checks the guide walks and how the holder moves through them. A table of rows gives the expected
 * sequences, and the other tests pick entries out of the holder by id and pass them to its
 * methods, watching the current entry or the flag that results. The last suite checks that the
 * application's container hands out the shared link service and a single guide holder.
 */
#include "app/main/guide_data_holder.h"
#include "app/main/app_link_service.h"
#include "app/main/globals_provider.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct GuideRow {
    // Counted from 1, while the holder's list of sequences is indexed from 0.
    int sequence;
    const char16_t* id;
    // Rows that perform an action carry 0 of 0 and are left out of the numbering: sequence 7 has
    // five rows, yet its shown steps run from 1 to 4 of 4.
    int step;
    int count;
    GuideAction action;
    // Cannot be worked out from the position. It is false on the first row of each sequence except
    // 3, and after an action row it is false in sequences 6 and 8 but true in 7.
    bool previous;
};

constexpr auto kGuideShow = GuideAction::showGuide;
constexpr auto kGuideAct = GuideAction::doAction;

// The coach-mark walks as the product defines them.
const GuideRow kGuideRows[] = {
    {1, u"guide_super_mum", 1, 6, kGuideShow, false},
    {1, u"guide_dashboard_help", 2, 6, kGuideShow, true},
    {1, u"guide_user_card_help", 3, 6, kGuideShow, true},
    {1, u"guide_user_card_tokens", 4, 6, kGuideShow, true},
    {1, u"guide_user_card_gems", 5, 6, kGuideShow, true},
    {1, u"guide_user_card_pocket_money", 6, 6, kGuideShow, true},
    {2, u"mobile_guide_chat_icon", 1, 4, kGuideShow, false},
    {2, u"mobile_guide_add_activity", 2, 4, kGuideShow, true},
    {2, u"mobile_guide_user_card_settings", 3, 4, kGuideShow, true},
    {2, u"mobile_guide_tutorial", 4, 4, kGuideShow, true},
    {3, u"mobile_guide_child_card_header", 1, 3, kGuideShow, true},
    {3, u"mobile_guide_child_card_activities_area", 2, 3, kGuideShow, true},
    {3, u"mobile_guide_child_card_expand_activity", 3, 3, kGuideShow, true},
    {4, u"mobile_guide_activities_activity_tab", 1, 2, kGuideShow, false},
    {4, u"mobile_guide_activities_template_tab", 2, 2, kGuideShow, true},
    {5, u"mobile_guide_transactions_card_user", 1, 2, kGuideShow, false},
    {5, u"mobile_guide_transactions_card_next", 2, 2, kGuideShow, true},
    {6, u"mobile_guide_create_activity_title", 1, 2, kGuideShow, false},
    {6, u"mobile_guide_create_activity_insert_text", 0, 0, kGuideAct, true},
    {6, u"mobile_guide_create_activity_suggest_area_add_new", 2, 2, kGuideShow, false},
    {7, u"mobile_guide_edit_activity_assign_user", 1, 4, kGuideShow, false},
    {7, u"mobile_guide_edit_activity_add_reward", 2, 4, kGuideShow, true},
    {7, u"mobile_guide_edit_activity_add_checklist", 3, 4, kGuideShow, true},
    {7, u"mobile_guide_edit_activity_open_advanced", 0, 0, kGuideAct, true},
    {7, u"mobile_guide_edit_activity_auto_approve", 4, 4, kGuideShow, true},
    {8, u"mobile_guide_choice_bonus_select_one", 1, 3, kGuideShow, false},
    {8, u"mobile_guide_choice_bonus_add_scroll", 0, 0, kGuideAct, true},
    {8, u"mobile_guide_choice_bonus_add", 2, 3, kGuideShow, false},
    {8, u"mobile_guide_choice_bonus_completed_x", 3, 3, kGuideShow, true},
    {9, u"mobile_guide_user_transactions_balance_overview", 1, 4, kGuideShow, false},
    {9, u"mobile_guide_user_transactions_balance_pocket_money", 2, 4, kGuideShow, true},
    {9, u"mobile_guide_user_transactions_transfer", 3, 4, kGuideShow, true},
    {9, u"mobile_guide_user_transactions_deposit_withdraw", 4, 4, kGuideShow, true},
    {10, u"mobile_guide_user_transfer_button", 1, 4, kGuideShow, false},
    {10, u"mobile_guide_user_transfer_select_user", 2, 4, kGuideShow, true},
    {10, u"mobile_guide_user_transfer_value_to_convert", 3, 4, kGuideShow, true},
    {10, u"mobile_guide_user_transfer_rate", 4, 4, kGuideShow, true},
    {11, u"mobile_guide_user_deposit_withdraw_button", 1, 3, kGuideShow, false},
    {11, u"mobile_guide_user_deposit_withdraw_select_user", 2, 3, kGuideShow, true},
    {11, u"mobile_guide_user_deposit_withdraw_transaction_type", 3, 3, kGuideShow, true},
};

// Searches the sequences in order and returns a copy of the first entry with this id, so tests do
// not repeat step numbers and flags.
GuideEntity guideEntry(const GuideDataHolder& holder, const QString& id) {
    for (const auto& sequence : holder.sequences())
        for (const auto& entry : sequence)
            if (entry.id == id) return entry;
    // Records the failure without stopping, since a fatal assertion cannot be used in a function
    // that returns a value. The caller goes on with an empty entry.
    ADD_FAILURE() << "no entry " << id.toStdString();
    return {};
}

TEST(GuideDataHolderTest, HoldsTheElevenSequencesInOrder) {
    GuideDataHolder holder;
    // One list for each sequence number in the table. A row numbered 12 would fall outside it, so
    // a new sequence needs a larger count here.
    std::vector<std::vector<GuideEntity>> expected(11);
    for (const auto& row : kGuideRows)
        expected[static_cast<std::size_t>(row.sequence - 1)].push_back(
            {QString::fromUtf16(row.id), row.step, row.count, row.action, row.previous});
    // Compares the order and number of entries too, so an entry added, removed or moved in the
    // holder needs the same change in the table.
    EXPECT_EQ(holder.sequences(), expected);
    EXPECT_FALSE(holder.current.currentValue());
}

TEST(GuideDataHolderTest, NextAndPrevMoveWithinTheSequence) {
    GuideDataHolder holder;
    // Step 6 of 6 in the first sequence: next stays on it and does not run on into the second
    // sequence.
    const GuideEntity last = guideEntry(holder, u"guide_user_card_pocket_money"_s);
    holder.current.add(last);
    holder.next(last);
    EXPECT_EQ(holder.current.currentValue(), last);

    // The move starts from the entry passed in, not from the current one, which is still in
    // sequence 1. From step 3 of 4 it lands on the action row, so action rows are not skipped.
    holder.next(guideEntry(holder, u"mobile_guide_edit_activity_add_checklist"_s));
    EXPECT_EQ(holder.current.currentValue()->id, u"mobile_guide_edit_activity_open_advanced"_s);
    holder.prev(guideEntry(holder, u"mobile_guide_edit_activity_auto_approve"_s));
    EXPECT_EQ(holder.current.currentValue()->id, u"mobile_guide_edit_activity_open_advanced"_s);

    // Going back from the first entry of a sequence leaves nothing current, unlike going forward
    // from the last. This entry's own flag for going back is true, and that makes no difference.
    holder.prev(guideEntry(holder, u"mobile_guide_child_card_header"_s));
    EXPECT_FALSE(holder.current.currentValue());

    // An entry of no sequence moves nothing.
    holder.current.add(last);
    // Its id is in none of the sequences, so there is no neighbour to move to in either direction.
    const GuideEntity stranger{u"elsewhere"_s, 1, 1, GuideAction::showGuide, false};
    holder.next(stranger);
    holder.prev(stranger);
    EXPECT_EQ(holder.current.currentValue(), last);
}

TEST(GuideDataHolderTest, DontShowAgainIsOneFlagPerSequence) {
    GuideDataHolder holder;
    // Set through the last step of sequence 10 and then read through all four of its steps, so it
    // does not matter which entry of a sequence is used.
    holder.setDontShowAgain(guideEntry(holder, u"mobile_guide_user_transfer_rate"_s), true);
    for (const QString& id : {u"mobile_guide_user_transfer_button"_s, u"mobile_guide_user_transfer_select_user"_s,
                             u"mobile_guide_user_transfer_value_to_convert"_s, u"mobile_guide_user_transfer_rate"_s})
        EXPECT_TRUE(holder.getDontShowAgain(guideEntry(holder, id))) << id.toStdString();
    // The neighbouring sequence 11 keeps its own flag.
    EXPECT_FALSE(holder.getDontShowAgain(guideEntry(holder, u"mobile_guide_user_deposit_withdraw_button"_s)));
    // An entry that belongs to no sequence reads as false instead of failing.
    EXPECT_FALSE(holder.getDontShowAgain({u"elsewhere"_s, 1, 1, GuideAction::showGuide, false}));
    // Cleared through the first step and read through the last, so there is one flag to reset and
    // no copy for each entry.
    holder.setDontShowAgain(guideEntry(holder, u"mobile_guide_user_transfer_button"_s), false);
    EXPECT_FALSE(holder.getDontShowAgain(guideEntry(holder, u"mobile_guide_user_transfer_rate"_s)));
}

TEST(GuideDataHolderTest, AfterClearTheSameStepIsShownAgain) {
    GuideDataHolder holder;
    const GuideEntity step = guideEntry(holder, u"mobile_guide_activities_activity_tab"_s);
    int shown = 0;
    // Counts only real entries, so a notice that the current entry became empty does not add to
    // the number shown.
    auto listening = holder.current.subscribe([&](const std::optional<GuideEntity>& entry) { shown += entry ? 1 : 0; });
    holder.current.add(step);
    // Adding the entry that is already current does not reach the listener again, so the count
    // stays at 1.
    holder.current.add(step);
    EXPECT_EQ(shown, 1);
    // Forgets the current entry, so the same step counts as a change when added again and the
    // count goes from 1 to 2.
    holder.clear();
    holder.current.add(step);
    EXPECT_EQ(shown, 2);
}

// Uses the application fixture for its container, which the holder tests above do without.
class ShellRowsTest : public testing_support::AppTest {};

TEST_F(ShellRowsTest, TheContainerHandsOutTheShellsObjects) {
    EXPECT_EQ(&container().appLinkService(), &AppLinkService::instance());
    // Two calls give one holder, so screens that ask separately share the current entry and the
    // flags.
    EXPECT_EQ(&container().guideDataHolder(), &container().guideDataHolder());
    // A screen that starts listening after a link arrived hears it at once.
    AppLinkService::instance().links.add(u"https://kestrova.test/#/qr_code_education"_s);
    // Starts empty, so a listener that was never called cannot be mistaken for one that heard the
    // link.
    std::optional<QString> heard;
    // The link was added through the process-wide instance and is heard through the container. No
    // events are run in between, so the stored link has to be delivered during this call.
    auto listening = container().appLinkService().links.subscribe([&](const auto& link) { heard = link; });
    EXPECT_EQ(heard, u"https://kestrova.test/#/qr_code_education"_s);
}

}  // namespace
