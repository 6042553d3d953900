/*
 * Walks fixed lists of guide entries and posts the entry to show into `current`, or an empty value
 * when none is to be shown. The lists are built once by the constructor and not changed
 * afterwards, so the pointer that sequenceOf returns stays valid as long as the holder. Moving and
 * the flags both start from an entry, which is looked up by value; an unknown one changes nothing.
 * A flag hangs on the id of a list's first entry, so the entries of one list share it.
 */
#include "app/main/guide_data_holder.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

GuideEntity guideShow(const QString& id, int step, int count, bool previous) {
    return {id, step, count, GuideAction::showGuide, previous};
}

// An action entry carries 0 for step and count, so it takes no number among the shown ones: the
// edit-activity walk runs 3 of 4, the action, then 4 of 4.
GuideEntity guideAct(const QString& id) { return {id, 0, 0, GuideAction::doAction, true}; }

// The counts are written by hand and have to match the number of shown entries in the list, action
// entries left out. The first id of a list is also the key of its flag, so it must differ from the
// first id of every other list.
std::vector<std::vector<GuideEntity>> guideSequences() {
    return {
        {guideShow(u"guide_super_mum"_s, 1, 6, false), guideShow(u"guide_dashboard_help"_s, 2, 6, true),
         guideShow(u"guide_user_card_help"_s, 3, 6, true), guideShow(u"guide_user_card_tokens"_s, 4, 6, true),
         guideShow(u"guide_user_card_gems"_s, 5, 6, true), guideShow(u"guide_user_card_pocket_money"_s, 6, 6, true)},
        {guideShow(u"mobile_guide_chat_icon"_s, 1, 4, false), guideShow(u"mobile_guide_add_activity"_s, 2, 4, true),
         guideShow(u"mobile_guide_user_card_settings"_s, 3, 4, true),
         guideShow(u"mobile_guide_tutorial"_s, 4, 4, true)},
        {guideShow(u"mobile_guide_child_card_header"_s, 1, 3, true),
         guideShow(u"mobile_guide_child_card_activities_area"_s, 2, 3, true),
         guideShow(u"mobile_guide_child_card_expand_activity"_s, 3, 3, true)},
        {guideShow(u"mobile_guide_activities_activity_tab"_s, 1, 2, false),
         guideShow(u"mobile_guide_activities_template_tab"_s, 2, 2, true)},
        {guideShow(u"mobile_guide_transactions_card_user"_s, 1, 2, false),
         guideShow(u"mobile_guide_transactions_card_next"_s, 2, 2, true)},
        {guideShow(u"mobile_guide_create_activity_title"_s, 1, 2, false),
         guideAct(u"mobile_guide_create_activity_insert_text"_s),
         guideShow(u"mobile_guide_create_activity_suggest_area_add_new"_s, 2, 2, false)},
        {guideShow(u"mobile_guide_edit_activity_assign_user"_s, 1, 4, false),
         guideShow(u"mobile_guide_edit_activity_add_reward"_s, 2, 4, true),
         guideShow(u"mobile_guide_edit_activity_add_checklist"_s, 3, 4, true),
         guideAct(u"mobile_guide_edit_activity_open_advanced"_s),
         guideShow(u"mobile_guide_edit_activity_auto_approve"_s, 4, 4, true)},
        {guideShow(u"mobile_guide_choice_bonus_select_one"_s, 1, 3, false),
         guideAct(u"mobile_guide_choice_bonus_add_scroll"_s),
         guideShow(u"mobile_guide_choice_bonus_add"_s, 2, 3, false),
         guideShow(u"mobile_guide_choice_bonus_completed_x"_s, 3, 3, true)},
        {guideShow(u"mobile_guide_user_transactions_balance_overview"_s, 1, 4, false),
         guideShow(u"mobile_guide_user_transactions_balance_pocket_money"_s, 2, 4, true),
         guideShow(u"mobile_guide_user_transactions_transfer"_s, 3, 4, true),
         guideShow(u"mobile_guide_user_transactions_deposit_withdraw"_s, 4, 4, true)},
        {guideShow(u"mobile_guide_user_transfer_button"_s, 1, 4, false),
         guideShow(u"mobile_guide_user_transfer_select_user"_s, 2, 4, true),
         guideShow(u"mobile_guide_user_transfer_value_to_convert"_s, 3, 4, true),
         guideShow(u"mobile_guide_user_transfer_rate"_s, 4, 4, true)},
        {guideShow(u"mobile_guide_user_deposit_withdraw_button"_s, 1, 3, false),
         guideShow(u"mobile_guide_user_deposit_withdraw_select_user"_s, 2, 3, true),
         guideShow(u"mobile_guide_user_deposit_withdraw_transaction_type"_s, 3, 3, true)},
    };
}

}  // namespace

GuideDataHolder::GuideDataHolder() : sequences_(guideSequences()) {}

// Equality covers all five fields, so an entry with a known id but another step or count finds no
// list.
const std::vector<GuideEntity>* GuideDataHolder::sequenceOf(const GuideEntity& entry) const {
    for (const auto& sequence : sequences_)
        if (std::find(sequence.begin(), sequence.end(), entry) != sequence.end()) return &sequence;
    return nullptr;
}

void GuideDataHolder::next(const GuideEntity& entry) {
    const auto* sequence = sequenceOf(entry);
    if (!sequence) return;
    // This second search cannot miss, since sequenceOf has just found the entry in the same list;
    // that is why `at` may be stepped forward unchecked.
    auto at = std::find(sequence->begin(), sequence->end(), entry);
    // From 5 of 6 this posts 6 of 6; from 6 of 6 it reaches the end and posts nothing.
    if (++at != sequence->end()) current.add(*at);
}

void GuideDataHolder::prev(const GuideEntity& entry) {
    const auto* sequence = sequenceOf(entry);
    if (!sequence) return;
    auto at = std::find(sequence->begin(), sequence->end(), entry);
    // Action entries are not skipped: from 4 of 4 in the edit-activity walk this posts the action
    // entry, not 3 of 4.
    current.add(at == sequence->begin() ? std::nullopt : std::optional(*(at - 1)));
}

bool GuideDataHolder::getDontShowAgain(const GuideEntity& entry) const {
    const auto* sequence = sequenceOf(entry);
    if (!sequence) return false;
    // Using find instead of [] keeps the method const and adds no entry for a list whose flag was
    // never set; such a list counts as false.
    const auto found = dontShowAgain_.find(sequence->front().id);
    return found != dontShowAgain_.end() && found->second;
}

void GuideDataHolder::setDontShowAgain(const GuideEntity& entry, bool value) {
    for (const auto& sequence : sequences_)
        if (std::find(sequence.begin(), sequence.end(), entry) != sequence.end())
            dontShowAgain_[sequence.front().id] = value;
}

void GuideDataHolder::clear() { current.add(std::nullopt); }
