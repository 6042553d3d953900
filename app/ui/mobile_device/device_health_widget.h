#pragma once

#include "app/enum/device_health.h"
#include "app/enum/permission_enum.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

// The head of a device's page: whether tracking really runs on that device and why
// not, the ways into its heartbeats, sessions and event log, and the usage settings a
// parent changes from here (who uses it, the permissions its companion app reports,
// the browser extension, the quiet hours of notifications). Every change is written at
// once; the panel redraws from the live device list, so a write that fails shows only
// as the old value staying.
class DeviceHealthWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Device>> devices;                // the account's live device list
        std::function<std::optional<Account>()> account;        // read as the panel is drawn
        std::function<std::optional<Avatar>()> selectedAvatar;  // the member using this computer
        std::function<bool()> isSuperAdmin;
        bool desktopEdition = true;                // the event log button is a desktop one
        std::function<platform::Timestamp()> now;  // the corrected clock
        std::function<QDateTime()> dateTimeNow;    // the same, in the app's zone
        std::function<void(const QString& deviceId, const platform::ValueMap& fields)> updateDevice;
        std::function<void(QWidget* from, const QString& markdown)> showHowToFix;
        std::function<bool(const Device&)> isCurrentDevice;
        std::function<void(QWidget* from, const Device&)> installOrShowGuide;
        // The buttons of the health card; one whose opener is empty is left out.
        std::function<void(QWidget* from, const Device& device)> openHeartbeat;
        std::function<void(QWidget* from, const QString& deviceId)> openSessions;
        // Closes the device's page and opens the event log of the device.
        std::function<void(QWidget* from, const QString& deviceId)> openEvents;
        // A link of the notification help: the member settings on their notifications tab.
        std::function<void(QWidget* from)> openNotificationSettings;
    };

    // How a verdict is drawn on the health card.
    struct Look {
        char16_t glyph = 0;
        QColor iconColor;
        QColor titleColor;
    };
    // One permission as a row shows it.
    struct PermissionRow {
        PermissionEnum permission;
        bool granted = false;
        bool optional = false;  // no warning icon, a primary-outlined button
        friend bool operator==(const PermissionRow&, const PermissionRow&) = default;
    };

    static constexpr std::array<qint64, 6> kBackupDelays{1, 2, 3, 4, 5, 10};
    static constexpr qint64 kDefaultBackupDelay = 3;

    DeviceHealthWidget(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~DeviceHealthWidget() override;

    const std::optional<Device>& device() const { return device_; }

    static Look lookOf(DeviceHealth health);
    // The line under the verdict's title; empty when there is none.
    static QString secondLine(const Device& device, DeviceHealth health, const QDateTime& now);
    // The one write a picked usage type makes: none for the current type, no type, or a
    // device that is neither a phone nor a computer.
    static std::optional<platform::ValueMap> usageTypeWrite(const Device& device,
                                                            const std::optional<DeviceUsageType>& chosen);
    static std::vector<PermissionRow> trackingRows(const Device& device, const std::optional<Account>& account);
    static std::vector<PermissionRow> blockingRows(const Device& device);
    static std::vector<PermissionRow> notificationRows(const Device& device);
    // The help text of a permission's fix guide.
    static QString fixGuideOf(PermissionEnum permission);
    // Whether the browser-extension row is shown.
    static bool showsExtension(const Device& device, const std::optional<Account>& account);
    bool showsEventsButton() const;

private:
    void onDevices(const std::optional<std::vector<Device>>& devices);
    void rebuild();
    QWidget* healthCard(const Device& device);
    QWidget* settingsCard(const Device& device);
    QWidget* heading(const QString& key, const QString& tooltipKey, QWidget* parent);
    QWidget* permissionRow(const PermissionRow& row, QWidget* parent);
    QWidget* extensionRow(const Device& device, QWidget* parent);
    void write(const platform::ValueMap& fields);

    Dependencies dependencies_;
    QString deviceId_;
    SubscriptionBag subscriptions_;
    std::optional<Device> device_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* spinner_ = nullptr;
};
