#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/devices_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// One device as the devices page lists it: the record and what the page derived from
// it when the list arrived (the judgements that need the clock are made once per
// delivery on the UI thread, so the table's worker threads only read).
struct DevicesPageRow {
    Device device;
    DeviceHealth health = DeviceHealth::HEALTHY;
    QString lastUser;  // the last signed-in member's name, "—" when none is known
    bool thisComputer = false;
};

// The parent's page of the family's devices: one table row per device paired with the
// account, filterable by the last signed-in member through a row of chips. A row opens
// the device's settings; "link_mobile_device" starts linking a new one.
class DevicesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Device>> devices;  // the account's live device list
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Account> account;
        std::function<std::optional<QString>()> thisDeviceId;
        std::function<platform::Timestamp()> now;  // the corrected clock
        std::function<QString()> language;         // the interface language's code
        AdvancedTableWidget::Dependencies table;
        // The device's settings dialog, opened scrolled to its bottom when asked.
        std::function<void(QWidget* from, const QString& deviceId, bool scrollToBottom)> openDevice;
        // Starts linking a new device; the button is left out when empty.
        std::function<void(QWidget* from)> linkDevice;
    };

    static constexpr int kRefreshIntervalMs = 5000;

    DevicesScreenMobileWeb(Dependencies dependencies, DevicesScreenArguments arguments, QWidget* parent = nullptr);
    ~DevicesScreenMobileWeb() override;

    const DevicesScreenArguments& arguments() const { return arguments_; }
    // The table, once the avatars and the account have arrived.
    AdvancedTableWidget* table() const { return table_; }
    // The header texts of the columns shown, in order.
    QStringList columnNames() const;

    // The texts of the health states (page "device_health").
    static QString healthTitle(DeviceHealth health);
    // "Android", "iOS", … : fixed words, never localised.
    static QString platformName(PlatformEnum platform);

private:
    void onAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void onAccount(const std::optional<Account>& account);
    void build();
    void rebuildTable();
    void rebuildChips();
    void toggleAvatarFilter(const QString& name);
    void openDevice(const QString& deviceId, bool scrollToBottom);
    std::vector<DevicesPageRow> rowsOf(const std::vector<Device>& devices) const;
    AdvancedTableWidget::Settings tableSettings();

    Dependencies dependencies_;
    DevicesScreenArguments arguments_;
    std::optional<std::vector<Avatar>> avatars_;
    bool accountArrived_ = false;
    QWidget* card_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
    SubscriptionBag subscriptions_;
};
