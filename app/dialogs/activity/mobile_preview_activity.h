#pragma once

#include "app/dialogs/activity/preview_activity_actions.h"
#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/speeker.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class PreviewChecklistRow;

// The card of one activity, or of one day's occurrence of a scheduled one: its picture,
// name and status, when it was completed, approved or rejected, its reward and applied
// bonuses, the time left, whom it is for, its schedule, reminders and consequences, the
// description, the evidence photo and tags (for a manager), and its checklist, whose
// marks are stored at once. A spinner shows until the family's bonuses and members are
// known. The foot completes, approves, rejects or undoes it; the head edits or deletes
// it once its schedule (when it has one) was read. Esc and the close icon close it.
class MobilePreviewActivity : public DialogFrame {
    Q_OBJECT
public:
    // Errors are texts: none once stored, else what went wrong.
    using Outcome = QCoro::Task<std::optional<QString>>;

    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Bonus>> bonuses;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Avatar> selectedAvatar;  // the member acting
        std::function<QDateTime()> now;     // the corrected present in the family's time zone
        // The consequences strip of the activity; none: not shown.
        std::function<QWidget*(const Activity& activity, QWidget* parent)> makeConsequences;
        Speeker::Dependencies speeker;
        // Whether the family's activities can be read now (a family is chosen); while
        // not, the schedule is never read and the head stays empty.
        std::function<bool()> canReadActivities;
        // One stored activity; none when it is missing or cannot be read.
        std::function<QCoro::Task<std::optional<Activity>>(QString id)> readActivity;
        // A partial write that nobody waits for (its failure is logged).
        std::function<void(const QString& id, platform::ValueMap fields)> updateActivity;
        std::function<Outcome(Activity activity, std::optional<Avatar> actor, std::vector<Avatar> avatars)>
            rejectActivity;
        std::function<Outcome(Activity activity, std::optional<Avatar> actor)> undoActivity;
        std::function<Outcome(QString id)> deleteActivity;
        std::function<Outcome(QString id)> deleteTemplate;
        // Writes the deletion into the family's event log.
        std::function<void(const Activity& activity, const std::optional<Avatar>& actor,
                           const std::optional<Avatar>& assigned)>
            logDeleted;
        // The bonus chooser that completes or approves the activity: the activity once
        // stored, none when it was closed.
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, const Activity& activity, bool save)>
            chooseBonuses;
        // The activity editor: true when it saved or deleted. None: no Edit.
        std::function<QCoro::Task<bool>(QWidget* from, const Activity& activity)> editActivity;
        // Deletes one day's occurrence, or the child's whole series, asking which: true
        // when it deleted. None: the occurrence is deleted as a plain activity.
        std::function<QCoro::Task<bool>(QWidget* from, const Activity& occurrence, const Activity& parentSchedule,
                                        const Avatar& assigned)>
            deleteScheduled;
        std::function<void(const QString& text, ToastType type)> showToast;
        // Whether evidence photos can be taken on this device (phones only); a child
        // cannot report an activity that needs one done elsewhere.
        bool evidenceUploadable = false;
    };

    // The opener's own action bar, built in `parent`; none, or a null answer, keeps the
    // standard bar. With it the head has no actions and the checklist does not react.
    using ActionsBuilder = std::function<QWidget*(QWidget* parent)>;

    struct Arguments {
        Activity activity;
        ActionsBuilder actionsBuilder;
        bool showAssignees = true;
    };

    static constexpr int kPictureSide = 120;
    static constexpr int kMaxWidth = 620;

    MobilePreviewActivity(Dependencies dependencies, Arguments arguments, QWidget* parent = nullptr);
    // The preview with the standard action bar.
    MobilePreviewActivity(Dependencies dependencies, Activity activity, bool showAssignees, QWidget* parent = nullptr);
    ~MobilePreviewActivity() override;

    // Shows the preview in a popup over the window of `from` until it closes.
    static QCoro::Task<void> open(QWidget* from, Dependencies dependencies, Arguments arguments);

    // Whether the activity has a consequence, so the strip is shown.
    static bool hasConsequence(const Activity& activity);

    // What the card shows now: none while it is read again after an edit.
    const std::optional<Activity>& displayedActivity() const { return displayed_; }
    bool parentLoaded() const { return parentLoaded_; }
    const std::optional<Activity>& parentSchedule() const { return parent_; }
    // Whether the spinner shows instead of the card.
    bool waiting() const;
    bool isManager() const { return manager_; }
    std::vector<PreviewActivityActions::HeadEntry> headActions() const;
    std::vector<PreviewActivityActions::FootButton> footButtons() const;

    // A mark of the checklist item at `index` set to `mark` (none: unmarked), as its
    // thumbs do.
    void changeChecklistItem(int index, std::optional<bool> mark);

    // The foot's and the head's operations, as their buttons run them.
    QCoro::Task<void> completeWithBonus();
    QCoro::Task<void> rejectActivity();
    QCoro::Task<void> undoActivity();
    QCoro::Task<void> deleteActivity(bool onParentSchedule);
    QCoro::Task<void> editActivity(bool onParentSchedule);

Q_SIGNALS:
    // Once it closed (by its close icon, Esc or an action), for a holder that embeds it.
    void closeRequested();

private:
    void readParentSchedule();
    void rebuild();
    QWidget* buildCard();
    QWidget* buildHead(QWidget* parent);
    QWidget* buildSummary(const Activity& activity, QWidget* parent);
    QWidget* buildPicture(const Activity& activity, QWidget* parent);
    QWidget* buildDetailsBox(const Activity& activity, QWidget* parent);
    QWidget* buildFoot(const Activity& activity, QWidget* parent);
    QWidget* footButton(PreviewActivityActions::FootButton button, bool alone, QWidget* parent);
    std::vector<Avatar> assignedAvatars() const;
    void toast(const QString& text, ToastType type) const;
    void failed(const QString& failure) const;

    Dependencies dependencies_;
    ActionsBuilder actionsBuilder_;
    bool showAssignees_ = true;
    std::optional<Activity> displayed_;
    std::optional<Activity> parent_;
    bool parentLoaded_ = false;
    bool manager_ = false;
    bool constructing_ = false;
    std::optional<Avatar> selectedAvatar_;
    std::optional<std::vector<Bonus>> bonuses_;
    std::optional<std::vector<Avatar>> avatars_;
    SubscriptionBag subscriptions_;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> shown_;
    std::vector<QPointer<PreviewChecklistRow>> checklistRows_;
};
