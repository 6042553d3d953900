#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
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
#include <optional>
#include <utility>
#include <vector>

class BasicDialogHead;
class MarkdownFormFieldNew;
class QHBoxLayout;
class QVBoxLayout;

// The editor of one catalogue item (a new one when it has no id): the same picture,
// name, description, available-to, reward, checklist, schedule and tag sections as the
// activity editor. A manager editing a stored item may also delete it, duplicate it or
// make an activity from it; the duplicate and the activity open in the next dialog once
// this one has closed.
class TemplateDialog : public QWidget {
    Q_OBJECT
public:
    using Schedule = std::pair<Activity, std::optional<ModeRule>>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<ActivityTemplate>> templates;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<QDateTime()> now;                  // the family's time zone
        std::function<platform::Timestamp()> timestamp;  // the corrected clock
        std::function<QString()> newId;                  // a time-based (version 1) UUID
        std::function<QCoro::Task<std::optional<QString>>(QString text)> findPicture;
        std::function<QCoro::Task<std::optional<std::optional<QString>>>(QWidget* from, std::optional<QString> current,
                                                                         QString searchText)>
            pickImage;
        std::function<QCoro::Task<std::optional<Schedule>>(QWidget* from, const Activity& activity,
                                                           const std::optional<ModeRule>& rule)>
            editSchedule;
        std::function<QCoro::Task<std::optional<Reward>>(QWidget* from, Activity activity)> editReward;
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, Activity activity)> editChecklist;
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, Activity activity)> editTags;
        // Writes the whole item under `id`, and deletes one: none once stored, else why not.
        std::function<QCoro::Task<std::optional<QString>>(QString id, ActivityTemplate item)> saveTemplate;
        std::function<QCoro::Task<std::optional<QString>>(QString id)> deleteTemplate;
        std::function<QCoro::Task<bool>(QWidget* from)> confirmDelete;
        // The next dialogs: a template editor on the duplicate, the activity editor on the
        // activity made from the item.
        std::function<void(QWidget* from, const ActivityTemplate& item)> openTemplate;
        std::function<void(QWidget* from, const Activity& activity)> openActivity;
        // Runs `next` once this dialog has gone (the program waits 100 ms).
        std::function<void(std::function<void()> next)> afterClose;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The help card of the catalogue for those who may not change it: its title (none:
        // no help) and what opens it.
        std::function<std::optional<QString>()> helpTitle;
        std::function<void(QWidget* from)> openHelp;
    };

    TemplateDialog(Dependencies dependencies, const ActivityTemplate& item, QWidget* parent = nullptr);
    ~TemplateDialog() override;

    // Shows the editor over `from`'s window: true after a save or a delete.
    static QCoro::Task<bool> open(QWidget* from, Dependencies dependencies, ActivityTemplate item);
    static BasicDialogHead* framed(Dependencies dependencies, const ActivityTemplate& item,
                                   TemplateDialog** editor = nullptr);

    const ActivityTemplate& workingCopy() const { return working_; }
    const std::optional<QString>& nameError() const { return nameError_; }
    const std::optional<QString>& rewardError() const { return rewardError_; }
    bool isManager() const { return manager_; }

    bool isValidForm();
    QCoro::Task<bool> pressSave();
    QCoro::Task<void> pressDelete();
    void duplicate();
    void createActivity();
    // The activity that "create activity" makes from the working copy.
    Activity activityFromTemplate() const;
    void findMatchedPicture(const QString& text);
    void setName(const QString& text);
    void setAvailableTo(const std::vector<Avatar>& selection);
    void pickPicture();
    void manageReward();
    void manageSchedule();
    void editChecklist();
    void editTags();

    MarkdownFormFieldNew* nameEditor() const;

private:
    void setWorking(ActivityTemplate item);
    void rebuild();
    void rebuildTexts();
    void closeThenOpen(std::function<void(QWidget*)> next);

    Dependencies dependencies_;
    const ActivityTemplate given_;
    ActivityTemplate working_;
    std::optional<QString> fixedId_;
    std::vector<ActivityTemplate> templates_;
    std::vector<Avatar> avatars_;
    bool manager_ = false;
    bool superAdmin_ = false;
    bool busy_ = false;
    std::optional<QString> nameError_;
    std::optional<QString> rewardError_;
    std::optional<bool> builtManager_;
    bool builtSuperAdmin_ = false;
    QHBoxLayout* pictureSlot_ = nullptr;
    QWidget* pictureHolder_ = nullptr;
    QVBoxLayout* textsSlot_ = nullptr;
    QWidget* textsHolder_ = nullptr;
    QVBoxLayout* restSlot_ = nullptr;
    QWidget* restHolder_ = nullptr;
    QPointer<MarkdownFormFieldNew> nameEditor_;
    QPointer<MarkdownFormFieldNew> descriptionEditor_;
    QPointer<BasicDialogHead> frame_;
    SubscriptionBag subscriptions_;
};
