#pragma once

#include "app/enum/consequences_type.h"
#include "app/model/calendar/calendar_time_slot.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

// The strip of an activity's preview that tells what happens when a scheduled activity
// is not done in time (no rewards, or all or some modes blocked) and whether that time
// has passed: pink once lost or overdue, orange while there is still time, green when
// the reward was kept. It follows the clock by a refresh every 10 seconds.
class ConsequencesWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<ModeRule>> modeRules;
        LiveSource<std::vector<Profile>> modes;
        std::function<QDateTime()> now;  // the family's time zone
    };
    // What the preview hands over from the activity.
    struct Activity {
        std::optional<CalendarTimeSlot> timeSlot;
        std::optional<platform::Timestamp> createdAt;
        std::optional<QString> consequencesModeRuleId;
        std::optional<bool> consequencesNoRewards;
        std::optional<bool> completedNoRewards;
    };
    enum class Strip { None, RewardsLost, RewardsKept, NoRewards, BlockAllModes, BlockSomeModes };

    static constexpr int kRefreshMs = 10'000;

    ConsequencesWidget(Dependencies dependencies, Activity activity, QWidget* parent = nullptr);
    ~ConsequencesWidget() override;

    // None without a time slot; else whether the slot is over at `now`: on the day of
    // creation while the slot's end (0 counts as midnight) is not passed, to the minute.
    static std::optional<bool> isOverdue(const QDateTime& now, const std::optional<CalendarTimeSlot>& timeSlot,
                                         const std::optional<platform::Timestamp>& createdAt);

    // The periodic refresh: the verdict again at the clock's now.
    void refreshNow();

    Strip strip() const { return strip_; }
    bool overdue() const { return overdue_; }
    QString text() const;
    // The blocked modes' names joined by ", " (BLOCK_SOME_MODES).
    QString blockedModes() const { return blockedModes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Dependencies dependencies_;
    Activity activity_;
    SubscriptionBag subscriptions_;
    std::optional<ModeRule> rule_;
    std::optional<std::vector<Profile>> modes_;
    Strip strip_ = Strip::None;
    bool overdue_ = false;
    QString blockedModes_;
    QLabel* label_ = nullptr;
    QTimer* timer_ = nullptr;
};
