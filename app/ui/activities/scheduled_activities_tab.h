#pragma once

#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/calendar/calendar_status.h"
#include "app/ui/activities/activities_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One schedule as the scheduled tab shows it, judged when the list arrived (the rows
// are made again when it changes and at the start of every day).
struct ScheduledActivityRow {
    Activity activity;
    QStringList assignedNames;  // the assigned members, or the family's name when none
    bool createdByChild = false;
    std::optional<CalendarStatus> status;  // of the first calendar; none without one
    QStringList scheduleLines;             // the date range, the schedule's title, the due text
    QString scheduleTitles;                // every calendar's title, for the search
    QString reminders;                     // the first three reminders' titles, "..." after more
};

// The "scheduled" tab of the activities page: the family's recurring and dated
// activities with their schedule, reminders and status (active, planned or expired;
// the expired ones hidden at first). A row opens the activity editor.
class ScheduledActivitiesTab : public QWidget {
    Q_OBJECT
public:
    using OnActivities = std::function<void(const std::vector<Activity>&)>;
    struct Dependencies {
        // The schedules: of one member (its own or the whole family's smart id) or, with
        // none, of the whole family. An inactive subscription when none can be read.
        std::function<platform::Subscription(const std::optional<QString>& avatarId, OnActivities onActivities)>
            scheduledActivities;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Account> account;              // its name stands for the whole family
        AdvancedTableWidget::Dependencies table;  // its clock judges the schedules
    };

    static constexpr int kRowHeight = 76;
    // More reminders than this are cut short with "...".
    static constexpr int kShownReminders = 3;

    ScheduledActivitiesTab(Dependencies dependencies, ActivitiesScreenArguments arguments, QWidget* parent = nullptr);
    ~ScheduledActivitiesTab() override;

    AdvancedTableWidget& table() { return *table_; }
    // The rows shown, in shown order.
    std::vector<ScheduledActivityRow> shownRows();

    // The activity's status at `now`: its first calendar's; none without a calendar.
    static std::optional<CalendarStatus> statusOf(const Activity& activity, const QDateTime& now);
    // The reminders' titles joined by ", ", the first three and "..." when there are more.
    static QString remindersText(const Activity& activity);
    // The schedule cell's lines at `now`: for a recurring calendar its date range, then
    // the calendar's title and the time slot's due text (empty without a slot).
    static QStringList scheduleLinesOf(const Activity& activity, const QDateTime& now);
    static QColor statusColour(CalendarStatus status);

private:
    AdvancedTableWidget::Settings tableSettings();
    std::vector<ScheduledActivityRow> rowsOf(const std::vector<Activity>& activities) const;
    void deliver();
    void open(const Activity& activity);

    struct Feed {
        std::optional<std::vector<Activity>> activities;
        std::function<void(std::vector<ScheduledActivityRow>)> onData;
    };

    Dependencies dependencies_;
    ActivitiesScreenArguments arguments_;
    SubscriptionBag subscriptions_;
    std::vector<Avatar> avatars_;
    QString familyName_;
    std::shared_ptr<Feed> feed_;
    AdvancedTableWidget* table_ = nullptr;
};
