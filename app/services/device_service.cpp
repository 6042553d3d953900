/*
 * Reads and writes the device documents and makes one of them this computer's own. Snapshots
 * become Device objects through deviceFromSnapshot, whether they come from the live query or from
 * a finished one. Writes come in two kinds: those that return at once and leave the outcome to
 * startLogged, and awaited ones that log a failure and answer false. Registration ends by adding
 * the id to the global data holder, and the quit PIN travels separately through the cloud
 * functions.
 */
#include "app/services/device_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/device_id_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kDeviceServiceClass = u"DeviceService"_s;

// The device's written form without its quit PIN, which the service keeps as a digest
// (and which the store refuses from the App).
Expected<ValueMap> deviceServiceStoredForm(const Device& device) {
    // Both registration paths write this form. A device that cannot be written keeps its error
    // here, so the callers must test the result before using it.
    auto data = device.forRequest();
    if (data) data->remove(u"unlockPin"_s);
    return data;
}

}  // namespace

// The members are references, so the objects behind them must outlive this service. The clock
// comes from the time service and is asked anew for each document read.
DeviceService::DeviceService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                             TimeService& timeService, AppSharedPreferences&, DeviceIdService& deviceIdService,
                             CloudFunctionsClient& functions)
    : firestore_(firestore),
      globalDataHolder_(globalDataHolder),
      log_(log),
      clock_(timeService.clock()),
      deviceIdService_(deviceIdService),
      functions_(functions) {}

platform::firestore::CollectionReference DeviceService::devices() const {
    return firestore_.instance().collection(u"devices"_s);
}

platform::Subscription DeviceService::devicesByAccountIdStream(const QString& accountId, DevicesCallback onDevices) {
    // The callback captures this service, so the subscription must end before the service does. A
    // document matches when its "accountIds" array holds the account, whatever other accounts it
    // lists.
    return service_reads::listenList<Device>(
        devices().where(u"accountIds", u"array-contains", Value(accountId)),
        kDeviceServiceClass + u".devicesByAccountIdStream",
        [this](const QString& id, const ValueMap& data) -> Expected<Device> { return deviceFromSnapshot(id, data); },
        log_, origin(kDeviceServiceClass, u"devicesStream"_s), std::move(onDevices));
}

std::vector<Device> DeviceService::deviceListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const {
    std::vector<Device> list;
    for (const auto& document : snapshot.docs()) list.push_back(deviceFromSnapshot(document.id(), document.data()));
    return list;
}

Device DeviceService::deviceFromSnapshot(const QString& id, const ValueMap& data) const {
    return Device::fromDocumentSnapshot(id, data, clock_.now());
}

void DeviceService::update(const QString& deviceId, const ValueMap& fields) {
    // Returns without waiting, so a caller cannot tell from here whether the write succeeded;
    // updateAndWait is for those that must know.
    startLogged(devices().doc(deviceId).update(fields), log_, kDeviceServiceClass + u".update", origin(kDeviceServiceClass, u"update"_s));
}

void DeviceService::remove(const QString& deviceId) {
    startLogged(devices().doc(deviceId).remove(), log_, kDeviceServiceClass + u".delete", origin(kDeviceServiceClass, u"delete"_s));
}

// The parameters are taken by value because the coroutine may outlive the caller's variables. The
// log is used after the wait, so the service must live until the task ends.
QCoro::Task<bool> DeviceService::updateAndWait(QString deviceId, ValueMap fields) {
    auto updating = devices().doc(deviceId).update(fields);
    const auto updated = co_await std::move(updating);
    if (updated) co_return true;
    log_.error(kDeviceServiceClass + u".update: " + updated.error().message, origin(kDeviceServiceClass, u"update"_s));
    co_return false;
}

QCoro::Task<bool> DeviceService::removeAndWait(QString deviceId) {
    auto removing = devices().doc(deviceId).remove();
    const auto removed = co_await std::move(removing);
    if (removed) co_return true;
    log_.error(kDeviceServiceClass + u".delete: " + removed.error().message, origin(kDeviceServiceClass, u"delete"_s));
    co_return false;
}

void DeviceService::setupNewDevice(const Device& device) {
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    if (accountId && !accountId->isEmpty()) {
        // The account list is replaced, not extended: a device that listed accounts A and B,
        // registered while B is selected, is written with B alone.
        const Device registered = device.copyWith({.accountIds = QStringList{*accountId},
                                                   .lastAppVersion = AppSharedPreferences::appVersion()});
        // Only a form that could be built reaches the store. The merge leaves document fields that
        // are absent from the form as they are.
        if (auto data = deviceServiceStoredForm(registered); !data)
            log_.error(kDeviceServiceClass + u".set: " + data.error().message, origin(kDeviceServiceClass, u"set"_s));
        else
            startLogged(devices().doc(device.id).set(*data, platform::firestore::SetOptions::merged()), log_,
                        kDeviceServiceClass + u".set", origin(kDeviceServiceClass, u"set"_s));
    }
    // Stands outside the account check, so the device is selected without an account, after a
    // refused form and before the write has finished.
    globalDataHolder_.deviceId.add(device.id);
}

QCoro::Task<bool> DeviceService::setupNewDeviceAwaited(Device device) {
    const RecordLog::ExtraInfo where = origin(kDeviceServiceClass, u"set"_s);
    const auto accountId = globalDataHolder_.accountId.currentValue();
    // Checked before anything is written, so this refusal leaves both the store and the selected
    // device untouched.
    if (!accountId || accountId->isEmpty()) {
        log_.error(kDeviceServiceClass + u".set: no account is selected"_s, where);
        co_return false;
    }
    const Device registered =
        device.copyWith({.accountIds = QStringList{*accountId}, .lastAppVersion = AppSharedPreferences::appVersion()});
    const auto data = deviceServiceStoredForm(registered);
    if (!data) {
        log_.error(kDeviceServiceClass + u".set: " + data.error().message, where);
        co_return false;
    }
    // A failed write can arrive as an error value or as an exception; both end as a logged false,
    // before the PIN is sent.
    try {
        auto writing = devices().doc(device.id).set(*data, platform::firestore::SetOptions::merged());
        const auto written = co_await std::move(writing);
        if (!written) {
            log_.error(kDeviceServiceClass + u".set: " + written.error().message, where);
            co_return false;
        }
    } catch (const std::exception& error) {
        log_.error(kDeviceServiceClass + u".set: " + QString::fromUtf8(error.what()), where);
        co_return false;
    }
    // Follows the document write, so the PIN is sent only for a device already stored. If it
    // fails, the document stays but the device is not selected; since the write is a merge, the
    // whole registration can be repeated.
    if (device.unlockPin && !device.unlockPin->isEmpty()) {
        auto setting = setUnlockPin(device.id, *device.unlockPin);
        if (const auto set = co_await std::move(setting); !set) {
            log_.error(kDeviceServiceClass + u".setUnlockPin: " + set.error().message, where);
            co_return false;
        }
    }
    // Last on purpose: whoever watches the selected device sees the id only after the steps above
    // have succeeded.
    globalDataHolder_.deviceId.add(device.id);
    co_return true;
}

// Passes the client's task straight on, so a failure reaches the caller as an error value and is
// not logged here.
QCoro::Task<Expected<void>> DeviceService::setUnlockPin(QString deviceId, QString pin) {
    return functions_.setDeviceUnlockPin(std::move(deviceId), std::move(pin));
}

QCoro::Task<Expected<bool>> DeviceService::checkUnlockPin(QString deviceId, QString pin) {
    return functions_.checkDeviceUnlockPin(std::move(deviceId), std::move(pin));
}

QCoro::Task<std::optional<QString>> DeviceService::getRegionCode() const {
    auto region = deviceIdService_.getRegionCode();
    co_return co_await std::move(region);
}
