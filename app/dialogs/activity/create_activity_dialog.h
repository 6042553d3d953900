#pragma once

#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/core/subscription.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ActivityCardGrid;
class InputField;
class ProgressButton;
class QLabel;
class QStackedLayout;

// The parent's first step to a new activity: the family's catalogue with a search field,
// the items the acting member used longest ago first. Picking an item, or the add button
// with a typed name, makes a new unsaved activity and opens the activity editor on it;
// this dialog stores nothing and closes once the editor has closed. The avatar and
// catalogue lists are read once, when they first arrive.
class CreateActivityDialog : public DialogFrame {
    Q_OBJECT
public:
    using OnActivities = std::function<void(const std::vector<Activity>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<ActivityTemplate>> templates;
        // The id of the person using the application (the state hub's selected avatar).
        std::function<std::optional<QString>()> selectedAvatarId;
        // The standard activities `creatorId` made in the last 30 days; an inactive
        // subscription when the query cannot run.
        std::function<platform::Subscription(const QString& creatorId, OnActivities onActivities)> activitiesCreatedBy;
        // Today's activities of a member (none: nobody's).
        std::function<std::vector<Activity>(const std::optional<QString>& avatarId)> currentActivities;
        std::function<QDateTime()> now;
        std::function<QString()> newTimeBasedId;
        // The activity editor: true when it saved.
        std::function<QCoro::Task<bool>(QWidget* from, const Activity& activity)> openEditor;
    };

    static constexpr int kSearchMaxLength = 40;

    CreateActivityDialog(Dependencies dependencies, std::optional<QString> avatarId, QWidget* parent = nullptr);
    ~CreateActivityDialog() override;

    // Shows the dialog in a popup over the window of `from`; ends when it closed.
    static QCoro::Task<void> open(QWidget* from, Dependencies dependencies, std::optional<QString> avatarId);

    // The catalogue items shown, in order; none while waiting.
    const std::optional<std::vector<ActivityTemplate>>& shown() const { return shown_; }
    // Whether a member id was given that the family's list does not hold.
    bool memberNotFound() const { return memberNotFound_; }
    const std::optional<QHash<QString, QDateTime>>& recentUse() const { return recentUse_; }
    const std::optional<Avatar>& actingAvatar() const { return acting_; }
    const std::optional<Avatar>& targetAvatar() const { return target_; }

    // The new activity made from an item, or from the typed name, for the target member.
    Activity activityFromTemplate(const ActivityTemplate& item) const;
    Activity activityFromName() const;
    void onPressedCreateActivityFrom(const ActivityTemplate& item);
    void onPressedAddNewActivity();

    // The order of the use sort: the one used longest ago first, the unused last.
    static void sortByUse(std::vector<ActivityTemplate>& templates, const QHash<QString, QDateTime>& recentUse);
    // Template id → the latest creation of an activity made from it.
    static QHash<QString, QDateTime> recentUseOf(const std::vector<Activity>& activities);

private:
    void setListOfAvatars(const std::vector<Avatar>& avatars);
    void setListOfActivityTemplates(const std::vector<ActivityTemplate>& templates);
    void setAvatarActivities(const std::vector<Activity>& activities);
    void filter();
    void showState();
    void openEditorOn(Activity activity);

    Dependencies dependencies_;
    std::optional<QString> avatarId_;
    SubscriptionBag subscriptions_;
    platform::Subscription recentQuery_;
    bool manager_ = false;
    std::optional<QString> accountId_;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<Avatar> acting_;
    std::optional<Avatar> target_;
    bool memberNotFound_ = false;
    std::optional<std::vector<ActivityTemplate>> templates_;
    std::optional<QHash<QString, QDateTime>> recentUse_;
    std::optional<std::vector<ActivityTemplate>> shown_;
    bool editorOpen_ = false;
    InputField* search_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* notFoundMember_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ActivityCardGrid* list_ = nullptr;
    ProgressButton* add_ = nullptr;
};
