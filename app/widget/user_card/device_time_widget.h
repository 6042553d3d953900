#pragma once

#include "app/model/action.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ProgressButton;
class QLabel;
class QTimer;
class SwitchTextField;
class ValuePickerField;
class DeviceTimeSyncButton;

// Which time and time zone a family device uses, and how a parent corrects them: a
// button that asks the device to correct its clock from the service (and, while that
// request is open, turns and cancels it), a card explaining a device whose system zone
// differs from the family's, and a switch to pick the zone by hand from every zone the
// time-zone database knows. It shows only what the live device and command lists report;
// its writes are not awaited.
class DeviceTimeWidget : public QWidget {
    Q_OBJECT
public:
    enum class ViewType { SIMPLE, ADVANCED };

    struct Dependencies {
        LiveSource<std::vector<Device>> devices;           // the family's devices
        LiveSource<std::vector<Action>> unhandledActions;  // the family's open commands
        std::function<platform::Timestamp()> now;          // the corrected clock
        std::function<QDateTime()> dateTimeNow;            // the same in the family zone
        // The time as a friendly clock time in the named zone; none without a zone or for
        // one the database does not know.
        std::function<std::optional<QString>(const QDateTime&, const std::optional<QString>&)> familyLocalTime;
        // Merges the fields into the device's record.
        std::function<void(const QString& deviceId, const platform::ValueMap& fields)> updateDevice;
        // Asks the device to correct its clock and zone from the service.
        std::function<void(const QString& deviceId)> requestTimeCorrection;
        // Writes the open command back as cancelled.
        std::function<void(const Action& action)> cancelAction;
    };

    // One zone of the database as the picker offers it.
    struct ZoneChoice {
        QString name;
        qint64 offsetMillis = 0;
        friend bool operator==(const ZoneChoice&, const ZoneChoice&) = default;
    };

    static constexpr int kRefreshMs = 5000;
    static constexpr int kTurnMs = 2000;

    DeviceTimeWidget(const Dependencies& dependencies, ViewType viewType, const QString& deviceId,
                     QWidget* parent = nullptr);
    ~DeviceTimeWidget() override;

    // A zone of the time-zone database, read.
    struct KnownZone {
        QString name;
        QTimeZone zone;
    };
    // Every zone the database knows, read once per process.
    static const std::vector<KnownZone>& knownZones();
    // The same, read anew.
    static std::vector<KnownZone> loadKnownZones();
    // The zones by their offset from UTC at `at`, ties by the last part of their name.
    static std::vector<ZoneChoice> zoneChoices(const QDateTime& at, const std::vector<KnownZone>& known = knownZones());
    // How a zone is listed: the last part of its name and the offset, "New_York (-5:00)".
    static QString zoneListLabel(const ZoneChoice& zone);

    // Reads the clock again and shows what is known now; the 5-second timer calls it.
    void refresh();

    const std::optional<Device>& device() const { return device_; }
    const std::optional<Action>& pendingCorrection() const { return pending_; }
    // Whether the sync button shows an open request (it turns unless motion is reduced).
    bool isSyncing() const { return pending_.has_value(); }
    bool showsMismatch() const;
    bool showsZonePicker() const;
    // The zones the picker was given, empty until it was first shown.
    const std::vector<ZoneChoice>& offeredZones() const { return zones_; }
    // The family local time as the panel shows it.
    QString shownTime() const;

private:
    void buildAdvanced();
    void onDevices(const std::optional<std::vector<Device>>& devices);
    void onActions(const std::optional<std::vector<Action>>& actions);
    void onSyncTapped();
    void onOverrideChanged(bool value);
    std::optional<QString> localTime(const std::optional<QString>& zone) const;
    QString notAvailable() const;

    Dependencies dependencies_;
    ViewType viewType_;
    QString deviceId_;
    std::optional<Device> device_;
    std::optional<Action> pending_;
    std::vector<ZoneChoice> zones_;

    QLabel* simpleTime_ = nullptr;
    QWidget* advanced_ = nullptr;
    QLabel* zoneAndTime_ = nullptr;
    DeviceTimeSyncButton* sync_ = nullptr;
    QWidget* mismatch_ = nullptr;
    QLabel* mismatchText_ = nullptr;
    SwitchTextField* override_ = nullptr;
    QWidget* pickerRow_ = nullptr;
    ValuePickerField* picker_ = nullptr;
    QTimer* timer_ = nullptr;
    SubscriptionBag subscriptions_;
};
