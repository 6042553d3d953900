#pragma once

#include "app/model/action.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/ui/actions/events_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomDateRange;
class QLabel;

// One entry of the event log as the page shows it: the record and what the page took
// from the family when the list arrived, so the table's worker threads only read.
struct EventsPageRow {
    Action action;
    std::vector<Avatar> creators;
    std::optional<Device> creatorDevice;
    std::vector<Avatar> receivers;
    std::optional<Device> receiverDevice;
    QString status;
    QString description;  // markdown
};

// The parents' page of the account's event log: who did what, for whom, when, and
// whether a command is still pending, done or failed. Opened from a device's health
// panel it lists only the entries that concern that device, whatever range is picked.
class EventsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using OnActions = std::function<void(const std::vector<Action>&)>;
    struct Dependencies {
        // The entries of the range, of the device when one is named, newest first, at
        // most `limit`; none when the query cannot be built.
        std::function<std::optional<platform::Subscription>(
            const CustomDateRange& range, qint64 limit, const std::optional<QString>& deviceId, OnActions onActions)>
            actionsTableStream;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Device>> devices;
        std::function<bool()> isStaff;
        bool phoneLayout = false;  // cards instead of the grid
        AdvancedTableWidget::Dependencies table;
    };
    enum class Status { pending, failed, done };

    static constexpr int kStaffLimit = 1000;
    static constexpr int kLimit = 500;
    static constexpr int kRowHeight = 64;

    EventsScreenMobileWeb(Dependencies dependencies, EventsScreenArguments arguments, QWidget* parent = nullptr);
    ~EventsScreenMobileWeb() override;

    const EventsScreenArguments& arguments() const { return arguments_; }
    // The table, once the family's members and devices have arrived.
    AdvancedTableWidget* table() const { return table_; }
    // The rows shown, in shown order.
    std::vector<EventsPageRow> shownRows() const;

    static Status statusOf(const Action& action);
    static QString statusText(Status status);
    static QColor statusColor(Status status);
    // The markdown description: the reason, the failure reason on a line of its own, and
    // for edits an empty line and the changed values. What devices wrote is escaped.
    static QString descriptionOf(const Action& action);
    // The range the Created column starts with: today, on `now`.
    static TableDateRange todayRange(const QDateTime& now);

private:
    void onAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void onDevices(const std::optional<std::vector<Device>>& devices);
    void buildWhenReady();
    void deliver();
    std::vector<Avatar> avatarsOf(const std::optional<QString>& userId) const;
    std::optional<Device> deviceOf(const std::optional<QString>& deviceId) const;
    std::vector<EventsPageRow> rowsOf(const std::vector<Action>& actions) const;
    AdvancedTableWidget::Settings tableSettings();
    qint64 limit() const;

    struct Feed {
        std::optional<std::vector<Action>> actions;
        std::function<void(std::vector<EventsPageRow>)> onData;
    };

    Dependencies dependencies_;
    EventsScreenArguments arguments_;
    SubscriptionBag subscriptions_;
    std::optional<QHash<QString, std::vector<Avatar>>> avatarsByUserId_;
    std::optional<QHash<QString, Device>> devicesById_;
    std::shared_ptr<Feed> feed_;
    QLabel* spinner_ = nullptr;
    AdvancedTableWidget* table_ = nullptr;
};
