#pragma once

#include "app/enum/range.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/heartbeat/app_heartbeat_metric.h"
#include "app/widget/charts/level_line_chart.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/subscription.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

// A device's heartbeats over the last hours, one point per minute at the level of the
// state it reported (0 for a minute without one), followed live. The window is laid out
// anew from each list the subscription delivers; no timer moves it. The two kinds read
// the states differently: a box reports its display switched off (3), a computer or a
// phone that nobody is signed in (2).
class HeartbeatChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { general, box };
    using OnMetrics = std::function<void(const std::vector<AppHeartbeatMetric>&)>;

    struct Dependencies {
        // The device's heartbeats at or after `since`, newest first, live while the
        // handle lives; an empty handle when the query cannot be made.
        std::function<platform::Subscription(const QString& deviceId, platform::Timestamp since, OnMetrics)> streamApp;
        std::function<platform::Timestamp()> now;                         // the corrected clock
        std::function<QString(const platform::Timestamp&)> friendlyTime;  // a minute in the family's zone
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;
        // The drawing of the points; the program's (`makeLevelLineChart`) when empty.
        std::function<LevelLineChart*(QWidget* parent)> makeChart;
    };

    static constexpr Range kInitialRange = Range::HOURS_6;
    static constexpr int kChartHeight = 250;
    static constexpr int kRangeFieldWidth = 120;
    static constexpr qreal kMaxLevel = 5;

    HeartbeatChart(Kind kind, Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~HeartbeatChart() override;

    // One slot per minute of the `hours` before `nowMinute` (that minute itself left out),
    // oldest first: the newest heartbeat of that minute from `newestFirst`, else a filler.
    static std::vector<AppHeartbeatMetric> slotsOf(const std::vector<AppHeartbeatMetric>& newestFirst, qint64 nowMinute,
                                                   int hours);
    static QColor colourOf(Kind kind, qint64 value);
    static std::vector<LevelLineChart::ReferenceLine> referenceLines(Kind kind);
    // What a slot's state says, with the family's and the member's names where it has them.
    static QString statusText(Kind kind, const AppHeartbeatMetric& slot, const std::optional<Account>& account,
                              const std::vector<Avatar>& avatars);

    // Follows the window of `range` (what picking it in the dropdown does).
    void changeRange(Range range);

    Kind kind() const { return kind_; }
    Range range() const { return range_; }
    bool loading() const;
    const std::optional<std::vector<AppHeartbeatMetric>>& slots() const { return slots_; }
    QString selectionText() const;
    LevelLineChart* chart() const { return chart_; }

private:
    void onMetrics(int generation, const std::vector<AppHeartbeatMetric>& metrics);
    void onSelected(int index);
    void redraw();

    Kind kind_;
    Dependencies dependencies_;
    QString deviceId_;
    SubscriptionBag subscriptions_;
    platform::Subscription heartbeats_;
    int generation_ = 0;
    Range range_ = kInitialRange;
    bool loading_ = false;
    std::optional<std::vector<AppHeartbeatMetric>> slots_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;

    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    LevelLineChart* chart_ = nullptr;
    QLabel* selection_ = nullptr;
};

// The chart of a computer or a phone.
class GeneralHeartbeatChart final : public HeartbeatChart {
    Q_OBJECT
public:
    GeneralHeartbeatChart(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr)
        : HeartbeatChart(Kind::general, std::move(dependencies), std::move(deviceId), parent) {}
};

// The chart of the set-top box.
class KestrovaBoxHeartbeatChart final : public HeartbeatChart {
    Q_OBJECT
public:
    KestrovaBoxHeartbeatChart(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr)
        : HeartbeatChart(Kind::box, std::move(dependencies), std::move(deviceId), parent) {}
};
