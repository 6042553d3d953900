#pragma once

#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/daily_summary.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QVBoxLayout;

// One device and mode of a child's day: how many sessions ran there and their time.
struct DailySummaryDeviceModeRow {
    QString deviceId;
    QString profileId;
    int sessions = 0;
    qint64 seconds = 0;  // each session's offline plus online time, cut to whole seconds
    friend bool operator==(const DailySummaryDeviceModeRow&, const DailySummaryDeviceModeRow&) = default;
};

// One child's day in full: the child and the day's screen time, the balances at the start
// with what was earned and spent, the devices and modes used, the activity counts and the
// activities approved that day with their rewards. Its two reads (the day's sessions and
// approved activities) run once, when the preview opens; they are not live.
class DailySummaryPreview : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The family as it is when the preview opens.
        std::function<std::optional<Account>()> account;
        std::function<std::vector<Avatar>()> avatars;
        std::function<std::vector<Profile>()> modes;
        std::function<std::vector<Device>()> devices;
        // The child's sessions created on the family-zone day of `day`, and its activities
        // approved that day; empty when there are none or the read failed.
        std::function<QCoro::Task<std::vector<Session>>(QString avatarId, platform::Timestamp day)> sessionsOfDay;
        std::function<QCoro::Task<std::vector<Activity>>(QString avatarId, platform::Timestamp day)> approvedOfDay;
        // Closes the panel the preview is shown in.
        std::function<void(QWidget* preview)> close;
    };

    static constexpr int kMaxContentHeight = 600;

    DailySummaryPreview(Dependencies dependencies, DailySummary summary, QWidget* parent = nullptr);

    const DailySummary& summary() const { return summary_; }
    const std::optional<Avatar>& child() const { return child_; }
    bool sessionsLoading() const { return !sessionsRead_; }
    bool activitiesLoading() const { return child_ && !activitiesRead_; }
    // The sessions grouped by device and mode: newest session first, each group where its
    // newest session is.
    static std::vector<DailySummaryDeviceModeRow> groupSessions(std::vector<Session> sessions);
    // "d MMM y": the year also for this year's days.
    static QString titleOf(const DailySummary& summary);

private:
    QWidget* buildBalances(QWidget* parent);
    void showSessions(const std::vector<Session>& sessions);
    void showActivities(const std::vector<Activity>& activities);

    Dependencies dependencies_;
    DailySummary summary_;
    std::optional<Account> account_;
    std::optional<Avatar> child_;
    bool sessionsRead_ = false;
    bool activitiesRead_ = false;
    QGridLayout* sessionsGrid_ = nullptr;
    QVBoxLayout* activitiesColumn_ = nullptr;
};
