#pragma once

#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/model/rule/mode_rule.h"
#include "app/utils/enum_support.h"
#include "app/utils/result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// What the activity editor reads when it checks or writes: the activity as it was
// given, the working copy, and the family's live values of the moment the press came.
struct ActivityEditorState {
    Activity given;
    Activity working;
    std::optional<ModeRule> consequenceRule;
    std::vector<ActivityTemplate> templates;
    std::vector<Avatar> avatars;
    std::vector<Bonus> bonuses;
    std::optional<Avatar> actingAvatar;
    bool isManager = false;
    bool perChild = false;  // one activity for each assignee
    bool templateAccount = false;
};

// The control whose error a failed check shows under it.
enum class ActivityEditorField { name, assignees, reward };

struct ActivityEditorError {
    ActivityEditorField field;
    QString text;
    friend bool operator==(const ActivityEditorError&, const ActivityEditorError&) = default;
};

// How far the deletion of one occurrence of a schedule reaches.
KESTROVA_ENUM(DeleteScheduledReach, ONLY_THIS, ALL_FOR_AVATAR, ALL)

// The checks and writes of the activity editor, kept apart from the screen so each can
// be driven on its own. Every write is awaited in order and the first failure stops the
// rest: the caller keeps the dialog open and shows the error. The ids of the documents a
// save makes are drawn at the first press and kept, so pressing again after a failure
// writes the same documents instead of a second set.
class ActivityEditorOperations {
public:
    // Each write answers none once the store took it, else why not.
    using Write = QCoro::Task<std::optional<QString>>;
    struct Services {
        std::function<QString()> newId;  // a time-based (version 1) UUID
        std::function<platform::Timestamp()> now;
        std::function<Write(QString id, ActivityTemplate activityTemplate)> setTemplate;
        std::function<Write(QString id, Activity activity)> setActivity;
        std::function<Write(QString id)> deleteActivity;
        std::function<Write(QString id, ModeRule rule)> setRule;
        std::function<Write(QString id)> deleteRule;
        std::function<Write(QString ruleId, std::vector<ModeRuleExemption> exemptions)> addRuleExclusions;
        // The action log's entries; their failures are the log's own to report.
        std::function<void(const Activity& activity, const std::optional<Avatar>& acting,
                           const std::vector<Avatar>& avatars, const Activity& previous)>
            logActivity;
        std::function<void(const Activity& activity, const std::optional<Avatar>& acting,
                           const std::optional<Avatar>& assignee)>
            logDeletion;
        // Marks the "created an activity" learning step; started, never awaited.
        std::function<void()> activityCreated;
        // Whether `acting` may approve the completed activity at once.
        std::function<Result<bool>(const std::optional<Avatar>& acting, const Activity& activity,
                                   const std::vector<Bonus>& bonuses, bool isManager)>
            canApprove;
        std::function<void(const QString& line)> logLine;  // diagnostics
    };

    struct Outcome {
        std::vector<Activity> saved;
        std::optional<QString> error;  // the first failed write; nothing after it was written
    };

    explicit ActivityEditorOperations(Services services);

    const Services& services() const { return services_; }

    // The first failing check, none when the working copy may be saved.
    static std::optional<ActivityEditorError> validate(const ActivityEditorState& state);

    // The stored name of a consequence rule for an activity named `displayName`.
    static QString consequenceRuleName(const QString& displayName);
    // The working copy as it is stored: id, creation and change times, author and rule.
    Activity savedActivity(const ActivityEditorState& state);
    // Stores the working copy: its template, the rules and one shared activity or one per
    // assignee.
    QCoro::Task<Outcome> save(ActivityEditorState state);
    // Saves and marks each saved activity done with what the bonus chooser returned
    // (`chosen`): approved when the acting person may approve it, else waiting for it.
    QCoro::Task<Outcome> saveAndComplete(ActivityEditorState state, Activity chosen);
    // Deletes a stored activity and its consequence rule.
    QCoro::Task<std::optional<QString>> deleteActivity(Activity activity);
    // Deletes one occurrence of a schedule as far as `reach` says: its own document when
    // stored, then exclusions on the parent and its rule, or both deleted.
    QCoro::Task<std::optional<QString>> deleteOccurrence(DeleteScheduledReach reach, Activity occurrence,
                                                         Activity parent, Avatar avatar);
    // What `deleteOccurrence` does for `reach` on `parent`.
    enum class OccurrenceWrites { datedExclusion, openExclusion, deleteAll };
    static OccurrenceWrites occurrenceWrites(DeleteScheduledReach reach, const Activity& parent);

private:
    QString fixedId(std::optional<QString>& slot);

    Services services_;
    std::optional<QString> activityId_;
    std::optional<QString> templateId_;
    std::map<QString, std::pair<QString, QString>> perChildIds_;  // avatar id → (activity id, rule id)
};
