#pragma once

#include "app/model/device.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class CollectionReference;
class QuerySnapshot;
}

class AppSharedPreferences;
class CloudFunctionsClient;
class DeviceIdService;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class CorrectedClock;
class TimeService;

// The family's devices: the top-level collection "devices", each document a device
// that lists the accounts it belongs to. Registers this computer as a new device.
class DeviceService {
public:
    using DevicesCallback = std::function<void(const std::vector<Device>&)>;

    DeviceService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                  TimeService& timeService, AppSharedPreferences& preferences, DeviceIdService& deviceIdService,
                  CloudFunctionsClient& functions);

    // The devices whose "accountIds" hold the account.
    [[nodiscard]] platform::Subscription devicesByAccountIdStream(const QString& accountId, DevicesCallback onDevices);
    std::vector<Device> deviceListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const;
    // Read with the corrected now.
    Device deviceFromSnapshot(const QString& id, const platform::ValueMap& data) const;

    // Fails (logged) when the document does not exist.
    void update(const QString& deviceId, const platform::ValueMap& fields);
    // The same, completing once stored (true) or refused (false, logged).
    QCoro::Task<bool> updateAndWait(QString deviceId, platform::ValueMap fields);
    void remove(const QString& deviceId);
    // The same, completing once the record is gone (true) or the delete failed (false, logged).
    QCoro::Task<bool> removeAndWait(QString deviceId);

    // Selects the device as this computer's at once and, with an account selected,
    // merges it into "devices/{id}" as belonging to that account alone, stamped with
    // this app's version. A placeholder is refused (logged) but still selected. The
    // quit PIN never goes into the document: the service keeps only its digest.
    void setupNewDevice(const Device& device);
    // The same write, awaited, and the device's quit PIN (when it has one) given to the
    // service: the device becomes this computer's only once both are stored in the
    // selected account. False, with nothing selected, when no account is selected, the
    // device is a placeholder or a write failed (logged).
    QCoro::Task<bool> setupNewDeviceAwaited(Device device);

    // The device's quit PIN ("" for none), which only a manager may set.
    QCoro::Task<platform::Expected<void>> setUnlockPin(QString deviceId, QString pin);
    // Whether the typed PIN is the device's quit PIN (any is, when it has none); the
    // service compares, the App never holds the PIN.
    QCoro::Task<platform::Expected<bool>> checkUnlockPin(QString deviceId, QString pin);

    QCoro::Task<std::optional<QString>> getRegionCode() const;
    // The desktop adds nothing to a device's details.
    platform::ValueMap getDeviceDetails(const platform::ValueMap& details) const { return details; }

private:
    platform::firestore::CollectionReference devices() const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
    const CorrectedClock& clock_;
    DeviceIdService& deviceIdService_;
    CloudFunctionsClient& functions_;
};
