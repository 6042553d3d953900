#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/utils/enum_support.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/core/subscription.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ActivityCardGrid;
class InputField;
class NumberedOutlinedButtonNew;
class QLabel;
class QStackedLayout;

KESTROVA_ENUM(QuickFilter, ALL, TOKENS, GEMS)

// The child's pick of a new activity from the family's catalogue: a grid of cards, each
// already made into an activity for the child, with a quick filter (all, with tokens,
// with gems) and a search field, and a first tile to make an activity of one's own when
// the child's avatar allows it. A card's button takes the activity on (stored at once,
// due); its preview also offers to report it done through the bonus chooser. Closes with
// the activity taken on or reported, with true after the activity editor saved, or with
// nothing.
class CreateActivityChildStyleDialog : public DialogFrame {
    Q_OBJECT
public:
    using OnActivities = std::function<void(const std::vector<Activity>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<ActivityTemplate>> templates;
        // The standard activities `creatorId` made in the last 30 days; an inactive
        // subscription when the query cannot run.
        std::function<platform::Subscription(const QString& creatorId, OnActivities onActivities)> activitiesCreatedBy;
        std::function<std::vector<Activity>(const std::optional<QString>& avatarId)> currentActivities;
        std::function<QDateTime()> now;
        std::function<QString()> newTimeBasedId;
        // Stores a new activity under its id: none once stored, else the failure.
        std::function<QCoro::Task<std::optional<QString>>(Activity activity)> addActivity;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The read-only view of an activity without its assignee row, its actions area
        // replaced by `actions` (taken over).
        std::function<QWidget*(const Activity& activity, QWidget* actions, QWidget* parent)> makePreview;
        // The bonus chooser in save mode: the stored activity, none when closed.
        std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, const Activity& activity, bool save)>
            chooseBonuses;
        // The activity editor: true when it saved.
        std::function<QCoro::Task<bool>(QWidget* from, const Activity& activity)> openEditor;
    };

    static constexpr int kColumns = 3;
    static constexpr int kGap = 24;

    CreateActivityChildStyleDialog(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~CreateActivityChildStyleDialog() override;

    // Shows the dialog in a popup over the window of `from`: the activity, true, or none.
    static QCoro::Task<std::optional<QVariant>> open(QWidget* from, Dependencies dependencies, QString avatarId);

    const std::optional<std::vector<Activity>>& shown() const { return shown_; }
    const std::optional<Avatar>& child() const { return child_; }
    bool memberNotFound() const { return memberNotFound_; }
    QuickFilter quickFilterValue() const { return quickFilter_; }
    bool showsAddTile() const;
    ActivityCardGrid* grid() const { return grid_; }

    void quickFilter(QuickFilter value);
    // The actions of a card and of its preview.
    QCoro::Task<void> takeOn(Activity activity, QPointer<QWidget> preview);
    QCoro::Task<void> reportDone(Activity activity, QPointer<QWidget> preview);
    void openPreview(const Activity& activity);
    void onPressedAddNewActivity();
    QWidget* preview() const { return preview_; }

private:
    void setAvatar(const std::optional<std::vector<Avatar>>& avatars);
    void setListOfActivityTemplates(const std::vector<ActivityTemplate>& templates);
    void setAvatarActivities(const std::vector<Activity>& activities);
    void filter();
    void showState();
    Activity activityFor(const ActivityTemplate& item, const std::vector<Activity>& today, const QDateTime& now) const;
    QWidget* createNewItem(int width, QWidget* parent);
    QWidget* createActivityCard(const Activity& activity, int width, QWidget* parent);
    void closePreview();

    Dependencies dependencies_;
    QString avatarId_;
    SubscriptionBag subscriptions_;
    platform::Subscription recentQuery_;
    bool manager_ = false;
    std::optional<QString> accountId_;
    bool avatarsArrived_ = false;
    std::optional<Avatar> child_;
    bool memberNotFound_ = false;
    std::vector<ActivityTemplate> templates_;
    std::optional<QHash<QString, QDateTime>> recentUse_;
    std::optional<std::vector<Activity>> shown_;
    QuickFilter quickFilter_ = QuickFilter::ALL;
    bool busy_ = false;
    InputField* search_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* waiting_ = nullptr;
    QLabel* notFoundMember_ = nullptr;
    QWidget* content_ = nullptr;
    ActivityCardGrid* grid_ = nullptr;
    std::vector<NumberedOutlinedButtonNew*> filters_;
    QPointer<QWidget> preview_;
};
