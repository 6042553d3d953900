#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/ui/activities/activities_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomDateRange;

// One approved activity as the completed tab shows it: the record and what the tab
// derived from the family when the list arrived, so the worker threads only read.
struct CompletedActivityRow {
    Activity activity;
    QStringList assignedNames;  // the assigned members, or the family's name when none
    bool createdByChild = false;
};

// The "completed" tab of the activities page: the family's approved activities of a
// chosen period (the last 30 days at first, moved on as the days pass), newest first,
// with when each was completed and approved. A row opens the activity's preview; its
// button rejects the activity, which takes back the approval (the back end takes back
// what it paid).
class CompletedActivitiesTab : public QWidget {
    Q_OBJECT
public:
    using OnActivities = std::function<void(const std::vector<Activity>&)>;
    struct Dependencies {
        // The approved activities changed in the range: of one member (its own smart id)
        // or, with none, of the whole family. An inactive subscription when none can be read.
        std::function<platform::Subscription(const std::optional<QString>& avatarId, const CustomDateRange& range,
                                             OnActivities onActivities)>
            completedActivities;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Account> account;                            // its name stands for the whole family
        std::function<std::optional<Avatar>()> selectedAvatar;  // the adult who rejects
        // None once rejected, else the failure's text.
        std::function<QCoro::Task<std::optional<QString>>(Activity, std::optional<Avatar>, std::vector<Avatar>)>
            rejectActivity;
        std::function<void(const QString& text, ToastType type)> showToast;
        AdvancedTableWidget::Dependencies table;  // its clock dates the range
    };

    // One line of the date cell: a status badge and the instant it names.
    struct DateLine {
        enum class Kind { completedApproved, completed, approved };
        Kind kind = Kind::completedApproved;
        std::optional<platform::Timestamp> at;
        friend bool operator==(const DateLine&, const DateLine&) = default;
    };

    static constexpr int kRowHeight = 76;

    CompletedActivitiesTab(Dependencies dependencies, ActivitiesScreenArguments arguments, QWidget* parent = nullptr);
    ~CompletedActivitiesTab() override;

    AdvancedTableWidget& table() { return *table_; }
    // The activities shown, in shown order.
    std::vector<Activity> shownActivities();

    // The date cell's lines: one when the activity was approved as it was completed
    // (equal instants, or both absent), else the completion and then the approval.
    static std::vector<DateLine> dateLinesOf(const Activity& activity);
    // A line's tooltip: its instant, or "?????" when it is missing.
    static QString toolTipOf(const DateLine& line);
    // The default range: from the start of the day 30 days before `now` to the start of tomorrow.
    static TableDateRange defaultRange(const QDateTime& now);

    // Rejects the activity, as its row's button does.
    void reject(const Activity& activity);
    bool isRejecting(const QString& activityId) const { return busy_.contains(activityId); }

private:
    AdvancedTableWidget::Settings tableSettings();
    std::vector<CompletedActivityRow> rowsOf(const std::vector<Activity>& activities) const;
    QWidget* makeReject(QWidget* parent, const Activity& activity);
    void setBusy(const QString& activityId, bool busy);

    void deliver();

    // The newest subscription's list and where its rows go.
    struct Feed {
        std::optional<std::vector<Activity>> activities;
        std::function<void(std::vector<CompletedActivityRow>)> onData;
    };

    Dependencies dependencies_;
    ActivitiesScreenArguments arguments_;
    SubscriptionBag subscriptions_;
    std::vector<Avatar> avatars_;  // the family, as the rows are made
    QString familyName_;
    std::shared_ptr<Feed> feed_;
    QSet<QString> busy_;
    AdvancedTableWidget* table_ = nullptr;
};
