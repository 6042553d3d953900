#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <deque>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// One open activity as the member's table shows it: the record and what the table
// derived from the family when the list arrived, so the worker threads only read.
struct TodayActivityRow {
    Activity activity;
    std::vector<Avatar> assigned;  // the family members it is for
    QStringList assignedNames;     // their names; one empty name when none is known
    bool createdByChild = false;
};

// The table of one member's open activities of today, most urgent first: waiting for
// approval, rejected, due; then by consequence, slot end and name. A parent rejects,
// approves or completes each one from its row; a row opens the activity's preview.
class TodayActivitiesTable : public QWidget {
    Q_OBJECT
public:
    using RejectActivity =
        std::function<QCoro::Task<std::optional<QString>>(Activity, std::optional<Avatar>, std::vector<Avatar>)>;

    struct Dependencies {
        // Today's activities of the family that are not done or approved.
        LiveSource<std::vector<Activity>> activities;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<std::optional<Avatar>()> selectedAvatar;  // the signed-in adult, who rejects
        // None once rejected, else the failure's text.
        RejectActivity rejectActivity;
        std::function<void(const QString& text, ToastType type)> showToast;
        AdvancedTableWidget::Dependencies table;  // its clock also dates the rows
        // Approves as it stands (approve all); none once stored, else the failure's text.
        std::function<QCoro::Task<std::optional<QString>>(Activity)> approveActivity;
    };

    // How the table is shown: one member's summary, or the whole family's agenda with
    // its search, filters and presets.
    struct Options {
        std::optional<QString> memberId;  // none: every activity of the family
        QString tableId = QStringLiteral("today_activities_table");
        bool filters = false;  // search bar and column filters
        std::vector<ActivityStatusEnum> defaultStatusFilter;
        std::optional<QString> assignedPreset;  // a name the assigned column starts filtered to
        std::function<QWidget*(QWidget* parent)> headerAction;
        QString emptyText;
    };

    enum class RowAction { reject, approve, complete };

    static constexpr int kRowHeight = 76;
    static constexpr int kDueRefreshMs = 10000;

    TodayActivitiesTable(Dependencies dependencies, QString avatarId, std::function<bool()> isManager,
                         QWidget* parent = nullptr);
    TodayActivitiesTable(Dependencies dependencies, Options options, std::function<bool()> isManager,
                         QWidget* parent = nullptr);
    ~TodayActivitiesTable() override;

    AdvancedTableWidget& table() { return *table_; }
    // The activities shown, in shown order.
    std::vector<Activity> shownActivities();

    // The order of the table: the status order, then consequence, slot end and name.
    static const std::vector<ActivityStatusEnum>& statusOrder();
    static int compare(const Activity& a, const Activity& b);
    // What a row offers by the activity's status; approve and complete need the bonuses
    // chooser, and approve is a manager's: another adult's approval would only hand the
    // activity to that adult and leave it waiting.
    static std::vector<RowAction> actionsOf(const Activity& activity, bool canChooseBonuses, bool isManager);

    // Paints the rows again, so their due times follow the clock; a timer calls it.
    void refreshDueTimes();

    // The row actions, as the buttons run them.
    void reject(const Activity& activity);
    void approve(const Activity& activity);
    void complete(const Activity& activity);
    // Approves every shown activity waiting for approval, one after another; `done` gets
    // the number attempted. Approvals of one schedule each rewrite its excluded days, so
    // every approval of the table waits for the one before.
    void approveAll(std::function<void(int attempted)> done);
    bool isApproving() const { return approving_; }

private:
    AdvancedTableWidget::Settings tableSettings();
    std::vector<TodayActivityRow> rowsOf(const std::vector<Activity>& activities,
                                         const std::vector<Avatar>& avatars) const;
    QWidget* makeActions(QWidget* parent, const Activity& activity);
    void setBusy(const QString& activityId, bool busy);
    void openChooseBonuses(const Activity& activity);
    void enqueueApproval(std::function<QCoro::Task<void>()> job);
    void runNextApproval();
    static QCoro::Task<void> chooseBonusesInTurn(
        QPointer<TodayActivitiesTable> self,
        std::function<QCoro::Task<std::optional<Activity>>(QWidget*, const Activity&, bool)> open, Activity activity,
        QString id);
    static QCoro::Task<void> approveInTurn(std::function<QCoro::Task<std::optional<QString>>(Activity)> approve,
                                           Activity activity, std::function<void(int)> done, int attempted);
    bool manager() const { return isManager_ && isManager_(); }

    Dependencies dependencies_;
    Options options_;
    std::function<bool()> isManager_;
    QSet<QString> busy_;           // activities whose action runs
    std::vector<Avatar> avatars_;  // the family, as the rows were last made
    AdvancedTableWidget* table_ = nullptr;
    std::deque<std::function<QCoro::Task<void>()>> approvals_;
    bool approving_ = false;
};
