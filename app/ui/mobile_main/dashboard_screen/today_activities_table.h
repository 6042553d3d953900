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
    };

    enum class RowAction { reject, approve, complete };

    static constexpr int kRowHeight = 76;
    static constexpr int kDueRefreshMs = 10000;

    TodayActivitiesTable(Dependencies dependencies, QString avatarId, std::function<bool()> isManager,
                         QWidget* parent = nullptr);
    ~TodayActivitiesTable() override;

    AdvancedTableWidget& table() { return *table_; }
    // The activities shown, in shown order.
    std::vector<Activity> shownActivities();

    // The order of the table: the status order, then consequence, slot end and name.
    static const std::vector<ActivityStatusEnum>& statusOrder();
    static int compare(const Activity& a, const Activity& b);
    // What a row offers by the activity's status; approve and complete need the bonuses
    // chooser.
    static std::vector<RowAction> actionsOf(const Activity& activity, bool canChooseBonuses);

    // Paints the rows again, so their due times follow the clock; a timer calls it.
    void refreshDueTimes();

    // The row actions, as the buttons run them.
    void reject(const Activity& activity);
    void approve(const Activity& activity);
    void complete(const Activity& activity);

private:
    AdvancedTableWidget::Settings tableSettings();
    std::vector<TodayActivityRow> rowsOf(const std::vector<Activity>& activities,
                                         const std::vector<Avatar>& avatars) const;
    QWidget* makeActions(QWidget* parent, const Activity& activity);
    void setBusy(const QString& activityId, bool busy);
    void openChooseBonuses(const Activity& activity);

    Dependencies dependencies_;
    QString avatarId_;
    std::function<bool()> isManager_;
    QSet<QString> busy_;           // activities whose action runs
    std::vector<Avatar> avatars_;  // the family, as the rows were last made
    AdvancedTableWidget* table_ = nullptr;
};
