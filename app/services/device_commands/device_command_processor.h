#pragma once

#include "app/model/action.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ActionService;
class AppSharedPreferences;
class AsyncLock;
class CorrectedClock;
class DeviceService;
class GlobalDataHolder;
class LogService;
class PublicAddressLookup;
class SelectedDependenciesService;

// The back end's clock as the "getAppTime" function tells it.
class AppTimeSource {
public:
    virtual ~AppTimeSource() = default;
    // The answer's fields on a 200 answer; otherwise the failure, whose message names
    // the status code ("Status code: 500") when there was an answer.
    virtual QCoro::Task<platform::Expected<platform::ValueMap>> getAppTime(QString ip,
                                                                           std::optional<QString> timezone) = 0;
};

// Carries out the commands other devices of the family address to this computer
// through the account's action log: a change of mode, a time correction, a sign-out
// of the whole app or of the avatar. Each command is marked done or failed once; the
// others stay open for whoever understands them. One pass runs at a time; any number
// of new lists during a pass give exactly one more pass, over the newest.
class DeviceCommandProcessor {
public:
    DeviceCommandProcessor(SelectedDependenciesService& hub, AsyncLock& lock, GlobalDataHolder& holder,
                           ActionService& actions, DeviceService& devices, LogService& log,
                           AppSharedPreferences& preferences, const CorrectedClock& clock,
                           PublicAddressLookup& addresses, AppTimeSource& appTime);
    DeviceCommandProcessor(const DeviceCommandProcessor&) = delete;
    DeviceCommandProcessor& operator=(const DeviceCommandProcessor&) = delete;

    // Starts a pass over the hub's open commands, or asks the running one for another.
    QCoro::Task<void> run();
    // One pass over `commands` (newest first).
    QCoro::Task<void> processDeviceActions(std::optional<std::vector<Action>> commands);

    bool isProcessing() const { return processing_; }
    // Where the time correction asks for this computer's address and the server's time.
    void setTimeSources(PublicAddressLookup& addresses, AppTimeSource& appTime) {
        addresses_ = &addresses;
        appTime_ = &appTime;
    }

    // The offset in whole seconds (towards zero) from the computer's clock to the
    // "clientTime" text's instant ("M/dd/yyyy, hh:mm:ss AP", UTC), and the time zone
    // after "|" when there is one; an error for a text that does not read.
    struct Correction {
        qint64 offsetSeconds = 0;
        std::optional<QString> timezone;
    };
    static platform::Expected<Correction> readClientTime(const QString& clientTime, const QDateTime& computerNow);

private:
    struct Failure {
        QString reason;
    };
    QCoro::Task<void> carryOut(Action command);
    QCoro::Task<std::optional<Failure>> changeMode(const Action& command);
    QCoro::Task<std::optional<Failure>> correctTime(std::optional<QString> timezone);
    QCoro::Task<bool> mark(Action command, std::optional<Failure> failure);

    SelectedDependenciesService& hub_;
    AsyncLock& lock_;
    GlobalDataHolder& holder_;
    ActionService& actions_;
    DeviceService& devices_;
    LogService& log_;
    AppSharedPreferences& preferences_;
    const CorrectedClock& clock_;
    PublicAddressLookup* addresses_;
    AppTimeSource* appTime_;

    bool processing_ = false;
    bool rerun_ = false;
    // Commands carried out whose mark the open list may not show yet; pruned to the
    // ids of the newest list, so it never holds more than that list.
    QSet<QString> handled_;
};
