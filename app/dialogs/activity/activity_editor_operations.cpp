/*
 * Checks an edited activity and carries out its writes: saving, saving with completion, deleting,
 * and removing one occurrence of a schedule. The writes are coroutines that await one service call
 * at a time and stop at the first one that returns an error text, leaving what was already written
 * in place. Saving builds the record first, then writes the catalogue template, the consequence
 * rule and the activity, either once for all assignees or once per child; completing runs that
 * same save and writes each result again with a status. Ids drawn for new records are kept in the
 * object, so a repeated save must go through the same instance to hit the same records.
 */
#include "app/dialogs/activity/activity_editor_operations.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {

// Prefixes the id to the form stored in belongSmartIds: "a1" becomes "avat_a1".
QString activityEditorSmartId(const QString& avatarId) { return u"avat_"_s + avatarId; }

// The assignees of `activity` in the family's order.
std::vector<Avatar> activityEditorAssignees(const Activity& activity, const std::vector<Avatar>& avatars) {
    return activity.getAssignedAvatarList(avatars);
}

QStringList activityEditorIds(const std::vector<Avatar>& avatars) {
    QStringList ids;
    for (const Avatar& avatar : avatars) ids.append(avatar.id);
    return ids;
}

// Makes names comparable regardless of case and outer spaces, so " Read" and "read " count as the
// same name.
QString activityEditorComparable(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

ActivityEditorOperations::ActivityEditorOperations(Services services) : services_(std::move(services)) {}

// Draws an id on first use and returns the same one afterwards. When a save fails halfway and is
// tried again, the second try overwrites the first one's record instead of creating a duplicate.
QString ActivityEditorOperations::fixedId(std::optional<QString>& slot) {
    if (!slot) slot = services_.newId();
    return *slot;
}

// Returns the first problem found, in the order name, assignees, reward, or nothing when the state
// may be saved. It only reads the state, so it can run as often as needed.
std::optional<ActivityEditorError> ActivityEditorOperations::validate(const ActivityEditorState& state) {
    const Activity& working = state.working;
    const QString name = working.instance.displayName().trimmed();
    if (name.isEmpty())
        return ActivityEditorError{ActivityEditorField::name,
                                   locText(u"page_activities"_s, u"error_enter_activity_name"_s)};
    // The name must be unique only when a non-manager creates a new activity from scratch. One
    // copied from a template shares its name with that template by design, and an existing
    // activity would collide with the catalogue entry its own save produced.
    if (!state.isManager && !working.copyFromActivityTemplate && !working.id) {
        for (const ActivityTemplate& item : state.templates) {
            if (activityEditorComparable(item.templateContent.displayName()) == activityEditorComparable(name))
                return ActivityEditorError{ActivityEditorField::name,
                                           locText(u"page_activities"_s, u"error_activity_name_not_unique"_s)};
        }
    }
    // Templates, and activities in a template account, may stay without assignees.
    if (working.belongSmartIds.isEmpty() && !state.templateAccount && !working.isActivityTemplate)
        return ActivityEditorError{ActivityEditorField::assignees,
                                   locText(u"page_activities"_s, u"error_assign_user"_s)};
    if (!working.reward)
        return ActivityEditorError{ActivityEditorField::reward,
                                   locText(u"app_constants"_s, u"error_message_select_reward"_s)};
    return std::nullopt;
}

QString ActivityEditorOperations::consequenceRuleName(const QString& displayName) {
    QString text = locText(u"page_activity"_s, u"consequences_block_msg"_s);
    // Replaces the first placeholder only, two characters long. A text without one is returned
    // unchanged, and a name that itself contains "{}" is not expanded again.
    const qsizetype at = text.indexOf(u"{}"_s);
    if (at >= 0) text.replace(at, 2, displayName);
    return text;
}

// Builds the record to be written without writing it. A new activity gets the kept id and the
// current time as its creation time; an existing one keeps both. An absent author is filled from
// the acting avatar, if there is one.
Activity ActivityEditorOperations::savedActivity(const ActivityEditorState& state) {
    const Activity& working = state.working;
    const platform::Timestamp now = services_.now();
    const bool isNew = !working.id.has_value();
    std::optional<QString> createdBy = working.createdBy;
    if (!createdBy && state.actingAvatar) createdBy = state.actingAvatar->id;
    // The rule id is wrapped in two optionals: the outer one says the field is given, the inner
    // one may be empty. That way an activity whose rule was removed loses its link, where a field
    // not given would keep the old id.
    Activity saved = working.copyWith({
        .id = isNew ? fixedId(activityId_) : *working.id,
        .createdAt = isNew ? std::optional<platform::Timestamp>(now) : working.createdAt,
        .lastModifyAt = now,
        .consequencesModeRuleId =
            std::optional<std::optional<QString>>(state.consequenceRule ? state.consequenceRule->id : std::nullopt),
    });
    // copyWith keeps a field that is not given, so the author is set here, absent included.
    saved.createdBy = createdBy;
    if (!isNew) saved.createdAt = working.createdAt;
    return saved;
}

// Runs the writes in a fixed order: template, removal of the old rule, new rule, activity. The
// state is taken by value because the coroutine outlives the call and reads it after each
// suspension. In the per-child case an error can come back together with the copies already stored
// in saved.
QCoro::Task<ActivityEditorOperations::Outcome> ActivityEditorOperations::save(ActivityEditorState state) {
    Outcome outcome;
    const Activity saved = savedActivity(state);

    // The catalogue learns every activity typed by name, so the next one is a pick away.
    if (std::optional<ActivityTemplate> item = saved.getActivityTemplate(state.templates)) {
        // A catalogue entry that already has an id is updated in place; otherwise the kept
        // template id is used, so a retry does not add a second entry.
        const QString id = item->id ? *item->id : fixedId(templateId_);
        auto writing = services_.setTemplate(id, item->copyWith({.id = std::optional<QString>(id)}));
        if (std::optional<QString> failed = co_await std::move(writing)) {
            outcome.error = u"Error on saving activity template: "_s + *failed;
            co_return outcome;
        }
    }

    if (!state.given.id && services_.activityCreated) services_.activityCreated();

    // The rule the schedule dialog replaced or removed goes first, so no stale block stays.
    const std::optional<QString>& oldRuleId = state.given.consequencesModeRuleId;
    // With old rule "r1", a state that has no rule or has "r2" deletes "r1", while a state that
    // still has "r1" leaves it alone. The comparison uses the activity as it was opened, since the
    // working copy may already carry the new id.
    if (oldRuleId && !oldRuleId->isEmpty() && (!state.consequenceRule || state.consequenceRule->id != oldRuleId)) {
        auto removing = services_.deleteRule(*oldRuleId);
        if (std::optional<QString> failed = co_await std::move(removing)) {
            outcome.error = failed;
            co_return outcome;
        }
    }

    const QString ruleName = consequenceRuleName(saved.instance.displayName());
    const std::vector<Avatar> assignees = activityEditorAssignees(saved, state.avatars);
    // Each assignee gets a separate activity and, if there is a consequence, a separate rule.
    // Children a1 and a2 give two copies, belonging to "avat_a1" and "avat_a2". This branch
    // returns before the shared write below, so the id in saved itself is not written.
    if (state.perChild) {
        for (const Avatar& assignee : assignees) {
            // The pair holds the activity id and the rule id for one child. It is remembered by
            // avatar id, so a retry after the second child failed rewrites the first child's copy
            // rather than adding another.
            auto known = perChildIds_.find(assignee.id);
            if (known == perChildIds_.end())
                known = perChildIds_.emplace(assignee.id, std::make_pair(services_.newId(), services_.newId())).first;
            const auto& [copyId, ruleId] = known->second;
            std::optional<QString> copyRuleId;
            // The rule is stored before the activity that refers to it, so a failure in between
            // cannot leave a copy pointing at a rule that was never written. Without a rule the id
            // stays empty and clears the link taken over from saved.
            if (state.consequenceRule) {
                ModeRule rule = state.consequenceRule->copyWith({});
                rule.id = ruleId;
                rule.name = ruleName;
                rule.avatars = QStringList{assignee.id};
                auto writing = services_.setRule(ruleId, rule);
                if (std::optional<QString> failed = co_await std::move(writing)) {
                    outcome.error = failed;
                    co_return outcome;
                }
                copyRuleId = ruleId;
            }
            const platform::ValueMap names{{assignee.id, platform::Value(assignee.name)}};
            Activity copy = saved.copyWith({.id = copyId,
                                            .avatarMap = names,
                                            .initialAvatarMap = names,
                                            .belongSmartIds = QStringList{activityEditorSmartId(assignee.id)},
                                            .consequencesModeRuleId = copyRuleId});
            if (services_.logActivity) services_.logActivity(copy, state.actingAvatar, state.avatars, state.given);
            auto writing = services_.setActivity(copyId, copy);
            if (std::optional<QString> failed = co_await std::move(writing)) {
                outcome.error = failed;
                co_return outcome;
            }
            outcome.saved.push_back(copy);
        }
        co_return outcome;
    }

    if (state.consequenceRule) {
        ModeRule rule = state.consequenceRule->copyWith({});
        rule.name = ruleName;
        rule.avatars = activityEditorIds(assignees);
        // No id is drawn here: the saved activity already took its link from this rule's id, so a
        // fresh one would leave the activity pointing elsewhere.
        if (!rule.id || rule.id->isEmpty()) {
            outcome.error = u"The consequence rule has no id"_s;
            co_return outcome;
        }
        auto writing = services_.setRule(*rule.id, rule);
        if (std::optional<QString> failed = co_await std::move(writing)) {
            outcome.error = failed;
            co_return outcome;
        }
    }
    if (services_.logActivity) services_.logActivity(saved, state.actingAvatar, state.avatars, state.given);
    auto writing = services_.setActivity(*saved.id, saved);
    if (std::optional<QString> failed = co_await std::move(writing)) {
        outcome.error = failed;
        co_return outcome;
    }
    outcome.saved.push_back(saved);
    co_return outcome;
}

// Saves first, then writes each saved activity a second time with its completion status; a
// per-child save therefore completes every copy. If one of these second writes fails, saved lists
// only the activities completed so far, although the others are stored uncompleted.
QCoro::Task<ActivityEditorOperations::Outcome> ActivityEditorOperations::saveAndComplete(ActivityEditorState state,
                                                                                         Activity chosen) {
    auto saving = save(state);
    Outcome outcome = co_await std::move(saving);
    if (outcome.error) co_return outcome;
    std::vector<Activity> completed;
    for (const Activity& saved : outcome.saved) {
        // The check sees what is paid: the repetitions and bonuses just chosen included.
        ActivityInstance content = saved.instance;
        content.multiply = chosen.instance.multiply;
        Activity done = saved.copyWith({.id = saved.id, .applyBonuses = chosen.applyBonuses, .instance = content});
        done.bonuses = chosen.bonuses;
        // Without an approval check, being a manager decides alone.
        const Result<bool> decision =
            services_.canApprove ? services_.canApprove(state.actingAvatar, done, state.bonuses, state.isManager)
                                 : Result<bool>(state.isManager, QString());
        if (!decision.isSucceed && services_.logLine)
            services_.logLine(u"canApproveActivity error: "_s + decision.message);
        // A refused approval is not an error: the activity is still written, but waits for
        // approval instead of being approved.
        const ActivityStatusEnum status =
            decision.isSucceed ? ActivityStatusEnum::approved : ActivityStatusEnum::approval_required;
        done = done.copyWith(
            {.id = done.id, .status = Tuple<ActivityStatusEnum, platform::Timestamp>(status, services_.now())});
        // The previous state passed here is the activity just saved, not the one the editor
        // opened, because the save has already logged that first change.
        if (services_.logActivity) services_.logActivity(done, state.actingAvatar, state.avatars, saved);
        auto writing = services_.setActivity(*saved.id, done);
        if (std::optional<QString> failed = co_await std::move(writing)) {
            outcome.error = failed;
            outcome.saved = completed;
            co_return outcome;
        }
        completed.push_back(done);
    }
    outcome.saved = completed;
    co_return outcome;
}

// Removes the rule before the activity. If the rule cannot be deleted, the activity stays with its
// link intact, so the deletion can be tried again. Absent or empty ids are skipped.
QCoro::Task<std::optional<QString>> ActivityEditorOperations::deleteActivity(Activity activity) {
    if (activity.consequencesModeRuleId && !activity.consequencesModeRuleId->isEmpty()) {
        auto removing = services_.deleteRule(*activity.consequencesModeRuleId);
        if (std::optional<QString> failed = co_await std::move(removing)) co_return failed;
    }
    if (activity.id && !activity.id->isEmpty()) {
        auto removing = services_.deleteActivity(*activity.id);
        if (std::optional<QString> failed = co_await std::move(removing)) co_return failed;
    }
    co_return std::nullopt;
}

// Chooses between deleting the whole schedule and excluding one child from it. For ONLY_THIS, a
// repeating schedule of one child gets a dated exclusion, while a one-off of one child is deleted.
// For ALL_FOR_AVATAR, a schedule shared by two children gets an exclusion without a date, and one
// with a single child is deleted.
ActivityEditorOperations::OccurrenceWrites ActivityEditorOperations::occurrenceWrites(DeleteScheduledReach reach,
                                                                                      const Activity& parent) {
    // "This occurrence" of a one-off schedule shared by several children excludes that
    // child's day only; deleting the parent would take the others' occurrences with it.
    if (reach == DeleteScheduledReach::ONLY_THIS && (!parent.isOneOffActivity() || !parent.isOneAvatarActivity()))
        return OccurrenceWrites::datedExclusion;
    if (reach == DeleteScheduledReach::ALL_FOR_AVATAR && !parent.isOneAvatarActivity())
        return OccurrenceWrites::openExclusion;
    return OccurrenceWrites::deleteAll;
}

// Deletes the occurrence's own record first, if it has an id, then changes the schedule behind it.
// In both branches the consequence rule is handled before the parent activity.
QCoro::Task<std::optional<QString>> ActivityEditorOperations::deleteOccurrence(DeleteScheduledReach reach,
                                                                               Activity occurrence, Activity parent,
                                                                               Avatar avatar) {
    if (occurrence.id && !occurrence.id->isEmpty()) {
        auto removing = services_.deleteActivity(*occurrence.id);
        if (std::optional<QString> failed = co_await std::move(removing)) co_return failed;
    }
    const std::optional<QString> ruleId = parent.consequencesModeRuleId && !parent.consequencesModeRuleId->isEmpty()
                                              ? parent.consequencesModeRuleId
                                              : std::nullopt;
    const OccurrenceWrites writes = occurrenceWrites(reach, parent);
    if (writes == OccurrenceWrites::deleteAll) {
        if (ruleId) {
            auto removing = services_.deleteRule(*ruleId);
            if (std::optional<QString> failed = co_await std::move(removing)) co_return failed;
        }
        if (parent.id && !parent.id->isEmpty()) {
            auto removing = services_.deleteActivity(*parent.id);
            if (std::optional<QString> failed = co_await std::move(removing)) co_return failed;
        }
        co_return std::nullopt;
    }
    // Both stay empty for an open exclusion, which thereby covers no particular day. A dated one
    // derives the day text from the same moment as the timestamp, so the two cannot disagree; an
    // occurrence without a creation time counts as today's.
    std::optional<platform::Timestamp> at;
    std::optional<QString> day;
    if (writes == OccurrenceWrites::datedExclusion) {
        at = occurrence.createdAt.value_or(services_.now());
        day = TZDateTimeExtensions::toDatabaseDate(TimestampExtensions::toDateTime(*at));
    }
    if (ruleId) {
        auto excluding = services_.addRuleExclusions(*ruleId, {ModeRuleExemption(avatar.id, day)});
        if (std::optional<QString> failed = co_await std::move(excluding)) co_return failed;
    }
    // An exclusion has to be stored on the parent, so a missing id is an error here, whereas the
    // full deletion above just skips it.
    if (!parent.id || parent.id->isEmpty()) co_return u"The schedule has no id"_s;
    // Starts from the parent's existing exclusions, so that those for other children and days
    // survive the write.
    std::vector<ActivityExclusion> exclusions = parent.excludeCalendars;
    exclusions.push_back({.avatarId = avatar.id, .date = at, .dateString = day});
    auto writing =
        services_.setActivity(*parent.id, parent.copyWith({.id = parent.id, .excludeCalendars = exclusions}));
    if (std::optional<QString> failed = co_await std::move(writing)) co_return failed;
    co_return std::nullopt;
}
