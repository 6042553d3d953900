#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QMetaType>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class GroupedListView;

// One activity as its row in the child's history shows it.
struct ChildHistoryRow {
    Activity activity;
    QString time;  // when it was approved, in the family's zone
};
Q_DECLARE_METATYPE(ChildHistoryRow)

// The child's activity history: the approved activities last changed in the last 90 days
// (from the start of today), newest first, grouped by day under headers with the day's
// earned tokens and gems. The range is fixed when the page opens; the list is one live
// query bounded by it, so the years before cost nothing. A row opens the activity's preview.
class MobileChildStyleActivities : public QWidget {
    Q_OBJECT
public:
    using OnActivities = std::function<void(const std::vector<Activity>&)>;
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        std::function<platform::Timestamp()> now;  // the corrected present
        std::function<QDateTime()> dateTimeNow;    // the same in the family's zone
        // The live approved activities of `avatarId` last changed in the range; none while
        // no family is bound (the page keeps its spinner).
        std::function<std::optional<platform::Subscription>(const QString& avatarId, const CustomDateRange& range,
                                                            OnActivities onActivities)>
            completedActivities;
    };

    static inline const QString kPage = QStringLiteral("child_style_activities");

    struct Day {
        QString heading;
        std::vector<Activity> activities;  // newest first
        QString tokens;                    // "+12", "0"
        QString gems;
        // The test ids of the two sums: "tid_sum_tokens_" and "tid_sum_gems_" with the
        // heading's part before its first comma.
        QString tokensId;
        QString gemsId;
    };
    // Cuts activities (newest first) into days by the heading of their last change.
    static std::vector<Day> groupByDay(const std::vector<Activity>& activities, const QDateTime& reference);

    MobileChildStyleActivities(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileChildStyleActivities() override;

    const QString& avatarId() const { return avatarId_; }
    // The range asked for: from the start of today less 90 days to the start of tomorrow.
    const CustomDateRange& range() const { return *range_; }
    // None until both the child and the first answer are known.
    const std::optional<std::vector<Day>>& days() const { return days_; }
    GroupedListView& list() const { return *list_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void openRow(const QModelIndex& index);

    Dependencies dependencies_;
    QString avatarId_;
    std::unique_ptr<CustomDateRange> range_;
    std::optional<Avatar> avatar_;
    bool avatarKnown_ = false;
    std::optional<std::vector<Activity>> activities_;
    std::optional<std::vector<Day>> days_;
    GroupedListView* list_ = nullptr;
    SubscriptionBag subscriptions_;
    std::optional<platform::Subscription> query_;
};
