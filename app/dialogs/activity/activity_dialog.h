#pragma once

#include "app/dialogs/activity/activity_editor_operations.h"
#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/model/profile.h"
#include "app/model/reward.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BasicDialogHead;
class MarkdownFormFieldNew;
class ProgressButton;
class QHBoxLayout;
class QVBoxLayout;

// The editor of one activity (a new one when it has no id): its picture, name and
// description, whom it is for, its reward and bonuses, checklist, schedule with its
// consequences, tags and approval switches. What the viewer may change follows the
// activity's rights; Save, Save and complete and Delete write through the operations and
// close with true, Cancel of an approved activity with false, close and Esc with nothing.
class ActivityDialog : public QWidget {
    Q_OBJECT
public:
    using Schedule = std::pair<Activity, std::optional<ModeRule>>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<ActivityTemplate>> templates;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Bonus>> bonuses;
        LiveSource<Avatar> selectedAvatar;
        std::function<bool()> isTemplateAccount;
        std::function<QDateTime()> now;  // in the family's time zone
        // One activity or rule by id; none when absent or unreadable.
        std::function<QCoro::Task<std::optional<Activity>>(std::optional<QString> id)> loadActivity;
        std::function<QCoro::Task<std::optional<ModeRule>>(std::optional<QString> id)> loadRule;
        // The gallery picture that best matches a name: its address, none without one.
        std::function<QCoro::Task<std::optional<QString>>(QString text)> findPicture;
        // The picture picker: an address, an empty value (no picture), none when dismissed.
        std::function<QCoro::Task<std::optional<std::optional<QString>>>(QWidget* from, std::optional<QString> current,
                                                                         QString searchText)>
            pickImage;
        std::function<QCoro::Task<std::optional<Schedule>>(QWidget* from, const Activity& activity,
                                                           const std::optional<ModeRule>& rule)>
            editSchedule;
        std::function<QCoro::Task<std::optional<Reward>>(QWidget* from, Activity activity)> editReward;
        // The bonus chooser in its choosing mode (it stores nothing).
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, Activity activity)> chooseBonuses;
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, Activity activity)> editChecklist;
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, Activity activity)> editTags;
        // The plain delete question: true to delete.
        std::function<QCoro::Task<bool>(QWidget* from)> confirmDelete;
        // The dialog for one occurrence of a schedule: true once it deleted.
        std::function<QCoro::Task<bool>(QWidget* from, Activity occurrence, Activity parent, Avatar avatar)>
            deleteScheduled;
        std::function<void(const QString& text, ToastType type)> showToast;
        ActivityEditorOperations::Services operations;
    };

    ActivityDialog(Dependencies dependencies, const Activity& activity, QWidget* parent = nullptr);
    ~ActivityDialog() override;

    // Shows the editor over `from`'s window and waits: true after a save, a save and
    // complete or a delete; false otherwise.
    static QCoro::Task<bool> open(QWidget* from, Dependencies dependencies, Activity activity);
    // The editor in its frame; `editor` receives the content.
    static BasicDialogHead* framed(Dependencies dependencies, const Activity& activity,
                                   ActivityDialog** editor = nullptr);

    const Activity& workingCopy() const { return working_; }
    const std::optional<ModeRule>& consequenceRule() const { return rule_; }
    const std::optional<Activity>& scheduleParent() const { return parent_; }
    bool perChild() const { return perChild_; }
    void setPerChild(bool on);
    const std::optional<QString>& nameError() const { return nameError_; }
    const std::optional<QString>& assigneeError() const { return assigneeError_; }
    const std::optional<QString>& rewardError() const { return rewardError_; }
    bool isManager() const { return manager_; }
    bool readOnly() const;
    bool offersSaveAndComplete() const;

    // The checks before a write; on false one error shows.
    bool isValidForm();
    // The bottom bar's and the head's actions, as their presses run them.
    QCoro::Task<void> pressSave();
    QCoro::Task<void> pressSaveAndComplete();
    QCoro::Task<void> pressDelete();
    // Looks for a gallery picture for `text` and takes it while the picture is still empty.
    void findMatchedPicture(const QString& text);
    // The controls' actions.
    void setAssignees(const std::vector<Avatar>& selection);
    void setName(const QString& text);
    void pickPicture();
    void manageReward();
    void chooseBonuses();
    void manageSchedule();
    void editChecklist();
    void editTags();

    MarkdownFormFieldNew* nameEditor() const;
    MarkdownFormFieldNew* descriptionEditor() const;

private:
    ActivityEditorState state() const;
    void setWorking(Activity activity);
    void takeSheetResult(const Activity& passed, const Activity& returned);
    void rebuild();
    void rebuildTexts();
    void rebuildBottomBar();
    void fixTabOrder();
    void close(std::optional<bool> result);
    void showError(const QString& text);
    QWidget* scheduleSection(QWidget* parent);
    QWidget* rewardsSection(QWidget* parent);
    std::vector<QWidget*> bonusRows(QWidget* parent);

    Dependencies dependencies_;
    const Activity given_;
    Activity working_;
    std::optional<ModeRule> rule_;
    std::optional<Activity> parent_;
    std::vector<ActivityTemplate> templates_;
    std::vector<Avatar> avatars_;
    std::vector<Profile> modes_;
    std::vector<Bonus> bonuses_;
    std::optional<Avatar> selected_;
    bool manager_ = false;
    bool superAdmin_ = false;
    bool perChild_ = false;
    bool busy_ = false;
    bool ready_ = false;  // the live values that answer at once are in; one build follows
    std::optional<QString> nameError_;
    std::optional<QString> assigneeError_;
    std::optional<QString> rewardError_;
    std::shared_ptr<ActivityEditorOperations> operations_;

    std::optional<bool> builtReadOnly_;
    bool builtSuperAdmin_ = false;
    QWidget* pictureHolder_ = nullptr;
    QHBoxLayout* pictureSlot_ = nullptr;
    QWidget* textsHolder_ = nullptr;
    QVBoxLayout* textsSlot_ = nullptr;
    QWidget* warningHolder_ = nullptr;
    QVBoxLayout* warningSlot_ = nullptr;
    QWidget* restHolder_ = nullptr;
    QVBoxLayout* restSlot_ = nullptr;
    QPointer<MarkdownFormFieldNew> nameEditor_;
    QPointer<MarkdownFormFieldNew> descriptionEditor_;
    QPointer<BasicDialogHead> frame_;
    QPointer<QWidget> bottomBar_;
    QPointer<QWidget> deleteAction_;
    SubscriptionBag subscriptions_;
};
